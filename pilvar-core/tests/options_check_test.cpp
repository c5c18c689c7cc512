/*
 * Pins down how options_check::check reports bad conversion options: as a list of field, code and
 * variables rather than a single message. Each test starts from default options, changes some
 * members, and compares the returned list with one built by the issue helper, so order, codes and
 * variables all have to match. An empty list means the options pass. The unit passed in changes
 * how limits are written and which code is chosen, while the options themselves stay in points.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/options_check.hpp"

namespace pilvar::core {
namespace options_check_test {

using Vars = std::map<std::string, std::string>;

// Builds an expected issue for comparison. Leaving vars out expects an empty map, so an issue that
// carries unexpected variables fails to match.
OptionIssue issue(OptionField field, std::string code, Vars vars = {}) {
  return {field, std::move(code), std::move(vars)};
}

using Issues = std::vector<OptionIssue>;

TEST(OptionsCheck, DefaultsPassInEitherUnit) {
  EXPECT_TRUE(options_check::check(ConvertOptions{}, Unit::Inch).empty());
  EXPECT_TRUE(options_check::check(ConvertOptions{}, Unit::Mm).empty());
}

// Points are divided by 72 for inches, and multiplied by 25.4 as well for millimetres, then
// rounded to at most two decimals with trailing zeros dropped. 100 pt is 1.388… in, written
// "1.39"; 1 pt is 0.352… mm, written "0.35"; 0.1 pt rounds down to "0".
TEST(OptionsCheck, WritesLengthsInTheUnit) {
  const std::tuple<double, Unit, std::string> cases[] = {
      {72, Unit::Inch, "1"},       {72, Unit::Mm, "25.4"},     {14400, Unit::Inch, "200"},
      {14400, Unit::Mm, "5080"},   {36, Unit::Inch, "0.5"},    {1, Unit::Mm, "0.35"},
      {0.1, Unit::Inch, "0"},      {100, Unit::Inch, "1.39"},  {720, Unit::Inch, "10"},
  };
  for (const auto& [points, unit, text] : cases) {
    EXPECT_EQ(options_check::write_length(points, unit), text) << points << " " << to_string(unit);
  }
}

TEST(OptionsCheck, CustomPageSides) {
  ConvertOptions options;
  options.page_size = PageSize::custom(50, 792);
  // The margin room check is skipped for a page that is not valid.
  options.margins = Margins::custom(500, 500, 500, 500);
  // A width of 50 pt is below the 72 pt minimum, while 792 pt is in range. The limits 72 and 14400
  // pt appear as 25.4 and 5080 because the unit is millimetres.
  EXPECT_EQ(options_check::check(options, Unit::Mm),
            (Issues{issue(OptionField::PageWidth, "page_side_mm", {{"min", "25.4"}, {"max", "5080"}})}));

  // NaN gets its own code with no limits, and does not stop the height from being checked. 14400.5
  // is half a point over the maximum.
  options.page_size = PageSize::custom(NAN, 14400.5);
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::PageWidth, "not_a_number"),
                    issue(OptionField::PageHeight, "page_side_in", {{"min", "1"}, {"max", "200"}})}));

  // Both limits are themselves allowed, so no page issue appears. The default margins leave less
  // than 72 pt of the 72 pt side, and since the shorter side is used for both pairs, all four
  // margins are reported, left first.
  options.page_size = PageSize::custom(72, 14400);
  options.margins = Margins{};
  const Issues room = options_check::check(options, Unit::Inch);
  ASSERT_EQ(room.size(), 4u);
  EXPECT_EQ(room[0], issue(OptionField::MarginLeft, "margin_room_in", {{"min", "1"}}));

  // Sides of named sizes are never checked.
  options.page_size = PageSize{PageSize::Kind::A5, NAN, -1};
  EXPECT_TRUE(options_check::check(options, Unit::Inch).empty());
}

TEST(OptionsCheck, Margins) {
  ConvertOptions options;
  // The arguments run top, right, bottom, left, and the issues follow that order.
  options.margins = Margins::custom(NAN, 0, 0, -1);
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::MarginTop, "not_a_number"), issue(OptionField::MarginLeft, "margin_negative")}));

  // Infinity shares the code for NaN, and no room issue is added although an infinite margin
  // leaves no room. Negative zero counts as zero, not as a negative margin.
  options.margins = Margins::custom(0, INFINITY, -0.0, 0);
  EXPECT_EQ(options_check::check(options, Unit::Inch), (Issues{issue(OptionField::MarginRight, "not_a_number")}));

  // Letter is 612 pt wide: 612 - 250 - 300 leaves 62 pt, under the 72 pt minimum. Both margins of
  // the pair are reported, since either could be reduced.
  options.margins = Margins::custom(72, 250, 72, 300);
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::MarginLeft, "margin_room_in", {{"min", "1"}}),
                    issue(OptionField::MarginRight, "margin_room_in", {{"min", "1"}})}));

  // 612 - 270 - 270 leaves exactly 72 pt, which is still enough.
  options.margins = Margins::custom(72, 270, 72, 270);
  EXPECT_TRUE(options_check::check(options, Unit::Inch).empty());

  // The shorter side holds both pairs: 300 + 300 fits Letter's height but
  // not its width.
  options.margins = Margins::custom(300, 0, 300, 0);
  EXPECT_EQ(options_check::check(options, Unit::Mm),
            (Issues{issue(OptionField::MarginTop, "margin_room_mm", {{"min", "25.4"}}),
                    issue(OptionField::MarginBottom, "margin_room_mm", {{"min", "25.4"}})}));

  options.page_size = PageSize{PageSize::Kind::A5};
  options.margins = Margins{Margins::Kind::Wide};
  EXPECT_TRUE(options_check::check(options, Unit::Mm).empty());
  // A5 is 148 mm wide, a little under 420 pt. Two margins of 175.8 pt take 351.6 pt and leave
  // about 68 pt, so the left and right pair is reported.
  options.margins = Margins::custom(0, 175.8, 0, 175.8);
  EXPECT_EQ(options_check::check(options, Unit::Mm).size(), 2u);
}

TEST(OptionsCheck, NumbersWithFixedChoices) {
  ConvertOptions options;
  // Each value falls just outside its choices: body size starts at 9, tab width is 2, 4 or 8, and
  // the stanza gap is 0, 2, 4 or 8. Their issues carry no variables.
  options.body_size_pt = 8;
  options.tab_width = 3;
  options.lrc_stanza_gap_s = 1;
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::BodySize, "body_size"), issue(OptionField::TabWidth, "tab_width"),
                    issue(OptionField::LrcStanzaGap, "lrc_stanza_gap")}));

  options = ConvertOptions{};
  // Both ends of the range pass, and so does a fraction between them.
  for (double size : {9.0, 14.0, 11.5}) {
    options.body_size_pt = size;
    EXPECT_TRUE(options_check::check(options, Unit::Inch).empty()) << size;
  }
  // A value that is not finite is reported as not a number, even though it is also below the
  // range.
  options.body_size_pt = -INFINITY;
  EXPECT_EQ(options_check::check(options, Unit::Inch), (Issues{issue(OptionField::BodySize, "not_a_number")}));
  options.body_size_pt = 14.01;
  EXPECT_EQ(options_check::check(options, Unit::Inch), (Issues{issue(OptionField::BodySize, "body_size")}));
  options = ConvertOptions{};
  options.lrc_stanza_gap_s = 0;
  options.tab_width = 8;
  EXPECT_TRUE(options_check::check(options, Unit::Inch).empty());
}

TEST(OptionsCheck, TextLengths) {
  ConvertOptions options;
  options.footer.center = std::string(121, 'x');
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::FooterCenter, "too_long", {{"max", "120"}})}));

  // Exactly 120 characters is accepted, so the footer drops out of the list. The other four texts
  // are each one character over their own limit.
  options.footer.center = std::string(120, 'x');
  options.watermark = Watermark::custom_text(std::string(41, 'w'));
  options.header.left = std::string(121, 'h');
  options.title = std::string(301, 't');
  options.author = std::string(201, 'a');
  EXPECT_EQ(options_check::check(options, Unit::Inch),
            (Issues{issue(OptionField::Watermark, "too_long", {{"max", "40"}}),
                    issue(OptionField::HeaderLeft, "too_long", {{"max", "120"}}),
                    issue(OptionField::Title, "too_long", {{"max", "300"}}),
                    issue(OptionField::Author, "too_long", {{"max", "200"}})}));

  // Characters count, not bytes.
  options = ConvertOptions{};
  // In UTF-8 this letter takes two bytes, so the text is 240 bytes long but still within the limit
  // of 120 characters.
  std::string accents;
  for (int i = 0; i < 120; ++i) accents += "\u00E9";
  options.header.right = accents;
  EXPECT_TRUE(options_check::check(options, Unit::Inch).empty());
}

// The members are set in the reverse of the reporting order, so the result cannot depend on the
// order of assignment. The negative margin is still reported beside the bad page width: an invalid
// page suppresses the room check, not the sign check.
TEST(OptionsCheck, ReportsEveryProblemInStepOrder) {
  ConvertOptions options;
  options.author = std::string(201, 'a');
  options.tab_width = 5;
  options.margins = Margins::custom(-1, 0, 0, 0);
  options.page_size = PageSize::custom(20, 300);
  const Issues issues = options_check::check(options, Unit::Inch);
  std::vector<std::string> fields;
  for (const OptionIssue& i : issues) fields.emplace_back(to_string(i.field));
  EXPECT_EQ(fields, (std::vector<std::string>{"page_width", "margin_top", "tab_width", "author"}));
}

TEST(OptionsCheck, FieldNamesAndJson) {
  EXPECT_EQ(to_string(OptionField::PageWidth), "page_width");
  EXPECT_EQ(to_string(OptionField::MarginBottom), "margin_bottom");
  EXPECT_EQ(to_string(OptionField::BodySize), "body_size");
  EXPECT_EQ(to_string(OptionField::Watermark), "watermark");
  EXPECT_EQ(to_string(OptionField::FooterCenter), "footer_center");
  EXPECT_EQ(to_string(OptionField::Author), "author");
  EXPECT_EQ(to_string(OptionField::LrcStanzaGap), "lrc_stanza_gap");

  // The comparison is on exact text. The variables come out sorted by name, max before min,
  // because they are held in a std::map, and an empty map is written as {} rather than null.
  EXPECT_EQ(issue(OptionField::PageHeight, "page_side_mm", {{"min", "25.4"}, {"max", "5080"}}).to_json().dump(),
            R"({"field":"page_height","code":"page_side_mm","vars":{"max":"5080","min":"25.4"}})");
  EXPECT_EQ(issue(OptionField::TabWidth, "tab_width").to_json().dump(),
            R"({"field":"tab_width","code":"tab_width","vars":{}})");
}

// Covers the ten codes expected by the tests above. The list is kept by hand, so a new code has to
// be added here for its English and Spanish texts to be checked.
TEST(OptionsCheck, EveryCodeHasItsText) {
  const char* codes[] = {"not_a_number", "page_side_in",    "page_side_mm", "margin_negative",
                         "margin_room_in", "margin_room_mm", "body_size",    "tab_width",
                         "lrc_stanza_gap", "too_long"};
  for (const char* code : codes) {
    const std::string key = std::string("options.issue.") + code;
    EXPECT_TRUE(i18n::plain(Lang::En, key).has_value()) << key;
    EXPECT_TRUE(i18n::plain(Lang::Es, key).has_value()) << key;
  }
  // The placeholders in the text are filled by variable name, so these names must agree with the
  // ones the checker puts in its issues.
  EXPECT_EQ(i18n::t(Lang::Es, "options.issue.page_side_mm", {{"min", "25.4"}, {"max", "5080"}}),
            "Usa de 25.4 a 5080 mm.");
}

}  // namespace options_check_test
}  // namespace pilvar::core
