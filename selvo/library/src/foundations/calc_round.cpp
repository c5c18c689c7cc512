// Rounding to a number of decimal places.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <variant>

#include "calc_internal.hpp"
#include "selvo/library/foundations/calc.hpp"
#include "selvo/utils/round.hpp"

namespace selvo::library::calc {

namespace {

// Clamps before narrowing, because a plain cast would wrap: 65536 digits would become 0 as
// std::int16_t, while here they become 32767.
template <class Narrow>
Narrow saturate(std::int64_t value) {
  return static_cast<Narrow>(std::clamp<std::int64_t>(value, std::numeric_limits<Narrow>::min(),
                                                      std::numeric_limits<Narrow>::max()));
}

}  // namespace

// The rounded value keeps the type it came in with. The float branch has no failure path, whereas
// the integer and decimal helpers return an empty optional when they have no result, and that is
// reported as too large.
CalcResult<DecNum> round(const DecNum& value, std::int64_t digits) {
  if (const auto* x = std::get_if<double>(&value)) {
    return DecNum(utils::round_with_precision(*x, saturate<std::int16_t>(digits)));
  }
  if (const auto* n = std::get_if<std::int64_t>(&value)) {
    const std::optional<std::int64_t> rounded =
        utils::round_int_with_precision(*n, saturate<std::int16_t>(digits));
    if (!rounded) return detail::fail(message::kTooLarge);
    return DecNum(*rounded);
  }
  const std::optional<Decimal> rounded =
      std::get<Decimal>(value).round(saturate<std::int32_t>(digits));
  if (!rounded) return detail::fail(message::kTooLarge);
  return DecNum(*rounded);
}

}  // namespace selvo::library::calc
