/*
 * Turns parsed HTML into markup and, alongside it, a plain-text copy, and records what was left
 * out. convert parses a fragment and passes the nodes to convert_nodes, which decides on book
 * mode, runs one Writer over them and moves its results into Converted. The Writer's methods share
 * its white space flags, its plain text and its set of skipped names, so text written in separate
 * calls joins up as one paragraph.
 */
#include "pilvar/emit/formats/html/convert.hpp"

#include <array>
#include <utility>

#include "ascii_space.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/html/parse.hpp"
#include "selvo/utils/fault.hpp"
#include "writer.hpp"

namespace pilvar::emit::formats::html {

namespace {

// Left out without a trace: they belong to a document's head.
constexpr std::array<std::string_view, 5> kHeadNames = {"head", "meta", "link", "style", "title"};
// Left out and recorded: their content is not meant to be read.
constexpr std::array<std::string_view, 3> kHiddenContentNames = {"script", "template", "noscript"};

constexpr std::array<std::string_view, 13> kBlockNames = {"p",  "h1", "h2", "h3", "h4",  "h5",    "h6",
                                                         "ul", "ol", "li", "hr", "div", "pre"};
constexpr std::array<std::string_view, 2> kBlockNamesTail = {"table", "blockquote"};
// These are blocks only in book mode; elsewhere block_nodes puts them into the inline run.
constexpr std::array<std::string_view, 14> kBookBlockNames = {
    "section", "article", "aside", "nav", "main", "body", "header",
    "footer",  "hgroup",  "figure", "figcaption", "dl", "dt", "dd"};

// The elements a table cell shows the content of without a note.
constexpr std::array<std::string_view, 14> kCellQuietNames = {"a",   "b",   "i",   "p",    "td",   "th",     "em",
                                                             "sub", "sup", "div", "code", "span", "strong", "caption"};

}  // namespace

std::string_view catalogue_key(ImageFailure failure) {
  switch (failure) {
    case ImageFailure::NotFound: return "pdf.image.not_found";
    case ImageFailure::Unreadable: return "pdf.image.unreadable";
    case ImageFailure::Unsupported: return "pdf.image.unsupported";
    case ImageFailure::BadDataUri: return "pdf.image.bad_data_uri";
    case ImageFailure::Remote: return "pdf.image.remote";
  }
  // The switch has no default, so a value outside the enum ends up here.
  selvo::utils::fault("unknown image failure");
}

// A missing id and a blank one both give an empty view, so callers need a single test. The view
// refers to the node's own attribute.
std::string_view element_id(const HtmlNode& node) {
  const std::optional<std::string_view> id = node.attr("id");
  return id ? core::utf8::trim(*id) : std::string_view();
}

void embed(svo::SvoBuf inner, svo::SvoBuf& out) { out.push_val(svo::Val::content(std::move(inner))); }

void Writer::skip(std::string_view name) {
  // Each name is kept once. A single entry is enough to make Converted report itself as
  // incomplete.
  if (skipped.find(name) == skipped.end()) skipped.emplace(name);
}

bool Writer::is_block_name(bool book, std::string_view name) {
  return is_one_of(name, kBlockNames) || is_one_of(name, kBlockNamesTail) ||
         (book && is_one_of(name, kBookBlockNames));
}

// Writes the space still owed at once, unless the paragraph has not begun, and marks it as begun
// so that later spaces count.
void Writer::flush_space(svo::SvoBuf& buf) {
  if (pending_space && !at_start) {
    buf.text(" ");
    plain += ' ';
  }
  pending_space = false;
  at_start = false;
}

// Collapses white space across calls by remembering a space and writing it only when a character
// follows. At the start of a paragraph "  a \n b " gives "a b" with one space still owed, and "c"
// in the next call then gives " c".
void Writer::write_text(std::string_view text, svo::SvoBuf& buf) {
  std::string run;
  for (const char c : text) {
    if (is_ascii_ws(c)) {
      pending_space = true;
      continue;
    }
    if (pending_space && !at_start) run += ' ';
    pending_space = false;
    at_start = false;
    run += c;
  }
  // Text of white space alone writes nothing but leaves the space owed.
  if (run.empty()) return;
  buf.text(run);
  plain += run;
}

namespace {

// Keeps the white space of text nodes as it is. The caller picks what a br becomes: a space in
// headings, a line feed in code blocks.
void append_text_of(Writer& w, const HtmlNode& node, char line_break, std::string& out) {
  if (node.is_text()) {
    out += node.data;
    return;
  }
  if (node.name == "br") {
    out += line_break;
    return;
  }
  if (is_one_of(node.name, kHeadNames)) return;
  if (is_one_of(node.name, kHiddenContentNames)) {
    w.skip(node.name);
    return;
  }
  for (const HtmlNode& child : node.children) append_text_of(w, child, line_break, out);
}

void append_cell_text(Writer& w, const HtmlNode& node, std::string& out) {
  if (node.is_text()) {
    out += node.data;
    return;
  }
  if (node.name == "br") {
    out += ' ';
    return;
  }
  if (node.name == "style") return;
  if (is_one_of(node.name, kHiddenContentNames)) {
    w.skip(node.name);
    return;
  }
  // An unlisted element is recorded, but its text is still used: a u element around "x" gives "x"
  // and a note of "u".
  if (!is_one_of(node.name, kCellQuietNames)) w.skip(node.name);
  for (const HtmlNode& child : node.children) append_cell_text(w, child, out);
}

}  // namespace

std::string Writer::text_of(const HtmlNode& node, char line_break) {
  std::string out;
  append_text_of(*this, node, line_break, out);
  return out;
}

std::string Writer::cell_text(const HtmlNode& node) {
  std::string out;
  append_cell_text(*this, node, out);
  // Collapsing once at the end also covers spaces that meet across element borders and those put
  // in for br.
  return collapse_ws(out);
}

// Elements other than td and th are recorded and left out with their content; text directly in the
// row is passed over. The pointers refer to the row's children.
std::vector<const HtmlNode*> Writer::row_cells(const HtmlNode& row) {
  std::vector<const HtmlNode*> cells;
  for (const HtmlNode& child : row.children) {
    if (!child.is_element()) continue;
    if (child.name == "td" || child.name == "th") {
      cells.push_back(&child);
    } else {
      skip(child.name);
    }
  }
  return cells;
}

// Book mode is fixed when the conversion starts, so a host without hooks at this point has broken
// its promise and the conversion stops with a fault.
BookHooks& Writer::hooks() {
  BookHooks* hooks = ctx.host.book();
  if (hooks == nullptr) selvo::utils::fault("the HTML host stopped giving its book hooks during a conversion");
  return *hooks;
}

void Writer::end_plain_line() {
  // Adds at most one line feed, and none to an empty text, so the plain copy neither starts with a
  // blank line nor doubles its breaks here.
  if (!plain.empty() && plain.back() != '\n') plain += '\n';
}

Converted convert_nodes(std::span<const HtmlNode> nodes, bool too_deep, HtmlCtx& ctx) {
  std::vector<TocMark> marks;
  bool book = false;
  if (BookHooks* hooks = ctx.host.book()) {
    // Hooks alone do not make a book: without chapter marks the nodes are converted as ordinary
    // HTML. An empty list of marks still counts as a book.
    if (std::optional<std::vector<TocMark>> chapter = hooks->chapter_marks()) {
      marks = std::move(*chapter);
      book = true;
    }
  }
  Writer w(ctx, std::move(marks), book);
  // Uses the same name as the depth limit in block_element, so both causes appear as one note.
  if (too_deep) w.skip("(nesting)");

  Converted out;
  w.block_nodes(nodes, out.markup);
  // Marks still waiting after the last node would otherwise be lost. Outside a book nothing is
  // pending, and flush_marks returns before it asks for the hooks.
  w.flush_marks(out.markup);

  out.plain = std::move(w.plain);
  out.skipped.assign(w.skipped.begin(), w.skipped.end());
  out.complete = out.skipped.empty();
  out.lead_used = w.lead_used;
  out.warnings = std::move(w.warnings);
  return out;
}

Converted convert(std::string_view html, HtmlCtx& ctx) {
  const ParsedHtml parsed = parse::parse_fragment(html);
  Converted out = convert_nodes(parsed.nodes, parsed.too_deep, ctx);
  // Set here because convert_nodes receives only the nodes and cannot know what parsing removed.
  out.control_chars = parsed.control_chars;
  return out;
}

}  // namespace pilvar::emit::formats::html
