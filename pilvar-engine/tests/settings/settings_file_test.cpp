/*
 * Checks the text form of the settings in both directions: `settings_text` and `encode_options`
 * write it, `decode_settings` and `decode_options` read it back. Writing is pinned byte for byte
 * by golden files, and a written record must read back equal with no problems reported. Reading is
 * lenient: a document is refused only when it isn't a single JSON object, while a member that
 * doesn't read falls back to its built-in value and is named in `problems`. No store is involved;
 * the golden files are the only files the tests themselves refer to.
 */
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "pilvar/engine/settings.hpp"
#include "support/golden.hpp"

namespace pilvar::engine::settings {
namespace settings_file_test {

using core::ConvertOptions;

// A record filled with values that are hard to write or read back exactly. It feeds both the
// golden file and the round trip, so a changed value here also changes the expected
// `settings/varied.json`.
Settings varied_settings() {
  Settings settings;
  ConvertOptions& options = settings.defaults;
  options.page_size = core::PageSize::custom(595.5, 842);
  // 0.1 has no exact binary form, so it reads back equal only if enough digits are written; 18.25
  // is exact.
  options.margins = core::Margins::custom(36, 18.25, 40, 0.1);
  options.body_size_pt = 10.5;
  options.encoding = core::EncodingChoice::named("windows-1252");
  options.image_layout = core::ImageLayout::contact_sheet(3, 4);
  options.watermark = core::Watermark::custom_text("Señal \"borrador\"");
  // Covers the characters JSON must escape: tab, a control character and a backslash. The spaces
  // after `\x01` and `\x7f` matter: a hex escape takes every hex digit that follows, so `\x7fback`
  // would swallow the `b` and more.
  options.header = {"{title}", "tab\there", "ctl\x01 del\x7f back\\slash"};
  options.author = "Ana";
  // The largest 32-bit unsigned value, 2^32 - 1; one more is rejected in the decoding cases below.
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
  // The text opens with a brace and a newline at index 1, so searching from index 2 finds the end
  // of the second line, and the cut is exactly the first two lines. This pins `schema_version` as
  // the first member.
  EXPECT_EQ(builtin->substr(0, builtin->find('\n', 2) + 1), "{\n  \"schema_version\": 1,\n");
  EXPECT_TRUE(builtin->ends_with("\n}\n"));
  // A whole number in a decimal field keeps its `.0`.
  EXPECT_NE(builtin->find("\"body_size_pt\": 11.0,"), std::string::npos);

  const auto varied = settings_text(varied_settings());
  ASSERT_TRUE(varied);
  pilvar::test::expect_golden(*varied, "settings/varied.json");
  // Encoding an equal record again must give the same bytes.
  EXPECT_EQ(*settings_text(varied_settings()), *varied);
}

TEST(SettingsText, ReadsBackToTheSameRecord) {
  for (const Settings& settings : {Settings{}, varied_settings()}) {
    const auto decoded = decode_settings(*settings_text(settings));
    ASSERT_TRUE(decoded) << decoded.error().view();
    EXPECT_TRUE(decoded->problems.empty());
    EXPECT_EQ(decoded->settings, settings);
  }
}

TEST(SettingsText, RefusesAPathThatIsNotUtf8) {
  Settings settings;
  // The byte `0xff` never occurs in UTF-8. Below, `0xc3` opens a two-byte character whose second
  // byte is missing.
  settings.last_paste_folder = std::string("/home/\xff");
  EXPECT_EQ(settings_text(settings).error(), std::errc::illegal_byte_sequence);
  // The path is cleared first, so the second error can come only from `author`.
  settings.last_paste_folder.reset();
  settings.defaults.author = std::string("\xc3");
  EXPECT_EQ(settings_text(settings).error(), std::errc::illegal_byte_sequence);
}

// How a document reads: refused as a whole (not one JSON object), or read
// with every member (clean) or with some members at their built-in values.
enum class Reads { Refused, Clean, InPart };

struct Document {
  const char* json;
  Reads reads;
};

class Decoding : public testing::TestWithParam<Document> {};

// Only a document that is not one JSON object is refused; a member that
// doesn't read, at any depth, costs only itself.
TEST_P(Decoding, RefusesOnlyWhatIsNotAnObject) {
  const auto decoded = decode_settings(GetParam().json);
  // The refused case must be tested first, since `problems` exists only when decoding gave a
  // value.
  const Reads reads = !decoded ? Reads::Refused : decoded->problems.empty() ? Reads::Clean : Reads::InPart;
  EXPECT_EQ(reads, GetParam().reads) << GetParam().json;
}

// Reading checks form, not sense: schema version 7 and the encoding label `no such label` are both
// clean. Integers must be written as integers and fit their field, so `4.0`, `-1`, `256` and
// `4294967296` fail. A choice may be a bare name or an object with one key and a null value, as in
// `{"A4": null}`; no key, two keys or another value fails. An unknown member passes at the top
// level but is a problem inside `defaults`.
INSTANTIATE_TEST_SUITE_P(
    Documents, Decoding,
    testing::Values(
        Document{"{}", Reads::Clean}, Document{"{}\n \t\r\n", Reads::Clean}, Document{"", Reads::Refused},
        Document{"{", Reads::Refused}, Document{"{} x", Reads::Refused}, Document{"[]", Reads::Refused},
        Document{"\"settings\"", Reads::Refused}, Document{R"({"schema_version": 7})", Reads::Clean},
        Document{R"({"schema_version": 1.0})", Reads::InPart}, Document{R"({"schema_version": -1})", Reads::InPart},
        Document{R"({"schema_version": 4294967296})", Reads::InPart},
        Document{R"({"something_new": [1, 2]})", Reads::Clean}, Document{R"({"keep_running": 1})", Reads::InPart},
        Document{R"({"ui_language": "en"})", Reads::InPart}, Document{R"({"ui_language": {"Es": null}})", Reads::Clean},
        Document{R"({"ui_language": {"Es": true}})", Reads::InPart}, Document{R"({"ui_language": {}})", Reads::InPart},
        Document{R"({"ui_language": {"Es": null, "En": null}})", Reads::InPart},
        Document{R"({"last_paste_folder": 3})", Reads::InPart},
        Document{R"({"defaults": {"tab_width": 4}})", Reads::Clean},
        Document{R"({"defaults": {"tab_width": 4.0}})", Reads::InPart},
        Document{R"({"defaults": {"tab_width": -1}})", Reads::InPart},
        Document{R"({"defaults": {"tab_width": 256}})", Reads::InPart},
        Document{R"({"defaults": {"tab_width": 3}})", Reads::Clean},
        Document{R"({"defaults": {"page_size": "a4"}})", Reads::InPart},
        Document{R"({"defaults": {"nb_code": "show"}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": {"A4": null}}})", Reads::Clean},
        Document{R"({"defaults": {"page_size": {"A4": 1}}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": {}}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": "Custom"}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": {"Custom": {"w_pt": 500}}}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": {"Custom": [500, 600]}}})", Reads::InPart},
        Document{R"({"defaults": {"encoding": {"Named": 1252}}})", Reads::InPart},
        Document{R"({"defaults": {"encoding": {"Named": "no such label"}}})", Reads::Clean},
        Document{R"({"defaults": {"header": {"top": ""}}})", Reads::InPart},
        Document{R"({"defaults": {"header": ["a", "b", "c", "d"]}})", Reads::InPart},
        Document{R"({"defaults": {"title": null, "author": "x"}})", Reads::Clean},
        Document{R"({"defaults": {"nb_output_max_lines": 4294967296}})", Reads::InPart},
        Document{R"({"defaults": {"page_size": "A4", "extra": true}})", Reads::InPart},
        Document{R"({"defaults": "A4"})", Reads::InPart}));

// One wrong member among good ones: the good ones keep their values, the
// wrong one takes its built-in value, at the top level and in the options.
TEST(DecodeSettings, KeepsTheMembersThatRead) {
  // Four things are wrong here: a string for a boolean, an unknown choice, a decimal for an
  // integer and an unknown option. The members between them read.
  const auto decoded = decode_settings(R"({"keep_running": "yes", "ui_language": "Es", "language_chosen": true,
      "after_save": "CloseWindow", "right_click": "Sometimes",
      "defaults": {"page_size": "A4", "tab_width": 4.0, "margins": "Wide", "colour": "red"}})");
  ASSERT_TRUE(decoded);
  Settings expected;
  expected.ui_language = UiLanguage::Es;
  expected.language_chosen = true;
  expected.after_save = AfterSave::CloseWindow;
  expected.defaults.page_size = {core::PageSize::Kind::A4};
  expected.defaults.margins = {core::Margins::Kind::Wide};
  EXPECT_EQ(decoded->settings, expected);
  // The order is part of the check: problems are listed as the members stand in the document, and
  // those inside `defaults` carry its name as a prefix.
  ASSERT_EQ(decoded->problems.size(), 4u);
  EXPECT_TRUE(decoded->problems[0].starts_with("keep_running: ")) << decoded->problems[0];
  EXPECT_TRUE(decoded->problems[1].starts_with("right_click: ")) << decoded->problems[1];
  EXPECT_TRUE(decoded->problems[2].starts_with("defaults.tab_width: ")) << decoded->problems[2];
  EXPECT_EQ(decoded->problems[3], "defaults: unknown option \"colour\"");

  // A choice of language that doesn't read is inferred as a missing one is.
  EXPECT_TRUE(decode_settings(R"({"ui_language": "Es", "language_chosen": "yes"})")->settings.language_chosen);
}

TEST(DecodeSettings, FillsMissingMembersAndTakesTheLastOfARepeatedKey) {
  const auto empty = decode_settings("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->settings, Settings{});
  EXPECT_FALSE(empty->settings.language_chosen);

  // `keep_running` ends as false because the later of the two values wins. A null folder reads as
  // no folder.
  const auto repeated = decode_settings(R"({"keep_running": true, "keep_running": false, "last_paste_folder": null})");
  ASSERT_TRUE(repeated);
  EXPECT_FALSE(repeated->settings.keep_running);
  EXPECT_FALSE(repeated->settings.last_paste_folder);
}

// Without `language_chosen` in the file, any language but `System` is taken as a choice. An
// explicit false wins over that inference, as the last case shows with `Es`.
TEST(DecodeSettings, ASetLanguageCountsAsChosenOnlyWhenTheFileDoesNotSay) {
  EXPECT_TRUE(decode_settings(R"({"ui_language": "Es"})")->settings.language_chosen);
  EXPECT_FALSE(decode_settings(R"({"ui_language": "System"})")->settings.language_chosen);
  EXPECT_FALSE(decode_settings(R"({"ui_language": "Es", "language_chosen": false})")->settings.language_chosen);
}

TEST(DecodeOptions, ReadsTheStoredForms) {
  using Json = nlohmann::ordered_json;
  // Inside `Custom` an unknown key such as `x` is passed over without a problem, unlike one placed
  // directly among the options. The integer 11 is accepted for a decimal field, and header parts
  // that aren't named stay empty.
  const auto custom = decode_options(Json::parse(R"({"page_size": {"Custom": {"w_pt": 500, "h_pt": 600, "x": 1}},
      "body_size_pt": 11, "header": {"center": "c"}, "image_layout": {"ContactSheet": {"cols": 2, "rows": 3}}})"));
  EXPECT_TRUE(custom.problems.empty());
  EXPECT_EQ(custom.options.page_size, core::PageSize::custom(500, 600));
  EXPECT_EQ(custom.options.header, (core::HeaderFooter{"", "c", ""}));
  EXPECT_EQ(custom.options.image_layout, core::ImageLayout::contact_sheet(2, 3));
  // `dump()` without an indent puts no space after the colon, so the searched text has none
  // either. The 11 read above comes back out as `11.0`.
  EXPECT_NE(encode_options(custom.options).dump().find("\"body_size_pt\":11.0"), std::string::npos);

  // The array form gives the members in field order; the rest keep their
  // built-in values.
  const auto listed = decode_options(Json::parse(R"(["A4", "Landscape", "Wide"])"));
  EXPECT_TRUE(listed.problems.empty());
  ConvertOptions expected;
  expected.page_size = {core::PageSize::Kind::A4};
  expected.orientation = core::Orientation::Landscape;
  expected.margins = {core::Margins::Kind::Wide};
  EXPECT_EQ(listed.options, expected);
  // Two entries fill the left and centre parts; the third stays empty.
  EXPECT_EQ(decode_options(Json::parse(R"({"header": ["l", "c"]})")).options.header, (core::HeaderFooter{"l", "c", ""}));

  Json too_long = Json::array();
  // Iterating a JSON object yields its values, and `ordered_json` keeps them in the order they
  // were written, where the default `json` type sorts by key. The array therefore lists one value
  // per option in field order and is still exactly long enough here.
  for (const auto& member : encode_options({})) too_long.push_back(member);
  EXPECT_TRUE(decode_options(too_long).problems.empty());
  // One value beyond the last field turns the clean array into one with a single problem.
  too_long.push_back(true);
  const DecodedOptions cut = decode_options(too_long);
  EXPECT_EQ(cut.problems.size(), 1u);
  EXPECT_EQ(cut.options, ConvertOptions{});
  EXPECT_EQ(decode_options(Json::object()).options, ConvertOptions{});
}

}  // namespace settings_file_test
}  // namespace pilvar::engine::settings
