#pragma once
// A forgiving XML lexer: it cuts any text, well-formed or not, into tokens
// by their first characters and closing delimiters, so that the limit
// checks, the re-indentation and the readable view see the text exactly as
// written. It never fails and never validates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pilvar::emit::formats::xml::lexer {

enum class TokenKind : std::uint8_t {
  Open,         // "<" + anything not listed below; text does not end in "/>"
  SelfClosing,  // as Open, ending in "/>"
  Close,        // "</"
  Comment,      // "<!--"
  CData,        // "<![CDATA["
  Pi,           // "<?"
  Declaration,  // "<!" not followed by "--" or "[CDATA["
  Text,         // anything up to the next "<"
};

// Byte offsets into the text, on character boundaries; `start` inclusive,
// `end` exclusive. Tokens touch without gaps and cover the whole text.
struct Token {
  std::size_t start = 0;
  std::size_t end = 0;
  TokenKind kind = TokenKind::Text;

  std::string_view text(std::string_view source) const { return source.substr(start, end - start); }
  friend bool operator==(const Token&, const Token&) = default;
};

// Walks the tokens of a text one by one without allocating. A token whose
// closing delimiter never comes runs to the end of the text.
class Tokens final {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The token at the current offset, moving past it; nothing at the end.
  std::optional<Token> next();

 private:
  std::string_view text_;
  std::size_t offset_ = 0;
};

// All tokens of `text`, in order (none for an empty text).
std::vector<Token> tokens(std::string_view text);

// The offset just after the first ">" outside quotes, looking from the
// second byte on; the length of `text` when there is none.
std::size_t tag_end(std::string_view text);

// The element name of a tag, borrowed from it: leading "</" pairs and then
// leading "<" removed, up to the first Unicode white space, "/" or ">".
std::string_view tag_name(std::string_view tag);

// The attribute texts of a start or empty-element tag exactly as written
// (name, spacing, "=", quoted value with its quotes), in source order.
// Nothing is unescaped or validated.
std::vector<std::string_view> attributes(std::string_view tag);

// Walks the texts `attributes` gives one by one without allocating.
class Attributes final {
 public:
  explicit Attributes(std::string_view tag);

  // The next attribute text; nothing after the last.
  std::optional<std::string_view> next();

 private:
  std::string_view tag_;
  std::size_t at_;
};

// Whether the tag carries xml:space="preserve" (exact, case-sensitive).
bool preserves_space(std::string_view tag);

// XML white space: tab, line feed, carriage return and space.
constexpr bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Whether `text` is made only of XML white space (true when empty).
bool is_xml_blank(std::string_view text);

}  // namespace pilvar::emit::formats::xml::lexer
