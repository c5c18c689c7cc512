/*
 * Checks paper sizes, margin validation, locale parsing and page estimates against figures worked
 * out by hand. Margins go through a helper that reduces a validation to its message, and the
 * locale tests run tables of tags through the parsers before checking the paper chosen for a
 * locale. The estimate tests feed a count that exactly fills a page and then one more, so a wrong
 * line width, line height or rounding shows up as a different page count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pilvar/core/limits.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/core/region.hpp"

namespace pilvar::core {
namespace page_test {

// Gives an empty string for accepted margins, so a test states either outcome as one expected
// string.
std::string margin_problem(const Margins& margins, double width, double height) {
  const auto result = margins.validate(width, height);
  return result ? "" : result.error().str();
}

TEST(Page, PortraitSizesAndRows) {
  // EXPECT_EQ compares doubles exactly, so the parentheses matter: multiplying by 72 before
  // dividing by 25.4 could differ in the last bit.
  EXPECT_EQ(PageSize{PageSize::Kind::A4}.portrait().width, 210 * (72.0 / 25.4));
  EXPECT_EQ(PageSize{PageSize::Kind::A4}.portrait().height, 841.8897637795277);
  EXPECT_EQ(PageSize{PageSize::Kind::B5}.portrait().height, 708.6614173228347);
  EXPECT_EQ(PageSize::custom(900, 300).portrait().width, 900);
  const auto& rows = page::ui_rows();
  EXPECT_EQ(rows.front().size, PageSize::Kind::Letter);
  EXPECT_EQ(rows.back().size, PageSize::Kind::B5);
  EXPECT_EQ(rows[4].width, 148);
  // A row keeps its width in its own unit: 7.25 inches here, not 522 points.
  EXPECT_EQ(rows[6].width, 7.25);
  EXPECT_EQ(rows[6].unit, Unit::Inch);
}

TEST(Page, MarginsValidate) {
  // The second and fourth values are the horizontal margins: 612 - 270 - 270 leaves exactly 72 pt,
  // which is accepted, while 271 leaves 71 and is refused.
  EXPECT_EQ(margin_problem(Margins::custom(72, 270, 72, 270), 612, 792), "");
  EXPECT_EQ(margin_problem(Margins::custom(72, 270, 72, 271), 612, 792), "margins leave less than 1 in for content");
  EXPECT_EQ(margin_problem(Margins::custom(-0.0, 0, 0, 0), 612, 792), "");
  EXPECT_EQ(margin_problem(Margins::custom(-0.5, 0, 0, 0), 612, 792), "margins must be 0 pt or more");
  // NaN compares false with everything, so a plain "less than 0" test would let it through.
  EXPECT_EQ(margin_problem(Margins::custom(NAN, 0, 0, 0), 612, 792), "margins must be 0 pt or more");
  EXPECT_EQ(margin_problem(Margins::custom(0, INFINITY, 0, 0), 612, 792), "margins must be 0 pt or more");
  EXPECT_EQ(margin_problem(Margins{Margins::Kind::Wide}, 216 + 72, 216 + 72), "");
  EXPECT_EQ(margin_problem(Margins{Margins::Kind::Wide}, 216 + 71.9, 1000), "margins leave less than 1 in for content");
}

TEST(Region, RegionOfLocale) {
  // Hyphen and underscore both separate subtags. In "zh-Hans-CN" the four-letter script is passed
  // over and CN is found, but in "en-x-us" the single letter x ends the search before "us".
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"en_US.UTF-8", "US"}, {"de_DE@euro", "DE"},  {"zh-Hans-CN", "CN"},  {"es-419", "419"},
      {"en", std::nullopt},  {"en-x-us", std::nullopt}, {"sr_Latn_RS", "RS"}, {"es_mx", "MX"},
      {"", std::nullopt},    {"en-US-x-y", "US"},   {"en-1234", std::nullopt},
  };
  for (const auto& [tag, region] : cases) EXPECT_EQ(region::region_of_locale(tag), region) << tag;
}

TEST(Region, LanguageOfLocale) {
  // A language is two or three letters, returned in lower case; a digit or a fourth letter gives
  // no result.
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"ES_mx", "es"}, {"e1-US", std::nullopt}, {"spa-MX", "spa"}, {"", std::nullopt},
      {"en.UTF-8", "en"}, {"e", std::nullopt},  {"engl-US", std::nullopt}, {"de@euro", "de"},
  };
  for (const auto& [tag, language] : cases) EXPECT_EQ(region::language_of_locale(tag), language) << tag;
}

TEST(Region, DefaultPaper) {
  EXPECT_EQ(region::default_paper("es_MX.UTF-8").kind, PageSize::Kind::Letter);
  EXPECT_EQ(region::default_paper("en_us").kind, PageSize::Kind::Letter);
  EXPECT_EQ(region::default_paper("de_DE").kind, PageSize::Kind::A4);
  // 419 counts as a region and gets A4, whereas a bare "en" has none and falls back to Letter.
  EXPECT_EQ(region::default_paper("es-419").kind, PageSize::Kind::A4);
  EXPECT_EQ(region::default_paper("en").kind, PageSize::Kind::Letter);
  EXPECT_EQ(region::default_paper(std::nullopt).kind, PageSize::Kind::Letter);
}

TEST(Limits, TextEstimateOfTheDefaults) {
  const ConvertOptions defaults;
  // 85 characters per line, 43 lines per page.
  EXPECT_EQ(limits::estimate_pages(0, defaults, false), 1u);
  // 85 × 43 = 3655 characters fill one page; the next character starts a second.
  EXPECT_EQ(limits::estimate_pages(3655, defaults, false), 1u);
  EXPECT_EQ(limits::estimate_pages(3656, defaults, false), 2u);
  // Monospaced: floor(468 / 5.94) = 78 per line, floor(648 / 13.068) = 49 lines.
  EXPECT_EQ(limits::estimate_pages(78 * 49, defaults, true), 1u);
  EXPECT_EQ(limits::estimate_pages(78 * 49 + 1, defaults, true), 2u);
}

TEST(Limits, RoundingToTwoDigits) {
  // Data lines: floor(648 / 17.6) = 36 per page, so n = 36 × pages.
  const ConvertOptions defaults;
  // Halves round up, not to even: 125 is 12.5 tens and becomes 130. 995 carries into a new digit
  // and gives 1000.
  const std::pair<std::uint64_t, std::uint64_t> cases[] = {
      {99, 99}, {100, 100}, {104, 100}, {105, 110}, {123, 120}, {125, 130}, {995, 1000}, {1049, 1000}, {1050, 1100},
  };
  for (const auto& [pages, expected] : cases) {
    EXPECT_EQ(limits::estimate_data_pages(36 * pages, defaults), expected) << pages;
  }
  // Tables: floor(648 / 20.9) = 31 rows per page.
  EXPECT_EQ(limits::estimate_table_pages(31, defaults), 1u);
  EXPECT_EQ(limits::estimate_table_pages(32, defaults), 2u);
}

TEST(Limits, SaturatedEstimateStaysSaturated) {
  ConvertOptions huge;
  huge.body_size_pt = 1e9;  // one line per page
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  // The largest count rounds to two digits without wrapping around to a
  // small number.
  constexpr std::uint64_t kRounded = 18000000000000000000ull;
  EXPECT_EQ(limits::estimate_data_pages(kMax, huge), kRounded);
  EXPECT_EQ(limits::estimate_pages(kMax, huge, true), kRounded);
  EXPECT_EQ(limits::estimate_table_pages(kMax - 5, huge), kRounded);
  // Rounding up may add a digit and still fit: 99.6 units of 10^17 become 100, which is 10^19.
  EXPECT_EQ(limits::estimate_table_pages(9'960'000'000'000'000'000ull, huge), 10'000'000'000'000'000'000ull);
  // NaN sizes never fail: each count is at least one.
  huge.body_size_pt = NAN;
  EXPECT_EQ(limits::estimate_pages(10, huge, false), 10u);
}

TEST(Limits, LandscapeUsesTheLongSideForLines) {
  ConvertOptions o;
  o.page_size = {PageSize::Kind::A4};
  o.margins = {Margins::Kind::Narrow};
  o.orientation = Orientation::Landscape;
  // Usable 769.89 × 523.28: floor(769.89 / 5.5) = 139 per line, floor(523.28 / 14.96) = 34 lines.
  EXPECT_EQ(limits::estimate_pages(139 * 34, o, false), 1u);
  // Landscape holds 139 × 34 = 4726 characters and portrait 95 × 51 = 4845, so an estimate that
  // ignored the orientation would fail here.
  EXPECT_EQ(limits::estimate_pages(139 * 34 + 1, o, false), 2u);
  o.orientation = Orientation::Portrait;
  // Usable 523.28 × 769.89: 95 per line, 51 lines.
  EXPECT_EQ(limits::estimate_pages(95 * 51, o, false), 1u);
  EXPECT_EQ(limits::estimate_pages(95 * 51 + 1, o, false), 2u);
}

}  // namespace page_test
}  // namespace pilvar::core
