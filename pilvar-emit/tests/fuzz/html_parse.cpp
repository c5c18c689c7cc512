// Any bytes parse as an HTML document, an HTML fragment and a book chapter
// without a fault, into trees no deeper than the limit whose text holds no
// control characters the cleaning removes. Rewriting references keeps a
// text without "&" as it is.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/formats/html/parse.hpp"
#include "pilvar/emit/formats/html/xhtml.hpp"

namespace {

using namespace pilvar::emit::formats::html;

void check(bool ok) {
  if (!ok) std::abort();
}

bool has_removed_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

void check_tree(const HtmlNode& node, std::size_t depth) {
  if (node.is_text()) {
    check(!has_removed_controls(node.data));
    return;
  }
  check(depth <= kMaxHtmlDepth);
  check(depth < kMaxHtmlDepth || (node.children.size() == 1 && node.children[0].is_text()));
  for (const HtmlNode& child : node.children) check_tree(child, depth + 1);
}

void check_parsed(const ParsedHtml& parsed) {
  for (const HtmlNode& node : parsed.nodes) {
    check_tree(node, 1);
    if (node.is_element()) {
      std::string svg;
      serialize_svg(node, true, true, svg);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  check_parsed(parse::parse_document(source));
  check_parsed(parse::parse_fragment(source));

  const ParsedChapter chapter = xhtml::parse_chapter(source);
  check_parsed(chapter.parsed);
  check(chapter.html_fallback || !chapter.parsed.too_deep);

  const xhtml::EntityText rewritten = xhtml::numeric_entities(source);
  check(source.find('&') != std::string_view::npos || xhtml::view(rewritten) == source);
  return 0;
}
