#pragma once
// Re-indenting XML for the code view: one element per line, two spaces per
// level. Only the white space between tags changes; every tag, text,
// comment and reference is copied byte for byte, and an element whose
// content is text (or whose meaning new white space could change) is copied
// whole. Meant for text that passed the well-formedness check.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/emit/formats/xml/lexer.hpp"

namespace pilvar::emit::formats::xml::pretty {

struct Item;

// An element: its start (or empty-element) tag, its children, and its end
// tag when it has one. Token numbers index the text's token list.
struct Element {
  std::size_t open = 0;
  std::vector<Item> children;
  std::optional<std::size_t> close;
};

// A token copied unchanged: a comment, CDATA section, processing
// instruction, declaration, text, or an end tag without an open element.
struct TokenItem {
  std::size_t token = 0;
};

struct Item {
  std::variant<Element, TokenItem> node;
};

// The text and its tokens.
struct Layout {
  std::string_view text;
  std::vector<lexer::Token> tokens;
};

// The re-indented text. It never fails; no line feed follows the last item.
// Text nested more than 512 deep, or whose indentation would make it more
// than 16 times larger (plus 1 MiB), comes back as written.
std::string reindent(std::string_view text);

// Writes `item` at `depth` indentation levels onto `out`.
void write_item(const Layout& layout, const Item& item, std::size_t depth, std::string& out);

// The text from the start of token `first` to the end of token `last`.
std::string_view span(const Layout& layout, std::size_t first, std::size_t last);

}  // namespace pilvar::emit::formats::xml::pretty
