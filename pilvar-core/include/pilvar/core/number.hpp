#pragma once
// Numbers written with the separators of the interface language.

#include <cstdint>
#include <string>

#include "pilvar/core/lang.hpp"

namespace pilvar::core::i18n::number {

// The integer in decimal digits, grouped in threes: 1234567 gives 1,234,567.
std::string count(Lang lang, std::uint64_t n);

// `x` with at most `places` fraction digits (correctly rounded, ties to even),
// trailing zeros dropped and the integer part grouped: 1234.56 with one place
// gives 1,234.6. A negative number that rounds to zero has no sign.
std::string decimal(Lang lang, double x, std::uint16_t places);

}  // namespace pilvar::core::i18n::number
