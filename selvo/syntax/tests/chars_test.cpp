/*
 * Checks the character predicates on code points just inside and just outside each class, then the
 * UTF-8 helpers on well-formed and broken bytes. The identifier rules are tested twice, per code
 * point and through whole strings. The last test walks ill-formed text with decode and requires
 * the backward and rounding helpers to find the same boundaries. The tests share no state, so
 * their order is free.
 */
#include "selvo/syntax/chars.hpp"

#include <gtest/gtest.h>

#include <string>

#include "selvo/syntax/utf8.hpp"

namespace selvo::syntax {
namespace chars_test {

TEST(CharClasses, Newlines) {
  for (char32_t c : {0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}) {
    // The cast makes a failure print the code point as a number.
    EXPECT_TRUE(is_newline(c)) << static_cast<std::uint32_t>(c);
    EXPECT_TRUE(is_markup_space(c)) << static_cast<std::uint32_t>(c);
  }
  // 0x0E sits one past the run 0x0A to 0x0D, so it catches an upper bound that is one too high.
  for (char32_t c : {0x09, 0x20, 0xA0, 0x0E}) EXPECT_FALSE(is_newline(c)) << static_cast<std::uint32_t>(c);
}

TEST(CharClasses, MarkupSpaceExcludesOtherWhitespace) {
  EXPECT_TRUE(is_markup_space(' '));
  EXPECT_TRUE(is_markup_space('\t'));
  EXPECT_FALSE(is_markup_space(0xA0));  // no-break space
  EXPECT_TRUE(is_whitespace(0xA0));
  EXPECT_FALSE(is_markup_space(0x2003));
  EXPECT_TRUE(is_whitespace(0x2003));
  EXPECT_TRUE(is_whitespace(0x3000));
  EXPECT_FALSE(is_whitespace(0x200B));  // zero width space is not White_Space
  EXPECT_FALSE(is_whitespace('a'));
}

TEST(CharClasses, Identifiers) {
  EXPECT_TRUE(is_id_continue('-'));
  EXPECT_FALSE(is_id_start('-'));
  EXPECT_TRUE(is_id_start('_'));
  EXPECT_TRUE(is_id_continue('_'));
  EXPECT_FALSE(is_math_id_continue('_'));
  EXPECT_FALSE(is_math_id_continue('-'));
  EXPECT_FALSE(is_math_id_start('_'));
  EXPECT_TRUE(is_math_id_start('x'));
  EXPECT_TRUE(is_math_id_continue('7'));
  EXPECT_FALSE(is_id_start('7'));
  // Non-ASCII letters and combining marks.
  EXPECT_TRUE(is_id_start(U'é'));
  EXPECT_TRUE(is_id_start(U'漢'));
  EXPECT_TRUE(is_math_id_start(U'α'));
  // A combining mark may follow a letter but not open an identifier, so start and continue must
  // stay separate classes.
  EXPECT_FALSE(is_id_start(0x0301));
  EXPECT_TRUE(is_id_continue(0x0301));
  EXPECT_FALSE(is_id_start(U'→'));
}

TEST(CharClasses, LabelLiteral) {
  for (char32_t c : {U'a', U'9', U'_', U'-', U':', U'.'}) EXPECT_TRUE(is_valid_in_label_literal(c));
  for (char32_t c : {U' ', U'>', U'/', U'@'}) EXPECT_FALSE(is_valid_in_label_literal(c));
}

TEST(CharClasses, NumericAndAlphanumeric) {
  EXPECT_TRUE(is_numeric('5'));
  EXPECT_TRUE(is_numeric(U'٣'));  // Nd
  EXPECT_TRUE(is_numeric(U'Ⅻ'));  // Nl
  EXPECT_TRUE(is_numeric(U'½'));  // No
  EXPECT_FALSE(is_numeric('a'));
  EXPECT_TRUE(is_alphanumeric(U'ß'));
  // A fraction counts as alphanumeric because it is numeric, not because it is a letter.
  EXPECT_TRUE(is_alphanumeric(U'½'));
  EXPECT_FALSE(is_alphanumeric('*'));
  EXPECT_FALSE(is_alphanumeric(0x0301));
}

TEST(CharClasses, ValidIdent) {
  EXPECT_FALSE(is_valid_ident(""));
  EXPECT_TRUE(is_valid_ident("_"));
  EXPECT_TRUE(is_valid_ident("a-b_9"));
  EXPECT_FALSE(is_valid_ident("-a"));
  EXPECT_FALSE(is_valid_ident("9a"));
  EXPECT_FALSE(is_valid_ident("pre view"));
  EXPECT_TRUE(is_valid_ident("über"));
  // The stray byte 0xFF must make the whole string invalid, even after a good start.
  EXPECT_FALSE(is_valid_ident("a\xFF"));
}

TEST(CharClasses, CjkScripts) {
  EXPECT_TRUE(is_cjk_script(U'漢'));
  EXPECT_TRUE(is_cjk_script(U'ひ'));
  EXPECT_TRUE(is_cjk_script(U'カ'));
  EXPECT_TRUE(is_cjk_script(U'한'));
  EXPECT_FALSE(is_cjk_script('a'));
  EXPECT_FALSE(is_cjk_script(U'α'));
}

TEST(Utf8, DecodingIllFormedInputCoversEveryByte) {
  // The split literal stops the hex escape from swallowing the A, and the explicit length keeps
  // the text after the NUL byte.
  const std::string texts[] = {"a\xE2\x82", "\xE2\x82" "A", "\xF0\x9F\x98\x80\x80\x80", "\xC0\xAF",
                               "\xED\xA0\x80", "\xF4\x90\x80\x80", std::string("\0x", 2)};
  for (const auto& text : texts) {
    std::size_t pos = 0;
    std::size_t prev = 0;
    while (pos < text.size()) {
      auto d = utf8::decode(text, pos);
      // A zero length would leave pos where it is and loop forever, so this assertion ends the
      // test.
      ASSERT_GE(d.len, 1);
      prev = pos;
      pos += d.len;
      EXPECT_EQ(utf8::prev_boundary(text, pos), prev);
      for (std::size_t inside = prev + 1; inside < pos; ++inside) {
        // Offsets within one decoded unit must round down to its first byte.
        EXPECT_EQ(utf8::floor_boundary(text, inside), prev);
      }
    }
    EXPECT_EQ(pos, text.size());
  }
  // An offset past the end is clamped to the size, here from 10 to 2.
  EXPECT_EQ(utf8::floor_boundary("ab", 10), 2u);
  EXPECT_EQ(utf8::count("a\xC3\xA9\xF0\x9F\x98\x80"), 3u);
  std::string out;
  for (char32_t c : {U'a', U'é', U'€', U'😀'}) utf8::append(out, c);
  EXPECT_EQ(out, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace chars_test
}  // namespace selvo::syntax
