#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pilvar/core/options.hpp"

// g++ 12 reports optional<string> members assigned after default construction
// as maybe uninitialized (a known false positive at -O3).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pilvar::core {
namespace {

ConvertOptions parsed(std::string_view json) {
  auto result = ConvertOptions::parse(json);
  EXPECT_TRUE(result.has_value()) << json << ": " << (result ? "" : result.error());
  return result ? *result : ConvertOptions{};
}

std::string problem(const ConvertOptions& options) {
  const auto result = options.validate();
  return result ? "" : result.error();
}

TEST(Options, EmptyObjectGivesTheDefaults) {
  const ConvertOptions defaults;
  EXPECT_EQ(parsed("{}"), defaults);
  EXPECT_EQ(defaults.page_size.kind, PageSize::Kind::Letter);
  EXPECT_EQ(defaults.margins.kind, Margins::Kind::Normal);
  EXPECT_EQ(defaults.body_size_pt, 11.0);
  EXPECT_EQ(defaults.tab_width, 4);
  EXPECT_TRUE(defaults.row_stripes);
  EXPECT_TRUE(defaults.key_column);
  EXPECT_EQ(defaults.lrc_stanza_gap_s, 4);
  EXPECT_EQ(defaults.nb_output_max_lines, 200u);
  EXPECT_TRUE(defaults.nb_prompts);
  EXPECT_TRUE(defaults.nb_respect_hidden);
  EXPECT_FALSE(defaults.title.has_value());
  EXPECT_TRUE(defaults.validate().has_value());

  ConvertOptions bigger;
  bigger.body_size_pt = 12;
  EXPECT_EQ(parsed(R"({"body_size_pt": 12})"), bigger);
}

TEST(Options, JsonRoundTripsEveryVariantWithData) {
  ConvertOptions o;
  o.page_size = PageSize::custom(500, 700);
  o.margins = Margins::custom(72, 72, 72, 72);
  o.encoding = EncodingChoice::named("windows-1252");
  o.watermark = Watermark::custom_text("Internal");
  o.image_layout = ImageLayout::contact_sheet(2, 3);
  o.header = {"a", "b", "c"};
  o.title = "T";
  o.nb_code = NbCode::Hide;
  o.csv_delimiter = CsvDelimiter::Pipe;
  const auto json = o.to_json();
  EXPECT_EQ(json["page_size"].dump(), R"({"Custom":{"w_pt":500.0,"h_pt":700.0}})");
  EXPECT_EQ(json["margins"].dump(), R"({"Custom":{"top":72.0,"right":72.0,"bottom":72.0,"left":72.0}})");
  EXPECT_EQ(json["encoding"].dump(), R"({"Named":"windows-1252"})");
  EXPECT_EQ(json["watermark"].dump(), R"({"Custom":"Internal"})");
  EXPECT_EQ(json["image_layout"].dump(), R"({"ContactSheet":{"cols":2,"rows":3}})");
  EXPECT_EQ(json["author"].dump(), "null");
  EXPECT_EQ(json.size(), 46u);
  EXPECT_EQ(json.begin().key(), "page_size");
  EXPECT_EQ((--json.end()).key(), "nb_respect_hidden");
  const auto back = ConvertOptions::from_json(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, o);
  EXPECT_EQ(ConvertOptions{}.to_json()["orientation"], "Auto");
}

TEST(Options, BadMembersFailTheRead) {
  for (const char* json : {R"({"page_size": "Huge"})", R"({"tab_width": "4"})", R"({"tab_width": 300})",
                           R"({"tab_width": -2})", R"({"pdf_a": 1})", R"({"page_size": "Custom"})",
                           R"({"watermark": {"Custom": 3}})", R"({"header": {"left": 1}})",
                           R"({"title": 5})", "[]", "not json"}) {
    EXPECT_FALSE(ConvertOptions::parse(json).has_value()) << json;
  }
  // Unknown members are ignored; a missing header slot is empty.
  EXPECT_EQ(parsed(R"({"later_option": 1, "header": {"left": "x"}})").header, (HeaderFooter{"x", "", ""}));
}

TEST(Options, ValidateMessages) {
  struct Case {
    const char* name;
    ConvertOptions options;
    const char* message;
  };
  std::vector<Case> cases;
  const auto with = [](auto change) {
    ConvertOptions o;
    change(o);
    return o;
  };
  cases.push_back({"72x14400", with([](auto& o) {
                     o.page_size = PageSize::custom(72, 14400);
                     o.margins = Margins::custom(0, 0, 0, 0);
                   }),
                   ""});
  cases.push_back({"small page", with([](auto& o) { o.page_size = PageSize::custom(71.9, 800); }),
                   "custom page size 71.9 × 800 pt is outside 72–14400 pt"});
  cases.push_back({"nan page", with([](auto& o) { o.page_size = PageSize::custom(NAN, 800); }),
                   "custom page size NaN × 800 pt is outside 72–14400 pt"});
  cases.push_back({"negative margin", with([](auto& o) { o.margins = Margins::custom(10, 10, -0.5, 10); }),
                   "margins must be 0 pt or more"});
  // 612 wide passes, but turned on its side the page is too short.
  cases.push_back({"margins landscape", with([](auto& o) {
                     o.page_size = PageSize::custom(612, 2000);
                     o.margins = Margins::custom(300, 10, 300, 10);
                   }),
                   "margins leave less than 1 in for content"});
  cases.push_back({"body 14", with([](auto& o) { o.body_size_pt = 14; }), ""});
  cases.push_back({"body 14.5", with([](auto& o) { o.body_size_pt = 14.5; }), "body size 14.5 pt is outside 9–14 pt"});
  cases.push_back({"body nan", with([](auto& o) { o.body_size_pt = NAN; }), "body size NaN pt is outside 9–14 pt"});
  cases.push_back({"utf-8", with([](auto& o) { o.encoding = EncodingChoice::named("utf-8"); }),
                   "unknown encoding \"utf-8\""});
  cases.push_back({"quotes", with([](auto& o) { o.encoding = EncodingChoice::named("a\"b\\\n"); }),
                   "unknown encoding \"a\\\"b\\\\\\n\""});
  cases.push_back({"UTF-8", with([](auto& o) { o.encoding = EncodingChoice::named("UTF-8"); }), ""});
  cases.push_back({"tab 3", with([](auto& o) { o.tab_width = 3; }), "tab width 3 is not 2, 4 or 8"});
  cases.push_back({"sheet 3x2", with([](auto& o) { o.image_layout = ImageLayout::contact_sheet(3, 2); }),
                   "contact sheet 3×2 is not 2×2, 2×3 or 3×4"});
  cases.push_back({"sheet 3x4", with([](auto& o) { o.image_layout = ImageLayout::contact_sheet(3, 4); }), ""});
  cases.push_back({"watermark 40", with([](auto& o) { o.watermark = Watermark::custom_text(std::string(40, 'w')); }), ""});
  cases.push_back({"watermark 41", with([](auto& o) { o.watermark = Watermark::custom_text(std::string(41, 'w')); }),
                   "Watermark is longer than 40 characters"});
  cases.push_back({"draft 41", with([](auto& o) {
                     o.watermark = Watermark::custom_text(std::string(41, 'w'));
                     o.watermark.kind = Watermark::Kind::Draft;
                   }),
                   ""});
  cases.push_back({"accented 40", with([](auto& o) {
                     std::string text;
                     for (int i = 0; i < 40; ++i) text += "é";
                     o.watermark = Watermark::custom_text(text);
                   }),
                   ""});
  cases.push_back({"header center", with([](auto& o) { o.header.center = std::string(121, 'h'); }),
                   "HeaderCenter is longer than 120 characters"});
  cases.push_back({"title and author", with([](auto& o) {
                     o.title = std::string(301, 't');
                     o.author = std::string(201, 'a');
                   }),
                   "Title is longer than 300 characters"});
  cases.push_back({"gap 1", with([](auto& o) { o.lrc_stanza_gap_s = 1; }), "stanza gap 1 s is not 0, 2, 4 or 8"});
  cases.push_back({"gap 0", with([](auto& o) { o.lrc_stanza_gap_s = 0; }), ""});
  cases.push_back({"lines 100", with([](auto& o) { o.nb_output_max_lines = 100; }),
                   "long outputs 100 is not all (0), 50, 200 or 1000 lines"});
  cases.push_back({"lines 0", with([](auto& o) { o.nb_output_max_lines = 0; }), ""});
  for (const Case& c : cases) EXPECT_EQ(problem(c.options), c.message) << c.name;
}

TEST(Options, EffectiveTextStyle) {
  ConvertOptions o;
  EXPECT_EQ(o.effective_text_style("LOG"), TextStyle::Monospace);
  EXPECT_EQ(o.effective_text_style("Log"), TextStyle::Monospace);
  EXPECT_EQ(o.effective_text_style("logs"), TextStyle::Document);
  EXPECT_EQ(o.effective_text_style("md"), TextStyle::Document);
  EXPECT_EQ(o.effective_text_style(std::nullopt), TextStyle::Document);
  o.text_style = TextStyle::Document;
  EXPECT_EQ(o.effective_text_style("log"), TextStyle::Document);
}

TEST(Options, WithoutPerFileChoices) {
  ConvertOptions o;
  o.title.emplace("A title");
  o.author = "Ann";
  o.encoding = EncodingChoice::named("KOI8-R");
  o.read_as = ReadAs::Markdown;
  o.csv_delimiter = CsvDelimiter::Tab;
  o.pdf_a = true;
  ConvertOptions expected = o;
  expected.title.reset();
  expected.encoding = {};
  expected.read_as = ReadAs::Auto;
  expected.csv_delimiter = CsvDelimiter::Auto;
  EXPECT_EQ(o.without_per_file_choices(), expected);
}

TEST(Options, WatermarkText) {
  EXPECT_EQ(Watermark{}.text(Lang::En), std::nullopt);
  EXPECT_EQ((Watermark{Watermark::Kind::Draft, {}}.text(Lang::En)), "DRAFT");
  EXPECT_EQ((Watermark{Watermark::Kind::Draft, {}}.text(Lang::Es)), "BORRADOR");
  EXPECT_EQ((Watermark{Watermark::Kind::Confidential, {}}.text(Lang::Es)), "CONFIDENCIAL");
  EXPECT_EQ((Watermark{Watermark::Kind::Copy, {}}.text(Lang::En)), "COPY");
  EXPECT_EQ(Watermark::custom_text("   ").text(Lang::En), std::nullopt);
  EXPECT_EQ(Watermark::custom_text("  Internal ").text(Lang::En), "Internal");
  EXPECT_EQ(Watermark::custom_text("\u3000Nota\u00A0").text(Lang::Es), "Nota");
}

}  // namespace
}  // namespace pilvar::core
