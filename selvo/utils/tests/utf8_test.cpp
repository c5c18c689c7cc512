/*
 * Tests the UTF-8 decoder on well-formed and broken input, where an ill-formed stretch becomes one
 * replacement character per maximal subpart. One table of byte strings drives the forward checks
 * (decoding, counting, repair, validity) and the backward ones (boundaries found from the end or
 * from inside a character). Two exhaustive tests follow: one round-trips the scalar values, and
 * one runs a set of four-byte strings against prefixes built with the encoder, so that the decoder
 * is not judged by its own rules alone.
 */
#include "selvo/utils/utf8.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace selvo::utils::utf8 {
namespace utf8_test {

constexpr char32_t R = kReplacement;

std::u32string decode_all(std::string_view text) {
  std::u32string out;
  for (char32_t c : chars(text)) out.push_back(c);
  return out;
}

// Lists the offset of each decoded character or replaced run, with the text size at the end; the
// empty string gives just {0}. It relies on decode returning a length of at least 1, since with 0
// the loop would not end.
std::vector<std::size_t> boundaries(std::string_view text) {
  std::vector<std::size_t> out;
  for (std::size_t pos = 0; pos < text.size(); pos += decode(text, pos).len) out.push_back(pos);
  out.push_back(text.size());
  return out;
}

struct Case {
  const char* name;
  std::string_view bytes;
  std::u32string chars;
  // Bytes before the first ill-formed run; equal to the whole size for valid text.
  std::size_t valid_prefix;
};

// A run that starts like a real character collapses into one replacement, and a byte that cannot
// continue it starts afresh. In the mixed example F1 80 80, E1 80 and C2 become one each, while in
// the overlong E0 80 80 the second byte is already ruled out, so three result.
const Case kCases[] = {
    {"empty", "", U"", 0},
    {"ascii", "ab\x7F", U"ab\x7F", 3},
    {"every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", U"a\u00E9\u20AC\U0001F600", 10},
    {"range ends", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
     U"\u0080\u07FF\u0800\uFFFF\U00010000\U0010FFFF", 18},
    {"literal replacement", "\xEF\xBF\xBD", U"\uFFFD", 3},
    {"last before surrogates", "\xED\x9F\xBF", U"\uD7FF", 3},
    {"first after surrogates", "\xEE\x80\x80", U"\uE000", 3},
    // Overlong forms: C0 and C1 never lead; E0 and F0 reject a low second byte.
    {"overlong two", "\xC0\x80", {R, R}, 0},
    {"overlong two high", "\xC1\xBF", {R, R}, 0},
    {"overlong three", "\xE0\x80\x80", {R, R, R}, 0},
    {"overlong three high", "\xE0\x9F\xBF", {R, R, R}, 0},
    {"overlong four", "\xF0\x80\x80\x80", {R, R, R, R}, 0},
    {"overlong four high", "\xF0\x8F\xBF\xBF", {R, R, R, R}, 0},
    {"surrogate low", "\xED\xA0\x80", {R, R, R}, 0},
    {"surrogate high", "\xED\xBF\xBF", {R, R, R}, 0},
    {"beyond U+10FFFF", "\xF4\x90\x80\x80", {R, R, R, R}, 0},
    {"lead F5", "\xF5\x80\x80\x80", {R, R, R, R}, 0},
    {"lead FF", "x\xFF", {U'x', R}, 1},
    {"truncated two", "a\xC3", {U'a', R}, 1},
    {"truncated three of two", "\xE2\x82", {R}, 0},
    {"truncated three of one", "\xE2", {R}, 0},
    {"truncated four of three", "a\xF0\x9F\x98", {U'a', R}, 1},
    {"truncated four of two", "\xF0\x9F", {R}, 0},
    {"cut by ascii", "\xE2\x82z\xF0\x9F\x98z", {R, U'z', R, U'z'}, 0},
    {"cut by a lead", "\xF0\x9F\xC3\xA9", {R, U'\u00E9'}, 0},
    {"lone continuation", "\x80", {R}, 0},
    {"continuation run", "a\x80\xBF\x80", {U'a', R, R, R}, 1},
    {"too many continuations", "\xC3\xA9\xA9", {U'\u00E9', R}, 2},
    {"mixed example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     {U'a', R, R, R, U'b', R, U'c', R, R, U'd'}, 1},
    {"invalid after a long ascii run", "0123456789abcdef\xC3\xA9\xFF", U"0123456789abcdef\u00E9\uFFFD", 18},
};

TEST(Utf8, DecodesByMaximalSubparts) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_all(c.bytes), c.chars);
    EXPECT_EQ(count(c.bytes), c.chars.size());
    EXPECT_EQ(valid_prefix(c.bytes), c.valid_prefix);
    EXPECT_EQ(is_valid(c.bytes), c.valid_prefix == c.bytes.size());

    // Encoding the expected characters gives the repaired text, with replacements written out as
    // EF BF BD.
    std::string repaired;
    for (char32_t ch : c.chars) append(repaired, ch);
    EXPECT_EQ(to_valid(c.bytes), repaired);
    EXPECT_TRUE(is_valid(repaired));
  }
}

TEST(Utf8, BoundariesAgreeBothWays) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::size_t> starts = boundaries(c.bytes);
    // Starts at 1 because offset 0 has nothing before it. The row "cut by ascii" begins E2 82 z,
    // with boundaries 0, 2 and 3, so going back from 2 must give 0 and not 1.
    for (std::size_t k = 1; k < starts.size(); ++k) {
      EXPECT_EQ(prev_boundary(c.bytes, starts[k]), starts[k - 1]);
      EXPECT_EQ(decode_before(c.bytes, starts[k]).c, c.chars[k - 1]);
      for (std::size_t inside = starts[k - 1]; inside < starts[k]; ++inside) {
        EXPECT_EQ(floor_boundary(c.bytes, inside), starts[k - 1]);
      }
    }
    EXPECT_EQ(floor_boundary(c.bytes, c.bytes.size() + 5), c.bytes.size());
  }
}

TEST(Utf8, IteratorGivesOffsets) {
  const std::string_view text = "a\xE2\x82\xAC\x80z";
  std::vector<std::size_t> offsets;
  std::vector<std::size_t> sizes;
  // begin() and end() come from two temporaries, so the iterators must work without the range
  // object that made them.
  for (auto it = chars(text).begin(); it != chars(text).end(); ++it) {
    offsets.push_back(it.offset());
    sizes.push_back(it.size());
  }
  EXPECT_EQ(offsets, (std::vector<std::size_t>{0, 1, 4, 5}));
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 3, 1, 1}));
}

TEST(Utf8, TellsReplacementsFromLiteralsAndCutsFromFaults) {
  struct Flags {
    std::string_view text;
    bool ill_formed;
    bool cut_short;
  };
  // Cut short means that more bytes could still complete the character: F0 9F 98 at the end
  // qualifies, but not once x follows. E0 80 does not, since 80 can never follow E0.
  const Flags cases[] = {
      {"\xEF\xBF\xBD", false, false}, {"\xF0\x9F\x98", true, true}, {"\xF0\x9F\x98x", true, false},
      {"\xC3", true, true},           {"\xC0", true, false},        {"\x80", true, false},
      {"\xE0\x80", true, false},      {"a", false, false},
  };
  for (const Flags& f : cases) {
    SCOPED_TRACE(f.text);
    const Decoded d = decode(f.text, 0);
    EXPECT_EQ(is_ill_formed(f.text, 0, d), f.ill_formed);
    EXPECT_EQ(is_cut_short(f.text, 0, d), f.cut_short);
  }
}

TEST(Utf8, EncodesEveryScalarAndDecodesItBack) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates D800 to DFFF are not scalar values and are skipped.
    if (c == 0xD800) c = 0xE000;
    const std::string bytes = encode(c);
    ASSERT_EQ(bytes.size(), encoded_len(c));
    const Decoded d = decode(bytes, 0);
    ASSERT_EQ(d.c, c);
    ASSERT_EQ(d.len, bytes.size());
  }
}

// Every string of up to four bytes drawn from the bytes where the rules
// change: each replaced run must be a prefix of some encoding that cannot be
// extended by the next byte, and each decoded character must re-encode to
// exactly its bytes. The prefixes come from the encoder alone.
TEST(Utf8, ReplacedRunsAreMaximalSubparts) {
  // Every proper prefix of an encoding leaves out the last byte, which
  // holds the low six bits: the scalar values that are multiples of 64
  // have all the prefixes there are.
  std::set<std::string, std::less<>> prefixes;
  for (char32_t c = 0x80; c <= 0x10FFFF; c += 64) {
    // D800 is a multiple of 64, so the step lands on it exactly.
    if (c == 0xD800) c = 0xE000;
    const std::string bytes = encode(c);
    for (std::size_t n = 1; n < bytes.size(); ++n) prefixes.insert(bytes.substr(0, n));
  }
  // True when the run could still grow into a character or already is one; an ill-formed run plus
  // its next byte must be neither.
  const auto is_prefix_or_whole = [&](std::string_view run) {
    if (prefixes.contains(run)) return true;
    const Decoded d = decode(run, 0);
    return !is_ill_formed(run, 0, d) && d.len == run.size();
  };
  const unsigned char alphabet[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                    0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
  std::string text;
  const auto check = [&] {
    std::size_t pos = 0;
    while (pos < text.size()) {
      const Decoded d = decode(text, pos);
      const std::string_view run = std::string_view(text).substr(pos, d.len);
      if (is_ill_formed(text, pos, d)) {
        // A byte that starts nothing, such as 80 or FF, is replaced alone and is absent from the
        // prefixes.
        ASSERT_TRUE(d.len == 1 || prefixes.contains(run)) << text;
        if (pos + d.len < text.size()) {
          ASSERT_FALSE(is_prefix_or_whole(std::string_view(text).substr(pos, d.len + 1))) << text;
        }
      } else {
        ASSERT_EQ(encode(d.c), run) << text;
      }
      pos += d.len;
    }
    ASSERT_EQ(valid_prefix(text) == text.size(), is_valid(text));
  };
  for (unsigned char a : alphabet) {
    for (unsigned char b : alphabet) {
      for (unsigned char c : alphabet) {
        for (unsigned char d : alphabet) {
          // A list of chars keeps the NUL bytes that a C string would end at.
          text = {static_cast<char>(a), static_cast<char>(b), static_cast<char>(c), static_cast<char>(d)};
          check();
          // A failed ASSERT leaves only the lambda, so the loops have to be stopped here.
          if (testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
}

}  // namespace utf8_test
}  // namespace selvo::utils::utf8
