/*
 * Decodes the text one character at a time, gives a few characters a short escape and other ASCII
 * controls a hex one, and copies the rest byte for byte.
 */
#include "debug_text.hpp"

#include <fmt/format.h>

#include "selvo/syntax/utf8.hpp"

namespace selvo::syntax {

std::string debug_quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t pos = 0; pos < text.size();) {
    auto [c, len] = utf8::decode(text, pos);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          out.append(text.substr(pos, len));
        }
    }
    pos += len;
  }
  out += '"';
  return out;
}

}  // namespace selvo::syntax
