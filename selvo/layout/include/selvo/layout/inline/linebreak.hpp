#pragma once
// Line breaking: the stream of break opportunities of a prepared paragraph
// (the Unicode line breaking rules, URLs, hyphenation points), the greedy
// breaker, and the optimized breaker that minimises the paragraph's total
// cost with an estimated pass and a bounded exact one.
//
// The breakers build their candidate lines through a line builder given by
// the caller (see `LineBuilder`): building a line is line layout's work,
// and the breakers need only its measurements.

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/layout/inline/prepare.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout::inline_ {

// The kind of a break opportunity. Only hyphenation points carry counts:
// the characters of the word before and after the point, each at most 255.
struct BreakKind {
  enum class Tag : std::uint8_t { Optional, Forced, Hyphenation };
  Tag tag = Tag::Optional;
  std::uint8_t before = 0;
  std::uint8_t after = 0;

  static constexpr BreakKind optional() { return {Tag::Optional, 0, 0}; }
  static constexpr BreakKind forced() { return {Tag::Forced, 0, 0}; }
  static constexpr BreakKind hyphenation(std::uint8_t before, std::uint8_t after) {
    return {Tag::Hyphenation, before, after};
  }
  bool is_forced() const { return tag == Tag::Forced; }
  bool is_hyphenation() const { return tag == Tag::Hyphenation; }
  friend bool operator==(const BreakKind&, const BreakKind&) = default;
};

// Long URL pieces without a natural break get one after every character
// once they exceed this many bytes.
inline constexpr std::size_t kUrlPieceBytes = 16;

// Called once per opportunity, in increasing offset order.
using BreakVisitor = std::function<void(std::size_t end, BreakKind kind)>;

// Every break opportunity of the paragraph text: offsets at character
// boundaries, never 0 unless the text is empty, the last always the text
// length with `Forced`.
void for_each_break_opportunity(const PreparedParagraph& paragraph, const BreakVisitor& visit);

// ---- Costs --------------------------------------------------------------------------

// The cost constants of one paragraph.
struct BreakCostSettings {
  double min_ratio = 0;  // below it a line is overfull
  double min_approx_ratio = 0;  // the same for estimated lines
  Abs hyphen_width;  // an estimate of the hyphen a hyphenated line gains
  double hyphen_cost = 0;
  double runt_cost = 0;

  static BreakCostSettings of(const ParLayoutSettings& settings);
};

// The cost of an overfull line, before squaring.
inline constexpr double kOverfullCost = 1'000'001.0;
// The cost of a line at full stretch, before squaring: 100 |ratio|^3 + 1.
inline constexpr double kLoosenessScale = 100.0;
// Hyphenation costs this much more per character fewer than five that a
// point leaves on either side.
inline constexpr double kShortHyphenSideFactor = 0.15;
inline constexpr std::uint8_t kComfortableHyphenSide = 5;
// The ratio is clamped to this range before it is cubed.
inline constexpr double kMinRatio = -2.0;
inline constexpr double kMaxRatio = 10.0;
// Costs compare within this tolerance.
inline constexpr double kCostTolerance = 0.001;

// What the breakers read of a built line.
struct LineFacts {
  Abs width;
  Abs stretch;  // of the kept glyphs of its text
  Abs shrink;
  std::size_t justifiables = 0;  // glyphs that share extra space
  bool justify = false;  // whether the line is justified when committed
  bool dash = false;  // whether it ends with a dash of any kind
  // Whether it holds spacing of a negative amount or a frame of negative
  // width, which can make a longer line narrower.
  bool negative_items = false;
};

// How far the adjustable space of a line must stretch (positive) or
// shrink (negative) to fill `available`, clamped to [-2, 10].
double adjustment_ratio(const ParLayoutSettings& settings, std::size_t justifiables, Abs available, Abs width,
                        Abs stretch, Abs shrink);

struct LineCost {
  double ratio = 0;
  double cost = 0;
};

// The cost of a built line ending with `kind`; `single` says it holds no
// break opportunity inside.
LineCost candidate_cost(const ParLayoutSettings& settings, const BreakCostSettings& costs, bool previous_dash,
                        const LineFacts& line, BreakKind kind, bool single, Abs available);

// One line of the estimated solution: its end, the kind of break there and
// whether it holds no other opportunity.
struct EstimatedBreak {
  std::size_t end = 0;
  BreakKind kind;
  bool single = false;
};

// The estimated pass: the breaks of a good solution found from running
// sums of the paragraph's glyph metrics, in text order, without building a
// line.
std::vector<EstimatedBreak> linebreak_optimized_approximate(const PreparedParagraph& paragraph,
                                                            const BreakCostSettings& costs, Abs available);

// ---- The breakers ---------------------------------------------------------------------

// Builds candidate lines: `build` the line over a byte range ending with a
// break of the given kind, after the previous line of the paragraph (null
// for the first), `facts` measures a built line, and `width` gives its
// width alone (all the greedy breaker asks of every candidate).
template <class B>
concept LineBuilder = requires(B& builder, ByteRange range, BreakKind kind, const typename B::Line* previous,
                               const typename B::Line& line) {
  { builder.build(range, kind, previous) } -> std::same_as<typename B::Line>;
  { builder.facts(line) } -> std::same_as<LineFacts>;
  { builder.width(line) } -> std::same_as<Abs>;
};

// A builder that can tell, without building it, that a candidate line
// surely fits (false when it cannot tell).
template <class B>
concept ToldFitting = requires(const B& builder, ByteRange range, BreakKind kind,
                               const typename B::Line* previous, Abs available) {
  { builder.surely_fits(range, kind, previous, available) } -> std::same_as<bool>;
};

// Whether a line of `width` fits into `available`.
inline bool fits(Abs width, Abs available) {
  const double limit = available.to_raw() + Abs::kTolerance;
  return width.to_raw() <= (limit != limit ? 0.0 : limit);
}

// The greedy breaker: each line takes as much as fits and ends at the last
// opportunity that still fits; a line that cannot fit on its own is taken
// overfull. The lines replace the contents of `lines`, whose room a caller
// may keep from one paragraph to the next. A builder that tells surely
// fitting candidates apart is not asked to build them: the one a line ends
// with is built once it is known to end it (with the same line before it),
// rather than each of a line's candidates from its start, which made the
// cost of a line the square of its words.
template <LineBuilder B>
void linebreak_simple_into(const PreparedParagraph& paragraph, Abs available, B& builder,
                           std::vector<typename B::Line>& lines) {
  using Line = typename B::Line;
  auto timing = utils::TimingScope::create("linebreak_simple");
  lines.clear();
  // The visitor holds one reference, which the opportunities' callback
  // keeps without a block of its own.
  struct State {
    B& builder;
    std::vector<Line>& lines;
    Abs available;
    std::size_t start = 0;
    std::optional<std::pair<Line, std::size_t>> last;
    // The last candidate when it surely fit and was not built: its end and
    // the kind of its break. Set only while `last` is not.
    std::optional<std::pair<std::size_t, BreakKind>> unbuilt;
  } state{builder, lines, available, 0, std::nullopt, std::nullopt};
  for_each_break_opportunity(paragraph, [&state](std::size_t end, BreakKind kind) {
    B& builder = state.builder;
    std::vector<Line>& lines = state.lines;
    std::size_t& start = state.start;
    auto& last = state.last;
    auto& unbuilt = state.unbuilt;
    const Abs available = state.available;
    const Line* previous = lines.empty() ? nullptr : &lines.back();
    if constexpr (ToldFitting<B>) {
      if (!kind.is_forced() && builder.surely_fits({start, end}, kind, previous, available)) {
        last.reset();
        unbuilt.emplace(end, kind);
        return;
      }
    }
    Line attempt = builder.build({start, end}, kind, previous);
    if (!fits(builder.width(attempt), available) && (last || unbuilt)) {
      if (unbuilt) {
        lines.push_back(builder.build({start, unbuilt->first}, unbuilt->second, previous));
        start = unbuilt->first;
      } else {
        lines.push_back(std::move(last->first));
        start = last->second;
      }
      last.reset();
      unbuilt.reset();
      attempt = builder.build({start, end}, kind, &lines.back());
    }
    if (kind.is_forced() || !fits(builder.width(attempt), available)) {
      lines.push_back(std::move(attempt));
      start = end;
      last.reset();
      unbuilt.reset();
    } else {
      last.emplace(std::move(attempt), end);
      unbuilt.reset();
    }
  });
  if (state.last) {
    lines.push_back(std::move(state.last->first));
  } else if (state.unbuilt) {
    const Line* previous = lines.empty() ? nullptr : &lines.back();
    lines.push_back(builder.build({state.start, state.unbuilt->first}, state.unbuilt->second, previous));
  }
}

// The greedy breaker at a width every line fits (a natural width measured
// without bounds): it ends lines at the forced breaks alone, as the greedy
// breaker would, without building a candidate at each opportunity between,
// which cost the square of a long line's length (a cell's word broken into
// boxes, measured for its column's width).
template <LineBuilder B>
void linebreak_unbounded_into(const PreparedParagraph& paragraph, B& builder, std::vector<typename B::Line>& lines) {
  auto timing = utils::TimingScope::create("linebreak_simple");
  lines.clear();
  struct State {
    B& builder;
    std::vector<typename B::Line>& lines;
    std::size_t start = 0;
  } state{builder, lines, 0};
  for_each_break_opportunity(paragraph, [&state](std::size_t end, BreakKind kind) {
    if (!kind.is_forced()) return;
    const typename B::Line* previous = state.lines.empty() ? nullptr : &state.lines.back();
    state.lines.push_back(state.builder.build({state.start, end}, kind, previous));
    state.start = end;
  });
}

template <LineBuilder B>
std::vector<typename B::Line> linebreak_simple(const PreparedParagraph& paragraph, Abs available, B& builder) {
  std::vector<typename B::Line> lines;
  lines.reserve(16);
  linebreak_simple_into(paragraph, available, builder, lines);
  return lines;
}

// The exact pass: every candidate line is built, paths costing more than
// `bound` are cut off, and when that leaves no path to the end the pass
// runs again without a bound.
template <LineBuilder B>
std::vector<typename B::Line> linebreak_optimized_bounded(const PreparedParagraph& paragraph,
                                                          const BreakCostSettings& costs, Abs available,
                                                          double bound, B& builder) {
  using Line = typename B::Line;
  struct Row {
    std::optional<Line> line;  // none for the start of the paragraph
    std::size_t predecessor = 0;
    double total = 0;
    std::size_t end = 0;
    bool dash = false;
  };
  const ParLayoutSettings& settings = *paragraph.settings;
  std::vector<Row> table;
  table.push_back(Row{});
  std::size_t active = 0;
  std::size_t prev = 0;
  for_each_break_opportunity(paragraph, [&](std::size_t end, BreakKind kind) {
    bool skipping = false;
    double lower = 0;
    std::optional<Row> best;
    for (std::size_t i = active; i < table.size(); ++i) {
      if (skipping && table[i].total + lower > bound + kCostTolerance) continue;
      const Row& row = table[i];
      const bool single = row.end == prev;
      Line line = builder.build({row.end, end}, kind, row.line ? &*row.line : nullptr);
      const LineFacts facts = builder.facts(line);
      const LineCost cost = candidate_cost(settings, costs, row.dash, facts, kind, single, available);
      if (cost.ratio < costs.min_ratio && i == active) ++active;
      const double total = row.total + cost.cost;
      if (cost.ratio > 0 && !skipping && !facts.negative_items) {
        skipping = true;
        lower = cost.cost;
      }
      if (total > bound + kCostTolerance) continue;
      if (!best || total <= best->total) best = Row{std::move(line), i, total, end, facts.dash};
    }
    if (kind.is_forced()) active = table.size();
    if (best) table.push_back(std::move(*best));
    prev = end;
  });
  if (table.back().end != paragraph.text.size()) {
    if (bound == std::numeric_limits<double>::infinity()) utils::fault("no line breaks without a bound");
    return linebreak_optimized_bounded(paragraph, costs, available, std::numeric_limits<double>::infinity(),
                                       builder);
  }
  std::vector<Line> lines;
  for (std::size_t i = table.size() - 1; i != 0; i = table[i].predecessor) lines.push_back(std::move(*table[i].line));
  std::reverse(lines.begin(), lines.end());
  return lines;
}

// The optimized breaker: the estimated solution's real cost bounds the
// exact pass.
template <LineBuilder B>
std::vector<typename B::Line> linebreak_optimized(const PreparedParagraph& paragraph, Abs available, B& builder) {
  using Line = typename B::Line;
  auto timing = utils::TimingScope::create("linebreak_optimized");
  const BreakCostSettings costs = BreakCostSettings::of(*paragraph.settings);
  double bound = 0;
  {
    auto scope = utils::TimingScope::create("linebreak_optimized_approximate");
    const std::vector<EstimatedBreak> estimate = linebreak_optimized_approximate(paragraph, costs, available);
    std::optional<Line> previous;
    bool previous_dash = false;
    std::size_t start = 0;
    for (const EstimatedBreak& at : estimate) {
      Line line = builder.build({start, at.end}, at.kind, previous ? &*previous : nullptr);
      const LineFacts facts = builder.facts(line);
      const LineCost cost =
          candidate_cost(*paragraph.settings, costs, previous_dash, facts, at.kind, at.single, available);
      if (cost.ratio < costs.min_ratio) {
        bound = std::numeric_limits<double>::infinity();
        break;
      }
      bound += cost.cost;
      previous = std::move(line);
      previous_dash = facts.dash;
      start = at.end;
    }
  }
  auto scope = utils::TimingScope::create("linebreak_optimized_bounded");
  return linebreak_optimized_bounded(paragraph, costs, available, bound, builder);
}

}  // namespace selvo::layout::inline_
