#include <gtest/gtest.h>

#include <string>

#include "selvo/library/text/font.hpp"
#include "selvo/library/text/tag.hpp"

namespace selvo::library {
namespace variations_test {

Tag tag(const char (&text)[5]) { return Tag::from_bytes(text); }

struct TagCase {
  std::string text;
  std::optional<std::string> tag;  // none: fails
  std::string message;
  std::string hint;
};

TEST(Tag, ChecksInOrder) {
  const TagCase cases[] = {
      {"wght", "wght", "", ""},
      {"abc", "abc ", "", ""},
      {"ab  ", "ab  ", "", ""},
      {"", std::nullopt, "tag must be one to four characters in length", "found 0 characters"},
      {"abcde", std::nullopt, "tag must be one to four characters in length", "found 5 characters"},
      {" abc", std::nullopt, "spaces may only appear as padding following a tag", ""},
      {"a bc", std::nullopt, "spaces may only appear as padding following a tag", ""},
      {"\u00E9", std::nullopt, "tag may contain only printable ASCII characters", "found invalid cluster `\"\u00E9\"`"},
      {"\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9", std::nullopt, "tag may contain only printable ASCII characters",
       "found invalid cluster `\"\u00E9\"`"},
      {"a\tb", std::nullopt, "tag may contain only printable ASCII characters", "found invalid cluster `\"\\t\"`"},
  };
  for (const TagCase& c : cases) {
    auto result = parse_tag(c.text);
    if (c.tag) {
      ASSERT_TRUE(result.has_value()) << c.text;
      EXPECT_EQ(result->text(), *c.tag);
    } else {
      ASSERT_FALSE(result.has_value()) << c.text;
      EXPECT_EQ(result.error().message, c.message) << c.text;
      EXPECT_EQ(result.error().hint, c.hint) << c.text;
    }
  }
}

TEST(FontVariations, NormalizedKeepsTheLastOfEachTag) {
  const FontVariations list{{tag("wght"), 400}, {tag("ital"), 1}, {tag("wght"), 700}};
  EXPECT_EQ(list.normalized(), (FontVariations{{tag("ital"), 1}, {tag("wght"), 700}}));
  const FontVariations folded =
      fold(FontVariations{{tag("wght"), 500}}, FontVariations{{tag("wdth"), 90}, {tag("wght"), 300}});
  EXPECT_EQ(folded, (FontVariations{{tag("wdth"), 90}, {tag("wght"), 300}, {tag("wght"), 500}}));
  EXPECT_EQ(folded.normalized(), (FontVariations{{tag("wdth"), 90}, {tag("wght"), 500}}));
}

struct ResolveCase {
  std::string name;
  std::vector<FontAxis> axes;
  FontVariant variant;
  double size_pt;
  FontVariations expected;
};

TEST(FontVariations, SpillsPastTwoAxesAndComesBack) {
  FontVariations list{{tag("wght"), 700}, {tag("wdth"), 90}};
  EXPECT_TRUE(list.is_inline());
  const FontVariations longer = list.chain({{tag("wght"), 500}, {tag("opsz"), 12}});
  EXPECT_FALSE(longer.is_inline());
  EXPECT_EQ(longer, (FontVariations{{tag("wght"), 700}, {tag("wdth"), 90}, {tag("wght"), 500},
                                    {tag("opsz"), 12}}));
  EXPECT_EQ(utils::hash128(list.chain({})), utils::hash128(list));
  // Normalizing drops repeated tags and fits back inline.
  const FontVariations normal = longer.chain({{tag("opsz"), 14}}).normalized();
  EXPECT_EQ(normal, (FontVariations{{tag("opsz"), 14}, {tag("wdth"), 90}, {tag("wght"), 500}}));
  const FontVariations two = FontVariations{{tag("wght"), 1}, {tag("wght"), 2}, {tag("wdth"), 3}}
                                 .normalized();
  EXPECT_TRUE(two.is_inline());
  EXPECT_EQ(two, (FontVariations{{tag("wdth"), 3}, {tag("wght"), 2}}));
}

TEST(FontVariations, ResolveAutomaticAxes) {
  const FontAxis ital{tag("ital"), 0, 1, 0};
  const FontAxis slnt{tag("slnt"), -12, 0, 0};
  const FontAxis slnt_left{tag("slnt"), 0, 12, 0};
  const FontAxis slnt_none{tag("slnt"), 0, 0, 0};
  const FontAxis wdth{tag("wdth"), 75, 100, 100};
  const FontAxis wght{tag("wght"), 100, 700, 400};
  const FontAxis wght200{tag("wght"), 200, 900, 400};
  const FontAxis opsz{tag("opsz"), 6, 72, 12};
  const FontVariant oblique{FontStyle::Oblique, {}, {}};
  const FontVariant italic{FontStyle::Italic, {}, {}};
  const ResolveCase cases[] = {
      {"oblique with ital and slnt uses slnt", {ital, slnt}, oblique, 10, {{tag("slnt"), -12}}},
      {"oblique with only ital", {ital}, oblique, 10, {{tag("ital"), 1}}},
      {"italic with ital and slnt uses ital", {ital, slnt}, italic, 10, {{tag("ital"), 1}}},
      {"italic with only slnt leans right", {slnt}, italic, 10, {{tag("slnt"), -12}}},
      // An axis that leans only left would tilt the text the wrong way.
      {"italic with a left-leaning slnt stays upright", {slnt_left}, italic, 10, {}},
      {"italic with slnt 0..0", {slnt_none}, italic, 10, {}},
      {"stretch 500 clamps to the width axis", {wdth}, {FontStyle::Normal, {}, {500}}, 10, {{tag("wdth"), 75}}},
      {"weight 900 clamps to the weight axis", {wght}, {FontStyle::Normal, {900}, {}}, 10, {{tag("wght"), 700}}},
      {"weight 100 clamps up", {wght200}, {FontStyle::Normal, {100}, {}}, 10, {{tag("wght"), 200}}},
      {"optical size in points", {opsz}, {}, 10, {{tag("opsz"), 10}}},
      {"optical size clamps", {opsz}, {}, 200, {{tag("opsz"), 72}}},
      {"order of the steps", {opsz, wght, wdth, ital}, italic, 11,
       {{tag("ital"), 1}, {tag("wdth"), 100}, {tag("wght"), 400}, {tag("opsz"), 11}}},
      {"no standard axes", {{tag("GRAD"), 0, 1, 0}}, italic, 10, {}},
  };
  for (const ResolveCase& c : cases) {
    EXPECT_EQ(FontVariations::resolve(c.axes, c.variant, Abs::pt(c.size_pt)), c.expected) << c.name;
  }
}

}  // namespace variations_test
}  // namespace selvo::library
