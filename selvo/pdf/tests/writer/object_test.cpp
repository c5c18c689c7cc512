/*
 * Checks the bytes that PDF objects, numbers, strings and character maps are written as, and the
 * limits recorded while writing them. Expected output is either spelled out or made with the
 * standard library, so the quick number routines are held to std::to_chars and std::round. Random
 * inputs come from generators with fixed seeds, so a failing value turns up again on the next run.
 * Tests that look at violations build their own writer, because the shared helper returns only the
 * text.
 */
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "selvo/pdf/object.hpp"
#include "util/rounding.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {
namespace object_test {

std::string written(const Object& object, PdfVersion version = PdfVersion::Pdf17) {
  ObjectWriter writer(Limits::of(version));
  std::string out;
  writer.write(out, object);
  return out;
}

TEST(ObjectWriter, WritesEachKindWithItsEscapes) {
  struct Case {
    Object object;
    std::string expected;
  };
  // -0.000001 rounds to zero at five decimals and must lose its sign too. In names, spaces,
  // delimiters, the number sign and bytes above ASCII become # and two hex digits. In literal
  // strings a control byte without a short escape becomes three octal digits. The flag in the
  // String case selects the hex form.
  const Case cases[] = {
      {Object(), "null"},
      {Object(true), "true"},
      {Object(-42), "-42"},
      {Object(0.5), "0.5"},
      {Object(1.0 / 3.0), "0.33333"},
      {Object(-0.000001), "0"},
      {Object(2.0e6), "2000000"},
      {Object(name("Type")), "/Type"},
      {Object(name("A B#(x)/")), "/A#20B#23#28x#29#2F"},
      {Object(name("caf\xC3\xA9")), "/caf#C3#A9"},
      {Object(literal("a(b)c\\d")), "(a\\(b\\)c\\\\d)"},
      {Object(literal("line\nbreak\r\x01")), "(line\\nbreak\\r\\001)"},
      {Object(String{"\x01\xff", true}), "<01FF>"},
      {Object(Array{1, name("N"), literal("s")}), "[1 /N (s)]"},
      {Object(Ref{7}), "7 0 R"},
  };
  for (const Case& c : cases) EXPECT_EQ(written(c.object), c.expected);
}

// The shortest form of the value rounded to five decimals, as the general
// conversion gives it; the writer's quick path for coordinates must agree.
std::string general_real(double value) {
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
  std::string text(buffer, end);
  while (!text.empty() && text.back() == '0') text.pop_back();
  // The point stops the loop above, so zeros of the whole part survive: 2000000.00000 is cut to
  // "2000000." and then loses only the point.
  if (!text.empty() && text.back() == '.') text.pop_back();
  // A small negative such as -0.000001 arrives here as "-0", which must read as plain zero.
  return text == "-0" || text.empty() ? "0" : text;
}

TEST(AppendReal, MatchesTheGeneralConversion) {
  // 0.015625 is exact in binary and lies midway between two results; the general conversion
  // settles such a tie to the even digit, 0.01562, where rounding halves away from zero would give
  // 0.01563. Values such as 0.99999999 carry into the whole part and come out as 1.
  std::vector<double> values = {0.015625, -0.015625, 0.000005, -0.000005, 0.123455, 2.5e-6, 999999.999995,
                                -999999.999995, 1e6, 1e6 + 0.5, 123456.78901, 72.000004, 0.99999999, -0.99999999};
  // Coordinates as pages give them: products and sums of floats, and the
  // values around half units, where rounding is decided.
  std::uint64_t state = 12345;
  for (int i = 0; i < 200000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    // The top 53 bits fit a double exactly, so the quotient lies in [0, 1) without rounding.
    const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
    values.push_back((unit - 0.5) * (i % 3 == 0 ? 2e6 : i % 3 == 1 ? 2000 : 2));
    // Each push builds on the one before: the double is narrowed to a float, and that float is
    // then moved to the middle between two steps of 1e-5, as 0.12 would become 0.120005.
    values.push_back(static_cast<float>(values.back()));
    values.push_back((std::round(values.back() * 1e5) + 0.5) / 1e5);
  }
  for (double value : values) {
    std::string out;
    append_real(out, value);
    ASSERT_EQ(out, general_real(value)) << value;
  }
}

// Whole units of 1e-5 as the general conversion writes their value, the
// trailing zeros of the decimals cut, up to the magnitude content uses.
TEST(AppendUnits, MatchesTheGeneralConversion) {
  std::vector<std::int64_t> units = {0, 1, 9, 10, 11, 99'999, 100'000, 100'001, 123'450, 120'000, 4'294'967'295,
                                     4'294'967'296, 99'999'999'999, 100'000'000'000};
  std::uint64_t state = 2468;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    units.push_back(static_cast<std::int64_t>((state >> 11) % 100'000'000'000));
    // With zeros at the end of the decimals, or none.
    units.push_back(units.back() / 1000 * 1000);
  }
  for (const std::int64_t unit : units) {
    for (const std::int64_t signed_units : {unit, -unit}) {
      std::string out;
      append_units(out, signed_units);
      // Dividing by 1e5 is inexact, but up to 1e11 units the error is far below half a unit, so
      // rounding to five decimals gives the same units back: 123450 reads 1.2345.
      ASSERT_EQ(out, general_real(static_cast<double>(signed_units) / 1e5)) << signed_units;
    }
  }
}

// Integers and references as the general conversion writes them, with the
// limit of 32 bits reported past either end: the digits are made two at a
// time, and in 32 bits while they fit.
TEST(WriteInt, MatchesTheGeneralConversion) {
  std::vector<std::int64_t> values = {0,
                                      1,
                                      -1,
                                      9,
                                      -9,
                                      2'147'483'647,
                                      -2'147'483'647,
                                      -2'147'483'648,
                                      2'147'483'648,
                                      -2'147'483'649,
                                      4'294'967'295,
                                      4'294'967'296,
                                      -4'294'967'296,
                                      std::numeric_limits<std::int64_t>::max(),
                                      std::numeric_limits<std::int64_t>::min(),
                                      std::numeric_limits<std::int64_t>::min() + 1};
  // Around each power of ten, where the count of digits and pairs changes.
  std::int64_t power = 1;
  // Eighteen steps end at 10^18; one more multiplication would overflow the signed 64 bits.
  for (int digits = 1; digits <= 18; ++digits) {
    power *= 10;
    for (const std::int64_t near : {power - 1, power, power + 1}) {
      values.push_back(near);
      values.push_back(-near);
    }
  }
  for (const std::int64_t value : values) {
    char buffer[24];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    const bool outside = value > 2'147'483'647 || value < -2'147'483'648;
    ObjectWriter writer(Limits::of(PdfVersion::Pdf17));
    // The leading character shows that the writer appends and leaves what is already there alone.
    std::string out = "x";
    writer.write_int(out, value);
    EXPECT_EQ(out, "x" + std::string(buffer, end)) << value;
    // A value outside 32 bits is still written in full; only the violation tells of it.
    EXPECT_EQ(writer.violation.has_value(), outside) << value;
    // An object number is unsigned and 32 bits wide, so other values would be changed by the cast
    // below. Those from 2147483648 to 4294967295 pass here and must still be reported.
    if (value < 0 || value > std::numeric_limits<std::uint32_t>::max()) continue;
    ObjectWriter refs(Limits::of(PdfVersion::Pdf17));
    out = "x";
    refs.write_ref(out, Ref{static_cast<std::uint32_t>(value)});
    EXPECT_EQ(out, "x" + std::string(buffer, end) + " 0 R") << value;
    EXPECT_EQ(refs.violation.has_value(), outside) << value;
  }
}

// The quick rounding must give `std::round`'s very bits, the sign of zero
// and the halves included, on both sides of where it hands over.
TEST(Rounding, MatchesTheLibraryBitForBit) {
  // 0.49999999999999994 is the largest double below a half: adding 0.5 to it rounds up to 1, so a
  // plain floor(x + 0.5) would give 1 instead of 0. From 2^52 on a double has no fraction, and
  // 2^52 - 0.5 is the last value with a half.
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994,
                                -0.49999999999999994, 0.3, -0.3, 0.7, -0.7, 1.0, -1.0, 0x1p52 - 0.5,
                                -(0x1p52 - 0.5), 0x1p52, -0x1p52, 0x1p52 + 1, 0x1p62, -0x1p63, 1e300, -1e300,
                                std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  std::uint64_t state = 987654321;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const double unit = static_cast<double>(state >> 11) / static_cast<double>(1ULL << 53);
    const double value = (unit - 0.5) * (i % 3 == 0 ? 2e11 : i % 3 == 1 ? 2000 : 2);
    values.push_back(value);
    // Exact halves, where the two ways of rounding part.
    values.push_back(std::floor(value) + 0.5);
  }
  for (float value : {0x1p23f - 0.5f, -(0x1p23f - 0.5f), 0x1p23f, 0x1p23f + 1, 0.49999997f, -0.49999997f, 127.5f,
                      254.5f, 0x1p31f, -0x1p31f}) {
    values.push_back(value);
  }
  for (double value : values) {
    // Comparing bits rather than values tells -0.0 from 0.0, which compare equal; -0.3 must round
    // to the negative zero.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(round_half_away(value)), std::bit_cast<std::uint64_t>(std::round(value)))
        << value;
    const auto narrow = static_cast<float>(value);
    ASSERT_EQ(std::bit_cast<std::uint32_t>(round_half_away(narrow)), std::bit_cast<std::uint32_t>(std::round(narrow)))
        << narrow;
  }
  EXPECT_TRUE(std::isnan(round_half_away(std::nan(""))));
  EXPECT_TRUE(std::isnan(round_half_away(std::nanf(""))));
}

TEST(ObjectWriter, WritesDictionariesInOrderAndReplacesKeys) {
  Dict dict;
  // Setting B again changes its value but keeps its first place, ahead of A.
  dict.set("B", 1).set("A", 2).set("B", 3);
  EXPECT_EQ(written(dict), "<</B 3/A 2>>");
}

TEST(TextString, IsPlainForAsciiAndUtf16Otherwise) {
  EXPECT_EQ(text_string("Plain text"), literal("Plain text"));
  const String hebrew = text_string("\xD7\xA9");  // U+05E9
  EXPECT_TRUE(hebrew.hex);
  EXPECT_EQ(hebrew.bytes, std::string("\xFE\xFF\x05\xE9", 4));
  const String emoji = text_string("\xF0\x9F\x98\x80");  // U+1F600 as a surrogate pair
  // 0x1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
  // give DE00. The explicit length is needed because the expected bytes contain a zero.
  EXPECT_EQ(emoji.bytes, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
}

TEST(Limits, ApplyByVersion) {
  struct Case {
    Object object;
    PdfVersion version;
    std::optional<LimitKind> violation;
  };
  const Array long_array(8192, Object(0));
  Dict big_dict;
  // The keys all differ, so none replaces another and the dictionary really holds 4096 entries.
  for (int i = 0; i < 4096; ++i) big_dict.set("K" + std::to_string(i), i);
  Object deep = Array{};
  for (int i = 0; i < 70; ++i) deep = Array{deep};
  // Several cases come in pairs that differ in one respect, the version or a single byte, so a
  // limit that is too strict fails as surely as one that is missing.
  const Case cases[] = {
      {long_array, PdfVersion::Pdf14, LimitKind::Array},
      {long_array, PdfVersion::Pdf17, std::nullopt},
      {big_dict, PdfVersion::Pdf14, LimitKind::Dict},
      {big_dict, PdfVersion::Pdf20, std::nullopt},
      {Object(40000.5), PdfVersion::Pdf14, LimitKind::Number},
      {Object(40000.5), PdfVersion::Pdf15, std::nullopt},
      {Object(std::int64_t{1} << 40), PdfVersion::Pdf17, LimitKind::Number},
      {literal(std::string(70000, 'x')), PdfVersion::Pdf14, LimitKind::String},
      {literal(std::string(70000, 'x')), PdfVersion::Pdf17, std::nullopt},
      {name(std::string(128, 'n')), PdfVersion::Pdf17, LimitKind::Name},
      {name(std::string(127, 'n')), PdfVersion::Pdf17, std::nullopt},
      {deep, PdfVersion::Pdf17, LimitKind::Nesting},
  };
  for (const Case& c : cases) {
    ObjectWriter writer(Limits::of(c.version));
    std::string out;
    writer.write(out, c.object);
    EXPECT_EQ(writer.violation, c.violation) << version_name(c.version);
  }
}

TEST(Limits, GraphicsDepthOnlyForOldFiles) {
  ObjectWriter old(Limits::of(PdfVersion::Pdf14));
  // The allowed depth goes first, so the violation seen afterwards can only come from 29.
  old.check_graphics_depth(28);
  EXPECT_FALSE(old.violation);
  old.check_graphics_depth(29);
  EXPECT_EQ(old.violation, LimitKind::GraphicsDepth);
  ObjectWriter current(Limits::of(PdfVersion::Pdf17));
  current.check_graphics_depth(200);
  EXPECT_FALSE(current.violation);
}

TEST(ToUnicode, MapsGlyphsToTheirTextAndSkipsGlyphsWithoutText) {
  // The glyphs are given out of order and must come out sorted. Glyph 9 has no text, so it is
  // neither listed nor counted, and the block announces three entries.
  const std::string cmap = to_unicode_cmap({{3, "f"}, {0x1234, "fi"}, {9, ""}, {10, "\xD7\xA9"}});
  EXPECT_NE(cmap.find("3 beginbfchar\n<0003> <0066>\n<000A> <05E9>\n<1234> <00660069>\nendbfchar"),
            std::string::npos)
      << cmap;
  EXPECT_EQ(cmap.find("<0009>"), std::string::npos);
}

TEST(ToUnicode, SplitsIntoBlocksOfAHundred) {
  std::map<std::uint16_t, std::string> glyphs;
  for (std::uint16_t i = 1; i <= 150; ++i) glyphs[i] = "a";
  const std::string cmap = to_unicode_cmap(glyphs);
  EXPECT_NE(cmap.find("100 beginbfchar"), std::string::npos);
  EXPECT_NE(cmap.find("50 beginbfchar"), std::string::npos);
}

}  // namespace object_test
}  // namespace selvo::pdf
