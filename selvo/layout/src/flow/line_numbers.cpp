// Paragraph line numbers: the markers that inline layout left at the start
// of numbered lines are found in the finished column frame, each gets a
// number from the document's line counter, and the numbers are placed in
// the margin beside the column.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::layout::flow {
namespace {

using library::model::ParLineMarker;

// The key of every locator drawn here: the reset and the numbers differ
// only by the split's running count, the same on every pass.
constexpr utils::Hash128 kNumberLocatorKey = 0x6c696e655f6e756d;

// Lines closer together than this share one number even when the number
// laid out has no height.
constexpr double kMinNumberSpacingPt = 1.0;

library::Counter line_counter() {
  return library::Counter(
      library::CounterKey::selector(library::Selector::elem(ParLineMarker::elem())));
}

struct Number {
  Abs y;
  const ParLineMarker* marker;
  Frame frame;
};

}  // namespace

DiagResult<void> layout_line_numbers(Engine& engine, const FlowSettings& settings, bool page_scope,
                                     Locator& locator, Abs default_clearance,
                                     std::size_t column_index, Frame& output) {
  SplitLocator split = locator.split();
  const library::Counter counter = line_counter();
  const LayoutRegion unbounded{Size{Abs::inf(), Abs::inf()}, {false, false}};

  // Every page counts from 1; the columns after the first continue.
  if (column_index == 0 && page_scope) {
    const Content reset =
        counter.update(library::CounterUpdate::set(library::CounterState{0}), Span::detached());
    Locator reset_locator = split.next_inner(kNumberLocatorKey);
    SELVO_TRY(Frame frame, layout_frame(engine, reset, reset_locator, settings.shared,
                                        LayoutRegion{Size{}, {false, false}}));
    output.push_frame(Point{}, std::move(frame));
  }

  std::vector<std::pair<Abs, Content>> markers;
  find_start_tags<ParLineMarker>(markers, output, Abs::zero());
  if (markers.empty()) return {};
  std::stable_sort(markers.begin(), markers.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<Number> numbers;
  Abs max_width;
  std::optional<Abs> bottom;
  for (const auto& [y, content] : markers) {
    if (bottom && y < *bottom) continue;
    const ParLineMarker& marker = library::fields_of<ParLineMarker>(content);
    library::introspection::CounterDisplayElem display{counter, marker.numbering, false};
    library::pdf::ArtifactElem artifact{};
    artifact.kind = library::ArtifactKind::LineNumber;
    artifact.body = Content::sequence(
        {counter.step(1, content.span()), Content::pack(std::move(display)).spanned(content.span())});
    const Content number = Content::pack(std::move(artifact)).spanned(content.span());
    Locator number_locator = split.next_inner(kNumberLocatorKey);
    SELVO_TRY(Frame frame, layout_frame(engine, number, number_locator, settings.shared, unbounded));
    // The number's baseline goes onto the frame's top edge, which is put at
    // the marker's height.
    const Abs lift = frame.has_baseline() ? frame.baseline() : frame.height();
    if (lift != Abs::zero()) {
      frame.translate(Point{Abs::zero(), -lift});
      if (frame.has_baseline()) frame.set_baseline(Abs::zero());
    }
    bottom = y + std::max(frame.height(), Abs::pt(kMinNumberSpacingPt));
    max_width = std::max(max_width, frame.width());
    numbers.push_back(Number{y, &marker, std::move(frame)});
  }

  const library::Dir dir = library::resolve_text_dir(settings.shared);
  // The last column of several always numbers into the end margin.
  const std::size_t columns = settings.columns.count;
  const bool opposite = columns >= 2 && column_index + 1 == columns;
  for (Number& number : numbers) {
    const ParLineMarker& marker = *number.marker;
    const library::OuterHAlignment margin =
        opposite ? library::OuterHAlignment::End : marker.number_margin;
    const SettledAlignment side = library::resolve(margin, dir);
    if (side == SettledAlignment::Center) utils::fault("a line number margin in the middle");
    const Abs clearance = marker.number_clearance.custom()
                              ? library::resolve(*marker.number_clearance.custom(), settings.shared)
                              : default_clearance;
    const Abs x = side == SettledAlignment::Start ? -max_width - clearance
                                                  : output.width() + clearance;
    // Numbers grow away from the text unless aligned otherwise.
    const SettledAlignment align =
        marker.number_align.custom()
            ? library::resolve(*marker.number_align.custom(), dir)
            : (side == SettledAlignment::Start ? SettledAlignment::End : SettledAlignment::Start);
    const Abs shift = aligned(align, max_width, number.frame.width());
    output.push_frame(Point{x + shift, number.y}, std::move(number.frame));
  }
  return {};
}

}  // namespace selvo::layout::flow
