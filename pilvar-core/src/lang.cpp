/*
 * Converts languages to two-letter codes and back; the match is exact, so "EN" gives nothing.
 */
#include "pilvar/core/lang.hpp"

namespace pilvar::core {

std::string_view lang_code(Lang lang) { return lang == Lang::Es ? "es" : "en"; }

std::optional<Lang> lang_from_code(std::string_view code) {
  if (code == "en") return Lang::En;
  if (code == "es") return Lang::Es;
  return std::nullopt;
}

}  // namespace pilvar::core
