// Process and spot colours: conversions between every pair of spaces, the
// component forms, lightening and the other operations, equality and hashes,
// hexadecimal and text forms.

#include "selvo/library/visualize/color.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace selvo::library {
namespace color_test {

// Pins the behaviour of process and spot colours at the level of the C++ types, without script
// values. Process colours keep their components as given, so the tests read raw components to see
// where a conversion limits, wraps or leaves a number alone. A Color holds either a process colour
// or a tint of a spot colorant, and operations that make no sense for the one it holds return an
// error instead of a result. Most tests walk a table of named cases, with exact comparison where
// the arithmetic allows it. This NaN feeds the cases for equality and for rounding to bytes.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
using S = ProcessColorSpace;
using V = ColorVariant;

// Hashes through the same hash_into that other users of a colour call, so the equality tests can
// check that equal colours have equal hashes.
utils::Hash128 hash_of(const Color& color) {
  utils::StableHasher hasher;
  hash_into(hasher, color);
  return hasher.finish128();
}

void expect_near4(const Vec4& actual, const Vec4& expected, float tolerance,
                  const std::string& what) {
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
  }
}

// Dereferences the parse result without a check, so it is meant for literals known to be valid.
ProcessColor hex(const char* text) { return *ProcessColor::from_str(text); }

// ---- Conversions -----------------------------------------------------------

struct ConversionCase {
  const char* name;
  ProcessColor from;
  S to;
  V variant;
  // For a Luma result the first two numbers count, and the other two are written as 0.
  Vec4 expected;
  // Zero asks for exact equality, and any other value is the allowed difference for each
  // component.
  float tolerance;
};

// Results are not tidied up after conversion. Magenta gives a hue of -60 and not 300, and a gray
// has hue 0. Out-of-range input to Oklab is limited: lightness 1.5 becomes 1, chroma -0.2 becomes
// 0, and alpha 2 becomes 1.
TEST(ColorConvert, KnownValues) {
  // Black depends on its source: Rgb black becomes pure key, while Luma black becomes a mix of
  // four inks. Gray as a target drops the alpha of an Rgb colour and sets it to 1, but a colour
  // that is gray already keeps its own. Converting sRGB 0.5 to linear gives ((0.5 + 0.055) /
  // 1.055) ^ 2.4, about 0.21404.
  const std::vector<ConversionCase> cases = {
      {"magenta to hsl keeps -60", ProcessColor::rgb(1, 0, 1), S::Hsl, V::Hsl, {-60, 1, 0.5f, 1}, 0},
      {"magenta to hsv", ProcessColor::rgb(1, 0, 1), S::Hsv, V::Hsv, {-60, 1, 1, 1}, 0},
      {"gray to hsl has no hue", ProcessColor::rgb(0.4f, 0.4f, 0.4f), S::Hsl, V::Hsl, {0, 0, 0.4f, 1}, 1e-7f},
      {"gray to hsv has no hue", ProcessColor::rgb(0.4f, 0.4f, 0.4f), S::Hsv, V::Hsv, {0, 0, 0.4f, 1}, 0},
      {"black rgb to cmyk", ProcessColor::rgb(0, 0, 0), S::Cmyk, V::Cmyk, {0, 0, 0, 1}, 0},
      {"black luma to cmyk", ProcessColor::luma(0), S::Cmyk, V::Cmyk, {0.75f, 0.68f, 0.67f, 0.90f}, 0},
      {"white rgb to cmyk", ProcessColor::rgb(1, 1, 1), S::Cmyk, V::Cmyk, {0, 0, 0, 0}, 0},
      {"white luma to cmyk", ProcessColor::luma(1), S::Cmyk, V::Cmyk, {0, 0, 0, 0}, 0},
      {"red rgb to cmyk", ProcessColor::rgb(1, 0, 0), S::Cmyk, V::Cmyk, {0, 1, 1, 0}, 0},
      {"alpha dropped to gray", ProcessColor::rgb(1, 1, 1, 0.5f), S::D65Gray, V::Luma, {1, 1, 0, 0}, 1e-6f},
      {"gray keeps alpha", ProcessColor::luma(0.3f, 0.5f), S::D65Gray, V::Luma, {0.3f, 0.5f, 0, 0}, 0},
      {"negative chroma", ProcessColor::oklch(1.5f, -0.2f, 30, 2), S::Oklab, V::Oklab, {1, 0, 0, 1}, 0},
      {"achromatic oklab hue", ProcessColor::oklab(0.5f, 0, 0), S::Oklch, V::Oklch, {0.5f, 0, 0, 1}, 0},
      {"positive a hue", ProcessColor::oklab(0.5f, 0.1f, 0), S::Oklch, V::Oklch, {0.5f, 0.1f, 0, 1}, 1e-5f},
      {"negative a hue", ProcessColor::oklab(0.5f, -0.1f, 0), S::Oklch, V::Oklch, {0.5f, 0.1f, 180, 1}, 1e-4f},
      {"white to oklab", ProcessColor::rgb(1, 1, 1), S::Oklab, V::Oklab, {1, 0, 0, 1}, 1e-4f},
      {"black to oklab", ProcessColor::rgb(0, 0, 0), S::Oklab, V::Oklab, {0, 0, 0, 1}, 1e-6f},
      {"red to oklab", ProcessColor::rgb(1, 0, 0), S::Oklab, V::Oklab, {0.62796f, 0.22486f, 0.12585f, 1}, 1e-4f},
      {"oklab red to rgb", ProcessColor::oklab(0.62796f, 0.22486f, 0.12585f), S::Srgb, V::Rgb, {1, 0, 0, 1}, 1e-3f},
      {"white luma to oklab", ProcessColor::luma(1), S::Oklab, V::Oklab, {1, 0, 0, 1}, 1e-3f},
      {"half rgb to linear", ProcessColor::rgb(0.5f, 0.5f, 0.5f), S::LinearRgb, V::LinearRgb, {0.21404f, 0.21404f, 0.21404f, 1}, 1e-5f},
      {"linear to rgb", ProcessColor::linear_rgb(0.21404f, 1, 0, 0.25f), S::Srgb, V::Rgb, {0.5f, 1, 0, 0.25f}, 1e-4f},
      {"luma to linear", ProcessColor::luma(0.5f), S::LinearRgb, V::LinearRgb, {0.21404f, 0.21404f, 0.21404f, 1}, 1e-5f},
      {"hsl red to rgb", ProcessColor::hsl(0, 1, 0.5f), S::Srgb, V::Rgb, {1, 0, 0, 1}, 0},
      {"hsl 720 like 0", ProcessColor::hsl(720, 1, 0.5f), S::Srgb, V::Rgb, {1, 0, 0, 1}, 0},
      {"hsl -120 like 240", ProcessColor::hsl(-120, 1, 0.5f), S::Srgb, V::Rgb, {0, 0, 1, 1}, 1e-6f},
      {"hsv green", ProcessColor::hsv(120, 1, 1), S::Srgb, V::Rgb, {0, 1, 0, 1}, 0},
      {"hsl to hsv", ProcessColor::hsl(200, 1, 0.5f), S::Hsv, V::Hsv, {200, 1, 1, 1}, 0},
      {"hsv to hsl", ProcessColor::hsv(200, 1, 1), S::Hsl, V::Hsl, {200, 1, 0.5f, 1}, 0},
      {"luma to hsl", ProcessColor::luma(0.25f, 0.5f), S::Hsl, V::Hsl, {0, 0, 0.25f, 0.5f}, 0},
      {"luma to hsv", ProcessColor::luma(0.25f, 0.5f), S::Hsv, V::Hsv, {0, 0, 0.25f, 0.5f}, 0},
      {"rgb to luma", ProcessColor::rgb(0.5f, 0.5f, 0.5f, 0.2f), S::D65Gray, V::Luma, {0.5f, 1, 0, 0}, 1e-5f},
      {"oklch white to rgb", ProcessColor::oklch(1, 0, 77), S::Srgb, V::Rgb, {1, 1, 1, 1}, 1e-3f},
      {"cmyk white paper", ProcessColor::cmyk(0, 0, 0, 0), S::Srgb, V::Rgb, {1, 1, 1, 1}, 0.01f},
      {"cmyk four inks black", ProcessColor::cmyk(1, 1, 1, 1), S::Srgb, V::Rgb, {0, 0, 0, 1}, 0.01f},
      {"cmyk to cmyk unchanged", ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f), S::Cmyk, V::Cmyk, {0.1f, 0.2f, 0.3f, 0.4f}, 0},
  };
  for (const ConversionCase& c : cases) {
    ProcessColor out = c.from.to_space(c.to);
    EXPECT_EQ(out.variant(), c.variant) << c.name;
    if (c.tolerance == 0) {
      EXPECT_EQ(out.components()[0], c.expected[0]) << c.name;
      EXPECT_EQ(out.components()[1], c.expected[1]) << c.name;
      // The last two components of a Luma colour carry no meaning and are left out of the
      // comparison.
      if (c.variant != V::Luma) {
        EXPECT_EQ(out.components()[2], c.expected[2]) << c.name;
        EXPECT_EQ(out.components()[3], c.expected[3]) << c.name;
      }
    } else {
      Vec4 got = out.components();
      if (c.variant == V::Luma) got[2] = got[3] = 0;
      expect_near4(got, c.expected, c.tolerance, c.name);
    }
  }
}

// One colour of each variant, with components inside their ranges so that limiting does not
// disturb a round trip, and several with partial alpha so that a lost alpha shows. The list is
// built once, on first use.
const std::vector<ProcessColor>& samples() {
  static const std::vector<ProcessColor> kSamples = {
      ProcessColor::luma(0.3f, 0.8f),          ProcessColor::oklab(0.6f, 0.1f, -0.05f, 0.9f),
      ProcessColor::oklch(0.7f, 0.1f, 200, 0.7f), ProcessColor::rgb(0.2f, 0.5f, 0.9f, 0.6f),
      ProcessColor::linear_rgb(0.1f, 0.4f, 0.7f), ProcessColor::cmyk(0.1f, 0.5f, 0.2f, 0.3f),
      ProcessColor::hsl(30, 0.6f, 0.4f, 0.5f),   ProcessColor::hsv(300, 0.3f, 0.8f),
  };
  return kSamples;
}

// Every pair of spaces: the result has the target's variant, lies in its
// ranges, and (CMYK and gray aside, which lose information) converting
// back to sRGB gives nearly the sRGB form of the source.
TEST(ColorConvert, EveryPairOfSpaces) {
  for (const ProcessColor& source : samples()) {
    for (int s = 0; s < kProcessColorSpaceCount; ++s) {
      auto space = static_cast<S>(s);
      ProcessColor out = source.to_space(space);
      EXPECT_EQ(out.space(), space) << source.debug();
      // In these spaces component 0 is a lightness or an ink amount from 0 to 1. Hsl and Hsv are
      // left out because theirs is a hue in degrees.
      if (space == S::Oklab || space == S::Oklch || space == S::Cmyk || space == S::D65Gray) {
        EXPECT_GE(out[0], 0.0f);
        EXPECT_LE(out[0], 1.0f);
      }
      if (space == S::Srgb || space == S::LinearRgb) {
        for (int i = 0; i < 4; ++i) {
          EXPECT_GE(out[i], 0.0f) << source.debug() << " to " << s;
          EXPECT_LE(out[i], 1.0f) << source.debug() << " to " << s;
        }
      }
      // The exclusion covers sources as well as targets, so a CMYK or gray sample is checked for
      // space and range but not for its way back.
      bool lossless = space != S::D65Gray && space != S::Cmyk &&
                      source.variant() != V::Cmyk && source.variant() != V::Luma;
      if (lossless) {
        // Both sides are brought to sRGB before comparing. The tolerance of 0.0002 is far below
        // one byte step of 1/255, about 0.0039.
        expect_near4(out.to_rgb().components(), source.to_rgb().components(), 2e-4f,
                     source.debug() + " via " + out.debug());
      }
    }
  }
}

TEST(ColorConvert, OwnSpaceIsUnchanged) {
  for (const ProcessColor& source : samples()) {
    ProcessColor out = source.to_space(source.space());
    // Exact equality holds because a colour already in the target space is returned as it is. A
    // detour through another space would bring rounding.
    EXPECT_EQ(out.components(), source.components()) << source.debug();
  }
  // Not even limited.
  ProcessColor wild = ProcessColor::rgb(2, -1, 0.5f, 3);
  // The values 2 and -1 and the alpha of 3 survive, so code that needs components in range cannot
  // rely on to_rgb to limit an Rgb colour.
  EXPECT_EQ(wild.to_rgb().components(), wild.components());
}

TEST(ColorConvert, CmykThroughTheProfile) {
  ProcessColor key = ProcessColor::cmyk(0, 0, 0, 1).to_rgb();
  // The key alone is a dark gray, not black; all four inks are black.
  EXPECT_GT(key[0], 0.05f);
  // The bounds are wide because the value comes out of the colour profile and not from a simple
  // formula, which would make the key alone black.
  EXPECT_LT(key[0], 0.3f);
  EXPECT_EQ(key[3], 1.0f);
  ProcessColor all = ProcessColor::cmyk(1, 1, 1, 1).to_rgb();
  EXPECT_LT(all[0] + all[1] + all[2], 0.05f);
  ProcessColor cyan = ProcessColor::cmyk(1, 0, 0, 0).to_rgb();
  // Cyan ink takes away mostly red light, so the channels have to rise from red through green to
  // blue.
  EXPECT_LT(cyan[0], cyan[1]);
  EXPECT_LT(cyan[1], cyan[2]);
  // Equal inputs give equal outputs, and inputs are quantised to bytes.
  EXPECT_EQ(ProcessColor::cmyk(0.5f, 0.5f, 0.5f, 0.5f).to_rgb().components(),
            ProcessColor::cmyk(0.5001f, 0.5f, 0.5f, 0.5f).to_rgb().components());
}

// ---- Components and operations ----------------------------------------------

TEST(ColorVec4, Forms) {
  // The gray value is repeated for three channels and alpha goes last, unlike components(), which
  // keeps alpha in second place.
  EXPECT_EQ(ProcessColor::luma(0.4f).to_vec4(), (Vec4{0.4f, 0.4f, 0.4f, 1}));
  EXPECT_EQ(ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f).to_vec4(), (Vec4{0.1f, 0.2f, 0.3f, 0.4f}));
  // Hues are brought into the range from 0 up to but not including 360: -30 becomes 330, 720
  // becomes 0, and 400 becomes 40.
  const std::vector<std::pair<float, float>> hues = {
      {-30, 330}, {720, 0}, {180, 180}, {-180, 180}, {400, 40}};
  for (auto [hue, wrapped] : hues) {
    EXPECT_EQ(ProcessColor::oklch(0.5f, 0.1f, hue).to_vec4()[2], wrapped) << hue;
    EXPECT_EQ(ProcessColor::hsl(hue, 0.5f, 0.5f).to_vec4()[0], wrapped) << hue;
    EXPECT_EQ(wrapped_hue_degrees(hue), double{wrapped}) << hue;
  }
  // 0.5 * 255 = 127.5 rounds up to 128.
  EXPECT_EQ(ProcessColor::rgb(0.5f, 0, 1).to_vec4_u8(), (std::array<std::uint8_t, 4>{128, 0, 255, 255}));
  // NaN has no place in a byte and comes out as 0, while the 2 in the next check is limited to
  // 255.
  EXPECT_EQ(ProcessColor::rgb(kNan, 2, -1).to_vec4_u8()[0], 0);
  EXPECT_EQ(ProcessColor::rgb(kNan, 2, -1).to_vec4_u8()[1], 255);
}

struct LightenCase {
  const char* name;
  ProcessColor color;
  double factor;
  // Chooses the method to call, so a row for lighten and one for darken can share the same layout.
  bool darken;
  Vec4 expected;
};

TEST(ColorOps, LightenAndDarken) {
  // Lightening covers a share of the way to 1 and darkening a share of the way to 0: gray 0.5
  // lightened by 0.5 gives 0.75. Alpha, hue and chroma stay as they were. CMYK runs the other way,
  // since less ink is lighter: lightening by 0.5 halves the inks, and darkening by 1 fills all
  // four.
  const std::vector<LightenCase> cases = {
      {"white stays", ProcessColor::luma(1), 0.5, false, {1, 1, 0, 0}},
      {"black stays", ProcessColor::luma(0), 0.5, true, {0, 1, 0, 0}},
      {"lighten all", ProcessColor::luma(0.3f), 1, false, {1, 1, 0, 0}},
      {"darken all", ProcessColor::luma(0.3f), 1, true, {0, 1, 0, 0}},
      {"lighten -100% is darken", ProcessColor::luma(0.3f), -1, false, {0, 1, 0, 0}},
      {"lighten half", ProcessColor::luma(0.5f, 0.3f), 0.5, false, {0.75f, 0.3f, 0, 0}},
      {"rgb channels", ProcessColor::rgb(0, 0.5f, 1, 0.4f), 0.5, false, {0.5f, 0.75f, 1, 0.4f}},
      {"hsv value", ProcessColor::hsv(10, 0.5f, 0.5f), 1, false, {10, 0.5f, 1, 1}},
      {"oklch lightness", ProcessColor::oklch(0.5f, 0.2f, 10), 0.5, true, {0.25f, 0.2f, 10, 1}},
      {"cmyk lighten halves", ProcessColor::cmyk(1, 0, 0, 1), 0.5, false, {0.5f, 0, 0, 0.5f}},
      {"cmyk darken full", ProcessColor::cmyk(0, 0, 0, 0), 1, true, {1, 1, 1, 1}},
  };
  for (const LightenCase& c : cases) {
    ProcessColor out = c.darken ? c.color.darken(c.factor) : c.color.lighten(c.factor);
    Vec4 got = out.components();
    // The comparison below covers the whole vector, so the two components a Luma colour does not
    // use have to be cleared to match the table.
    if (out.variant() == V::Luma) got[2] = got[3] = 0;
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

TEST(ColorOps, SaturateAndNegate) {
  auto gray = ProcessColor::luma(0.5f).saturate(0.1);
  // Fatal, because the error is read next and a successful result holds none.
  ASSERT_FALSE(gray);
  EXPECT_EQ(gray.error(), (HintedString{"cannot saturate grayscale color",
                                        {"try converting your color to RGB first"}}));
  EXPECT_EQ(ProcessColor::luma(0.5f).desaturate(0.1).error().message,
            "cannot desaturate grayscale color");
  // The refusal depends on the variant and not on the colour: an Rgb colour with equal channels is
  // accepted, and the result comes back as Rgb.
  auto rgb = ProcessColor::rgb(0.5f, 0.5f, 0.5f).saturate(0.5);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->variant(), V::Rgb);
  // Desaturating by half takes half of the saturation away, 0.5 to 0.25, and leaves hue and
  // lightness untouched.
  auto hsl = ProcessColor::hsl(10, 0.5f, 0.4f).desaturate(0.5);
  EXPECT_EQ(hsl->components(), (Vec4{10, 0.25f, 0.4f, 1}));

  // Each channel becomes 1 minus itself while the alpha stays at 1. For CMYK all four inks are
  // inverted, the key included.
  EXPECT_EQ(ProcessColor::rgb(1, 0, 0).negate(S::Srgb).components(), (Vec4{0, 1, 1, 1}));
  EXPECT_EQ(ProcessColor::cmyk(0.2f, 0.3f, 0.4f, 0.5f).negate(S::Cmyk).components(),
            (Vec4{0.8f, 0.7f, 0.6f, 0.5f}));
  // In a hue-based space negation is half a turn of the hue, 30 + 180 = 210, with the other
  // components kept.
  EXPECT_EQ(ProcessColor::hsl(30, 0.2f, 0.3f).negate(S::Hsl).components(),
            (Vec4{210, 0.2f, 0.3f, 1}));
  // The -180 counts as 180 before the half turn is added, and the sum of 360 is not wrapped back
  // to 0.
  EXPECT_EQ(ProcessColor::hsl(-180, 0.2f, 0.3f).negate(S::Hsl).components()[0], 360.0f);
}

// ---- Equality and hashing ----------------------------------------------------

TEST(ColorEquality, Table) {
  // Each row is used for equality and for hashing, so the flag states the expected answer for
  // both.
  struct Case {
    const char* name;
    Color a, b;
    bool equal;
  };
  // Rgb and gray compare as bytes: 0.5 and 0.501 both round to 128. Oklab compares the
  // floating-point numbers themselves, so 0.1 and 0.1000001 differ. Hues compare after wrapping,
  // so 390 equals 30. Plain float comparison would call NaN unequal to itself, which would break
  // the rule that a colour equals itself. The two zeros are equal although their bits differ, so
  // the hash has to treat them alike too.
  const std::vector<Case> cases = {
      {"gray alpha counts", ProcessColor::luma(0.5f), ProcessColor::luma(0.5f, 0.2f), false},
      {"gray by byte", ProcessColor::luma(0.5f), ProcessColor::luma(0.501f), true},
      {"variants differ", ProcessColor::rgb(0, 0, 0), ProcessColor::luma(0), false},
      {"hue turns", ProcessColor::hsl(30, 0.5f, 0.5f), ProcessColor::hsl(390, 0.5f, 0.5f), true},
      {"oklch hue turns", ProcessColor::oklch(0.5f, 0.1f, -90), ProcessColor::oklch(0.5f, 0.1f, 270), true},
      {"rgb by bytes", ProcessColor::rgb(0.5f, 0, 0), ProcessColor::rgb(0.501f, 0, 0), true},
      {"oklab exact", ProcessColor::oklab(0.5f, 0.1f, 0), ProcessColor::oklab(0.5f, 0.1000001f, 0), false},
      {"signed zero", ProcessColor::oklab(0.5f, 0.0f, 0), ProcessColor::oklab(0.5f, -0.0f, 0), true},
      {"nan is itself", ProcessColor::oklab(kNan, 0, 0), ProcessColor::oklab(kNan, 0, 0), true},
      {"nan hue is itself", ProcessColor::hsv(kNan, 0, 0), ProcessColor::hsv(kNan, 0, 0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a == c.b, c.equal) << c.name;
    EXPECT_TRUE(c.a == c.a) << c.name;
    // Equal colours must have equal hashes. For the unequal rows a 128-bit hash makes a chance
    // match too unlikely to matter.
    EXPECT_EQ(hash_of(c.a) == hash_of(c.b), c.equal) << c.name;
  }
}

// Gives a separate object per call, so equality between two results has to come from name and
// fallback.
SharedColorant colorant(std::string name, ProcessColor fallback) {
  return std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName(name), fallback});
}

TEST(ColorEquality, SpotColours) {
  auto a = colorant("PANTONE 2221 C", colors::kEastern);
  auto b = colorant("PANTONE 2221 C", colors::kEastern);
  auto other = colorant("PANTONE 2221 C", colors::kBlue);
  Color at70 = *a->tint(0.7);
  EXPECT_EQ(at70, Color(*b->tint(0.7)));
  EXPECT_EQ(hash_of(at70), hash_of(Color(*b->tint(0.7))));
  // The name alone does not identify an ink: the same name with another fallback is a different
  // colorant.
  EXPECT_NE(at70, Color(*other->tint(0.7)));
  EXPECT_NE(at70, Color(*a->tint(0.6)));
  // A full tint looks the same as its fallback when converted, but a spot colour and a process
  // colour are still unequal.
  EXPECT_NE(Color(*a->tint(1)), Color(colors::kEastern));
}

// ---- Hexadecimal and text forms ---------------------------------------------

TEST(ColorHex, Parse) {
  struct Case {
    const char* text;
    const char* hex;    // to_hex of the result, or null
    const char* error;  // or the message
  };
  // One leading # is optional, and what follows must have 3, 4, 6 or 8 characters, with each
  // single digit doubled in the short forms. The length is checked on what remains: "##fff" leaves
  // "#fff", four characters, so it fails on the letters and not on the length. The same goes for
  // "12 456", whose space fills the sixth place.
  const std::vector<Case> cases = {
      {"#FFF", "#ffffff", nullptr},
      {"fff", "#ffffff", nullptr},
      {"#8888", "#88888888", nullptr},
      {"#ffffff80", "#ffffff80", nullptr},
      {"239dad", "#239dad", nullptr},
      {"#12345", nullptr, "color string has wrong length"},
      {"", nullptr, "color string has wrong length"},
      {"#", nullptr, "color string has wrong length"},
      {"#12g", nullptr, "color string contains non-hexadecimal letters"},
      {"#zzz", nullptr, "color string contains non-hexadecimal letters"},
      {"12 456", nullptr, "color string contains non-hexadecimal letters"},
      {"##fff", nullptr, "color string contains non-hexadecimal letters"},
  };
  for (const Case& c : cases) {
    auto parsed = ProcessColor::from_str(c.text);
    if (c.error != nullptr) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text;
      EXPECT_EQ(parsed->to_hex(), c.hex) << c.text;
    }
  }
  // Hexadecimal 80 is 128, so the alpha is 128/255 and slightly more than one half.
  EXPECT_EQ(hex("#ffffff80")[3], 128.0f / 255.0f);
}

TEST(ColorHex, ToHex) {
  EXPECT_EQ(ProcessColor::rgb(0.5f, 0.5f, 0.5f).to_hex(), "#808080");
  // The alpha adds two digits when it is below full strength, and the opaque colours around this
  // line print six.
  EXPECT_EQ(ProcessColor::rgb(1, 0, 0, 0.5f).to_hex(), "#ff000080");
  EXPECT_EQ(ProcessColor::luma(0).to_hex(), "#000000");
  EXPECT_EQ(colors::kRed.to_hex(), "#ff4136");
}

TEST(ColorText, Repr) {
  struct Case {
    Color color;
    const char* text;
  };
  auto spot = colorant("PANTONE 2221 C", hex("#239dad"));
  // A colorant without a name and one for all plates are distinct from any named ink, so they are
  // built directly and not through the helper.
  auto none = std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, colors::kBlack});
  auto all = std::make_shared<const SpotColorant>(SpotColorant{AllPlates{}, colors::kBlack});
  // Ratios print with up to two decimals and other numbers with up to three, so 1/3 gives 33.33%
  // and 0.12345 gives 0.123. Full alpha is left out, and hues are wrapped. Rgb prints as
  // hexadecimal text, which rounds to bytes, so the text does not carry the exact components.
  const std::vector<Case> cases = {
      {ProcessColor::luma(0.5f), "luma(50%)"},
      {ProcessColor::luma(0.5f, 0.5f), "luma(50%, 50%)"},
      {ProcessColor::luma(0.5f, 1), "luma(50%)"},
      {ProcessColor::cmyk(0.01f, 0.02f, 0.03f, 0.04f), "cmyk(1%, 2%, 3%, 4%)"},
      {ProcessColor::linear_rgb(1.0f / 3, 0, 1), "color.linear-rgb(33.33%, 0%, 100%)"},
      {ProcessColor::oklab(0.5f, 0.12345f, -0.1f), "oklab(50%, 0.123, -0.1)"},
      {ProcessColor::oklch(0.7f, 0.15f, 200), "oklch(70%, 0.15, 200deg)"},
      {ProcessColor::oklch(0.7f, 0.15f, 200, 0.5f), "oklch(70%, 0.15, 200deg, 50%)"},
      {ProcessColor::hsl(-90, 0.5f, 0.25f), "color.hsl(270deg, 50%, 25%)"},
      {ProcessColor::hsv(30, 1, 1, 0.5f), "color.hsv(30deg, 100%, 100%, 50%)"},
      {colors::kRed, "rgb(\"#ff4136\")"},
      {ProcessColor::rgb(1, 1, 1, 0.5f), "rgb(\"#ffffff80\")"},
      {*spot->tint(0.7), "color.spot(\"PANTONE 2221 C\", rgb(\"#239dad\")).tint(70%)"},
      {*none->tint(1), "color.spot(none, luma(0%)).tint(100%)"},
      {*all->tint(0.5), "color.spot(\"all\", luma(0%)).tint(50%)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.color.repr(), c.text);
  EXPECT_EQ(colors::kRed.debug(), "Rgb(1, 0.254902, 0.211765, 1)");
  // The debug form prints the alpha even at 1, which the text form above leaves out, and shows a
  // Luma colour with its two meaningful components.
  EXPECT_EQ(ProcessColor::luma(0.5f, 1).debug(), "Luma(0.5, 1)");
}

// ---- Spot colours and colour-level operations --------------------------------

TEST(SpotColor, TintAndConversion) {
  auto blue = colorant("Blue ink", colors::kBlue);
  // Both ends of the range are accepted, and the nearest steps outside are refused, each with a
  // message of its own.
  EXPECT_TRUE(blue->tint(0));
  EXPECT_TRUE(blue->tint(1));
  EXPECT_EQ(blue->tint(-0.01).error(), "spot color tint must be positive");
  EXPECT_EQ(blue->tint(1.01).error(), "spot color tint must not exceed 100%");

  Color at40 = *blue->tint(0.4);
  // A tint of 0.4 means the fallback lightened by 1 - 0.4 = 0.6. So a tint of 1 is the fallback
  // itself, and a tint of 0 is white whatever the ink.
  EXPECT_EQ(at40.to_rgb(), colors::kBlue.lighten(0.6).to_rgb());
  EXPECT_EQ(Color(*blue->tint(1)).to_rgb(), colors::kBlue);
  EXPECT_EQ(Color(*colorant("g", colors::kGray)->tint(0)).to_rgb(), ProcessColor::rgb(1, 1, 1));

  // The target is a separate object equal to the colour's own ink, so the conversion succeeds and
  // keeps the tint.
  auto same = at40.to_space(ColorSpace(colorant("Blue ink", colors::kBlue)));
  ASSERT_TRUE(same);
  EXPECT_EQ(same->spot().tint, 0.4);
  auto other = at40.to_space(ColorSpace(colorant("Blue ink", colors::kRed)));
  ASSERT_FALSE(other);
  // Both hints show the same name because the inks differ in their fallback, which the hints do
  // not print.
  EXPECT_EQ(other.error(),
            (HintedString{"cannot convert spot color to different spot colorant",
                          {"colorant of the color is `\"Blue ink\"`",
                           "colorant of the color space is `\"Blue ink\"`"}}));
  auto none = std::make_shared<const SpotColorant>(SpotColorant{std::nullopt, colors::kBlack});
  // The way from process to spot is closed even for black into an ink whose fallback is black: no
  // tint is worked out from a process colour.
  auto process = Color(ProcessColor::rgb(0, 0, 0)).to_space(ColorSpace(none));
  EXPECT_EQ(process.error(),
            (HintedString{"cannot convert process color to spot colorant space",
                          {"process color cannot be expressed in spot colorant `none`",
                           "try converting the spot color to the process space instead"}}));
}

TEST(SpotColor, Operations) {
  Color at40 = *colorant("x", colors::kBlue)->tint(0.4);
  auto tint = [](const Color& c) { return c.spot().tint; };
  // Lightening multiplies the tint by 1 minus the factor, so 0.4 * 0.5 = 0.2. Darkening instead
  // adds a share of what is missing to full ink, 0.4 + 0.6 * 0.5 = 0.7.
  EXPECT_DOUBLE_EQ(tint(at40.lighten(0.5)), 0.2);
  EXPECT_DOUBLE_EQ(tint(at40.darken(0.5)), 0.7);
  EXPECT_DOUBLE_EQ(tint(at40.lighten(2)), 0);
  // A negative factor runs through the same formula, 0.4 * 1.5 = 0.6, so it is not the same as
  // darkening by 0.5, which gives 0.7.
  EXPECT_DOUBLE_EQ(tint(at40.lighten(-0.5)), 0.6);
  // Without a space the tint itself is negated, 1 - 0.4 = 0.6, and the colour stays in its ink.
  EXPECT_DOUBLE_EQ(tint(*at40.negate(std::nullopt)), 0.6);
  EXPECT_EQ(at40.saturate(0.1).error(),
            (HintedString{"cannot saturate spot color", {"try using the fallback color instead"}}));
  EXPECT_EQ(at40.desaturate(0.1).error().message, "cannot desaturate spot color");
  EXPECT_EQ(at40.opacify(0.1).error().message, "spot colors do not have an alpha component");
  // Rotating works on a process colour, which cannot be turned back into an ink, so the error is
  // the one for that conversion. Negating in a named process space fails the same way.
  EXPECT_EQ(at40.rotate(90, S::Oklch).error().message,
            "cannot convert process color to spot colorant space");
  EXPECT_EQ(at40.negate(ColorSpace(S::Srgb)).error().message,
            "cannot convert process color to spot colorant space");
}

TEST(ColorOps, AlphaRotateNegate) {
  Color red = colors::kRed;
  Color half = *red.transparentize(0.5);
  EXPECT_EQ(*half.process().alpha(), 0.5f);
  EXPECT_EQ(*half.opacify(1)->process().alpha(), 1.0f);
  // Opacifying covers a share of the way to 1, 0.5 + 0.5 * 0.5 = 0.75, while a negative scale
  // takes a share of the present alpha, 0.5 - 0.5 * 0.5 = 0.25.
  EXPECT_EQ(*half.opacify(0.5)->process().alpha(), 0.75f);
  EXPECT_EQ(*half.opacify(-0.5)->process().alpha(), 0.25f);
  // Transparentize is opacify with the sign turned. Red is opaque already, so both sides stay at
  // full alpha.
  EXPECT_EQ(*red.transparentize(-0.5), *red.opacify(0.5));
  EXPECT_EQ(Color(ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f)).opacify(0.1).error().message,
            "CMYK does not have an alpha component");
  EXPECT_EQ(Color(ProcessColor::luma(0.5f, 0.5f)).opacify(0.5)->process()[1], 0.75f);

  auto rotated = red.rotate(90, S::Oklch);
  ASSERT_TRUE(rotated);
  // The rotation happens in Oklch, but the result returns to the variant of the colour it started
  // from.
  EXPECT_EQ(rotated->process().variant(), V::Rgb);
  EXPECT_EQ(red.rotate(10, S::Srgb).error().message,
            "this color space does not support hue rotation");
  // The colour is already in Hsl, so nothing is converted and the hue is simply 400 + 10, without
  // wrapping.
  EXPECT_EQ(Color(ProcessColor::hsl(400, 0.5f, 0.5f)).rotate(10, S::Hsl)->process()[0], 410.0f);

  auto negated = Color(colors::kYellow).negate(std::nullopt);
  ASSERT_TRUE(negated);
  // With no space given, the result still has the variant of the input, whichever space the
  // negation is done in.
  EXPECT_EQ(negated->process().variant(), V::Rgb);
  EXPECT_EQ(Color(ProcessColor::rgb(1, 0, 0)).negate(ColorSpace(S::Srgb))->process(),
            ProcessColor::rgb(0, 1, 1));
}

}  // namespace color_test
}  // namespace selvo::library
