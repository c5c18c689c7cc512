// Any text is cut into tokens that touch and cover it, whose kinds match
// their first bytes; attribute texts and tag names lie inside their tag;
// re-indenting changes nothing but XML white space.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pilvar/emit/formats/xml/lexer.hpp"
#include "pilvar/emit/formats/xml/pretty.hpp"

namespace {

namespace lexer = pilvar::emit::formats::xml::lexer;

bool inside(std::string_view part, std::string_view whole) {
  return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

std::string without_space(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (!lexer::is_xml_space(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::size_t at = 0;
  for (const lexer::Token& token : lexer::tokens(text)) {
    if (token.start != at || token.end <= token.start || token.end > text.size()) std::abort();
    at = token.end;
    const std::string_view piece = token.text(text);
    if ((token.kind == lexer::TokenKind::Text) == piece.starts_with('<')) std::abort();
    if (token.kind == lexer::TokenKind::Open || token.kind == lexer::TokenKind::SelfClosing) {
      for (const std::string_view attribute : lexer::attributes(piece)) {
        if (attribute.empty() || !inside(attribute, piece)) std::abort();
      }
      if (!inside(lexer::tag_name(piece), piece)) std::abort();
      lexer::preserves_space(piece);
    }
  }
  if (at != text.size()) std::abort();
  if (without_space(pilvar::emit::formats::xml::pretty::reindent(text)) != without_space(text)) std::abort();
  return 0;
}
