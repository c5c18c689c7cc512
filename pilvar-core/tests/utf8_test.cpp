#include "pilvar/core/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pilvar::core::utf8 {
namespace utf8_test {

struct TrimCase {
  std::string text;
  std::string start;  // trim_start
  std::string end;    // trim_end
};

TEST(Utf8, TrimsByTheWhiteSpaceProperty) {
  const TrimCase cases[] = {
      {"", "", ""},
      {" \t\n", "", ""},
      {"  a b  ", "a b  ", "  a b"},
      // No-break space, ideographic space and the line separator are white
      // space; the zero-width space is not.
      {"\u00A0\u3000a\u2028", "a\u2028", "\u00A0\u3000a"},
      {"\u200Ba\u200B", "\u200Ba\u200B", "\u200Ba\u200B"},
      // Malformed bytes are never white space, whatever precedes them.
      {" \x80 ", "\x80 ", " \x80"},
      {"a \xE3\x80", "a \xE3\x80", "a \xE3\x80"},
      {"\xE3\x80\x80\x80 ", "\x80 ", "\xE3\x80\x80\x80"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim_start(c.text), c.start) << c.text;
    EXPECT_EQ(trim_end(c.text), c.end) << c.text;
    EXPECT_EQ(trim(c.text), trim_end(trim_start(c.text))) << c.text;
    EXPECT_EQ(is_blank(c.text), trim(c.text).empty()) << c.text;
  }
}

}  // namespace utf8_test
}  // namespace pilvar::core::utf8
