// Blocks: paragraphs from runs of inline nodes, headings, lists, term lists,
// quotes, asides, code blocks and rules, with the book's anchors and
// table-of-contents marks.

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/svo/literal.hpp"
#include "pilvar/emit/svo/templates.hpp"
#include "writer.hpp"

namespace pilvar::emit::formats::html {

namespace {

// Elements whose content is walked as blocks with no markup of their own;
// the book names only count in book mode.
constexpr std::array<std::string_view, 3> kUnwrapped = {"p", "div", "li"};
// The dt and dd here are those met outside term_list, which opens its own itself.
constexpr std::array<std::string_view, 12> kBookUnwrapped = {"section", "article", "nav",    "main",
                                                            "body",    "header",  "footer", "hgroup",
                                                            "figure",  "figcaption", "dt",  "dd"};
// Wrappers through which the marks of an id wait for a heading inside them.
constexpr std::array<std::string_view, 9> kHeadingWrappers = {"div",    "nav",    "main",    "body",   "header",
                                                             "hgroup", "footer", "section", "article"};
// How far the search for a heading inside wrappers goes.
constexpr int kHeadingSearchSteps = 64;

// The level of h1 to h6, else 0.
std::uint8_t heading_level(std::string_view name) {
  // The digit test keeps out "hr", which also has two letters and starts with h.
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    return static_cast<std::uint8_t>(name[1] - '0');
  }
  return 0;
}

// The heading number as the seven-byte placeholder the book body later
// replaces with the heading's depth.
std::string depth_placeholder(std::uint32_t number) {
  std::string out(kDepthPlaceholderSize, '0');
  out[0] = kDepthPlaceholderLead;
  // At most six digits remain, so the loop below never reaches the lead byte at index 0.
  std::uint32_t rest = number % 1'000'000;
  // Fills from the right: 42 puts '2' in the last byte and '4' before it, and the others keep
  // their '0'.
  for (std::size_t i = out.size(); rest != 0; rest /= 10) out[--i] = static_cast<char>('0' + rest % 10);
  return out;
}

}  // namespace

// Writes no leading '#', because heading passes marks as arguments inside a call while flush_marks
// adds the '#' itself.
void append_toc_mark(const TocMark& mark, std::string& out) {
  out += svo::templates::kPvrTocMark;
  out += '(';
  out += std::to_string(mark.depth);
  out += ", ";
  svo::append_str_lit(out, mark.title);
  out += ')';
}

// Collects neighbouring text and inline elements into a run and writes that run as one paragraph
// as soon as a block follows or the nodes end.
void Writer::block_nodes(std::span<const HtmlNode> nodes, svo::SvoBuf& buf) {
  std::vector<const HtmlNode*> run;
  for (const HtmlNode& node : nodes) {
    if (node.is_text() || !is_block_name(book, node.name)) {
      run.push_back(&node);
      continue;
    }
    // The run goes out before the block, or the text would land behind it.
    flush_inline(run, buf);
    run.clear();
    // Hidden content is not shown, but ids inside it still get their anchors and marks, so links
    // and contents entries that lead there keep a place to land.
    if (book && node.attr("hidden")) {
      anchor_subtree(node, true, buf);
      continue;
    }
    // Comes before block_element, because a heading picks up the marks that id_anchor leaves
    // waiting.
    id_anchor(node, buf);
    block_element(node, buf);
  }
  flush_inline(run, buf);
}

void Writer::block_element(const HtmlNode& element, svo::SvoBuf& buf) {
  const std::string_view name = element.name;
  if (is_one_of(name, kUnwrapped) || (book && is_one_of(name, kBookUnwrapped))) {
    block_nodes(element.children, buf);
    return;
  }
  if (name == "hr") {
    buf.markup += "#line(length: 100%)";
    buf.parbreak();
    return;
  }
  if (name == "pre") {
    code_block(element, buf);
    return;
  }
  if (name == "table") {
    anchor_subtree(element, true, buf);
    table(element, buf);
    return;
  }

  const std::uint8_t level = heading_level(name);
  // Only these elements open a level and count towards the limit. Plain wrappers returned earlier,
  // so any number of nested divs costs nothing here.
  const bool counted = level != 0 || name == "ul" || name == "ol" || name == "blockquote" ||
                       (book && (name == "aside" || name == "dl"));
  if (!counted) {
    block_nodes(element.children, buf);
    return;
  }
  // At the limit the content is kept but its structure is not: a heading becomes plain text with
  // its anchors in front, the rest goes to flat_block. The note makes the conversion count as
  // incomplete.
  if (depth >= kMaxCountedDepth) {
    skip("(nesting)");
    if (level != 0) {
      anchor_subtree(element, true, buf);
      write_text(text_of(element, ' '), buf);
      return;
    }
    flat_block(element, buf);
    return;
  }
  DepthGuard guard(depth);
  if (level != 0) {
    heading(element, level, buf);
  } else if (name == "ul" || name == "ol") {
    const std::vector<const HtmlNode*> items = content_nodes(element.children);
    DepthGuard inside(container_depth);
    list(buf, name == "ul" ? "list" : "enum", items);
    buf.parbreak();
  } else if (name == "dl") {
    term_list(element, buf);
  } else {
    quote(element, name == "aside", buf);
  }
}

// Lists, quotes and term lists past the depth whose levels are shown: their
// blocks one after the other, a list's items as paragraphs led by their
// markers, so that the words stay apart and nothing opens a level.
void Writer::flat_block(const HtmlNode& element, svo::SvoBuf& buf) {
  if (element.name != "ul" && element.name != "ol") {
    block_nodes(element.children, buf);
    return;
  }
  std::uint64_t number = 1;
  for (const HtmlNode* item : content_nodes(element.children)) {
    buf.parbreak();
    // Starts the item on a line of its own in the plain text, without a blank line if the last
    // item already ended one.
    end_plain_line();
    // The item's first run of text follows its marker in one paragraph.
    const std::string marker = element.name == "ol" ? std::to_string(number++) + ". " : std::string("\u2022 ");
    buf.text(marker);
    plain += marker;
    if (item->is_element() && item->name == "li") {
      id_anchor(*item, buf);
      block_nodes(item->children, buf);
    } else {
      // A node that is not an li is still written as an item, through a span of one.
      block_nodes(std::span(item, 1), buf);
    }
  }
  buf.parbreak();
}

// Writes the heading call first and its content after it. In a book the depth is a placeholder
// made from the number the hooks give out, and the waiting contents marks move into the heading.
void Writer::heading(const HtmlNode& element, std::uint8_t level, svo::SvoBuf& buf) {
  if (ctx.options.pdf_ua && collapse_ws(text_of(element, ' ')).empty()) {
    // An accessible document has no empty headings; a book's picture in
    // one is still shown.
    if (book && contains_image(element)) {
      block_nodes(element.children, buf);
    } else {
      // The heading disappears, but anchors and marks inside it are kept.
      anchor_subtree(element, true, buf);
    }
    return;
  }

  svo::SvoBuf inner;
  if (!book) {
    const std::uint8_t heading_depth = ctx.host.heading_depth(level);
    // Forgets the white space state of the text before, so that the heading's first word gets no
    // leading space.
    reset_white_space();
    buf.markup += "#heading(depth: " + std::to_string(heading_depth) + ")";
  } else {
    const BookHeading info = hooks().heading(level);
    // Adds the marks of ids inside the heading behind those id_anchor left waiting. This must
    // happen before the exchange below, which takes the whole list and empties it so that no mark
    // is written twice.
    for_each_descendant_id(element, [&](std::string_view id) { add_toc_marks(id); });
    const std::vector<TocMark> marks = std::exchange(pending_marks, {});
    reset_white_space();
    buf.markup += "#heading(depth: " + depth_placeholder(info.number) +
                  ", bookmarked: " + (info.bookmarked ? "true" : "false") + ")";
    // All marks go into a single kPvrTocAt call at the front of the heading's own content, with
    // one kPvrTocMark call per mark as its arguments.
    if (!marks.empty()) {
      inner.markup += '#';
      inner.markup += svo::templates::kPvrTocAt;
      inner.markup += '(';
      for (std::size_t i = 0; i < marks.size(); ++i) {
        if (i > 0) inner.markup += ", ";
        append_toc_mark(marks[i], inner.markup);
      }
      inner.markup += ')';
      hooks().marks_written(marks);
    }
  }
  inline_children(element, inner);
  embed(std::move(inner), buf);
  buf.parbreak();
  end_plain_line();
}

void Writer::list(svo::SvoBuf& buf, std::string_view function, std::span<const HtmlNode* const> items) {
  buf.markup += '#';
  buf.markup += function;
  buf.markup += '(';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) buf.markup += ", ";
    const HtmlNode& item = *items[i];
    svo::SvoBuf inner;
    if (item.is_element() && item.name == "li") {
      // The anchor goes into the item's own buffer. In buf it would land between the arguments of
      // the call being written.
      id_anchor(item, inner);
      block_nodes(item.children, inner);
    } else {
      block_nodes(std::span(&item, 1), inner);
    }
    embed(std::move(inner), buf);
  }
  buf.markup += ')';
}

void Writer::term_list(const HtmlNode& element, svo::SvoBuf& buf) {
  // Passing false collects only the contents marks and writes them ahead of the list. The anchors
  // follow later, at the terms and definitions themselves.
  anchor_subtree(element, false, buf);

  struct Entry {
    std::vector<const HtmlNode*> terms;
    std::vector<const HtmlNode*> definitions;
  };
  // Consecutive dt elements share an entry until a definition has been added. The order dt A, dt
  // B, dd x, dt C gives one entry with terms A and B and definition x, and a second with term C
  // alone. A definition that comes first gets an entry without terms.
  std::vector<Entry> entries;
  for (const HtmlNode* node : content_nodes(element.children)) {
    if (node->is_element() && node->name == "dt") {
      if (entries.empty() || !entries.back().definitions.empty()) entries.emplace_back();
      entries.back().terms.push_back(node);
    } else {
      if (entries.empty()) entries.emplace_back();
      entries.back().definitions.push_back(node);
    }
  }
  if (entries.empty()) return;

  DepthGuard inside(container_depth);
  buf.markup += "#terms(";
  for (std::size_t e = 0; e < entries.size(); ++e) {
    if (e > 0) buf.markup += ", ";
    buf.markup += "terms.item(";
    svo::SvoBuf terms;
    for (std::size_t t = 0; t < entries[e].terms.size(); ++t) {
      const HtmlNode& term = *entries[e].terms[t];
      if (t > 0) {
        // Several terms of one entry are put on separate lines, in the markup and in the plain
        // text alike.
        terms.call_void("linebreak", {});
        plain += '\n';
      }
      if (book) inline_anchor(term, terms);
      reset_white_space();
      inline_children(term, terms);
    }
    // Ends the terms' line before the definitions add their own plain text.
    end_plain_line();
    embed(std::move(terms), buf);
    buf.markup += ", ";
    svo::SvoBuf definitions;
    for (const HtmlNode* node : entries[e].definitions) {
      if (node->is_element() && node->name == "dd") {
        if (book) inline_anchor(*node, definitions);
        block_nodes(node->children, definitions);
      } else {
        block_nodes(std::span(node, 1), definitions);
      }
    }
    embed(std::move(definitions), buf);
    buf.markup += ')';
  }
  buf.markup += ')';
  buf.parbreak();
}

void Writer::quote(const HtmlNode& element, bool aside, svo::SvoBuf& buf) {
  DepthGuard inside(container_depth);
  if (aside) {
    buf.markup += '#';
    buf.markup += svo::templates::kPvrAside;
  } else {
    buf.markup += "#quote(block: true)";
  }
  svo::SvoBuf inner;
  block_nodes(element.children, inner);
  embed(std::move(inner), buf);
  buf.parbreak();
}

void Writer::code_block(const HtmlNode& element, svo::SvoBuf& buf) {
  // The anchors go in front because text_of returns bare text without ids.
  anchor_subtree(element, true, buf);
  // A br becomes a line feed here. The text does not pass through write_text, which would collapse
  // the indentation and line breaks.
  std::string code = text_of(element, '\n');
  while (!code.empty() && code.back() == '\n') code.pop_back();
  buf.raw_code(code, std::nullopt, true);
  buf.parbreak();
  plain += code;
  end_plain_line();
}

void Writer::flush_inline(std::span<const HtmlNode* const> run, svo::SvoBuf& buf) {
  bool any = false;
  // A run of nothing but blank text and head elements produces no paragraph, so the white space
  // between two blocks leaves no trace.
  for (const HtmlNode* node : run) {
    if (!is_head_or_blank(*node)) any = true;
  }
  if (!any) return;

  if (book) {
    // Marks for every id in the run are gathered and written ahead of its text, so a contents
    // entry that leads into the middle of a paragraph lands at its start.
    for (const HtmlNode* node : run) {
      if (!node->is_element()) continue;
      if (const std::string_view id = element_id(*node); !id.empty()) add_toc_marks(id);
      for_each_descendant_id(*node, [&](std::string_view id) { add_toc_marks(id); });
    }
    flush_marks(buf);
  }
  reset_white_space();
  for (const HtmlNode* node : run) inline_element(*node, buf);
  buf.parbreak();
  end_plain_line();
}

void Writer::flush_marks(svo::SvoBuf& buf) {
  if (pending_marks.empty()) return;
  // Empties the pending list first, so each mark is written and reported once.
  const std::vector<TocMark> marks = std::exchange(pending_marks, {});
  for (const TocMark& mark : marks) {
    buf.markup += '#';
    append_toc_mark(mark, buf.markup);
    buf.parbreak();
  }
  hooks().marks_written(marks);
}

// Appends, so marks gathered from several ids keep the order in which the ids were met.
void Writer::add_toc_marks(std::string_view id) {
  std::vector<TocMark> marks = hooks().toc_marks(id);
  pending_marks.insert(pending_marks.end(), std::make_move_iterator(marks.begin()),
                       std::make_move_iterator(marks.end()));
}

// Writes the element's own anchor, then decides whether the waiting marks go out now or stay for a
// heading. For a section that opens with an h2 they stay, and heading takes them; for one that
// opens with a paragraph they are written before it.
void Writer::id_anchor(const HtmlNode& element, svo::SvoBuf& buf) {
  if (!book) return;
  if (const std::string_view id = element_id(element); !id.empty()) {
    if (const std::optional<svo::Label> label = hooks().anchor(id)) {
      buf.anchor(*label);
      buf.parbreak();
    }
    add_toc_marks(id);
  }

  // Marks wait when a heading opens the element (through wrappers), so
  // that they land on that heading.
  const HtmlNode* current = &element;
  for (int step = 0; step < kHeadingSearchSteps; ++step) {
    if (heading_level(current->name) != 0) return;
    // Something other than a wrapper or heading comes first, so no heading can claim the marks and
    // they are flushed below. Running out of steps ends the same way.
    if (!is_one_of(current->name, kHeadingWrappers)) break;
    const HtmlNode* first = nullptr;
    for (const HtmlNode& child : current->children) {
      // Blank text and head elements in front of the heading do not count as content.
      if (!is_head_or_blank(child)) {
        first = &child;
        break;
      }
    }
    if (first == nullptr || !first->is_element()) break;
    current = first;
  }
  flush_marks(buf);
}

void Writer::anchor_subtree(const HtmlNode& element, bool anchors, svo::SvoBuf& buf) {
  if (!book) return;
  bool written = false;
  for_each_descendant_id(element, [&](std::string_view id) {
    if (anchors) {
      if (const std::optional<svo::Label> label = hooks().anchor(id)) {
        buf.anchor(*label);
        written = true;
      }
    }
    add_toc_marks(id);
  });
  // Without an anchor there is nothing to close, so no break is added.
  if (written) buf.parbreak();
  flush_marks(buf);
}

}  // namespace pilvar::emit::formats::html
