/*
 * Checks that labels refuse an empty name, choose between two printed forms and compare by their
 * text. Construction goes through Label::construct, which returns either a label or an error
 * message, so each test settles success before it uses the label.
 */
#include "selvo/library/foundations/label.hpp"

#include <gtest/gtest.h>

namespace selvo::library {
namespace label_test {

TEST(Label, EmptyNameIsRefused) {
  auto label = Label::construct("");
  ASSERT_FALSE(label.has_value());
  EXPECT_EQ(label.error(), "label name must not be empty");
}

TEST(Label, Representation) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // The short form needs a name that could be written between angle brackets. Letters outside
  // ASCII qualify, but a space, "<", "#" or a quote forces the call form, where the quote is also
  // escaped.
  const Case cases[] = {
      {"intro", "<intro>"},
      {"sec:intro", "<sec:intro>"},
      {"a.b-c_d", "<a.b-c_d>"},
      {"2024", "<2024>"},
      {"\xC3\xA9t\xC3\xA9", "<\xC3\xA9t\xC3\xA9>"},                  // été
      {"\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0", "<\xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0>"},
      {"hello world", "label(\"hello world\")"},
      {"a<b", "label(\"a<b\")"},
      {"#tag", "label(\"#tag\")"},
      {"quote\"d", "label(\"quote\\\"d\")"},
      {"a long label name that does not fit in the inline form",
       "label(\"a long label name that does not fit in the inline form\")"},
  };
  for (const Case& c : cases) {
    auto label = Label::construct(c.name);
    ASSERT_TRUE(label.has_value()) << c.name;
    EXPECT_EQ(repr(*label), c.expected);
  }
}

TEST(Label, EqualityFollowsTheName) {
  EXPECT_EQ(*Label::construct("a"), Label(utils::PicoStr::intern("a")));
  EXPECT_NE(*Label::construct("a"), *Label::construct("b"));
  // Two separate constructions from one long text must agree in equality and hash, and resolving
  // must return the text unshortened.
  const char* long_name = "section-with-a-rather-long-interned-name";
  EXPECT_EQ(*Label::construct(long_name), *Label::construct(long_name));
  EXPECT_EQ(utils::hash128(*Label::construct(long_name)),
            utils::hash128(*Label::construct(long_name)));
  EXPECT_EQ(Label::construct(long_name)->resolve().view(), long_name);
}

}  // namespace label_test
}  // namespace selvo::library
