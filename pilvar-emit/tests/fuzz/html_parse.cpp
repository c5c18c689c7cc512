// Any bytes parse as an HTML document, an HTML fragment and a book chapter
// without a fault, into trees no deeper than the limit whose text holds no
// control characters the cleaning removes. Rewriting references keeps a
// text without "&" as it is. The fragment converts in plain mode and the
// chapter in book mode; the markup holds no control characters but line
// feeds and heading placeholders, and every table-of-contents mark the
// book hands out is written exactly once.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/formats/html/convert.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/formats/html/parse.hpp"
#include "pilvar/emit/formats/html/xhtml.hpp"

namespace {

using namespace pilvar::emit::formats::html;
namespace svo = pilvar::emit::svo;

void check(bool ok) {
  if (!ok) std::abort();
}

// Works on UTF-8 bytes. Tab, line feed and form feed are kept; a carriage return counts as
// removed, as does 0x7F. The controls U+0080 to U+009F are encoded as C2 followed by 80 to 9F, so
// C2 85 is found while C2 A0, the no-break space, passes.
bool has_removed_controls(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b < 0x20 && b != '\t' && b != '\n' && b != '\f') || b == 0x7F) return true;
    // The bound matters for text that ends in a lone C2 byte.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// Top-level nodes have depth 1. The limit applies to nodes that are not text, so a text leaf may
// sit one level below it. The recursion is bounded too, since a deeper node aborts before its
// children are visited.
void check_tree(const HtmlNode& node, std::size_t depth) {
  if (node.is_text()) {
    check(!has_removed_controls(node.data));
    return;
  }
  check(depth <= kMaxHtmlDepth);
  // A node at the limit must hold exactly one text child: whatever was nested further has to end
  // up as plain text there.
  check(depth < kMaxHtmlDepth || (node.children.size() == 1 && node.children[0].is_text()));
  for (const HtmlNode& child : node.children) check_tree(child, depth + 1);
}

void check_parsed(const ParsedHtml& parsed) {
  for (const HtmlNode& node : parsed.nodes) {
    check_tree(node, 1);
    if (node.is_element()) {
      std::string svg;
      // Runs on every top-level element, whatever its name. The output is dropped; the call only
      // has to return.
      serialize_svg(node, true, true, svg);
    }
  }
}

// A book that answers by simple rules of the input, so that every path of
// book mode is reached.
class RuleBook final : public BookHooks {
 public:
  // Marks handed out by toc_marks and chapter_marks are counted here, and those reported back in
  // the next field. The entry point compares the two after the conversion.
  std::size_t marks_given = 0;
  std::size_t marks_written_count = 0;

  // The length of the address decides: 4 gives an image, 9 the Remote failure and 5 the NotFound
  // failure. An even length wins, so 6 is an image although it divides by 3.
  selvo::utils::Expected<ImageRef, ImageFailure> image(std::string_view address) override {
    if (address.size() % 2 == 0) return ImageRef{"/inputs/0.png", {{4, 3}}};
    return selvo::utils::unexpected(address.size() % 3 == 0 ? ImageFailure::Remote : ImageFailure::NotFound);
  }
  std::optional<ImageRef> svg(std::string_view text) override {
    if (text.size() % 2 == 0) return std::nullopt;
    return ImageRef{"/inputs/1.svg", std::nullopt};
  }
  // Covers the three kinds of answer: "#ab" gives the label l3, an address starting with "http"
  // comes back as text, and the rest is no link. A label that cannot be made also falls through to
  // no link.
  BookLink link(std::string_view href) override {
    if (href.starts_with("#")) {
      std::string name = "l";
      name += std::to_string(href.size());
      if (auto label = svo::Label::make(name)) return *label;
    }
    if (href.starts_with("http")) return std::string(href);
    return NoLink{};
  }
  // An id gets a label only the first time. It is inserted before the name is built, so the labels
  // run a1, a2 and so on, and none is handed out twice.
  std::optional<svo::Label> anchor(std::string_view id) override {
    if (!given_.insert(std::string(id)).second) return std::nullopt;
    std::string name = "a";
    name += std::to_string(given_.size());
    return svo::Label::make(name);
  }
  // Short ids give one mark on each call, even when repeated, and each is counted. The id "ab"
  // gives a mark with the number 2, and an empty id one with 0.
  std::vector<TocMark> toc_marks(std::string_view id) override {
    if (id.size() > 2) return {};
    ++marks_given;
    return {TocMark{std::string(id), static_cast<std::uint8_t>(id.size())}};
  }
  // Headings number from 1 across the whole book; the flag is set for even levels, so a third
  // heading of level 2 gives 3 and true.
  BookHeading heading(std::uint8_t level) override { return {++headings_, level % 2 == 0}; }
  void marks_written(std::span<const TocMark> marks) override { marks_written_count += marks.size(); }
  std::optional<std::vector<TocMark>> chapter_marks() override {
    ++marks_given;
    return std::vector<TocMark>{TocMark{"start", 1}};
  }

 private:
  std::set<std::string> given_;
  std::uint32_t headings_ = 0;
};

class FuzzHost final : public HtmlHost {
 public:
  // Not owned. Null selects plain mode; setting it switches the same host to book mode.
  BookHooks* hooks = nullptr;
  std::optional<ImageRef> image(std::string_view src) override {
    if (src.size() % 2 == 0) return std::nullopt;
    return ImageRef{"/inputs/0.png", {{1, 2}}};
  }
  std::uint8_t heading_depth(std::uint8_t level) override { return level; }
  BookHooks* book() override { return hooks; }
};

void check_converted(const Converted& out) {
  for (const char c : out.markup.markup) {
    const auto b = static_cast<unsigned char>(c);
    // Byte 0x01 is the heading placeholder, let through along with the line feed.
    check(b >= 0x20 || b == '\n' || b == 0x01);
  }
  check(out.complete == out.skipped.empty());
  // Strictly rising order means the skipped list is both sorted and free of duplicates.
  for (std::size_t i = 1; i < out.skipped.size(); ++i) check(out.skipped[i - 1] < out.skipped[i]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view source(reinterpret_cast<const char*>(data), size);

  check_parsed(parse::parse_document(source));
  check_parsed(parse::parse_fragment(source));

  const ParsedChapter chapter = xhtml::parse_chapter(source);
  check_parsed(chapter.parsed);
  // Only a chapter read through the HTML fallback may be reported as too deep.
  check(chapter.html_fallback || !chapter.parsed.too_deep);

  pilvar::core::ConvertOptions options;
  options.pdf_ua = size % 2 == 1;
  FuzzHost host;
  HtmlCtx plain_ctx{svo::Val::raw("[lead]"), options, host, pilvar::core::Lang::En};
  check_converted(convert(source, plain_ctx));

  RuleBook book;
  // Must come after the plain conversion above, which needs the host without hooks.
  host.hooks = &book;
  HtmlCtx book_ctx{std::nullopt, options, host, pilvar::core::Lang::Es};
  const Converted converted = convert_nodes(chapter.parsed.nodes, chapter.parsed.too_deep, book_ctx);
  check_converted(converted);
  // Totals are compared, so a mark that is dropped or written twice shows up as a difference.
  check(book.marks_written_count == book.marks_given);

  const xhtml::EntityText rewritten = xhtml::numeric_entities(source);
  check(source.find('&') != std::string_view::npos || xhtml::view(rewritten) == source);
  return 0;
}
