// Inline collection: a paragraph's children flattened into one text with
// segments of styled text and ready items, and the sources of its bytes.

#include <unicode/uchar.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/prepare.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/box_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/overloaded.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::inline_ {

namespace utf8 = utils::utf8;
using library::Content;
using library::DiagList;
using library::DiagResult;
using library::Engine;
using library::Pair;
using library::Size;
using library::SourceDiagnostic;

namespace collect {

// The two extra places are for the first-line and hanging indents that collect_children adds ahead
// of the children. This is a starting capacity only: an inline element adds two marks and a
// segment per piece, so the vector may still grow.
InlineAccumulator::InlineAccumulator(std::size_t children) { segments.reserve(children + 2); }

// Takes over the buffers of an earlier collection for their capacity. Whatever they held is
// dropped, so callers need not clear them first.
InlineAccumulator::InlineAccumulator(std::size_t children, std::string text, std::vector<Segment> segments,
                                     SpanMap spans)
    : text(std::move(text)), segments(std::move(segments)), spans(std::move(spans)) {
  // The parameters share the members' names and have been moved from by now, so without `this->`
  // these lines would clear the parameters and leave old text and segments in place.
  this->text.clear();
  this->segments.clear();
  this->spans.entries.clear();
  this->segments.reserve(children + 2);
}

// Adds a ready item as its own segment, except that weak fixed spacing right after weak fixed
// spacing collapses into it and the larger amount wins: 3pt followed by 5pt leaves a single 5pt
// item. Only the last segment is looked at, so any text or other item in between keeps both
// spacings.
void InlineAccumulator::append_item(Item item) {
  if (const auto* spacing = std::get_if<FixedSpacing>(&item.v); spacing != nullptr && spacing->weak &&
                                                                 !segments.empty()) {
    if (auto* ready = std::get_if<ReadyItem>(&segments.back())) {
      if (auto* last = std::get_if<FixedSpacing>(&ready->item.v); last != nullptr && last->weak) {
        // NaN has no order, so the larger of the two amounts could not be chosen reliably.
        if (std::isnan(spacing->amount.to_raw()) || std::isnan(last->amount.to_raw())) {
          utils::fault("float is NaN");
        }
        // The earlier segment is widened in place and the text does not grow, so the source entry
        // pushed for the second spacing covers zero bytes.
        last->amount = std::max(last->amount, spacing->amount);
        return;
      }
    }
  }
  // The item's text has to be read before the next line moves the item away. Text and segments
  // grow together, since a segment's place in the text follows from those before it.
  text.append(item.textual());
  segments.push_back(ReadyItem{std::move(item)});
}

// Extends the last segment when it is text of equal styles, otherwise opens a new one. Lengths
// count bytes: "ab" and then " " in the same styles give one segment of length 3. An empty piece
// in new styles still opens a segment, of length zero.
void InlineAccumulator::append_text(std::string_view piece, const StyleChain& styles) {
  text.append(piece);
  if (!segments.empty()) {
    if (auto* styled = std::get_if<StyledText>(&segments.back()); styled != nullptr && styled->styles == styles) {
      styled->length += piece.size();
      return;
    }
  }
  segments.push_back(StyledText{piece.size(), styles});
}

// Unlike append_item this never collapses weak spacing, so an inline element's own spacing stays
// as it was placed, even where two weak pieces are neighbours.
void InlineAccumulator::append_pieces(std::vector<InlinePiece> pieces) {
  for (InlinePiece& piece : pieces) {
    Item item = std::visit(utils::Overloaded{
                               [](FixedSpacing& spacing) { return Item{spacing}; },
                               [](library::Frame& frame) { return Item{InlineFrame{std::move(frame)}}; },
                           },
                           piece.v);
    text.append(item.textual());
    segments.push_back(ReadyItem{std::move(item)});
  }
}

// Records how many bytes the text has gained since `before` and where they came from: with
// `before` at 10 and a text of 13 bytes the entry is 3. Entries hold lengths, not offsets, so each
// stretch of text needs its entry, in order, or all later positions map to the wrong source.
void InlineAccumulator::push_span(std::size_t before, syntax::Span span) {
  spans.entries.emplace_back(text.size() - before, span);
}

}  // namespace collect

namespace {

using collect::FixedSpacing;
using collect::FractionSpacing;
using collect::InlineAccumulator;
using collect::Item;

DiagResult<library::Frame> no_inline_boxes(Engine&, const Content& box, library::Locator, const StyleChain&, Size) {
  return utils::unexpected(DiagList{SourceDiagnostic::error(box.span(), "inline boxes are not available")});
}

// Never null, because set_inline_box_layout stores the failing default in place of a null pointer;
// layout_inline_box calls it unchecked. Atomic because the pool's threads load it too while boxes
// are laid out ahead.
std::atomic<InlineBoxLayout> installed_box_layout{&no_inline_boxes};

// Appends the text, case-changed if the styles ask for it, and wraps it in embedding marks when
// its direction differs from the paragraph's. The marks count as part of the segment: "abc" with
// marks adds 3 + 3 + 3 = 9 bytes.
void collect_text(InlineAccumulator& acc, const library::text::TextElem& elem, const StyleChain& chain,
                  const ParLayoutSettings& settings, const StyleChain* paragraph) {
  // Text with the very styles of the paragraph takes the paragraph's direction without a lookup.
  // With no paragraph styles given, the direction is resolved for every text.
  const Dir dir = paragraph != nullptr && chain == *paragraph ? settings.dir : library::resolve_text_dir(chain);
  const bool embed = dir != settings.dir;
  const std::size_t before = acc.text.size();
  if (embed) acc.text.append(dir == Dir::RTL ? "\u202B" : "\u202A");
  // Two ways to have no case change: the field is not found in the styles at all, or it is found
  // but holds nothing.
  const auto* change = chain.find_as<std::optional<library::Case>>(
      library::text::TextElem::elem(), static_cast<std::uint8_t>(library::text::InternalField::CaseChange));
  if (change != nullptr && change->has_value()) {
    acc.text.append(library::to_case(elem.text.view(), **change));
  } else {
    acc.text.append(elem.text.view());
  }
  if (embed) acc.text.append("\u202C");
  // Measured on the buffer, since both the marks and a case change can make the result differ in
  // length from the element's own text.
  const std::size_t added = acc.text.size() - before;
  if (!acc.segments.empty()) {
    // The same merging as in append_text, repeated because the bytes were written straight into
    // the buffer above.
    if (auto* styled = std::get_if<collect::StyledText>(&acc.segments.back());
        styled != nullptr && styled->styles == chain) {
      styled->length += added;
      return;
    }
  }
  acc.segments.push_back(collect::StyledText{added, chain});
}

// Whether the spacing was collected (a zero amount is skipped without a
// trace).
bool collect_spacing(InlineAccumulator& acc, const library::layout::HElem& elem, const StyleChain& chain,
                     Size region) {
  const bool weak = library::own_or_styles<library::layout::HElem>(elem.weak, chain, library::layout::HElem::kWeak, false);
  return std::visit(utils::Overloaded{
                        [&](const library::Rel& rel) {
                          // Tested before the em part is resolved, so only an amount written as
                          // zero is skipped. One that merely comes out as zero, such as 10pt - 1em
                          // at a font size of 10pt, is still collected and can still take part in
                          // collapsing.
                          if (rel.rel.get() == 0 && rel.abs.abs.to_raw() == 0 && rel.abs.em.get() == 0) {
                            return false;
                          }
                          // The ratio is of the region's width: 20% + 3pt in a width of 200pt
                          // gives 40 + 3 = 43pt. In an unbounded region the product is infinite,
                          // or NaN for a ratio of zero, and then only the absolute part counts.
                          const double relative = rel.rel.get() * region.x.to_raw();
                          const Abs amount = library::resolve(rel.abs, chain) +
                                             Abs::raw(std::isfinite(relative) ? relative : 0.0);
                          acc.append_item(Item{FixedSpacing{amount, weak}});
                          return true;
                        },
                        [&](const library::Fr& fr) {
                          // Fractional spacing does not carry the weak flag, so it never collapses
                          // with its neighbours.
                          if (fr.get() == 0) return false;
                          acc.append_item(Item{FractionSpacing{fr, std::nullopt}});
                          return true;
                        },
                    },
                    elem.amount.v);
}

// The last character of the text that is not default-ignorable.
std::optional<char32_t> visible_before(std::string_view text) {
  // Steps backwards by whole characters from the end. For "a" followed by the three-byte mark
  // U+202C, `at` goes from 4 to 1 and "a" is returned, so the direction marks placed by
  // collect_text do not hide the letter from a following quote.
  for (std::size_t at = text.size(); at > 0;) {
    const utf8::Decoded d = utf8::decode_before(text, at);
    if (!u_hasBinaryProperty(static_cast<UChar32>(d.c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return d.c;
    at -= d.len;
  }
  return std::nullopt;
}

// Appends a quote mark as ordinary text, chosen from the character before it, the language and
// region, and the state of the accumulator's quoter. Children must therefore be collected in
// order, and that state ends with the paragraph.
void collect_quote(InlineAccumulator& acc, const library::text::SmartQuoteElem& elem, const StyleChain& chain) {
  using library::text::SmartQuoteElem;
  const bool double_mark = library::own_or_styles<SmartQuoteElem>(elem.double_, chain, SmartQuoteElem::kDouble, true);
  // With smart quotes disabled the plain mark is used and the quoter is not consulted, so its
  // state does not change.
  if (!library::own_or_styles<SmartQuoteElem>(elem.enabled, chain, SmartQuoteElem::kEnabled, true)) {
    acc.append_text(double_mark ? "\"" : "'", chain);
    return;
  }
  const auto custom = library::own_or_styles<SmartQuoteElem>(elem.quotes, chain, SmartQuoteElem::kQuotes,
                                                             library::Smart<library::SmartQuoteDict>());
  const bool alternative = library::own_or_styles<SmartQuoteElem>(elem.alternative, chain, SmartQuoteElem::kAlternative, false);
  const library::SmartQuotes quotes =
      library::SmartQuotes::get(custom.custom() ? &*custom.custom() : nullptr, library::get_text_lang(chain),
                                library::get_text_region(chain), alternative);
  const std::string_view quote = acc.quoter.quote(visible_before(acc.text), quotes, double_mark);
  acc.append_text(quote, chain);
}

// The width of a box whose share of a line is settled with the line's
// fractional spacing, if it is one.
const library::Fr* fractional_width(const Content& child, const StyleChain& chain, library::Sizing& width) {
  using library::layout::BoxElem;
  // The returned pointer points into `width`, which is why the caller provides the storage: it
  // must outlive every use of the result.
  width = library::own_or_styles<BoxElem>(library::fields_of<BoxElem>(child).width, chain, BoxElem::kWidth,
                                          library::Sizing());
  return std::get_if<library::Fr>(&width.v);
}

// Whether an inline element has a body to lay out, and so a locator.
bool has_callback(const Content& child) {
  return library::fields_of<library::layout::InlineElem>(child).body.f != nullptr;
}

// A box laid out ahead of the collection, with what it sent.
struct BoxAhead {
  // Empty until the box's job has run; afterwards it holds the frame or the errors. Each box has a
  // sink of its own, so jobs on different threads do not write to a shared one.
  std::optional<DiagResult<library::Frame>> frame;
  library::Sink sink;
};

// The locators of a paragraph's boxes and inline elements, drawn in order
// before the collection, and the boxes laid out at once on the pool's
// threads: a paragraph of many boxes (a long line of a listing cut into a
// box per character) is otherwise laid out one box after another on the
// thread of its paragraph.
class BoxesAhead final {
 public:
  // A paragraph with this many boxes lays them out ahead; fewer are not
  // worth the pass over the pool.
  static constexpr std::size_t kAheadBoxes = 64;

  // Nothing ahead when the pool's threads would not share the work.
  BoxesAhead(Engine& engine, std::span<const Pair> children, library::SplitLocator& locator, Size region) {
    // Both early returns come before any locator is drawn and leave `slots_` empty, which
    // locator() and box() read as "do it now".
    if (!pages::nested_work_shared()) return;
    std::size_t boxes = 0;
    for (const Pair& pair : children) boxes += pair.content->is<library::layout::BoxElem>() ? 1 : 0;
    if (boxes < kAheadBoxes) return;
    std::vector<std::size_t> jobs;
    jobs.reserve(boxes);
    // One slot per child, not per box, so that the child's index finds it directly.
    slots_.resize(children.size());
    for (std::size_t i = 0; i < children.size(); ++i) {
      const Content& child = *children[i].content;
      const bool box = child.is<library::layout::BoxElem>();
      // This condition must match the cases in which collect_children asks for a locator: every
      // box, and inline elements with a callback.
      if (!box && !(child.is<library::layout::InlineElem>() && has_callback(child))) continue;
      // Drawn in child order, giving the same sequence as drawing them one at a time during the
      // collection. A box of fractional width draws one as well, though it is not laid out here,
      // because the other path also draws it before collect_box looks at the width.
      slots_[i].locator = locator.next_keyed(child.span());
      library::Sizing width;
      if (box && fractional_width(child, children[i].styles, width) == nullptr) jobs.push_back(i);
    }
    // Sized once, before pointers into it are handed to the slots; growing it later would leave
    // those pointers dangling.
    boxes_.resize(jobs.size());
    for (std::size_t job = 0; job < jobs.size(); ++job) slots_[jobs[job]].ahead = &boxes_[job];
    // Laid out with the memo entries this thread would give them (none
    // within a measurement, whose size is all its caller keeps).
    const bool blocks_unmemoized = flow::UnmemoizedBlocks::in_force();
    const bool paragraphs_unmemoized = flow::UnmemoizedParagraphs::in_force();
    pages::for_each_nested(jobs.size(), [&](std::size_t job) {
      // The guards are set up inside the job and last until it ends, and only when the calling
      // thread had the same setting in force.
      std::optional<flow::UnmemoizedBlocks> blocks;
      if (blocks_unmemoized) blocks.emplace();
      std::optional<flow::UnmemoizedParagraphs> paragraphs;
      if (paragraphs_unmemoized) paragraphs.emplace();
      const Pair& pair = children[jobs[job]];
      BoxAhead& ahead = boxes_[job];
      // A job writes only to its own entry of `boxes_` and only reads the slots and children, so
      // the jobs need no locking among themselves.
      Engine task = pages::engine_with_sink(engine, ahead.sink);
      // An error is stored, not acted on. collect_box meets the results in child order, so the
      // first failing child decides the error, whichever job finished first.
      ahead.frame = layout_inline_box(task, *pair.content, *slots_[jobs[job]].locator, pair.styles, region);
    });
  }

  // The locator of the child at `index`, drawn ahead or now.
  library::Locator locator(std::size_t index, const Content& child, library::SplitLocator& locator) {
    // Once drawn ahead, a locator must not be drawn again, as that would take an extra one from
    // the sequence. The dereference below relies on the child being one the constructor drew for.
    if (slots_.empty()) return locator.next_keyed(child.span());
    return *slots_[index].locator;
  }

  // The box at `index` laid out ahead, or null where it is laid out now.
  BoxAhead* box(std::size_t index) { return slots_.empty() ? nullptr : slots_[index].ahead; }

 private:
  struct Slot {
    // Empty for children that need no locator, such as text and spacing.
    std::optional<library::Locator> locator;
    BoxAhead* ahead = nullptr;
  };
  std::vector<Slot> slots_;
  std::vector<BoxAhead> boxes_;
};

DiagResult<bool> collect_box(Engine& engine, InlineAccumulator& acc, const Content& child, const StyleChain& chain,
                             library::Locator own, Size region, BoxAhead* ahead) {
  library::Sizing width;
  // Tested first, since such a box has no result ahead and cannot be laid out until its share of
  // the line is known. The child and its styles are recorded for that, and `own` goes unused.
  if (const library::Fr* fr = fractional_width(child, chain, width)) {
    acc.append_item(Item{FractionSpacing{*fr, collect::FractionBox{child, chain}}});
    return true;
  }
  if (ahead != nullptr) {
    // Its side results go where the box's layout would have sent them.
    if (flow::holds_anything(ahead->sink)) engine.sink.extend(std::move(ahead->sink));
    // The frame is moved out, so each box's result can be collected only once.
    SELVO_TRY(library::Frame frame, std::move(*ahead->frame));
    acc.append_item(Item{collect::InlineFrame{std::move(frame)}});
    return true;
  }
  SELVO_TRY(library::Frame frame, layout_inline_box(engine, child, own, chain, region));
  acc.append_item(Item{collect::InlineFrame{std::move(frame)}});
  return true;
}

// An inline element (inline math) between isolate marks, which keep its
// place for the bidirectional analysis and the quotes after it: its frames
// carry the link in force and take the baseline and script shift of the
// text as inline boxes do; its spacing is kept as placed.
DiagResult<bool> collect_inline(Engine& engine, InlineAccumulator& acc, const Content& child,
                                const StyleChain& chain, BoxesAhead& ahead, std::size_t index,
                                library::SplitLocator& locator, Size region) {
  acc.append_item(Item{collect::SkippedText{library::Str("\u2066")}});
  const library::InlineCallback& callback = library::fields_of<library::layout::InlineElem>(child).body;
  // Without a callback nothing is laid out and no locator is drawn, but the pair of marks is still
  // placed.
  if (callback.f != nullptr) {
    library::Locator own = ahead.locator(index, child, locator);
    const FrameMarkers markers = FrameMarkers::get_in(chain);
    // Declared outside the expression below so that it outlives `inner`, which may refer to it.
    library::Styles unlinked;
    const StyleChain inner = markers.link ? without_link(chain, unlinked) : chain;
    SELVO_TRY(std::vector<library::InlineItem> items, callback.f(callback.captured, engine, own, inner, region));
    std::vector<collect::InlinePiece> pieces;
    pieces.reserve(items.size());
    for (library::InlineItem& item : items) {
      if (const auto* space = std::get_if<library::InlineSpace>(&item)) {
        pieces.push_back({FixedSpacing{space->amount, space->weak}});
        continue;
      }
      library::Frame& frame = std::get<library::Frame>(item);
      modify(frame, markers);
      // Uses the full chain, not the one without the link, and comes after the link has been
      // applied to the frame.
      shift_inline_frame(engine, frame, chain);
      pieces.push_back({std::move(frame)});
    }
    // Goes through append_pieces because append_item would collapse neighbouring weak spacing.
    acc.append_pieces(std::move(pieces));
  }
  // Closes the isolate opened at the top. It also separates a weak spacing at the element's end
  // from spacing that follows, so the two do not collapse.
  acc.append_item(Item{collect::SkippedText{library::Str("\u2069")}});
  return true;
}

}  // namespace

void set_inline_box_layout(InlineBoxLayout layout) {
  installed_box_layout.store(layout != nullptr ? layout : &no_inline_boxes);
}

// Shared by collect_box and the jobs of BoxesAhead, so it can run on several threads at once. The
// installed function sees the styles without the link, while the shift afterwards uses the
// original ones.
DiagResult<library::Frame> layout_inline_box(Engine& engine, const Content& box, library::Locator locator,
                                             const StyleChain& styles, Size region) {
  // The box's frame carries the link itself, so its body does not.
  const FrameMarkers markers = FrameMarkers::get_in(styles);
  library::Styles unlinked;
  const StyleChain chain = markers.link ? without_link(styles, unlinked) : styles;
  SELVO_TRY(library::Frame frame, installed_box_layout.load()(engine, box, locator, chain, region));
  modify(frame, markers);
  shift_inline_frame(engine, frame, styles);
  return frame;
}

// Counts code points, leaving out zero-width spaces. "a", U+200B and "é" take 1 + 3 + 2 = 6 bytes
// and count as 2.
std::size_t paragraph_characters(std::string_view text) {
  constexpr std::string_view zero_width_space = "\u200B";
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (utf8::is_continuation(text[at])) continue;
    // Near the end of the text compare() cuts the range short, and a shorter piece is simply
    // unequal. The two remaining bytes of a match are continuation bytes, which the test above
    // skips.
    if (text.compare(at, zero_width_space.size(), zero_width_space) == 0) continue;
    ++count;
  }
  return count;
}

// Collects indents first, then the children in order. Each step appends to the text and then
// records its source, so the lengths in the span map add up to the text's size. `room` lends only
// its buffers, and they are not handed back on an error.
DiagResult<Collected> collect_children(Engine& engine, std::span<const Pair> children,
                                       library::SplitLocator& locator, Size region,
                                       const ParLayoutSettings& settings, const StyleChain* paragraph,
                                       Collected room) {
  auto scope = utils::TimingScope::create("collect");
  InlineAccumulator acc(children.size(), std::move(room.text), std::move(room.segments), std::move(room.spans));
  // Indents come from settings and not from a child, hence the detached span. They are not weak,
  // so spacing at the paragraph's start does not swallow them.
  const auto indent = [&](Abs amount) {
    const std::size_t before = acc.text.size();
    acc.append_item(Item{FixedSpacing{amount, false}});
    acc.push_span(before, syntax::Span::detached());
  };
  if (settings.first_line_indent.to_raw() != 0) indent(settings.first_line_indent);
  // Entered as negative spacing. With a first-line indent of 20pt and a hanging indent of 12pt
  // there are two items, 20pt and -12pt, 8pt in sum.
  if (settings.hanging_indent.to_raw() != 0) indent(-settings.hanging_indent);

  // Must come before the loop, which would otherwise draw locators first and change their
  // sequence.
  BoxesAhead ahead(engine, children, locator, region);
  for (std::size_t index = 0; index < children.size(); ++index) {
    const Pair& pair = children[index];
    const Content& child = *pair.content;
    const StyleChain& chain = pair.styles;
    const std::size_t before = acc.text.size();
    if (child.is<library::text::SpaceElem>()) {
      acc.append_text(" ", chain);
    } else if (child.is<library::text::TextElem>()) {
      collect_text(acc, library::fields_of<library::text::TextElem>(child), chain, settings, paragraph);
    } else if (child.is<library::layout::HElem>()) {
      // Skipping the span is fine here because nothing was added to the text.
      if (!collect_spacing(acc, library::fields_of<library::layout::HElem>(child), chain, region)) continue;
    } else if (child.is<library::text::LinebreakElem>()) {
      const auto& elem = library::fields_of<library::text::LinebreakElem>(child);
      const bool justify = library::own_or_styles<library::text::LinebreakElem>(elem.justify, chain, library::text::LinebreakElem::kJustify, false);
      // The two kinds of break stay distinguishable in the flat text: U+2028 for a justified line,
      // a newline for a plain one.
      acc.append_text(justify ? "\u2028" : "\n", chain);
    } else if (child.is<library::text::SmartQuoteElem>()) {
      collect_quote(acc, library::fields_of<library::text::SmartQuoteElem>(child), chain);
    } else if (child.is<library::layout::InlineElem>()) {
      SELVO_CHECK(collect_inline(engine, acc, child, chain, ahead, index, locator, region));
    } else if (child.is<library::layout::BoxElem>()) {
      SELVO_CHECK(collect_box(engine, acc, child, chain, ahead.locator(index, child, locator), region,
                              ahead.box(index)));
    } else if (child.is<library::introspection::TagElem>()) {
      acc.append_item(Item{collect::IntroTag{library::fields_of<library::introspection::TagElem>(child).tag}});
    } else {
      // The child is dropped with a warning and the collection goes on; its span entry below
      // covers zero bytes.
      engine.sink.warn(SourceDiagnostic::warning(
          child.span(), std::string(child.elem().name()) + " may not occur inside of a paragraph and was ignored"));
    }
    acc.push_span(before, child.span());
  }
  // The byte limit comes first because the size is at hand, while counting characters walks the
  // whole text.
  if (acc.text.size() > kMaxParagraphBytes) {
    // With no children there is no source to point at, and front() on an empty span would be
    // undefined.
    const syntax::Span span = children.empty() ? syntax::Span::detached() : children.front().content->span();
    return utils::unexpected(DiagList{SourceDiagnostic::error(
        span, "paragraph is too long: " + std::to_string(acc.text.size()) + " bytes, at most " +
                  std::to_string(kMaxParagraphBytes) + " are laid out as one paragraph")});
  }
  // A text of no more bytes has no more characters either.
  if (acc.text.size() > kMaxParagraphCharacters) {
    if (const std::size_t characters = paragraph_characters(acc.text); characters > kMaxParagraphCharacters) {
      const syntax::Span span = children.empty() ? syntax::Span::detached() : children.front().content->span();
      return utils::unexpected(DiagList{SourceDiagnostic::error(
          span, "paragraph is too long: " + std::to_string(characters) + " characters, at most " +
                    std::to_string(kMaxParagraphCharacters) + " are laid out as one paragraph")});
    }
  }
  return Collected{std::move(acc.text), std::move(acc.segments), std::move(acc.spans)};
}

}  // namespace selvo::layout::inline_
