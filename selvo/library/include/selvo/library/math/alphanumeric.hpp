#pragma once
// The math alphanumeric styler: a letter or digit in the alphabet, weight
// and slant a formula asks for, as Unicode's mathematical alphanumeric
// symbols (with a variation selector telling chancery from roundhand
// capitals). Resolution styles every symbol and text run through it, so the
// layouter receives characters that already carry their style.

#include <optional>
#include <string>

#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/math/values.hpp"

namespace selvo::library::math {

// Appends `c` styled to `out`. `italic` auto applies the default slant:
// Latin letters, dotless i and j and lowercase Greek slant in the serif
// alphabet; capitals of Greek, digits and everything else stay upright.
// A character that has no styled form in the request is appended as it is.
void append_styled(std::string& out, char32_t c, std::optional<MathAlphabet> variant, bool bold,
                   Smart<bool> italic);

}  // namespace selvo::library::math
