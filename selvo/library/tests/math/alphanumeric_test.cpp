// The math alphanumeric styler: alphabets, weight, slant and the letters
// that sit outside the block of mathematical alphanumerics.

#include <gtest/gtest.h>

#include <string>

#include "selvo/library/math/alphanumeric.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::math {
namespace alphanumeric_test {

// Table-driven check of append_styled. A row holds a UTF-8 text, the requested alphabet, weight
// and slant, and the UTF-8 expected back; the parameterized test decodes the text one code point
// at a time, appends every styled result to one string and compares the whole. An empty variant or
// an automatic slant leaves that choice to the styler.
struct StyleCase {
  const char* text;
  std::optional<MathAlphabet> variant;
  bool bold;
  Smart<bool> italic;
  const char* styled;
};

// GoogleTest finds this operator by argument-dependent lookup and prints a failing row with it
// instead of dumping its raw bytes.
std::ostream& operator<<(std::ostream& out, const StyleCase& c) { return out << c.text << " -> " << c.styled; }

class Alphanumerics : public ::testing::TestWithParam<StyleCase> {};

TEST_P(Alphanumerics, StyleEachCharacter) {
  const StyleCase& c = GetParam();
  std::string out;
  const std::string_view text = c.text;
  // The header has no increment because next() moves pos past the code point it decodes. "αΓ" is
  // four bytes long and takes two turns.
  for (std::size_t pos = 0; pos < text.size();) {
    append_styled(out, utils::utf8::next(text, pos), c.variant, c.bold, c.italic);
  }
  EXPECT_EQ(out, c.styled);
}

constexpr auto kSerif = MathAlphabet::Serif;
const Smart<bool> kAuto;

// An automatic slant still applies to bold text: x becomes 𝒙, and upright 𝐱 needs an explicit
// false. Chancery and Roundhand share the letter 𝒜 and differ in the variation selector after it.
// Monospace x9 ignores both weight and slant.
INSTANTIATE_TEST_SUITE_P(
    Table, Alphanumerics,
    ::testing::Values(
        // Default slant: Latin letters and lowercase Greek lean; capitals of
        // Greek and digits do not; italic h lives outside the block.
        StyleCase{"xA", std::nullopt, false, kAuto, "𝑥𝐴"},
        StyleCase{"h", std::nullopt, false, kAuto, "ℎ"},
        StyleCase{"αΓ", std::nullopt, false, kAuto, "𝛼Γ"},
        StyleCase{"12", std::nullopt, false, kAuto, "12"},
        StyleCase{"ı", std::nullopt, false, kAuto, "𝚤"},
        StyleCase{"x", kSerif, false, Smart<bool>(false), "x"},
        StyleCase{"α", kSerif, false, Smart<bool>(false), "α"},
        StyleCase{"x1", std::nullopt, true, Smart<bool>(false), "𝐱𝟏"},
        StyleCase{"x", std::nullopt, true, kAuto, "𝒙"},
        StyleCase{"α", std::nullopt, true, kAuto, "𝜶"},
        StyleCase{"Γ", std::nullopt, true, kAuto, "𝚪"},
        StyleCase{"∂", std::nullopt, false, kAuto, "𝜕"},
        StyleCase{"RCz1", MathAlphabet::DoubleStruck, false, kAuto, "ℝℂ𝕫𝟙"},
        StyleCase{"AHb", MathAlphabet::Fraktur, false, kAuto, "𝔄ℌ𝔟"},
        StyleCase{"A", MathAlphabet::Fraktur, true, kAuto, "𝕬"},
        StyleCase{"ABe", MathAlphabet::Chancery, false, kAuto, "𝒜\uFE00ℬ\uFE00ℯ"},
        StyleCase{"A", MathAlphabet::Roundhand, false, kAuto, "𝒜\uFE01"},
        StyleCase{"x1", MathAlphabet::SansSerif, false, kAuto, "𝗑𝟣"},
        StyleCase{"x", MathAlphabet::SansSerif, true, Smart<bool>(true), "𝙭"},
        StyleCase{"α", MathAlphabet::SansSerif, true, kAuto, "𝝰"},
        StyleCase{"x9", MathAlphabet::Monospace, true, Smart<bool>(true), "𝚡𝟿"},
        StyleCase{"+", MathAlphabet::DoubleStruck, true, kAuto, "+"}));

}  // namespace alphanumeric_test
}  // namespace selvo::library::math
