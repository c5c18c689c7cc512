/*
 * Wraps the result of write_text in a body with the trimmed name, the language and the text kind,
 * and offers tab expansion for single lines.
 */
#include "pilvar/emit/text.hpp"

#include "pilvar/emit/context.hpp"
#include "pilvar/emit/document.hpp"
#include "unicode/white_space.hpp"
#include "writer.hpp"

namespace pilvar::emit::text {

std::string expand_tabs(std::string line, unsigned tab_width) {
  // A line without tabs is handed back without building a second string.
  if (line.find('\t') == std::string::npos) return line;
  std::string out;
  // The extra 8 bytes are only a first guess; the string grows if the tabs need more.
  out.reserve(line.size() + 8);
  detail::append_expanded(out, line, tab_width);
  return out;
}

EmitBody emit_body(std::string_view text, const TextOptions& options, const EmitContext& context) {
  detail::Written written = detail::write_text(text, options.tab_width, options.style);
  EmitBody body;
  body.buf = std::move(written.buf);
  body.plain = std::move(written.plain);
  body.name = std::string(emit::detail::trim(options.name));
  body.lang = context.lang;
  body.kind = core::SourceKind::Text;
  return body;
}

}  // namespace pilvar::emit::text
