#pragma once
// How much the scale element stretches its body on each axis: a ratio, or
// a length the body's natural extent is brought to; `auto` on one axis
// takes the other axis' factor.

#include <optional>
#include <variant>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct ScaleAmount {
  std::variant<Ratio, Length> v;

  ScaleAmount(Ratio ratio) : v(ratio) {}     // NOLINT: a factor
  ScaleAmount(Length length) : v(length) {}  // NOLINT: a target extent

  friend bool operator==(const ScaleAmount&, const ScaleAmount&) = default;
  friend void hash_into(utils::StableHasher& hasher, const ScaleAmount& amount) {
    hash_into(hasher, amount.v);
  }
};

Value into_value(const ScaleAmount& amount);

// A ratio or a length; a relative length is neither.
template <>
struct FromValue<ScaleAmount> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<ScaleAmount, HintedString> cast(const Value& value);
};

// The factors of both axes. `x` and `y` are absent for auto; `natural` is
// the body's size laid out without expansion (asked only when an axis is a
// length). Fails when both axes are auto, and when a length would scale a
// body of zero extent on its axis, which has no finite factor.
HintedResult<Axes<Ratio>> resolve_scale(const std::optional<ScaleAmount>& x,
                                        const std::optional<ScaleAmount>& y, Size natural,
                                        Abs font_size);

}  // namespace selvo::library
