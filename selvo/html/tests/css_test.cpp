// CSS text of numbers, lengths and colours.

#include <gtest/gtest.h>

#include <cmath>

#include "selvo/html/css.hpp"

namespace css_test {

using namespace selvo::library;
using selvo::html::css::to_css;

// Takes the parts in the order in which the CSS text prints them: percentage, em, pt.
Rel rel(double ratio, double em, double pt) {
  return Rel{Ratio(ratio), Length{Abs::pt(pt), Em(em)}};
}

// Parts that are exactly zero are left out, and calc() appears only when two or more remain.
// Inside it a later negative part becomes a subtraction, as in 50% - 2em. Percentages round to two
// decimals, em and pt to four. 1e-7em is not zero, so it is still printed with its unit, as 0em,
// and its sign survives rounding.
TEST(CssValues, Lengths) {
  const struct {
    Rel value;
    const char* css;
  } cases[] = {
      {rel(0, 0, 0), "0"},
      {rel(1.0 / 3.0, 0, 0), "33.33%"},
      {rel(0, 1.0 / 3.0, 0), "0.3333em"},
      {rel(0, 0, -3), "-3pt"},
      {rel(0, -2, 3), "calc(-2em + 3pt)"},
      {rel(0.5, -2, 0), "calc(50% - 2em)"},
      {rel(0.5, 2, -3), "calc(50% + 2em - 3pt)"},
      {rel(0, 1e-7, 0), "0em"},
      {rel(0, -1e-7, 0), "-0em"},
      {rel(0, 0, 12), "12pt"},
      {rel(0, 0, -0.0254), "-0.0254pt"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_css(c.value), c.css);
  EXPECT_EQ(to_css(Length{Abs::pt(2), Em(1.5)}), "calc(1.5em + 2pt)");
  EXPECT_EQ(to_css(Length{Abs::zero(), Em(1.5)}), "1.5em");
}

TEST(CssValues, Numbers) {
  using selvo::html::css::number;
  EXPECT_EQ(number(12, 4), "12");
  EXPECT_EQ(number(0.5, 4), "0.5");
  // Half of the fourth decimal rounds up to 0.0001, while 0.00004 falls to zero and keeps its
  // minus sign.
  EXPECT_EQ(number(0.00005, 4), "0.0001");
  EXPECT_EQ(number(-0.00004, 4), "-0");
  // 2^53 + 1 has no double, so the literal itself is already 2^53.
  EXPECT_EQ(number(9007199254740993.0, 4), "9007199254740992");
}

ProcessColor rgb(float r, float g, float b, float a = 1) {
  return ProcessColor(ColorVariant::Rgb, Vec4{r, g, b, a});
}

// Hex needs channels that are whole bytes: 128/255 becomes 80, but an alpha of 0.5 is 127.5 and
// moves the whole colour to percentages. Hues are brought into the range above -180 up to 180, so
// 270 becomes -90 and -180 becomes 180; a NaN hue prints as 0deg. The Luma row is opaque although
// its last component is 0.
TEST(CssValues, Colours) {
  const struct {
    Color value;
    const char* css;
  } cases[] = {
      {rgb(1, 0, 0), "#ff0000"},
      {rgb(1, 0, 0, 0.5f), "rgb(100% 0% 0% / 50%)"},
      {rgb(1, 0, 0, 128.0f / 255.0f), "#ff000080"},
      {rgb(0, 0, 0, 128.0f / 255.0f), "#00000080"},
      {rgb(0.2f, 0.5f, 1), "rgb(20% 50% 100%)"},
      {ProcessColor(ColorVariant::Luma, Vec4{0, 1, 0, 0}), "#000000"},
      {ProcessColor(ColorVariant::Oklch, Vec4{0.5f, 0.1f, 270, 1}), "oklch(50% 0.1 -90deg)"},
      {ProcessColor(ColorVariant::Oklch, Vec4{0.5f, 0.1f, 180, 1}), "oklch(50% 0.1 180deg)"},
      {ProcessColor(ColorVariant::Oklch, Vec4{0.5f, 0.1f, -180, 1}), "oklch(50% 0.1 180deg)"},
      {ProcessColor(ColorVariant::Oklab, Vec4{0.5f, 0.25f, -0.125f, 0.5f}), "oklab(50% 0.25 -0.125 / 50%)"},
      {ProcessColor(ColorVariant::LinearRgb, Vec4{0.5f, 0.5f, 0.5f, 1}), "color(srgb-linear 50% 50% 50%)"},
      {ProcessColor(ColorVariant::Hsl, Vec4{NAN, 0.5f, 0.25f, 1}), "hsl(0deg 50% 25%)"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_css(c.value), c.css);
}

}  // namespace css_test
