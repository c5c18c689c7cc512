#pragma once
// What boxes, blocks and padding take beyond plain lengths: where a box puts
// its baseline, and how a frame grows again by the insets or padding that
// were taken off its region.

#include <optional>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// Where a box puts its baseline: `at` an edge or the middle (auto keeps the
// contents' baseline), then moved up by `shift`. Each part may be not given.
struct BaselinePos {
  // A given `at`: auto (absent) or a vertical alignment.
  struct At {
    std::optional<VAlignment> align;
    friend bool operator==(const At&, const At&) = default;
    friend void hash_into(utils::StableHasher& hasher, const At& at) {
      hash_into(hasher, at.align);
    }
  };
  std::optional<At> at;
  std::optional<Rel> shift;

  // What the field reads as when nothing sets it: `at` auto, `shift` zero.
  static BaselinePos standard() { return {At{}, Rel::zero()}; }

  friend bool operator==(const BaselinePos&, const BaselinePos&) = default;
  friend void hash_into(utils::StableHasher& hasher, const BaselinePos& pos) {
    hash_fields(hasher, pos.at, pos.shift);
  }
};

// auto, a vertical alignment, a relative length (the shift), or a dictionary
// of "at" and "shift" (checked in that order, then leftover keys).
template <>
struct FromValue<BaselinePos> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<BaselinePos, HintedString> cast(const Value& value);
};

// A dictionary with "at" (when given) and "shift" (when given).
Value into_value(const BaselinePos& pos);

// A frame grown by sides that were taken off its region: per axis the new
// extent is (extent + the absolute parts) / (1 - the relative parts), so
// relative sides are shares of the grown result; the contents move by the
// left and top sides resolved against that result.
struct Grown {
  Size size;
  Point offset;
};

// `what` names the sides in the error ("inset", "padding"): relative sides
// of one axis that sum to 100% or more leave no room for the contents, and
// would grow the frame without bound.
HintedResult<Grown> grow_by_sides(Size size, const Sides<Rel>& sides, Abs font_size,
                                  std::string_view what);

}  // namespace selvo::library
