#pragma once
// The converter's state for one conversion and the steps that share it:
// white space and skipped names (convert.cpp), inline content
// (inline.cpp), blocks (block.cpp) and tables (table.cpp).

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/html/convert.hpp"
#include "pilvar/emit/formats/html/node.hpp"
#include "pilvar/emit/svo/buf.hpp"

namespace pilvar::emit::formats::html {

// Counted elements (emphasis, links, headings, lists, quotes, asides, term
// lists) are converted normally only while fewer than this many are open.
inline constexpr std::uint64_t kMaxCountedDepth = 16;

struct PlacedTable;

// Keeps the shared nesting depth balanced whatever path an element takes.
class DepthGuard final {
 public:
  explicit DepthGuard(std::uint64_t& depth) : depth_(depth) { ++depth_; }
  ~DepthGuard() { --depth_; }
  DepthGuard(const DepthGuard&) = delete;
  DepthGuard& operator=(const DepthGuard&) = delete;

 private:
  std::uint64_t& depth_;
};

class Writer final {
 public:
  Writer(HtmlCtx& ctx, std::vector<TocMark> marks, bool book)
      : pending_marks(std::move(marks)), ctx(ctx), book(book) {}
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  std::string plain;
  std::vector<TocMark> pending_marks;
  HtmlCtx& ctx;
  std::set<std::string, std::less<>> skipped;
  std::vector<core::Warning> warnings;
  std::uint64_t container_depth = 0;
  std::uint64_t depth = 0;
  bool pending_space = false;
  bool lead_used = false;
  bool at_start = true;
  const bool book;

  // Shared steps.
  void skip(std::string_view name);
  static bool is_block_name(bool book, std::string_view name);
  void flush_space(svo::SvoBuf& buf);
  void write_text(std::string_view text, svo::SvoBuf& buf);
  std::string text_of(const HtmlNode& node, char line_break);
  std::string cell_text(const HtmlNode& node);
  std::vector<const HtmlNode*> row_cells(const HtmlNode& row);
  // The book's hooks, asked anew each time; only called in book mode.
  BookHooks& hooks();
  void reset_white_space() {
    pending_space = false;
    at_start = true;
  }
  // `plain` ends with a line feed unless it is empty.
  void end_plain_line();

  // Inline content.
  void inline_element(const HtmlNode& node, svo::SvoBuf& buf);
  void inline_children(const HtmlNode& node, svo::SvoBuf& buf);
  void wrap(std::string_view function, const HtmlNode& node, svo::SvoBuf& buf);
  void link(svo::SvoBuf& buf, svo::Val target, const HtmlNode& node);
  void image(const HtmlNode& node, svo::SvoBuf& buf);
  void book_image(const HtmlNode& node, svo::SvoBuf& buf);
  void book_image_src(std::string_view address, std::string_view alt, svo::SvoBuf& buf);
  void write_book_image(const ImageRef& ref, std::string_view alt, svo::SvoBuf& buf);
  void missing_image(std::string_view address, std::string_view alt, ImageFailure failure, svo::SvoBuf& buf);
  void inline_svg(const HtmlNode& node, svo::SvoBuf& buf);
  void book_link(const HtmlNode& node, svo::SvoBuf& buf);
  void inline_anchor(const HtmlNode& node, svo::SvoBuf& buf);

  // Blocks.
  void block_nodes(std::span<const HtmlNode> nodes, svo::SvoBuf& buf);
  void flush_inline(std::span<const HtmlNode* const> run, svo::SvoBuf& buf);
  void flush_marks(svo::SvoBuf& buf);
  void id_anchor(const HtmlNode& element, svo::SvoBuf& buf);
  void anchor_subtree(const HtmlNode& element, bool anchors, svo::SvoBuf& buf);
  void list(svo::SvoBuf& buf, std::string_view function, std::span<const HtmlNode* const> items);

  // Tables.
  void table(const HtmlNode& element, svo::SvoBuf& buf);
  void spanned(const PlacedTable& table, const std::vector<bool>& numeric, std::optional<svo::Val> before,
               svo::SvoBuf& buf);

 private:
  void block_element(const HtmlNode& element, svo::SvoBuf& buf);
  void heading(const HtmlNode& element, std::uint8_t level, svo::SvoBuf& buf);
  void flat_block(const HtmlNode& element, svo::SvoBuf& buf);
  void term_list(const HtmlNode& element, svo::SvoBuf& buf);
  void quote(const HtmlNode& element, bool aside, svo::SvoBuf& buf);
  void code_block(const HtmlNode& element, svo::SvoBuf& buf);
  void add_toc_marks(std::string_view id);
};

// Whether `name` is one of `names`.
inline bool is_one_of(std::string_view name, std::span<const std::string_view> names) {
  for (const std::string_view n : names) {
    if (n == name) return true;
  }
  return false;
}

// The id of an element: its first "id" attribute, trimmed; empty when that
// is blank or absent.
std::string_view element_id(const HtmlNode& node);

// Calls `f` with the id of every element below `node` (not `node` itself),
// in document order.
template <typename F>
void for_each_descendant_id(const HtmlNode& node, F&& f) {
  for (const HtmlNode& child : node.children) {
    if (!child.is_element()) continue;
    if (const std::string_view id = element_id(child); !id.empty()) f(id);
    for_each_descendant_id(child, f);
  }
}

// Writes the content of `inner` as a content block: "[" + its text without
// trailing line feeds + "]", its records moved over.
void embed(svo::SvoBuf inner, svo::SvoBuf& out);

}  // namespace pilvar::emit::formats::html
