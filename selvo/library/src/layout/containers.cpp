/*
 * Casts script values to baseline positions, writes them back, and enlarges a size by relative
 * side lengths. The cast tries three shapes in turn: auto or an alignment, a relative length, then
 * a dictionary with `at` and `shift`. into_value writes the dictionary shape, which the cast reads
 * back. grow_by_sides stands apart from these and solves for an outer size whose own relative
 * sides leave the given size free.
 */
#include "selvo/library/layout/containers.hpp"

#include <array>
#include <string>
#include <string_view>

#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/layout/places_cast.hpp"

namespace selvo::library {

namespace {

constexpr std::array<std::string_view, 2> kBaselineKeys = {"at", "shift"};

// auto or a vertical alignment; another alignment fails with the vertical
// cast's own message.
utils::Expected<BaselinePos::At, HintedString> cast_at(const Value& value) {
  if (value.is(Kind::Auto)) return BaselinePos::At{};
  SELVO_TRY(auto align, FromValue<VAlignment>::cast(value));
  return BaselinePos::At{align};
}

}  // namespace

CastInfo FromValue<BaselinePos>::info() {
  return CastInfo::type(Alignment::type()) + CastInfo::of(Kind::Auto) + FromValue<Rel>::info() +
         CastInfo::of(Kind::Dict);
}

bool FromValue<BaselinePos>::castable(const Value& value) {
  return value.is(Kind::Auto) || value.is(Kind::Dict) || FromValue<Rel>::castable(value) ||
         Alignment::from_value(value).has_value();
}

utils::Expected<BaselinePos, HintedString> FromValue<BaselinePos>::cast(const Value& value) {
  if (value.is(Kind::Auto) || Alignment::from_value(value)) {
    SELVO_TRY(auto at, cast_at(value));
    return BaselinePos{at, std::nullopt};
  }
  if (FromValue<Rel>::castable(value)) {
    return BaselinePos{std::nullopt, FromValue<Rel>::cast(value).value()};
  }
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  // Keys are taken out of this local dictionary as they are read, so whatever remains at the end
  // can be checked as unexpected.
  Dict dict = value.as_dict();
  BaselinePos pos;
  if (auto at = dict.remove("at")) {
    SELVO_TRY(auto cast, cast_at(*at));
    pos.at = cast;
  }
  if (auto shift = dict.remove("shift")) {
    SELVO_TRY(auto cast, FromValue<Rel>::cast(*shift));
    pos.shift = cast;
  }
  if (auto left = places::leftover(dict, kBaselineKeys)) return utils::unexpected(*left);
  return pos;
}

Value into_value(const BaselinePos& pos) {
  Dict dict;
  if (pos.at) {
    // An `at` that is set but has no alignment means auto. It is written as auto rather than left
    // out, so that it stays distinct from an unset `at`.
    dict.insert(Str("at"), pos.at->align ? Alignment(*pos.at->align).into_value() : Value::auto_());
  }
  if (pos.shift) dict.insert(Str("shift"), Value::from_rel(*pos.shift));
  return Value::from_dict(std::move(dict));
}

HintedResult<Grown> grow_by_sides(Size size, const Sides<Rel>& sides, Abs font_size,
                                  std::string_view what) {
  // Solves grown = extent + fixed + share * grown. For an extent of 100 with 10% + 4 on both
  // sides, the share is 0.2 and the fixed part 8, so the result is 108 / 0.8 = 135; each side then
  // takes 17.5 and 100 remain.
  auto grow = [&](Abs extent, const Rel& a, const Rel& b, std::string_view axis)
      -> HintedResult<Abs> {
    Ratio share = a.rel + b.rel;
    // At a share of 1 the division below would be by zero, and beyond it the result would turn
    // negative.
    if (share.get() >= 1.0) {
      return utils::unexpected(unhinted("relative " + std::string(what) + " of the " +
                                     std::string(axis) + " sides must sum to less than 100%"));
    }
    Abs fixed = a.abs.resolve(font_size) + b.abs.resolve(font_size);
    return (extent + fixed) / (1.0 - share.get());
  };
  SELVO_TRY(auto width, grow(size.x, sides.left, sides.right, "left and right"));
  SELVO_TRY(auto height, grow(size.y, sides.top, sides.bottom, "top and bottom"));
  Size grown{width, height};
  // Resolved against the grown size, not the given one, so both axes must be solved first.
  Point offset{sides.left.resolve(grown.x, font_size), sides.top.resolve(grown.y, font_size)};
  return Grown{grown, offset};
}

}  // namespace selvo::library
