#pragma once
// The values of the page element's settings: the named papers, the bound
// side, the margins and the bleed, with their casts from markup, their
// value forms and the fold of margins along the style chain.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A standard paper. Setting one only sets the page's width and height.
struct Paper {
  std::string_view name;
  double width_mm;
  double height_mm;

  Abs width() const { return Abs::mm(width_mm); }
  Abs height() const { return Abs::mm(height_mm); }

  friend bool operator==(const Paper&, const Paper&) = default;
};

// Every named paper, in the order of the accepted values.
std::span<const Paper> all_papers();
// The paper with exactly this name (case-sensitive), if any.
const Paper* find_paper(std::string_view name);

// A string that names a paper; the error lists every name.
template <>
struct FromValue<Paper> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Paper, HintedString> cast(const Value& value);
};

namespace page {

// The side on which the pages are bound.
enum class Binding : std::uint8_t { Left = 0, Right = 1 };

// The alignment `left` or `right`.
Value into_value(Binding binding);

}  // namespace page

// Exactly the alignment `left` or `right`; another alignment fails with
// "must be `left` or `right`", another value with the error naming alignment.
template <>
struct FromValue<page::Binding> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<page::Binding, HintedString> cast(const Value& value);
};

// A set margin side: automatic, or a relative length.
struct MarginSide {
  std::optional<Rel> rel;  // absent: auto

  static MarginSide automatic() { return {}; }
  bool is_auto() const { return !rel.has_value(); }

  friend bool operator==(const MarginSide&, const MarginSide&) = default;
  friend void hash_into(utils::StableHasher& hasher, const MarginSide& side) {
    hash_into(hasher, side.rel);
  }
};

template <>
struct FromValue<MarginSide> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<MarginSide, HintedString> cast(const Value& value);
};

// The page margins: all automatic, or four sides that are each unset or
// set, with a two-sided flag (when true, left is the inside margin on the
// bound side and right the outside one).
struct PageMargin {
  bool automatic = true;
  Sides<std::optional<MarginSide>> sides;
  std::optional<bool> two_sided;

  static PageMargin all_auto() { return {}; }

  // `inner` is nearer to the content. Either one automatic: `inner` as it
  // is. Otherwise side by side the inner side when set; the flag is the
  // inner one's, also when unset.
  static PageMargin fold(PageMargin inner, const PageMargin& outer);

  friend bool operator==(const PageMargin&, const PageMargin&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PageMargin& margin) {
    hash_fields(hasher, margin.automatic, margin.sides, margin.two_sided);
  }
};

// The bleed around the trimmed page: four sides that are each unset or a
// relative length, and the two-sided flag.
struct PageBleed {
  Sides<std::optional<Rel>> sides;
  std::optional<bool> two_sided;

  friend bool operator==(const PageBleed&, const PageBleed&) = default;
  friend void hash_into(utils::StableHasher& hasher, const PageBleed& bleed) {
    hash_fields(hasher, bleed.sides, bleed.two_sided);
  }
};

// auto; a length, ratio or relative length for every side; or a dictionary
// of the keys rest, x, y, top, bottom, outside, inside, left, right.
template <>
struct FromValue<PageMargin> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<PageMargin, HintedString> cast(const Value& value);
};

// As the margin, without auto.
template <>
struct FromValue<PageBleed> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<PageBleed, HintedString> cast(const Value& value);
};

// auto, one side value when every side is set alike and the margin is not
// two-sided, else a dictionary of the set sides (top, bottom, then inside
// and outside or left and right).
Value into_value(const PageMargin& margin);
Value into_value(const PageBleed& bleed);

}  // namespace selvo::library
