// The constructors and set rules the shape kinds write themselves: the curve
// (its components are cast as a whole list), and the square and circle,
// whose `size` and `radius` stand for both width and height.

#include <optional>
#include <utility>
#include <vector>

#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/curve_close.hpp"
#include "selvo/library/elements/visualize/curve_cubic.hpp"
#include "selvo/library/elements/visualize/curve_elem.hpp"
#include "selvo/library/elements/visualize/curve_line.hpp"
#include "selvo/library/elements/visualize/curve_move.hpp"
#include "selvo/library/elements/visualize/curve_quad.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"
#include "selvo/library/layout/set_rules.hpp"
#include "selvo/library/visualize/curve_component.hpp"

namespace selvo::library {

CastInfo FromValue<visualize::CurveComponent>::info() { return FromValue<Content>::info(); }

utils::Expected<visualize::CurveComponent, HintedString> FromValue<visualize::CurveComponent>::cast(
    const Value& v) {
  SELVO_TRY(Content content, FromValue<Content>::cast(v));
  using namespace visualize;
  if (content.is<CurveMove>() || content.is<CurveLine>() || content.is<CurveQuad>() ||
      content.is<CurveCubic>() || content.is<CurveClose>()) {
    return CurveComponent{std::move(content)};
  }
  return utils::unexpected(HintedString{"expecting a curve element", {}});
}

namespace visualize {

namespace {

// What a shorthand (`size`, `radius`) gives: both sides, or nothing.
struct Extent {
  std::optional<Smart<Rel>> width;
  std::optional<Sizing> height;
};

Extent extent_of(const std::optional<Smart<Length>>& side) {
  if (!side) return {};
  if (side->is_auto()) return {Smart<Rel>(), Sizing()};
  const Rel rel = Rel::from_length(*side->custom());
  return {Smart<Rel>(rel), Sizing(rel)};
}

// The fields of a square or circle in field order. When the shorthand gave
// the extent, `width` and `height` are not read: they stay for the caller's
// check of leftover arguments.
template <class E>
DiagResult<E> take_shape_fields(Args& args, Extent extent) {
  E elem;
  if (extent.width) {
    elem.width = std::move(*extent.width);
    elem.height = std::move(*extent.height);
  } else {
    SELVO_TRY(auto width, arg::named_smart_rel_length(args, "width"));
    elem.width = settable_from(std::move(width));
    SELVO_TRY(auto height, arg::named_sizing(args, "height"));
    elem.height = settable_from(std::move(height));
  }
  SELVO_TRY(auto fill, arg::named_option_paint(args));
  elem.fill = settable_from(std::move(fill));
  if constexpr (requires { elem.radius; }) {
    SELVO_TRY(auto stroke, arg::named_smart_sides_option_option_stroke(args));
    elem.stroke = settable_from(std::move(stroke));
    SELVO_TRY(auto radius, arg::named_corners_option_rel_length(args));
    elem.radius = settable_from(std::move(radius));
  } else {
    SELVO_TRY(auto stroke, arg::named_smart_option_stroke(args));
    elem.stroke = settable_from(std::move(stroke));
  }
  SELVO_TRY(auto inset, arg::named_sides_option_rel_length(args, "inset"));
  elem.inset = settable_from(std::move(inset));
  SELVO_TRY(auto outset, arg::named_sides_option_rel_length(args, "outset"));
  elem.outset = settable_from(std::move(outset));
  SELVO_TRY(auto body, arg::find_option_content(args));
  elem.body = settable_from(std::move(body));
  return elem;
}

DiagResult<SquareElem> take_square(Args& args) {
  SELVO_TRY(auto size, args.named<Smart<Length>>("size"));
  return take_shape_fields<SquareElem>(args, extent_of(size));
}

// The radius is half the side: both its parts double.
DiagResult<CircleElem> take_circle(Args& args) {
  SELVO_TRY(auto radius, args.named<Smart<Length>>("radius"));
  if (radius && radius->custom()) radius = Smart<Length>(*radius->custom() * 2.0);
  return take_shape_fields<CircleElem>(args, extent_of(radius));
}

}  // namespace

DiagResult<Content> SquareElem::construct(Engine&, Args& args) {
  SELVO_TRY(SquareElem square, take_square(args));
  return Content::pack(std::move(square));
}

DiagResult<Styles> SquareElem::set(Engine&, Args& args) { return styles_of_given(take_square(args)); }

DiagResult<Content> CircleElem::construct(Engine&, Args& args) {
  SELVO_TRY(CircleElem circle, take_circle(args));
  return Content::pack(std::move(circle));
}

DiagResult<Styles> CircleElem::set(Engine&, Args& args) { return styles_of_given(take_circle(args)); }

// Every component is cast, and all that fail are reported together.
DiagResult<Content> CurveElem::construct(Engine&, Args& args) {
  CurveElem curve;
  SELVO_TRY(auto fill, arg::named_option_paint(args));
  curve.fill = settable_from(std::move(fill));
  SELVO_TRY(auto fill_rule, arg::named_fill_rule(args));
  curve.fill_rule = settable_from(fill_rule);
  SELVO_TRY(auto stroke, arg::named_smart_option_stroke(args));
  curve.stroke = settable_from(std::move(stroke));
  SELVO_TRY(std::vector<CurveComponent> components, args.all<CurveComponent>());
  curve.components.reserve(components.size());
  for (CurveComponent& component : components) curve.components.push_back(std::move(component.content));
  return Content::pack(std::move(curve));
}

}  // namespace visualize

}  // namespace selvo::library
