// Strong and emphasized text and the four decorations: each restyles its body with one internal property of
// the text element, which shaping and decoration drawing read.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/layout/style.hpp"
#include "selvo/library/elements/model/csl_light_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/overline_elem.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/decoration.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"

namespace selvo::layout::rules {
namespace {

using library::Abs;
using library::Length;
using library::Smart;
using library::text::InternalField;
using library::text::internal_property;
namespace tx = library::text;

// Each rule returns the element's body restyled and draws nothing itself. Strong, light and
// emphasized text pass one value to styled, while the line decorations and the highlight build a
// list of one decoration and give it to styled_with_text_deco. Field values are read from the
// element together with the style chain. Lengths are resolved at the chain's font size before they
// enter a decoration, so an em keeps the size it had where the element stood.
template <class T>
Content styled(const Content& body, InternalField field, T value) {
  // The temporary copy is what gets styled; body refers into the element being shown, which must
  // stay as it is.
  return Content(body).styled(internal_property(field, std::move(value)));
}

// Underline, overline and strike: the element's stroke over the chain's,
// resolved; offset and extent at the font size.
template <class E, class Line>
Content line_rule(const Content& content, const StyleChain& styles) {
  // The result of to_packed is dereferenced without a check, so E has to be the element type the
  // content really holds.
  const E& elem = **content.to_packed<E>();
  const Abs font_size = library::resolve_font_size(styles);
  // The field numbers are literals because one template serves three element types: stroke, offset
  // and extent must stay fields 0, 1 and 2 in each of them.
  const Smart<library::Stroke<Length>> stroke = folded_field<E>(elem.stroke, styles, 0);
  const Smart<Length> offset = field<E>(elem.offset, styles, 1);
  const Length extent = field<E>(elem.extent, styles, 2);

  Line line;
  // An auto stroke or offset leaves the default-constructed member of Line in place, so the choice
  // is left to whoever reads the decoration.
  if (!stroke.is_auto()) line.stroke = library::resolve(*stroke.custom(), font_size);
  if (!offset.is_auto()) line.offset = offset.custom()->resolve(font_size);
  // Only the branch that fits E is instantiated, so an element without evade still compiles.
  // Without that field, background moves up from number 4 to 3.
  if constexpr (requires { elem.evade; }) {
    line.evade = field<E>(elem.evade, styles, 3);
    line.background = field<E>(elem.background, styles, 4);
  } else {
    line.background = field<E>(elem.background, styles, 3);
  }
  std::vector<library::Decoration> decorations{
      library::Decoration{std::move(line), extent.resolve(font_size)}};
  return styled_with_text_deco(elem.body, std::move(decorations));
}

}  // namespace

DiagResult<Content> strong_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& strong = **content.to_packed<library::model::StrongElem>();
  const std::int64_t delta = field<library::model::StrongElem>(strong.delta, styles, library::model::StrongElem::kDelta);
  return styled(strong.body, InternalField::WeightDelta, delta);
}

// Light text of a citation style: 100 lighter than its surroundings.
DiagResult<Content> csl_light_rule(const Content& content, Engine&, const StyleChain&) {
  // The explicit std::int64_t gives the property the same value type as the delta in strong_rule;
  // a bare -100 would deduce int.
  return styled((**content.to_packed<library::model::CslLightElem>()).body, InternalField::WeightDelta,
                std::int64_t{-100});
}

DiagResult<Content> emph_rule(const Content& content, Engine&, const StyleChain&) {
  // The chain is not consulted: the toggle is set to true even inside text that is already
  // emphasized, and how nested toggles combine is settled outside this rule.
  return styled((**content.to_packed<library::model::EmphElem>()).body,
                InternalField::ItalicToggle, true);
}

DiagResult<Content> underline_rule(const Content& content, Engine&, const StyleChain& styles) {
  return line_rule<tx::UnderlineElem, library::Underline>(content, styles);
}

DiagResult<Content> overline_rule(const Content& content, Engine&, const StyleChain& styles) {
  return line_rule<tx::OverlineElem, library::Overline>(content, styles);
}

DiagResult<Content> strike_rule(const Content& content, Engine&, const StyleChain& styles) {
  return line_rule<tx::StrikeElem, library::Strikethrough>(content, styles);
}

DiagResult<Content> highlight_rule(const Content& content, Engine&, const StyleChain& styles) {
  using tx::HighlightElem;
  const HighlightElem& elem = **content.to_packed<HighlightElem>();
  const Abs font_size = library::resolve_font_size(styles);

  library::HighlightDecoration highlight;
  highlight.fill = field<HighlightElem>(elem.fill, styles, HighlightElem::kFill);
  // A side that is given is completed with the defaults of a fixed stroke
  // (black, 1pt, butt cap, miter join, no dash); a side not given has none.
  const auto strokes = folded_field<HighlightElem>(elem.stroke, styles, HighlightElem::kStroke);
  highlight.stroke = strokes.map([&](const std::optional<library::SideStroke>& side) {
    std::optional<library::FixedStroke> fixed;
    // Two levels are tested: the outer one is empty for a side not given, the inner one for a side
    // given as none. Both end without a stroke.
    if (side && *side) fixed = library::unwrap_or(library::resolve(**side, font_size), {});
    return fixed;
  });
  highlight.top_edge = field<HighlightElem>(elem.top_edge, styles, HighlightElem::kTopEdge);
  highlight.bottom_edge = field<HighlightElem>(elem.bottom_edge, styles, HighlightElem::kBottomEdge);
  const Length extent = field<HighlightElem>(elem.extent, styles, HighlightElem::kExtent);
  const auto radius = folded_field<HighlightElem>(elem.radius, styles, HighlightElem::kRadius);
  // A corner not given counts as zero. The relative part stays relative, since no box size is
  // known here, and only the em part is resolved: 50% + 0.5em at 12pt becomes 50% + 6pt.
  highlight.radius = radius.map([&](const std::optional<library::Rel>& corner) {
    const library::Rel given = corner.value_or(library::Rel::zero());
    return library::Rel{given.rel, Length::from_abs(given.abs.resolve(font_size))};
  });
  std::vector<library::Decoration> decorations{
      library::Decoration{std::move(highlight), extent.resolve(font_size)}};
  return styled_with_text_deco(elem.body, std::move(decorations));
}

}  // namespace selvo::layout::rules
