// The heading's effective level, synthesis and implicit set rules.

#include "selvo/library/model/heading.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "em_spacing.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/model/supplement.hpp"

namespace selvo::library::model {
namespace {

// Text size, and space above the block, in units of the surrounding text,
// by level (the last row serves every deeper level). The space below is
// 0.75 of the surrounding text at every level.
struct LevelLook {
  double size;
  double above;
};
constexpr std::array<LevelLook, 3> kLevelLooks{{{1.4, 1.8}, {1.2, 1.44}, {1.0, 1.44}}};
constexpr double kBelow = 0.75;
constexpr FontWeight kBold{700};


}  // namespace

NonZeroU64 resolve_heading_level(const HeadingElem& heading, const StyleChain& styles) {
  const Smart<NonZeroU64> level =
      own_or_styles<HeadingElem>(heading.level, styles, HeadingElem::kLevel, Smart<NonZeroU64>());
  if (level.custom()) return *level.custom();
  const std::uint64_t offset = own_or_styles<HeadingElem>(heading.offset, styles, HeadingElem::kOffset, std::uint64_t{0});
  const NonZeroU64 depth = own_or_styles<HeadingElem>(heading.depth, styles, HeadingElem::kDepth, NonZeroU64{1});
  // Saturating: a sum beyond every number is still deeper than the deepest
  // level, which synthesis refuses.
  std::uint64_t level_sum = 0;
  if (__builtin_add_overflow(offset, depth.get, &level_sum)) level_sum = std::numeric_limits<std::uint64_t>::max();
  return NonZeroU64{level_sum};
}

Styles HeadingElem::show_set(const Content& content, const StyleChain& styles) {
  const std::uint64_t level = resolve_heading_level(fields_of<HeadingElem>(content), styles).get;
  const LevelLook& look = kLevelLooks[std::min<std::uint64_t>(level, kLevelLooks.size()) - 1];
  Styles out;
  text::TextElem::set_size(out, TextSize{Length::from_em(Em(look.size))});
  text::TextElem::set_weight(out, kBold);
  // The spacing is set in units of the heading's own, enlarged text.
  layout::BlockElem::set_above(out, em_spacing(look.above / look.size));
  layout::BlockElem::set_below(out, em_spacing(kBelow / look.size));
  layout::BlockElem::set_sticky(out, true);
  return out;
}

DiagResult<void> HeadingElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  const HeadingElem& heading = fields_of<HeadingElem>(content);
  const NonZeroU64 level = resolve_heading_level(heading, styles);
  if (level.get > kMaxHeadingLevel) {
    return utils::unexpected(error_at_span(
        content.span(), HintedString{"heading level must be at most " + std::to_string(kMaxHeadingLevel) +
                                         ", found " + std::to_string(level.get),
                                     {"the level is `offset` + `depth` when `level` is auto"}}));
  }
  const auto given = own_or_styles<HeadingElem>(heading.supplement, styles, HeadingElem::kSupplement,
                                                Smart<std::optional<Supplement>>());
  SELVO_TRY(Content supplement, synthesize_supplement(given, "heading", engine, styles, content));

  std::optional<Str> numbers;
  const std::optional<Numbering> numbering = own_or_styles<HeadingElem>(
      heading.numbering, styles, HeadingElem::kNumbering, std::optional<Numbering>());
  if (numbering && content.location()) {
    const Counter counter(CounterKey::selector(Selector::elem(elem())));
    // A failing display is dropped here: the show rule meets it again.
    if (DiagResult<Content> shown =
            counter.display_at(engine, *content.location(), styles, *numbering, content.span())) {
      numbers = Str(shown->plain_text());
    }
  }

  HeadingElem& fields = content.to_packed_mut<HeadingElem>()->fields_mut();
  fields.numbers = std::move(numbers);
  fields.level.set(Smart<NonZeroU64>(level));
  fields.supplement.set(Smart<std::optional<Supplement>>(std::optional<Supplement>(std::move(supplement))));
  return {};
}

}  // namespace selvo::library::model
