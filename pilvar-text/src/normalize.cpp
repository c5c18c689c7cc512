/*
 * Drops one leading UTF-8 byte order mark, unifies line endings, then removes controls and passes
 * on what was removed.
 */
#include "pilvar/text/normalize.hpp"

#include "utf.hpp"

namespace pilvar::text {

Normalized normalize(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  detail::Cleaned cleaned = detail::remove_controls(detail::unify_line_endings(std::move(text)));
  return {std::move(cleaned.text), cleaned.removed};
}

}  // namespace pilvar::text
