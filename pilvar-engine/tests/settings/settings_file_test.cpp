#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "pilvar/engine/settings.hpp"
#include "support/golden.hpp"

namespace pilvar::engine::settings {
namespace settings_file_test {

using core::ConvertOptions;

Settings varied_settings() {
  Settings settings;
  ConvertOptions& options = settings.defaults;
  options.page_size = core::PageSize::custom(595.5, 842);
  options.margins = core::Margins::custom(36, 18.25, 40, 0.1);
  options.body_size_pt = 10.5;
  options.encoding = core::EncodingChoice::named("windows-1252");
  options.image_layout = core::ImageLayout::contact_sheet(3, 4);
  options.watermark = core::Watermark::custom_text("Señal \"borrador\"");
  options.header = {"{title}", "tab\there", "ctl\x01 del\x7f back\\slash"};
  options.author = "Ana";
  options.nb_output_max_lines = 4294967295u;
  settings.use_region_paper_size = true;
  settings.after_save = AfterSave::CloseWindow;
  settings.keep_running = true;
  settings.last_paste_folder = "/home/someone/Documents";
  settings.right_click = RightClick::Enabled;
  settings.ui_language = UiLanguage::Es;
  settings.language_chosen = true;
  return settings;
}

TEST(SettingsText, MatchesTheGoldenFilesByteForByte) {
  const auto builtin = settings_text(Settings{});
  ASSERT_TRUE(builtin);
  pilvar::test::expect_golden(*builtin, "settings/builtin.json");
  EXPECT_EQ(builtin->substr(0, builtin->find('\n', 2) + 1), "{\n  \"schema_version\": 1,\n");
  EXPECT_TRUE(builtin->ends_with("\n}\n"));
  EXPECT_NE(builtin->find("\"body_size_pt\": 11.0,"), std::string::npos);

  const auto varied = settings_text(varied_settings());
  ASSERT_TRUE(varied);
  pilvar::test::expect_golden(*varied, "settings/varied.json");
  EXPECT_EQ(*settings_text(varied_settings()), *varied);
}

TEST(SettingsText, ReadsBackToTheSameRecord) {
  for (const Settings& settings : {Settings{}, varied_settings()}) {
    const auto decoded = decode_settings(*settings_text(settings));
    ASSERT_TRUE(decoded) << decoded.error().view();
    EXPECT_EQ(*decoded, settings);
  }
}

TEST(SettingsText, RefusesAPathThatIsNotUtf8) {
  Settings settings;
  settings.last_paste_folder = std::string("/home/\xff");
  EXPECT_EQ(settings_text(settings).error(), std::errc::illegal_byte_sequence);
  settings.last_paste_folder.reset();
  settings.defaults.author = std::string("\xc3");
  EXPECT_EQ(settings_text(settings).error(), std::errc::illegal_byte_sequence);
}

struct Document {
  const char* json;
  bool accepted;
};

class Decoding : public testing::TestWithParam<Document> {};

// Every refusal at any depth refuses the whole file; what is accepted here
// still passes through the options check when the store loads it.
TEST_P(Decoding, AcceptsOrRefusesTheWholeDocument) {
  const auto decoded = decode_settings(GetParam().json);
  EXPECT_EQ(decoded.has_value(), GetParam().accepted) << GetParam().json;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, Decoding,
    testing::Values(
        Document{"{}", true}, Document{"{}\n \t\r\n", true}, Document{"", false}, Document{"{", false},
        Document{"{} x", false}, Document{"[]", false}, Document{"\"settings\"", false},
        Document{R"({"schema_version": 7})", true}, Document{R"({"schema_version": 1.0})", false},
        Document{R"({"schema_version": -1})", false}, Document{R"({"schema_version": 4294967296})", false},
        Document{R"({"something_new": [1, 2]})", true}, Document{R"({"keep_running": 1})", false},
        Document{R"({"ui_language": "en"})", false}, Document{R"({"ui_language": {"Es": null}})", true},
        Document{R"({"ui_language": {"Es": true}})", false}, Document{R"({"ui_language": {}})", false},
        Document{R"({"ui_language": {"Es": null, "En": null}})", false},
        Document{R"({"last_paste_folder": 3})", false}, Document{R"({"defaults": {"tab_width": 4}})", true},
        Document{R"({"defaults": {"tab_width": 4.0}})", false}, Document{R"({"defaults": {"tab_width": -1}})", false},
        Document{R"({"defaults": {"tab_width": 256}})", false}, Document{R"({"defaults": {"tab_width": 3}})", true},
        Document{R"({"defaults": {"page_size": "a4"}})", false},
        Document{R"({"defaults": {"nb_code": "show"}})", false},
        Document{R"({"defaults": {"page_size": {"A4": null}}})", true},
        Document{R"({"defaults": {"page_size": {"A4": 1}}})", false},
        Document{R"({"defaults": {"page_size": {}}})", false},
        Document{R"({"defaults": {"page_size": "Custom"}})", false},
        Document{R"({"defaults": {"page_size": {"Custom": {"w_pt": 500}}}})", false},
        Document{R"({"defaults": {"page_size": {"Custom": [500, 600]}}})", false},
        Document{R"({"defaults": {"encoding": {"Named": 1252}}})", false},
        Document{R"({"defaults": {"encoding": {"Named": "no such label"}}})", true},
        Document{R"({"defaults": {"header": {"top": ""}}})", false},
        Document{R"({"defaults": {"header": ["a", "b", "c", "d"]}})", false},
        Document{R"({"defaults": {"title": null, "author": "x"}})", true},
        Document{R"({"defaults": {"nb_output_max_lines": 4294967296}})", false},
        Document{R"({"defaults": {"page_size": "A4", "extra": true}})", false},
        Document{R"({"defaults": "A4"})", false}));

TEST(DecodeSettings, FillsMissingMembersAndTakesTheLastOfARepeatedKey) {
  const auto empty = decode_settings("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Settings{});
  EXPECT_FALSE(empty->language_chosen);

  const auto repeated = decode_settings(R"({"keep_running": true, "keep_running": false, "last_paste_folder": null})");
  ASSERT_TRUE(repeated);
  EXPECT_FALSE(repeated->keep_running);
  EXPECT_FALSE(repeated->last_paste_folder);
}

TEST(DecodeSettings, ASetLanguageCountsAsChosenOnlyWhenTheFileDoesNotSay) {
  EXPECT_TRUE(decode_settings(R"({"ui_language": "Es"})")->language_chosen);
  EXPECT_FALSE(decode_settings(R"({"ui_language": "System"})")->language_chosen);
  EXPECT_FALSE(decode_settings(R"({"ui_language": "Es", "language_chosen": false})")->language_chosen);
}

TEST(DecodeOptions, ReadsTheStoredForms) {
  using Json = nlohmann::ordered_json;
  const auto custom = decode_options(Json::parse(R"({"page_size": {"Custom": {"w_pt": 500, "h_pt": 600, "x": 1}},
      "body_size_pt": 11, "header": {"center": "c"}, "image_layout": {"ContactSheet": {"cols": 2, "rows": 3}}})"));
  ASSERT_TRUE(custom) << custom.error().view();
  EXPECT_EQ(custom->page_size, core::PageSize::custom(500, 600));
  EXPECT_EQ(custom->header, (core::HeaderFooter{"", "c", ""}));
  EXPECT_EQ(custom->image_layout, core::ImageLayout::contact_sheet(2, 3));
  EXPECT_NE(encode_options(*custom).dump().find("\"body_size_pt\":11.0"), std::string::npos);

  // The array form gives the members in field order; the rest keep their
  // built-in values.
  const auto listed = decode_options(Json::parse(R"(["A4", "Landscape", "Wide"])"));
  ASSERT_TRUE(listed);
  ConvertOptions expected;
  expected.page_size = {core::PageSize::Kind::A4};
  expected.orientation = core::Orientation::Landscape;
  expected.margins = {core::Margins::Kind::Wide};
  EXPECT_EQ(*listed, expected);
  EXPECT_EQ(decode_options(Json::parse(R"({"header": ["l", "c"]})"))->header, (core::HeaderFooter{"l", "c", ""}));

  Json too_long = Json::array();
  for (const auto& member : encode_options({})) too_long.push_back(member);
  EXPECT_TRUE(decode_options(too_long));
  too_long.push_back(true);
  EXPECT_FALSE(decode_options(too_long));
  EXPECT_EQ(*decode_options(Json::object()), ConvertOptions{});
}

}  // namespace settings_file_test
}  // namespace pilvar::engine::settings
