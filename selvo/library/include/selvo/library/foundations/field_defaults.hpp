#pragma once
// What the generated element sources need beyond the field records: the
// `input` slot of a field table entry, and short
// spellings of the lengths, ratios and sides that the defaults of element
// fields are written with (tools/elements/defaults.tsv), so that a row reads
// as the default does in words: `em(0.65)`, `percent(30)`.

#include <optional>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/styles.hpp"

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"

namespace selvo::library {

// The `input` of a field of type T: the cast description of T. Null for a
// type that no argument is cast to (a list of the tests names the fields).
template <class T>
constexpr CastInfo (*field_input())() {
  if constexpr (requires { FromValue<T>::info(); }) {
    return &FromValue<T>::info;
  } else {
    return nullptr;
  }
}

}  // namespace selvo::library

namespace selvo::library::defaults {

constexpr Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
constexpr Length mm(double millimetres) { return Length::from_abs(Abs::mm(millimetres)); }
constexpr Length em(double ems) { return Length::from_em(Em(ems)); }

constexpr Rel rel(Length length) { return Rel::from_length(length); }
constexpr Rel percent(double percent) { return Rel::from_ratio(Ratio(percent / 100.0)); }
constexpr Rel percent_plus(double percent, Length length) { return {Ratio(percent / 100.0), length}; }

// The same relative length on all four sides.
inline Sides<std::optional<Rel>> all_sides(Rel value) {
  return Sides<std::optional<Rel>>::splat(value);
}

}  // namespace selvo::library::defaults
