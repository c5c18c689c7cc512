/*
 * Converts a book's chapters in order and joins the results into one body of markup with its
 * files, plain text and warnings. The work takes two passes over a shared BookState, because
 * heading depths depend on events of the whole book and a link may point into any chapter. The
 * first pass converts each chapter and collects events, links and anchors. The second writes the
 * chapters out, adds anchors for link targets that never got one, and finally fills in the heading
 * depths.
 */
#include "pilvar/emit/formats/epub/emit.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "pilvar/core/options.hpp"
#include "pilvar/core/utf8.hpp"
#include "pilvar/emit/formats/epub/host.hpp"
#include "pilvar/emit/formats/html/convert.hpp"

namespace pilvar::emit::formats::epub::emit {
namespace {

using html::HtmlNode;

// The trimmed, non-empty ids of the elements under `nodes`, in the order
// the elements open.
std::vector<std::string> collect_ids(std::span<const HtmlNode> nodes) {
  std::vector<std::string> ids;
  // An explicit stack: chapter trees may be as deep as the parser allows.
  std::vector<std::pair<std::span<const HtmlNode>, std::size_t>> stack{{nodes, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next == list.size()) {
      stack.pop_back();
      continue;
    }
    // Advance before descending, so that the walk resumes at the next sibling once the children
    // are done.
    const HtmlNode& node = list[next++];
    if (!node.is_element()) continue;
    if (const std::optional<std::string_view> id = node.attr("id")) {
      if (const std::string_view trimmed = core::utf8::trim(*id); !trimmed.empty()) ids.emplace_back(trimmed);
    }
    // May reallocate the stack and leave list and next dangling, so this has to stay the last use
    // of either in the round. The node itself belongs to the tree and is unaffected.
    if (!node.children.empty()) stack.emplace_back(node.children, 0);
  }
  return ids;
}

// The ids of the chapter's html element and of its first body child, as
// written.
std::vector<std::string> root_ids_of(const std::vector<HtmlNode>& top) {
  // These ids are kept apart because a link to either element lands on the chapter's start. They
  // are not trimmed here; BookHost::Hooks::link trims them when it compares.
  std::vector<std::string> ids;
  const HtmlNode* root = read::first_element(top, "html");
  if (root == nullptr) return ids;
  if (const auto id = root->attr("id")) ids.emplace_back(*id);
  if (const HtmlNode* body = read::first_element(root->children, "body")) {
    if (const auto id = body->attr("id")) ids.emplace_back(*id);
  }
  return ids;
}

// Room for what the body writes around a chapter (the page break, the
// chapter's anchor and paragraph breaks) or around a left-over mark.
constexpr std::size_t kChapterOverhead = 64;

// One chapter's result, held between the two passes. The leftover marks are those not taken during
// conversion, and they are written after the chapter's text.
struct ChapterOutput {
  html::Converted converted;
  std::vector<html::TocMark> leftover;
};

}  // namespace

// Maps each heading number to its depth. Going backwards, a heading meets the depth of the nearest
// mark after it and takes the deeper of that and its own level. For a level 1 heading, a mark of
// depth 2 and a level 3 heading, the result is 2 and 3; with accessible set it becomes 1 and 2.
std::vector<std::uint8_t> heading_depths(std::span<const state::Event> events, std::uint32_t heading_count,
                                         bool has_toc_marks, bool accessible) {
  // Starts at depth 1 throughout and is never empty, so a number without a heading event still has
  // a valid depth.
  std::vector<std::uint8_t> depths(std::max<std::uint32_t>(heading_count, 1), 1);
  std::uint8_t carried = 0;
  for (auto event = events.rbegin(); event != events.rend(); ++event) {
    if (const auto* mark = std::get_if<state::Event::Mark>(&event->what)) {
      carried = mark->depth;
    } else if (const auto* heading = std::get_if<state::Event::Heading>(&event->what);
               heading->number < depths.size()) {
      depths[heading->number] = has_toc_marks ? std::max(carried, heading->level) : heading->level;
    }
  }
  if (accessible) {
    std::uint32_t previous = 0;
    for (const state::Event& event : events) {
      const auto* heading = std::get_if<state::Event::Heading>(&event.what);
      if (heading == nullptr || heading->number >= depths.size()) continue;
      std::uint8_t& depth = depths[heading->number];
      // A heading may go at most one level deeper than the one before it, and the first must be 1;
      // going back up is unrestricted. The comparison uses the already lowered depth, so
      // corrections carry forward.
      depth = static_cast<std::uint8_t>(std::max<std::uint32_t>(1, std::min<std::uint32_t>(depth, previous + 1)));
      previous = depth;
    }
  }
  return depths;
}

// Overwrites each placeholder, a lead followed by digits, with the depth of the heading so
// numbered. The replacement has the same length, so the text after it never moves.
void resolve_placeholders(std::string& markup, std::span<const std::uint8_t> depths) {
  for (std::size_t at = markup.find(html::kDepthPlaceholderLead); at != std::string::npos;
       at = markup.find(html::kDepthPlaceholderLead, at + 1)) {
    // Any later lead would be even closer to the end, so the search can stop.
    if (markup.size() - at < html::kDepthPlaceholderSize) break;
    std::uint32_t number = 0;
    bool digits = true;
    for (std::size_t i = 1; i < html::kDepthPlaceholderSize; ++i) {
      const char c = markup[at + i];
      digits = digits && c >= '0' && c <= '9';
      number = number * 10 + static_cast<std::uint32_t>(c - '0');
    }
    // A lead without digits behind it is ordinary text and stays; the search goes on one character
    // later.
    if (!digits) continue;
    std::string depth = std::to_string(number < depths.size() ? depths[number] : 1);
    // Padded with spaces to the placeholder's full size.
    depth.resize(html::kDepthPlaceholderSize, ' ');
    markup.replace(at, html::kDepthPlaceholderSize, depth);
  }
}

pilvar::emit::EmitBody emit_body(const read::Book& book, std::string_view name, const core::ConvertOptions& options,
                                 std::uint32_t document, core::Lang lang, std::uint64_t first_file) {
  const std::size_t chapters = book.chapters.size();
  std::vector<std::vector<std::string>> ids;
  ids.reserve(chapters);
  // Ids of all chapters are gathered before any is converted, so a link can resolve to a label in
  // a later chapter.
  for (const read::Chapter& chapter : book.chapters) ids.push_back(collect_ids(read::chapter_content(chapter.nodes)));
  state::BookState state(book, labels::Labels::make(document, ids), first_file);
  state.place_marks(book.toc, 1);
  for (std::size_t c = 0; c < chapters; ++c) state.root_ids[c] = root_ids_of(book.chapters[c].nodes);

  std::vector<ChapterOutput> outputs;
  outputs.reserve(chapters);
  std::uint64_t control_chars = 0;
  bool flattened = false;
  for (std::size_t c = 0; c < chapters; ++c) {
    // The host's hooks read current to resolve relative addresses, ids and marks, so it must be
    // set before conversion starts.
    state.current = c;
    host::BookHost host(state);
    html::HtmlCtx ctx{std::nullopt, options, host, lang};
    ChapterOutput output{html::convert_nodes(read::chapter_content(book.chapters[c].nodes), false, ctx), {}};
    control_chars += book.chapters[c].control_chars;
    // Lists and quotes nested past the shown depth were written flat.
    const std::vector<std::string>& skipped = output.converted.skipped;
    flattened = flattened || std::find(skipped.begin(), skipped.end(), "(nesting)") != skipped.end();
    // Has to follow the conversion, which takes marks as it reaches their ids. Their events are
    // added after the chapter's own, matching where the marks are written.
    output.leftover = state.take_leftover_marks(c);
    for (const html::TocMark& mark : output.leftover) {
      state.events.push_back(state::Event{state::Event::Mark{mark.depth}});
    }
    outputs.push_back(std::move(output));
  }
  const std::vector<std::uint8_t> depths =
      heading_depths(state.events, state.heading_count, state.has_toc_marks, options.pdf_ua);

  pilvar::emit::EmitBody body;
  svo::SvoBuf& buf = body.buf;
  // An author given in the options wins over the book's, and only the first document may set one
  // from its book.
  const bool own_author = options.author && !core::utf8::is_blank(*options.author);
  if (document == 0 && !own_author && book.author) buf.set_document_author(*book.author);
  // The chapters' markup is known by now: one allocation for the whole
  // document rather than a copy at every doubling.
  std::size_t markup_size = buf.markup.size();
  std::size_t plain_size = 0;
  for (const ChapterOutput& output : outputs) {
    markup_size += output.converted.markup.markup.size() + kChapterOverhead;
    for (const html::TocMark& mark : output.leftover) markup_size += mark.title.size() + kChapterOverhead;
    plain_size += output.converted.plain.size() + 1;
  }
  buf.markup.reserve(markup_size);
  std::string plain;
  plain.reserve(plain_size);
  for (std::size_t c = 0; c < chapters; ++c) {
    ChapterOutput& output = outputs[c];
    buf.markup += "#pagebreak(weak: true)";
    buf.parbreak();
    buf.anchor(state.labels.chapter(c));
    // Links into elements that were never written as anchors (dropped,
    // hidden, never reached) land on the chapter's first page.
    std::set<std::string, std::less<>> landed;
    // The list holds a label once per link to it, so landed keeps a target linked twice from being
    // anchored twice. The anchored set is complete only because all chapters are converted by now.
    for (const svo::Label& label : state.linked[c]) {
      if (state.anchored.contains(label.name()) || !landed.insert(label.name()).second) continue;
      buf.anchor(label);
    }
    buf.parbreak();
    // Only the markup is moved out; the plain text and leftover marks of the same output are still
    // read below.
    buf.append(std::move(output.converted.markup));
    buf.parbreak();
    for (const html::TocMark& mark : output.leftover) {
      buf.markup += '#';
      html::append_toc_mark(mark, buf.markup);
      buf.parbreak();
    }
    plain += core::utf8::trim_end(output.converted.plain);
    plain += '\n';
  }
  // Works on the joined markup, as heading numbers run on through the whole book.
  resolve_placeholders(buf.markup, depths);

  body.plain = std::string(core::utf8::trim_end(plain)) + "\n";
  body.files = std::move(state.files).take_files();
  body.name = book.title && !core::utf8::is_blank(*book.title) ? *book.title : std::string(name);
  body.warnings = std::move(state.warnings);
  if (book.fixed_layout) body.warnings.emplace_back(core::Warning::EbookFixedLayout{});
  if (control_chars != 0) body.warnings.emplace_back(core::Warning::ControlCharsRemoved{control_chars, 0});
  if (flattened) body.warnings.emplace_back(core::Warning::NestingFlattened{std::string(name)});
  body.lang = lang;
  body.kind = core::SourceKind::Ebook;
  return body;
}

}  // namespace pilvar::emit::formats::epub::emit
