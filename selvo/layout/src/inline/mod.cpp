// The inline layout entry and the paragraph driver.

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "inline/lent.hpp"
#include "pages/pages.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/layout/inline/layout.hpp"
#include "selvo/layout/inline/line.hpp"
#include "selvo/layout/inline/shaping.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::inline_ {

namespace {

using library::model::ParElem;
using library::text::TextElem;

// The width question standing on this thread.
thread_local WidthHoldQuestion* asked_hold = nullptr;

// The greedy breaker's builder, noting the widest line it asked to fit.
struct WidestAttempt {
  using Line = line::Line;
  line::Builder& inner;
  Abs widest;

  Line build(ByteRange range, BreakKind kind, const Line* previous) { return inner.build(range, kind, previous); }
  LineFacts facts(const Line& line) const { return inner.facts(line); }
  Abs width(const Line& line) {
    const Abs width = inner.width(line);
    widest = std::max(widest, width);
    return width;
  }
};

// A paragraph of this many lines commits them at once on the pool's
// threads when it is laid out on them (a long line of a listing cut into a
// box per character makes a thousand rows).
constexpr std::size_t kLinesCommittedAtOnce = 32;

// Whether the lines commit without drawing locators, and so in any order: no
// box takes a share of a line's room (it is laid out as the line commits)
// and no line carries a number's marker.
bool commit_apart(const ParLayoutSettings& settings, const std::vector<line::Line>& lines) {
  if (settings.line_number_marker) return false;
  return std::none_of(lines.begin(), lines.end(), [](const line::Line& line) {
    return std::any_of(line.items.begin(), line.items.end(), [](const line::LineItem& item) {
      const auto* fr = std::get_if<collect::FractionSpacing>(&item.entry.item().v);
      return fr != nullptr && fr->box;
    });
  });
}

// Breaks the paragraph, then commits every line at the paragraph's width.
DiagResult<Fragment> break_and_commit(Engine& engine, const PreparedParagraph& paragraph, Abs available, Size region,
                                      bool expand, SplitLocator& locator) {
  const ParLayoutSettings& settings = *paragraph.settings;
  // Taken before the commit lays out any box of its own.
  WidthHoldQuestion* question = std::exchange(asked_hold, nullptr);
  line::Builder builder(engine.world, paragraph);
  std::optional<Abs> widest_attempt;
  LentList<line::Line> lent_lines;
  std::vector<line::Line>& lines = *lent_lines;
  if (settings.linebreaks == Linebreaks::Optimized) {
    lines = linebreak_optimized(paragraph, available, builder);
  } else if (question != nullptr) {
    WidestAttempt noting{builder, Abs::zero()};
    linebreak_simple_into(paragraph, available, noting, lines);
    widest_attempt = noting.widest;
  } else if (available.to_raw() == std::numeric_limits<double>::infinity()) {
    linebreak_unbounded_into(paragraph, builder, lines);
  } else {
    linebreak_simple_into(paragraph, available, builder, lines);
  }
  auto scope = utils::TimingScope::create("finalize");
  Abs widest;
  bool fractional = false;
  for (const line::Line& line : lines) {
    widest = std::max(widest, line.width);
    double fractions = 0;
    for (const line::LineItem& item : line.items) {
      if (const auto* fr = std::get_if<collect::FractionSpacing>(&item.entry.item().v)) fractions += fr->amount.get();
    }
    fractional = fractional || fractions != 0;
  }
  const Abs width = paragraph_width(region.x, expand, fractional, widest, settings.hanging_indent);
  std::vector<Frame> frames;
  frames.reserve(lines.size());
  if (lines.size() >= kLinesCommittedAtOnce && pages::nested_work_shared() && commit_apart(settings, lines)) {
    std::vector<std::optional<DiagResult<Frame>>> committed(lines.size());
    pages::for_each_nested(lines.size(), [&](std::size_t i) {
      committed[i] = line::commit(engine, paragraph, width, region.y, locator, lines[i]);
    });
    for (std::optional<DiagResult<Frame>>& line : committed) {
      SELVO_TRY(Frame frame, std::move(*line));
      frames.push_back(std::move(frame));
    }
  } else {
    for (const line::Line& line : lines) {
      SELVO_TRY(Frame frame, line::commit(engine, paragraph, width, region.y, locator, line));
      frames.push_back(std::move(frame));
    }
  }
  if (widest_attempt && !expand && !fractional) {
    // The greedy breaker ends a line early only where a line it tried did
    // not fit: in a region that leaves room for the widest it tried, it
    // breaks where it did here, and the paragraph keeps the width of its
    // widest line.
    const Abs from = *widest_attempt + settings.hanging_indent;
    if (region.x.is_finite() && from <= region.x) question->set_answer({region.x, from});
  }
  for (line::Line& line : lines) line::recycle_items(line);
  return Fragment(std::move(frames));
}

// Whether collecting the child reads nothing of the region: spacing may be
// a share of its width, and boxes and inline elements are laid out in it.
bool collects_without_region(const Pair& child) {
  const Content& content = *child.content;
  return content.is<TextElem>() || content.is<library::text::SpaceElem>() ||
         content.is<library::text::LinebreakElem>() || content.is<library::text::SmartQuoteElem>() ||
         content.is<library::introspection::TagElem>();
}

std::atomic<LineStage> installed_line_stage{&break_and_commit};

// A product that is not finite counts as 0.
Abs finite(double raw) { return Abs::raw(std::isfinite(raw) ? raw : 0.0); }

std::uint8_t field_of(const library::ElementVtable& vtable, std::string_view name) {
  const std::optional<std::uint8_t> id = vtable.field_id(name);
  if (!id) utils::fault("an element lacks a field layout reads");
  return *id;
}

library::Smart<bool> hyphenate_in(const StyleChain& chain) {
  static const std::uint8_t id = field_of(TextElem::kVtable, "hyphenate");
  return chain.get<library::Smart<bool>>(TextElem::elem(), id, library::Smart<bool>());
}

Abs first_line_indent(const StyleChain& styles, std::optional<ParContext> context, const ParBaseSettings& base,
                      Abs font_size, Dir dir) {
  const library::Length amount = base.first_line_indent.amount.value_or(library::Length::zero());
  const Abs indent = amount.abs + finite(amount.em.get() * font_size.to_raw());
  if (std::isnan(amount.em.get())) utils::fault("float is NaN");
  if (indent.to_raw() == 0 || !context) return Abs::zero();
  const bool all = base.first_line_indent.all.value_or(false);
  bool applies = false;
  switch (*context) {
    case ParContext::AfterParagraph: applies = true; break;
    case ParContext::AfterOther: applies = all; break;
    case ParContext::FlowStart:
      applies = all && get_list_depth(styles) == 0 && get_enum_parents(styles).empty();
      break;
  }
  const library::SettledAlignment x = flow::alignment_in(styles).x;
  const bool start_side = dir == Dir::RTL ? x == library::SettledAlignment::End : x == library::SettledAlignment::Start;
  return applies && start_side ? indent : Abs::zero();
}

// What a paragraph reads of its chain, kept on the thread for the next
// paragraph under a chain of the same content: a table's cells are
// paragraphs of one text each, under chains of their own (made per cell)
// that hold the same entries in the same links. The content is each link's
// size and its entries' hashes, innermost first, as equal lists are told
// apart; everything kept here is read from the chain alone.
struct ChainFacts {
  std::vector<utils::Hash128> content;
  // What `inline_layout` reads of the paragraph element.
  std::optional<ParBaseSettings> base;
  // The settings of paragraphs whose children all lie under the chain, by
  // their situation in the flow and what the flow read for them.
  struct Settled {
    std::optional<ParContext> context;
    ParBaseSettings base;
    ParLayoutSettings settings;
  };
  std::vector<Settled> settled;
  std::size_t next_settled = 0;  // the one replaced next once all are taken
  std::shared_ptr<const RunSetup> setup;
  std::shared_ptr<const TextLook> look;
};

// Paragraphs under one chain come in a few situations (first in the flow,
// after another paragraph, after something else).
constexpr std::size_t kSettledPerChain = 4;

// The slots of a thread's chain facts; a table's cells use a few chains.
// Each chain may take either slot of its pair: two chains that a table's
// cells take in turn (a column set apart from the others) and that pick the
// same pair keep both their facts.
constexpr std::size_t kChainFactsSlots = 16;
constexpr std::size_t kChainFactsWays = 2;

// The facts kept for a chain of the same content, else fresh ones that take
// their slot. Shared, so that a paragraph nested in another (in an inline
// box) that takes the slot leaves the outer one's facts alive; each is only
// ever used on the thread that made it.
std::shared_ptr<ChainFacts> chain_facts(const StyleChain& styles) {
  thread_local std::array<std::shared_ptr<ChainFacts>, kChainFactsSlots> held;
  // Per pair, the slot taken last.
  thread_local std::array<std::uint8_t, kChainFactsSlots / kChainFactsWays> recent{};
  // Picks the slot only, from each link's size and first entry and the
  // innermost link's entries (where a table's cells and its header differ);
  // the whole content decides, compared as it is read.
  std::uint64_t mixed = 0;
  const auto mix = [&](utils::Hash128 word) {
    mixed = (mixed ^ static_cast<std::uint64_t>(word) ^ static_cast<std::uint64_t>(word >> 64)) * 0x9e3779b97f4a7c15u;
  };
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    const auto head = link->head();
    mix(head.size());
    if (link == &styles) {
      for (const library::StyleEntry& entry : head) mix(entry.hash());
    } else if (!head.empty()) {
      mix(head.front().hash());
    }
  }
  static_assert(kChainFactsSlots / kChainFactsWays == 8, "the pair is the top three bits");
  const std::size_t pair = static_cast<std::size_t>(mixed >> 61);
  const auto same_content = [&](const std::vector<utils::Hash128>& content) {
    std::size_t at = 0;
    for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
      const auto head = link->head();
      if (at + 1 + head.size() > content.size() || content[at++] != head.size()) return false;
      for (const library::StyleEntry& entry : head) {
        if (content[at++] != entry.hash()) return false;
      }
    }
    return at == content.size();
  };
  for (std::size_t way = 0; way < kChainFactsWays; ++way) {
    const std::shared_ptr<ChainFacts>& slot = held[pair * kChainFactsWays + way];
    if (slot != nullptr && same_content(slot->content)) {
      recent[pair] = static_cast<std::uint8_t>(way);
      return slot;
    }
  }
  // An empty slot of the pair, else the one taken longer ago.
  std::size_t way = recent[pair] == 0 ? 1 : 0;
  if (held[pair * kChainFactsWays + recent[pair]] == nullptr) way = recent[pair];
  recent[pair] = static_cast<std::uint8_t>(way);
  std::shared_ptr<ChainFacts>& slot = held[pair * kChainFactsWays + way];
  slot = std::make_shared<ChainFacts>();
  for (const StyleChain* link = &styles; link != nullptr; link = link->tail()) {
    const auto head = link->head();
    slot->content.push_back(head.size());
    for (const library::StyleEntry& entry : head) slot->content.push_back(entry.hash());
  }
  return slot;
}

// Lengths by their bits, so that no two the settings might tell apart
// (0 and -0) count as one.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

bool same_length(const std::optional<library::Length>& a, const std::optional<library::Length>& b) {
  if (!a || !b) return a.has_value() == b.has_value();
  return same_bits(a->abs.to_raw(), b->abs.to_raw()) && same_bits(a->em.get(), b->em.get());
}

bool same_base(const ParBaseSettings& a, const ParBaseSettings& b) {
  return a.justify == b.justify && a.linebreaks == b.linebreaks &&
         same_length(a.first_line_indent.amount, b.first_line_indent.amount) &&
         a.first_line_indent.all == b.first_line_indent.all &&
         same_bits(a.hanging_indent.to_raw(), b.hanging_indent.to_raw());
}

// Whether every child lies under the paragraph's own chain, which then
// alone decides the paragraph's settings.
bool under_paragraph_chain(std::span<const Pair> children, const StyleChain& styles) {
  return std::all_of(children.begin(), children.end(), [&](const Pair& child) { return child.styles == styles; });
}

}  // namespace

ParLayoutSettings par_layout_settings(std::span<const Pair> children, const StyleChain& styles,
                                      std::optional<ParContext> context, const ParBaseSettings& base) {
  ParLayoutSettings out;
  out.justification_limits = library::get_par_justification_limits(styles);
  out.costs = library::get_text_costs(styles);
  out.font_size = library::get_text_size(styles).resolve(styles);
  out.justify = base.justify;
  if (base.linebreaks.custom()) {
    out.linebreaks = *base.linebreaks.custom() == library::Linebreaks::Optimized ? Linebreaks::Optimized
                                                                                : Linebreaks::Simple;
  } else {
    out.linebreaks = base.justify ? Linebreaks::Optimized : Linebreaks::Simple;
  }
  out.fallback = library::get_text_fallback(styles);
  out.cjk_latin_spacing = library::get_text_cjk_latin_spacing(styles) != library::CjkLatinSpacing::None;
  out.dir = library::resolve_text_dir(styles);
  out.align = flow::alignment_in(styles, out.dir).x;
  out.hanging_indent = context ? base.hanging_indent : Abs::zero();
  out.first_line_indent = first_line_indent(styles, context, base, out.font_size, out.dir);
  // Each numbered line carries the numbering settings of its paragraph to
  // the flow, which places the numbers.
  if (std::optional<library::Numbering> numbering = library::get_par_line_numbering(styles)) {
    using library::model::ParLine;
    out.line_number_marker = library::Content::pack(library::model::ParLineMarker{
        std::move(*numbering), styles.get(ParLine::elem(), ParLine::kNumberAlign, library::Smart<library::HAlignment>()),
        styles.get(ParLine::elem(), ParLine::kNumberMargin, library::OuterHAlignment::Start),
        styles.get(ParLine::elem(), ParLine::kNumberClearance, library::Smart<library::Length>())});
  }

  // Language and hyphenation hold for the paragraph only when every child
  // agrees; runs of children in the same chain are looked at once.
  const library::Lang lang = library::get_text_lang(styles);
  const library::Smart<bool> hyphenate = hyphenate_in(styles);
  bool same_lang = true;
  bool same_hyphenate = true;
  const StyleChain* previous = nullptr;
  for (const Pair& child : children) {
    // A child under the paragraph's own chain agrees with it.
    if ((previous != nullptr && *previous == child.styles) || child.styles == styles) continue;
    previous = &child.styles;
    same_lang = same_lang && library::get_text_lang(child.styles) == lang;
    same_hyphenate = same_hyphenate && hyphenate_in(child.styles) == hyphenate;
  }
  if (same_lang) out.lang = lang;
  if (same_hyphenate) out.hyphenate = hyphenate.custom().value_or(base.justify);
  return out;
}

Abs paragraph_width(Abs region_width, bool expand, bool fractional, Abs widest, Abs hanging) {
  if (region_width.is_finite() && (expand || fractional)) return region_width;
  return std::min(region_width, widest + hanging);
}

void set_line_stage(LineStage stage) { installed_line_stage.store(stage != nullptr ? stage : &break_and_commit); }

namespace {

// The paragraph's settings, read now or kept in the facts of its chain.
ParLayoutSettings settings_for(ChainFacts* facts, std::span<const Pair> children, const StyleChain& styles,
                               std::optional<ParContext> context, const ParBaseSettings& base) {
  if (facts == nullptr) return par_layout_settings(children, styles, context, base);
  for (const ChainFacts::Settled& settled : facts->settled) {
    if (settled.context == context && same_base(settled.base, base)) return settled.settings;
  }
  ParLayoutSettings settings = par_layout_settings(children, styles, context, base);
  ChainFacts::Settled made{context, base, settings};
  if (facts->settled.size() < kSettledPerChain) {
    facts->settled.push_back(std::move(made));
  } else {
    facts->settled[facts->next_settled] = std::move(made);
    facts->next_settled = (facts->next_settled + 1) % kSettledPerChain;
  }
  return settings;
}

// The lists a paragraph's collection and preparation fill, lent by the
// thread (see `LentList`); those of a paragraph longer than a few lines are
// freed.
struct ParagraphRoom {
  static constexpr std::size_t kMaxTextBytes = 1024;
  static constexpr std::size_t kMaxEntries = 16;

  std::string text;
  std::vector<collect::Segment> segments;
  SpanMap spans;
  std::vector<ItemEntry> items;

  bool worth_keeping() const {
    return text.capacity() <= kMaxTextBytes && segments.capacity() <= kMaxEntries &&
           spans.entries.capacity() <= kMaxEntries && items.capacity() <= kMaxEntries;
  }
};

class LentParagraphRoom final {
 public:
  LentParagraphRoom() : room_(std::move(spare())) {}
  ~LentParagraphRoom() {
    room_.segments.clear();
    room_.spans.entries.clear();
    room_.items.clear();
    if (room_.worth_keeping()) spare() = std::move(room_);
  }
  LentParagraphRoom(const LentParagraphRoom&) = delete;
  LentParagraphRoom& operator=(const LentParagraphRoom&) = delete;

  Collected take_collected() {
    return Collected{std::move(room_.text), std::move(room_.segments), std::move(room_.spans)};
  }
  std::vector<ItemEntry> take_items() { return std::move(room_.items); }
  // Takes the lists back once the paragraph's lines are committed.
  void keep(Collected& collected, PreparedParagraph& paragraph) {
    room_.text = std::move(collected.text);
    room_.segments = std::move(collected.segments);
    room_.spans = std::move(paragraph.spans);
    room_.items = std::move(paragraph.items);
  }

 private:
  static ParagraphRoom& spare() {
    thread_local ParagraphRoom held;
    return held;
  }

  ParagraphRoom room_;
};

// The layout of `inline_layout_body`, with the facts of the paragraph's
// chain when every child lies under it.
DiagResult<Fragment> lay_out_paragraph(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                       const StyleChain& styles, Size region, bool expand,
                                       std::optional<ParContext> context, const ParBaseSettings& base,
                                       ChainFacts* facts) {
  // The layouts nested in this one's collection do not answer its question.
  WidthHoldQuestion* question = std::exchange(asked_hold, nullptr);
  if (question != nullptr && !std::all_of(children.begin(), children.end(), collects_without_region)) {
    question = nullptr;
  }
  const ParLayoutSettings settings = settings_for(facts, children, styles, context, base);
  LentParagraphRoom room;
  SELVO_TRY(Collected collected,
            collect_children(engine, children, locator, region, settings, &styles, room.take_collected()));
  std::optional<KnownRunSetup> known;
  if (facts != nullptr) {
    if (facts->setup == nullptr) facts->setup = read_shared_run_setup(styles);
    if (facts->look == nullptr) facts->look = std::make_shared<const TextLook>(read_text_look(styles));
    known.emplace(KnownRunSetup{styles, facts->setup, facts->look});
  }
  PreparedParagraph paragraph = prepare_in(engine.world, settings, collected.text, collected.segments,
                                           std::move(collected.spans), known ? &*known : nullptr,
                                           room.take_items());
  const double available = region.x.to_raw() - settings.hanging_indent.to_raw();
  // The default line stage answers the question; a stand-in leaves it.
  asked_hold = question;
  DiagResult<Fragment> lines = installed_line_stage.load()(
      engine, paragraph, Abs::raw(std::isnan(available) ? 0.0 : available), region, expand, locator);
  asked_hold = nullptr;
  room.keep(collected, paragraph);
  return lines;
}

}  // namespace

DiagResult<Fragment> inline_layout_body(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                        const StyleChain& styles, Size region, bool expand,
                                        std::optional<ParContext> context, const ParBaseSettings& base) {
  const std::shared_ptr<ChainFacts> facts =
      !children.empty() && under_paragraph_chain(children, styles) ? chain_facts(styles) : nullptr;
  return lay_out_paragraph(engine, children, locator, styles, region, expand, context, base, facts.get());
}

WidthHoldQuestion::WidthHoldQuestion() : outer_(std::exchange(asked_hold, this)) {}

WidthHoldQuestion::~WidthHoldQuestion() { asked_hold = outer_; }

namespace {

ParBaseSettings base_in(const StyleChain& styles) {
  ParBaseSettings base;
  base.justify = styles.get<bool>(ParElem::elem(), field_of(ParElem::kVtable, "justify"), false);
  base.linebreaks = styles.get<library::Smart<library::Linebreaks>>(
      ParElem::elem(), field_of(ParElem::kVtable, "linebreaks"), library::Smart<library::Linebreaks>());
  base.first_line_indent = library::get_par_first_line_indent(styles);
  const library::Length hanging =
      styles.get<library::Length>(ParElem::elem(), field_of(ParElem::kVtable, "hanging-indent"), library::Length());
  base.hanging_indent =
      hanging.abs + finite(hanging.em.get() * library::get_text_size(styles).resolve(styles).to_raw());
  return base;
}

}  // namespace

DiagResult<Fragment> inline_layout(Engine& engine, std::span<const Pair> children, SplitLocator& locator,
                                   const StyleChain& styles, Size region, bool expand) {
  if (children.empty() || !under_paragraph_chain(children, styles)) {
    return lay_out_paragraph(engine, children, locator, styles, region, expand, std::nullopt, base_in(styles),
                             nullptr);
  }
  const std::shared_ptr<ChainFacts> facts = chain_facts(styles);
  if (!facts->base) facts->base = base_in(styles);
  const ParBaseSettings base = *facts->base;
  return lay_out_paragraph(engine, children, locator, styles, region, expand, std::nullopt, base, facts.get());
}

}  // namespace selvo::layout::inline_
