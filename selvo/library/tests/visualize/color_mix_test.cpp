// Mixing colours: the space chosen, weights, hue-based spaces and refusals.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "selvo/library/visualize/color.hpp"

namespace selvo::library {
namespace color_mix_test {

using S = ProcessColorSpace;

// Checks how mix combines weighted colours: the space it picks when none is given, how weights are
// scaled, how hues are averaged, and which inputs it refuses. Successful results are read back as
// raw components, refusals as message text. This wrapper takes the colours by value so that tests
// can write braced lists in place, and an omitted space reaches mix as nullopt.
utils::Expected<Color, HintedString> mix_of(std::vector<WeightedColor> colors,
                                            std::optional<ColorSpace> space = std::nullopt) {
  return mix(colors, std::move(space));
}

// Makes a new object on each call, so two inks with the same name and fallback share no pointer
// and can match by value alone.
SharedColorant ink(const char* name, ProcessColor fallback) {
  return std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName(name), fallback});
}

TEST(ColorMix, DefaultsToOklabWithRelativeWeights) {
  auto even = mix_of({{colors::kRed, 1}, {colors::kBlue, 1}});
  ASSERT_TRUE(even);
  EXPECT_EQ(even->process().variant(), ColorVariant::Oklab);
  Vec4 red = colors::kRed.to_oklab().components();
  Vec4 blue = colors::kBlue.to_oklab().components();
  // The expected value is the mean of the colours after conversion to Oklab, not the conversion of
  // their sRGB mean. Index 3 covers the alpha as well.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(even->process().components()[i], (red[i] + blue[i]) / 2);
  }
  auto percent = mix_of({{colors::kRed, 0.7}, {colors::kBlue, 0.3}});
  auto units = mix_of({{colors::kRed, 7}, {colors::kBlue, 3}});
  for (std::size_t i = 0; i < 4; ++i) {
    // 0.7 to 0.3 and 7 to 3 are the same proportions, but they round differently in floating
    // point, hence the tolerance.
    EXPECT_NEAR(percent->process().components()[i], units->process().components()[i], 1e-6f);
  }
  // Even a single colour is converted to the default space, so red does not come back in its Rgb
  // form.
  EXPECT_EQ(*mix_of({{colors::kRed, 1}}), Color(colors::kRed.to_oklab()));
  // A negative weight is accepted as long as the sum stays positive, here 2 - 1 = 1.
  EXPECT_TRUE(mix_of({{colors::kRed, 2}, {colors::kBlue, -1}}));
}

TEST(ColorMix, Refusals) {
  struct Case {
    std::vector<WeightedColor> colors;
    std::optional<ColorSpace> space;
    const char* message;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The weight rules are tried both with the default space and with a hue-based one. Weights of 1
  // and -1 sum to 0 and are refused, and a NaN weight has to give its own message rather than the
  // one about the sum.
  const std::vector<Case> cases = {
      {{}, std::nullopt, "sum of weights must be positive"},
      {{{colors::kRed, 0}, {colors::kBlue, 0}}, std::nullopt, "sum of weights must be positive"},
      {{{colors::kRed, 1}, {colors::kBlue, -1}}, ColorSpace(S::Hsl), "sum of weights must be positive"},
      {{{colors::kRed, 1}, {colors::kBlue, 1}, {colors::kGreen, 1}}, ColorSpace(S::Hsl),
       "cannot mix more than two colors in a hue-based space"},
      {{{colors::kRed, nan}, {colors::kBlue, 1}}, std::nullopt, "mixing weights must be finite numbers"},
      {{{colors::kRed, 1}, {colors::kBlue, nan}}, ColorSpace(S::Oklch), "mixing weights must be finite numbers"},
      {{{colors::kRed, 1}}, ColorSpace(ink("x", colors::kRed)),
       "cannot convert process color to spot colorant space"},
  };
  for (const Case& c : cases) {
    auto out = mix(c.colors, c.space);
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(out.error().message, c.message);
  }
  // Two colours are within the limit of a hue-based space, so the refusal above comes from the
  // third colour.
  EXPECT_TRUE(mix_of({{colors::kRed, 1}, {colors::kBlue, 1}}, ColorSpace(S::Hsl)));
}

TEST(ColorMix, HuesTakeTheShorterWay) {
  struct Case {
    float a, b, expected;
    S space;
  };
  // For 350 and 10 the short way crosses zero: 10 counts as 370, and (350 + 370) / 2 = 360, which
  // is not wrapped to 0. The order of the two does not matter, as 10 and 350 show. Exactly half a
  // turn apart, 0 and 180 give the plain mean of 90.
  const std::vector<Case> cases = {
      {350, 10, 360, S::Hsl}, {10, 50, 30, S::Hsl}, {10, 350, 360, S::Hsv}, {0, 180, 90, S::Hsv},
  };
  for (const Case& c : cases) {
    ProcessColor a = c.space == S::Hsl ? ProcessColor::hsl(c.a, 1, 0.5f) : ProcessColor::hsv(c.a, 1, 1);
    ProcessColor b = c.space == S::Hsl ? ProcessColor::hsl(c.b, 1, 0.5f) : ProcessColor::hsv(c.b, 1, 1);
    auto out = mix_of({{a, 1}, {b, 1}}, ColorSpace(c.space));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->process()[0], c.expected) << c.a << " " << c.b;
  }
  auto oklch = mix_of({{ProcessColor::oklch(0.5f, 0.1f, 350), 1}, {ProcessColor::oklch(0.5f, 0.1f, 10), 1}},
                      ColorSpace(S::Oklch));
  // Oklch keeps its hue in component 2, where Hsl and Hsv keep it in component 0.
  EXPECT_EQ(oklch->process()[2], 360.0f);
}

TEST(ColorMix, EverySpace) {
  // Walks the enum by number, which needs its values to run from 0 without gaps up to the count.
  for (int s = 0; s < kProcessColorSpaceCount; ++s) {
    auto space = static_cast<S>(s);
    auto out = mix_of({{colors::kRed, 1}, {colors::kBlue, 1}}, ColorSpace(space));
    ASSERT_TRUE(out) << s;
    EXPECT_EQ(out->process().space(), space);
  }
  auto gray = mix_of({{ProcessColor::rgb(1, 1, 1, 0.2f), 1}, {ProcessColor::luma(0, 0.6f), 1}},
                     ColorSpace(S::D65Gray));
  // The alphas of the converted colours: 1 (alpha is not carried into gray)
  // and 0.6.
  EXPECT_FLOAT_EQ(gray->process()[1], 0.8f);
  // Weights 1 and 3 become 1/4 and 3/4, so red contributes 0.25 and blue 0.75.
  auto rgb = mix_of({{ProcessColor::rgb(1, 0, 0), 1}, {ProcessColor::rgb(0, 0, 1), 3}}, ColorSpace(S::Srgb));
  EXPECT_EQ(rgb->process().components(), (Vec4{0.25f, 0, 0.75f, 1}));
}

TEST(ColorMix, SpotColours) {
  auto a = ink("Gold", colors::kOrange);
  auto b = ink("Gold", colors::kOrange);
  // The two inks are separate objects with equal contents, so they count as one ink and the result
  // stays a spot colour with tint (0.2 + 0.6) / 2 = 0.4.
  auto out = mix_of({{*a->tint(0.2), 1}, {*b->tint(0.6), 1}});
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->is_spot());
  EXPECT_NEAR(out->spot().tint, 0.4, 1e-7);
  auto with_process = mix_of({{*a->tint(0.2), 1}, {colors::kRed, 1}});
  EXPECT_EQ(with_process->process().variant(), ColorVariant::Oklab);
  // Tints of different inks have no common colorant, so the result falls back to Oklab just as it
  // does with a process colour in the list.
  auto two_inks = mix_of({{*a->tint(0.2), 1}, {*ink("Silver", colors::kSilver)->tint(1), 1}});
  EXPECT_EQ(two_inks->process().variant(), ColorVariant::Oklab);
}

}  // namespace color_mix_test
}  // namespace selvo::library
