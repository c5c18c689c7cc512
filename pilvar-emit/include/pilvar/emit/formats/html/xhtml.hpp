#pragma once
// XHTML read with the program's XML reader, with HTML's named character
// references made numeric first, and book chapters that fall back to HTML
// parsing when they are not well-formed XML.

#include <string>
#include <string_view>
#include <variant>

#include "pilvar/emit/formats/html/parse.hpp"
#include "pilvar/emit/formats/xml/problem.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::emit::formats::html {

struct ParsedChapter {
  ParsedHtml parsed;
  bool html_fallback = false;  // read as HTML because the XML reader refused it
};

}  // namespace pilvar::emit::formats::html

namespace pilvar::emit::formats::html::xhtml {

// The text itself (a view of the input) when nothing was rewritten, else
// the rewritten text.
using EntityText = std::variant<std::string_view, std::string>;

// The named character references of HTML that XML does not define,
// rewritten as numeric ones outside comments and CDATA sections.
EntityText numeric_entities(std::string_view text);

// The view of either form.
inline std::string_view view(const EntityText& text) {
  if (const auto* s = std::get_if<std::string>(&text)) return *s;
  return std::get<std::string_view>(text);
}

selvo::utils::Expected<ParsedHtml, xml::parse::DataProblem> parse_xhtml(std::string_view text);

// XHTML when the XML reader accepts it, else HTML.
ParsedChapter parse_chapter(std::string_view text);

}  // namespace pilvar::emit::formats::html::xhtml
