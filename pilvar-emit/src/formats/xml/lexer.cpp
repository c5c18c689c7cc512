/*
 * Cuts XML text into tokens without asking whether it is well-formed, and takes single tags apart
 * into names and attributes. The walk looks at how the remaining text starts, picks a kind from
 * that and finds the matching end, so tokens follow each other without gaps and cover the whole
 * text. A construct that is never closed runs to the end of the text instead of failing. Tokens
 * hold offsets, while names and attributes are views into the text passed in, which must outlive
 * them.
 */
#include "pilvar/emit/formats/xml/lexer.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

#include "selvo/utils/utf8.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::xml::lexer {
namespace {

constexpr std::size_t kNpos = std::string_view::npos;

constexpr bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// The offset just after `delimiter` searched from `from`, or the end of the
// text when it never comes.
std::size_t after(std::string_view text, std::string_view delimiter, std::size_t from) {
  const std::size_t found = text.find(delimiter, from);
  return found == kNpos ? text.size() : found + delimiter.size();
}

// The offset of the first Unicode white space character at or after `from`,
// or kNpos. Bytes that are not valid UTF-8 are never white space.
std::size_t find_unicode_space(std::string_view text, std::size_t from) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  std::size_t i = from;
  while (i < text.size()) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) {
      if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return i;
      ++i;
      continue;
    }
    const selvo::utils::utf8::Decoded d = selvo::utils::utf8::decode(text, i);
    if (u_isUWhiteSpace(static_cast<UChar32>(d.c))) return i;
    i += d.len;
  }
  return kNpos;
}

// The end of a declaration that starts at the beginning of `rest` ("<!"),
// skipping quoted text, bracketed internal subsets and nested comments and
// processing instructions.
std::size_t declaration_end(std::string_view rest) {
  if (rest.size() < 3) return rest.size();
  char quote = 0;
  // Counts open brackets, so that a ">" inside the internal subset does not end the declaration:
  // <!DOCTYPE a [<!ENTITY b "c">]> ends at its last ">", not at the one after "c".
  std::size_t depth = 0;
  std::size_t i = 2;
  while (i < rest.size()) {
    const char c = rest[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      ++i;
      continue;
    }
    if (c == '<' && rest.compare(i, 4, "<!--") == 0) {
      // Comments, like processing instructions below, are skipped whole, because an apostrophe in
      // one would otherwise open a quote.
      i = after(rest, "-->", i + 4);
      continue;
    }
    if (c == '<' && rest.compare(i, 2, "<?") == 0) {
      i = after(rest, "?>", i + 2);
      continue;
    }
    switch (c) {
      case '"':
      case '\'':
        quote = c;
        break;
      case '[':
        ++depth;
        break;
      case ']':
        // A stray "]" is ignored; an unsigned depth taken below zero would wrap and hide every
        // later ">".
        if (depth > 0) --depth;
        break;
      case '>':
        if (depth == 0) return i + 1;
        break;
      default:
        break;
    }
    ++i;
  }
  return rest.size();
}

}  // namespace

// The longer openings are tested before the shorter ones they begin with: comments and CDATA
// sections would otherwise be taken for declarations. Every token is at least one byte long, so
// repeated calls reach the end.
std::optional<Token> Tokens::next() {
  if (offset_ >= text_.size()) return std::nullopt;
  const std::string_view rest = text_.substr(offset_);
  std::size_t length = 0;
  TokenKind kind = TokenKind::Text;
  if (rest.front() != '<') {
    length = rest.find('<');
    if (length == kNpos) length = rest.size();
  } else if (rest.starts_with("<!--")) {
    kind = TokenKind::Comment;
    // The search starts after the opening, so the dashes of "<!-->" do not also close the comment.
    length = after(rest, "-->", 4);
  } else if (rest.starts_with("<![CDATA[")) {
    kind = TokenKind::CData;
    length = after(rest, "]]>", 9);
  } else if (rest.starts_with("<?")) {
    kind = TokenKind::Pi;
    length = after(rest, "?>", 2);
  } else if (rest.starts_with("<!")) {
    kind = TokenKind::Declaration;
    length = declaration_end(rest);
  } else if (rest.starts_with("</")) {
    kind = TokenKind::Close;
    length = tag_end(rest);
  } else {
    length = tag_end(rest);
    // A lone "<" has length 1; without the first test the subtraction would wrap and substr would
    // throw.
    const bool empty = length >= 2 && rest.substr(length - 2, 2) == "/>";
    kind = empty ? TokenKind::SelfClosing : TokenKind::Open;
  }
  const Token token{offset_, offset_ + length, kind};
  offset_ = token.end;
  return token;
}

std::vector<Token> tokens(std::string_view text) {
  std::vector<Token> result;
  // Each token but text starts at a "<", and text never follows text.
  result.reserve(2 * static_cast<std::size_t>(std::count(text.begin(), text.end(), '<')) + 1);
  Tokens walk(text);
  while (std::optional<Token> token = walk.next()) result.push_back(*token);
  return result;
}

// The length of a tag that starts at the beginning of `text`. Quoted ">" are passed over, so <a
// b="x>y"> gives 11 and not 8; a quote left open takes in all the rest.
std::size_t tag_end(std::string_view text) {
  char quote = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return text.size();
}

// The name as written, prefix included, from an opening, closing or empty tag: "</p:a >" is cut to
// "p:a " at the ">" and then to "p:a" at the space.
std::string_view tag_name(std::string_view tag) {
  while (tag.starts_with("</")) tag.remove_prefix(2);
  while (tag.starts_with('<')) tag.remove_prefix(1);
  std::size_t end = tag.find_first_of("/>");
  if (end == kNpos) end = tag.size();
  const std::size_t space = find_unicode_space(tag.substr(0, end), 0);
  if (space != kNpos) end = space;
  return tag.substr(0, end);
}

// Strips the tag's brackets and slashes, the ">" before the "/" because an empty tag ends in "/>".
// The walk starts at the first space; a tag without one has no attributes.
Attributes::Attributes(std::string_view tag) {
  while (tag.starts_with('<')) tag.remove_prefix(1);
  while (tag.ends_with('>')) tag.remove_suffix(1);
  while (tag.ends_with('/')) tag.remove_suffix(1);
  tag_ = tag;
  at_ = find_unicode_space(tag, 0);
}

// Returns one attribute as written, from its name through its closing quote, such as b = "1" with
// the spaces around the equals sign.
std::optional<std::string_view> Attributes::next() {
  const std::string_view tag = tag_;
  std::size_t at = at_;
  // Set before anything is read, so that each early return below also ends the walk for later
  // calls.
  at_ = kNpos;
  if (at == kNpos) return std::nullopt;
  while (at < tag.size() && is_ascii_space(tag[at])) ++at;
  if (at >= tag.size()) return std::nullopt;
  const std::size_t start = at;
  while (at < tag.size() && !is_ascii_space(tag[at]) && tag[at] != '=') ++at;
  if (at >= tag.size()) return std::nullopt;
  const std::size_t open = tag.find_first_of("\"'", at);
  if (open == kNpos) return std::nullopt;
  const std::size_t close = tag.find(tag[open], open + 1);
  // A value without its closing quote reaches to the end of the tag.
  const std::size_t end = close == kNpos ? tag.size() : close + 1;
  at_ = end;
  return tag.substr(start, end - start);
}

std::vector<std::string_view> attributes(std::string_view tag) {
  std::vector<std::string_view> result;
  Attributes walk(tag);
  while (const std::optional<std::string_view> attribute = walk.next()) result.push_back(*attribute);
  return result;
}

bool preserves_space(std::string_view tag) {
  for (const std::string_view attribute : attributes(tag)) {
    const std::size_t equals = attribute.find('=');
    const std::string_view name = emit::detail::trim(attribute.substr(0, equals));
    // Space is trimmed before the quotes come off, so space inside them stays and " preserve" does
    // not match.
    std::string_view value = equals == kNpos ? std::string_view() : emit::detail::trim(attribute.substr(equals + 1));
    while (value.starts_with('"') || value.starts_with('\'')) value.remove_prefix(1);
    while (value.ends_with('"') || value.ends_with('\'')) value.remove_suffix(1);
    if (name == "xml:space" && value == "preserve") return true;
  }
  return false;
}

// An empty text counts as blank.
bool is_xml_blank(std::string_view text) {
  for (const char c : text) {
    if (!is_xml_space(c)) return false;
  }
  return true;
}

}  // namespace pilvar::emit::formats::xml::lexer
