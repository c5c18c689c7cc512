#pragma once
// The float type: the constructor's cast and string parsing, the byte
// methods, and the checked float conversions that native functions use.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// The constructor's argument, already converted.
struct ToFloat {
  double value;
};

// Accepts bool, int, float, ratio, decimal and str; a string that is not a
// float literal fails with "invalid float: {}".
SELVO_DECLARE_FROM_VALUE(ToFloat);

// A decimal float literal (optional sign, digits with an optional point and
// exponent) or inf, infinity and nan in any case; U+2212 counts as a minus
// anywhere. Out-of-range numbers become an infinity or a zero of their sign.
std::optional<double> parse_float(std::string_view text);

// NaN for NaN, else -1.0 or 1.0 by the sign bit.
double float_signum(double value);

// Sizes 4 (converted to single precision) and 8; any other size fails with
// "size must be either 4 or 8".
utils::MessageResult<Bytes> float_to_bytes(double value, Endianness endian,
                                                   std::uint32_t size);
// Four or eight bytes; fails with "bytes must have a length of 4 or 8".
utils::MessageResult<double> float_from_bytes(std::span<const std::uint8_t> bytes,
                                                      Endianness endian);

// A float greater than zero.
struct PositiveF64 {
  double get;
};
// Auto (nullopt) or a float.
struct AutoOrFloat {
  std::optional<double> value;
};

SELVO_DECLARE_FROM_VALUE(PositiveF64);
SELVO_DECLARE_FROM_VALUE(AutoOrFloat);

}  // namespace selvo::library
