/*
 * Exercises the conversion options record through its JSON form, its validation and its derived
 * values. Reading goes from text through parse, or from a built value through from_json, and gives
 * either a record or one error message; validate then judges the values of a record that was read
 * or built directly. The two stages are separate: reading refuses wrong types and integers that do
 * not fit, while validation refuses well-formed values outside the permitted choices. Several
 * tests walk the fields with for_each_field, so the field order is part of what they fix.
 */
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/options.hpp"
#include "pilvar/core/scan.hpp"

// g++ 12 reports optional<string> members assigned after default construction
// as maybe uninitialized (a known false positive at -O3).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace pilvar::core {
namespace options_test {

// Reads options that are expected to be good. A failed read marks the test as failed with the
// error text, then returns the defaults so the caller can carry on with its comparisons.
ConvertOptions parsed(std::string_view json) {
  auto result = ConvertOptions::parse(json);
  EXPECT_TRUE(result.has_value()) << json << ": " << (result ? "" : result.error().str());
  return result ? *result : ConvertOptions{};
}

// Turns the validation result into text: empty when the options pass, otherwise the message. An
// expected message of "" in the tables below therefore means valid.
std::string problem(const ConvertOptions& options) {
  const auto result = options.validate();
  return result ? "" : result.error().str();
}

TEST(Options, EmptyObjectGivesTheDefaults) {
  const ConvertOptions defaults;
  // A missing member keeps its default, so an empty object must equal a default-constructed
  // record.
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
  // A member that is present changes its own field and leaves the others at their defaults.
  EXPECT_EQ(parsed(R"({"body_size_pt": 12})"), bigger);
}

// A variant that carries data is written as an object with one member named after the variant,
// while a variant without data is a bare string, as the orientation at the end shows. Reading the
// result back must give an equal record.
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
  // An unset optional is written as null rather than left out, so the member count does not depend
  // on which values are set. Null must also read back as unset, or the final comparison would
  // fail.
  EXPECT_EQ(json["author"].dump(), "null");
  EXPECT_EQ(json.size(), 46u);
  // The JSON type keeps members in insertion order, so checking the first and last names catches
  // fields written in another order.
  EXPECT_EQ(json.begin().key(), "page_size");
  EXPECT_EQ((--json.end()).key(), "nb_respect_hidden");
  const auto back = ConvertOptions::from_json(json);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, o);
  EXPECT_EQ(ConvertOptions{}.to_json()["orientation"], "Auto");
}

TEST(Options, BadMembersFailTheRead) {
  // The inputs cover unknown variants, wrong types, integers outside 0 to 255, a Custom variant
  // without its data, and text that is not an object or not JSON. One bad member fails the whole
  // read instead of falling back to its default.
  for (const char* json : {R"({"page_size": "Huge"})", R"({"tab_width": "4"})", R"({"tab_width": 300})",
                           R"({"tab_width": -2})", R"({"pdf_a": 1})", R"({"page_size": "Custom"})",
                           R"({"watermark": {"Custom": 3}})", R"({"header": {"left": 1}})",
                           R"({"title": 5})", "[]", "not json"}) {
    EXPECT_FALSE(ConvertOptions::parse(json).has_value()) << json;
  }
  // Unknown members are ignored; a missing header slot is empty.
  EXPECT_EQ(parsed(R"({"later_option": 1, "header": {"left": "x"}})").header, (HeaderFooter{"x", "", ""}));
}

// One non-default value per field, in field order, as its JSON member is
// written: reading it changes that field alone, and writing gives the same
// text back.
TEST(Options, EveryFieldRoundTripsAlone) {
  struct Case {
    const char* field;
    const char* json;
  };
  // Rows must follow the field order, because row i is compared with field i. The JSON text must
  // also match the written form exactly, including "700.0" for a whole number in a floating-point
  // field and no spaces inside objects.
  const Case cases[] = {
      {"page_size", R"({"Custom":{"w_pt":500.5,"h_pt":700.0}})"},
      {"orientation", R"("Landscape")"},
      {"margins", R"({"Custom":{"top":10.0,"right":20.0,"bottom":30.0,"left":40.0}})"},
      {"body_font", R"("Mono")"},
      {"body_size_pt", "12.5"},
      {"page_numbers", R"("Off")"},
      {"code_theme", R"("Grayscale")"},
      {"title_from_filename", "true"},
      {"md_front_matter", R"("Show")"},
      {"encoding", R"({"Named":"windows-1252"})"},
      {"text_style", R"("Monospace")"},
      {"tab_width", "8"},
      {"read_as", R"("Markdown")"},
      {"image_placement", R"("Original")"},
      {"image_layout", R"({"ContactSheet":{"cols":3,"rows":4}})"},
      {"image_caption", R"("FileName")"},
      {"reduce_images", "true"},
      {"line_numbers", R"("On")"},
      {"pretty_json", R"("Off")"},
      {"table_header", R"("No")"},
      {"csv_delimiter", R"("Semicolon")"},
      {"row_stripes", "false"},
      {"row_numbers", "true"},
      {"key_column", "false"},
      {"pdf_page_size", R"("FitToChosen")"},
      {"math", R"("Source")"},
      {"pdf_a", "true"},
      {"pdf_ua", "true"},
      {"watermark", R"({"Custom":"Nota \"interna\""})"},
      {"header", R"({"left":"{title}","center":"","right":"{page}"})"},
      {"footer", R"({"left":"","center":"{file}","right":""})"},
      {"skip_first_page_hf", "true"},
      {"date_style", R"("Long")"},
      {"title", R"("Título")"},
      {"author", R"("Ann")"},
      {"lrc_timestamps", R"("Show")"},
      {"lrc_order", R"("File")"},
      {"lrc_stanza_gap_s", "0"},
      {"data_view", R"("Readable")"},
      {"pretty_xml", R"("On")"},
      {"xml_prefixes", R"("Hide")"},
      {"nb_code", R"("Hide")"},
      {"nb_outputs", R"("Hide")"},
      {"nb_prompts", "false"},
      {"nb_output_max_lines", "1000"},
      {"nb_respect_hidden", "false"},
  };
  // Collects the names in visiting order. The two count checks after it stop the test before the
  // loop could index past the shorter list, and make a new field fail here until it has a row.
  std::vector<std::string> fields;
  const ConvertOptions defaults_record;
  ConvertOptions::for_each_field(defaults_record,
                                 [&](std::string_view name, const auto&) { fields.emplace_back(name); });
  ASSERT_EQ(std::size(cases), ConvertOptions::kFieldCount);
  ASSERT_EQ(fields.size(), ConvertOptions::kFieldCount);

  const nlohmann::ordered_json defaults = ConvertOptions{}.to_json();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(fields[i], c.field);
    // Builds an object with one member, such as {"tab_width": 8}.
    const ConvertOptions read = parsed(std::string(R"({")") + c.field + R"(": )" + c.json + "}");
    // A row that happened to hold the default would prove nothing about reading, so the result has
    // to differ from the defaults.
    EXPECT_NE(read, ConvertOptions{}) << c.field;
    const nlohmann::ordered_json written = read.to_json();
    ASSERT_EQ(written.size(), ConvertOptions::kFieldCount);
    // Walks the written record and the written defaults side by side. The member under test must
    // equal the row's text and the others must equal their default text, which catches a value
    // stored in the wrong field.
    for (auto it = written.begin(), base = defaults.begin(); it != written.end(); ++it, ++base) {
      EXPECT_EQ(it.key(), base.key());
      EXPECT_EQ(it.value().dump(), it.key() == c.field ? c.json : base.value().dump()) << c.field << " / " << it.key();
    }
    const auto back = ConvertOptions::from_json(written);
    ASSERT_TRUE(back.has_value()) << c.field;
    EXPECT_EQ(*back, read) << c.field;
  }
}

// Every variant of every enumeration field reads back from its name; names
// that were not distinct would read back as the earlier variant.
TEST(Options, VariantNamesReadBack) {
  // Takes the last enumerator of a type and tries each value from 0 up to it, in each field of
  // that type. The count must be the last value plus one, so a variant added at the end needs both
  // VariantCount and the call below updated.
  const auto check = [](auto last) {
    using E = decltype(last);
    EXPECT_EQ(VariantCount<E>::value, static_cast<std::size_t>(last) + 1);
    // This record is changed in place through the field references, so at each step it is the
    // defaults plus the one variant being read back.
    ConvertOptions expected;
    std::size_t fields = 0;
    ConvertOptions::for_each_field(expected, [&](std::string_view name, auto& field) {
      // The body is compiled just for fields whose type is E; fields of other types are skipped.
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(field)>, E>) {
        ++fields;
        const E original = field;
        for (std::size_t i = 0; i < VariantCount<E>::value; ++i) {
          field = static_cast<E>(i);
          const auto back = ConvertOptions::from_json(nlohmann::ordered_json{{std::string(name), to_string(field)}});
          ASSERT_TRUE(back.has_value()) << name << " " << to_string(field);
          EXPECT_EQ(*back, expected) << name << " " << to_string(field);
        }
        // Without restoring the value, the next field of the same type would be compared with a
        // record that still holds this field's last variant.
        field = original;
      }
    });
    // Guards against a type that no field uses, for which the loop would check nothing and still
    // pass.
    EXPECT_GT(fields, 0u) << to_string(last);
  };
  check(Orientation::Landscape);
  check(BodyFont::Mono);
  check(AutoToggle::Off);
  check(CodeTheme::None);
  check(FrontMatter::Show);
  check(TextStyle::Monospace);
  check(ReadAs::Markdown);
  check(ImagePlacement::Original);
  check(ImageCaption::FileName);
  check(TableHeader::No);
  check(CsvDelimiter::Pipe);
  check(PdfPageSize::FitToChosen);
  check(MathMode::Source);
  check(DateStyle::Long);
  check(LrcTimestamps::Show);
  check(LrcOrder::File);
  check(DataView::Readable);
  check(XmlPrefixes::Hide);
  check(NbCode::Hide);
  check(NbOutputs::Hide);
}

// Fixes the exact wording of read errors: the field name, what was expected, and the value found.
// Problems with the whole input use "options" in place of a field name.
TEST(Options, ReadMessages) {
  struct Case {
    const char* json;
    const char* message;
  };
  // A few rows also show precedence and limits. The margins row lacks "left" too, but the bad
  // "bottom" is named. 256 is one above the largest value allowed for a grid side. Null is refused
  // in a footer slot, although it is accepted for an unset author.
  const Case cases[] = {
      {"[]", "options: expected an object, found []"},
      {"not json", "options: not valid JSON"},
      {R"({"page_size": "Huge"})", R"(page_size: unknown variant "Huge")"},
      {R"({"page_size": 3})", "page_size: expected a variant name, found 3"},
      {R"({"page_size": "Custom"})", "page_size: Custom needs its size"},
      {R"({"page_size": {"Custom": 1}})", "page_size: expected an object for Custom"},
      {R"({"page_size": {"Custom": {}}})", "page_size: missing member w_pt"},
      {R"({"page_size": {"Custom": {"w_pt": 1}}})", "page_size: missing member h_pt"},
      {R"({"page_size": {"Huge": {}}})", R"(page_size: unknown variant {"Huge":{}})"},
      {R"({"margins": "Custom"})", "margins: Custom needs its sides"},
      {R"({"margins": {"Custom": {"top": 1, "right": 1, "bottom": "1"}}})",
       R"(margins: expected a number, found "1")"},
      {R"({"encoding": "Named"})", "encoding: Named needs its label"},
      {R"({"encoding": {"Named": 1}})", "encoding: expected a string, found 1"},
      {R"({"image_layout": "ContactSheet"})", "image_layout: ContactSheet needs its grid"},
      {R"({"image_layout": {"ContactSheet": [2, 3]}})", "image_layout: expected an object for ContactSheet"},
      {R"({"image_layout": {"ContactSheet": {"cols": 2, "rows": 256}}})",
       "image_layout: expected an integer from 0 to 255, found 256"},
      {R"({"watermark": "Custom"})", "watermark: Custom needs its text"},
      {R"({"watermark": {"Custom": 3}})", "watermark: expected a string, found 3"},
      {R"({"tab_width": -2})", "tab_width: expected an integer from 0 to 255, found -2"},
      {R"({"nb_output_max_lines": 1.5})", "nb_output_max_lines: expected an integer from 0 to 4294967295, found 1.5"},
      {R"({"body_size_pt": [12]})", "body_size_pt: expected a number, found [12]"},
      {R"({"pdf_a": 1})", "pdf_a: expected a boolean, found 1"},
      {R"({"header": "x"})", R"(header: expected an object, found "x")"},
      {R"({"footer": {"right": null}})", "footer: expected a string, found null"},
      {R"({"title": 5})", "title: expected a string, found 5"},
      // Members are read in field order, so the first bad field is named.
      {R"({"author": 1, "tab_width": "4"})", R"(tab_width: expected an integer from 0 to 255, found "4")"},
  };
  for (const Case& c : cases) {
    const auto result = ConvertOptions::parse(c.json);
    ASSERT_FALSE(result.has_value()) << c.json;
    EXPECT_EQ(result.error(), c.message) << c.json;
  }
}

// Gives balanced brackets: a depth of 3 is "[[[]]]". The depth must be at least 1 to be a JSON
// value.
std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Deep input is refused or named, never walked recursively: each of these
// would overflow the stack if it were.
TEST(Options, DeepNestingIsRefused) {
  const std::string deep = nested_arrays(100'000);
  const std::string too_deep = "options: nested deeper than 64 levels";
  EXPECT_EQ(ConvertOptions::parse(deep).error(), too_deep);
  EXPECT_EQ(ConvertOptions::parse(R"({"later_option": )" + deep + "}").error(), too_deep);
  // Brackets that are opened and never closed are reported as malformed, not as too deep, even at
  // this depth.
  EXPECT_EQ(ConvertOptions::parse(std::string(100'000, '[')).error(), "options: not valid JSON");
  // The object holding the member is the first level.
  EXPECT_TRUE(ConvertOptions::parse(R"({"later_option": )" + nested_arrays(63) + "}").has_value());
  // The object plus 63 arrays make 64 levels, the deepest that is accepted; with 64 arrays there
  // are 65, and the text is refused even though the member is unknown and would otherwise be
  // ignored.
  EXPECT_EQ(ConvertOptions::parse(R"({"later_option": )" + nested_arrays(64) + "}").error(), too_deep);

  // A value built elsewhere is read without writing out its depth. The deep
  // value is built once and moved into each place, as moves do not recurse.
  nlohmann::ordered_json value = nlohmann::ordered_json::parse(deep);
  // Puts the deep value at a path, reads the result, and returns the error message. Names run from
  // the outermost member inwards, and an empty name stands for an array element: {"kinds", ""}
  // gives {"kinds": [deep]}.
  const auto read_at = [&](std::vector<std::string> path, auto read) {
    nlohmann::ordered_json root = std::move(value);
    // The wrapping starts at the deep value and works outwards, so the path is taken in reverse.
    for (auto name = path.rbegin(); name != path.rend(); ++name) {
      nlohmann::ordered_json outer;
      if (name->empty()) {
        // A null JSON value becomes an array on push_back and an object when indexed by name, so
        // one empty variable serves both cases.
        outer.push_back(std::move(root));
      } else {
        outer[*name] = std::move(root);
      }
      root = std::move(outer);
    }
    const std::string message = read(root).error().str();
    nlohmann::ordered_json* inner = &root;
    // Follows the path back down to the deep value and moves it out again. Each call empties the
    // shared value at its start, so skipping this step would leave the next call with nothing deep
    // to test.
    for (const std::string& name : path) inner = name.empty() ? &inner->front() : &(*inner)[name];
    value = std::move(*inner);
    return message;
  };
  const auto options = [](const nlohmann::ordered_json& json) { return ConvertOptions::from_json(json); };
  const auto scan = [](const nlohmann::ordered_json& json) { return ScanOptions::from_json(json); };
  // When the offending value has more than 16 levels, the message describes it instead of writing
  // it out.
  const std::string array = "an array nested deeper than 16 levels";
  EXPECT_EQ(read_at({}, options), "options: expected an object, found " + array);
  EXPECT_EQ(read_at({"page_size"}, options), "page_size: expected a variant name, found " + array);
  EXPECT_EQ(read_at({"header"}, options), "header: expected an object, found " + array);
  // The value named here is the object holding "Huge", not the array inside it, so the description
  // says object.
  EXPECT_EQ(read_at({"watermark", "Huge"}, options),
            "watermark: unknown variant an object nested deeper than 16 levels");
  EXPECT_EQ(read_at({}, scan), "scan options: expected an object, found " + array);
  EXPECT_EQ(read_at({"kinds", ""}, scan), "kinds: unknown kind " + array);

  // Finds the exact edge of that limit: 16 levels are quoted in full, 17 are replaced by the
  // description. Both stay well below the 64 levels at which the text itself is refused.
  const auto tab_width = [](std::size_t depth) {
    return ConvertOptions::parse(R"({"tab_width": )" + nested_arrays(depth) + "}").error();
  };
  EXPECT_EQ(tab_width(16), "tab_width: expected an integer from 0 to 255, found " + nested_arrays(16));
  EXPECT_EQ(tab_width(17), "tab_width: expected an integer from 0 to 255, found " + array);
}

TEST(Options, ValidateMessages) {
  struct Case {
    const char* name;
    ConvertOptions options;
    const char* message;
  };
  std::vector<Case> cases;
  // Applies one change to default options and returns them, so each case differs from a valid
  // record just where its lambda says.
  const auto with = [](auto change) {
    ConvertOptions o;
    change(o);
    return o;
  };
  // Both page limits are allowed. The margins are set to zero because the default ones would not
  // leave 72 pt on the 72 pt side, and the case would fail for another reason.
  cases.push_back({"72x14400", with([](auto& o) {
                     o.page_size = PageSize::custom(72, 14400);
                     o.margins = Margins::custom(0, 0, 0, 0);
                   }),
                   ""});
  cases.push_back({"small page", with([](auto& o) { o.page_size = PageSize::custom(71.9, 800); }),
                   "custom page size 71.9 × 800 pt is outside 72–14400 pt"});
  // NaN must fail the range check although its comparisons are false, and it is written as "NaN"
  // in the message.
  cases.push_back({"nan page", with([](auto& o) { o.page_size = PageSize::custom(NAN, 800); }),
                   "custom page size NaN × 800 pt is outside 72–14400 pt"});
  cases.push_back({"negative margin", with([](auto& o) { o.margins = Margins::custom(10, 10, -0.5, 10); }),
                   "margins must be 0 pt or more"});
  // 612 wide passes, but turned on its side the page is too short.
  cases.push_back({"margins landscape", with([](auto& o) {
                     // Upright, 2000 - 600 leaves 1400 pt of height. On its side the page is 612
                     // pt high, and 612 - 600 leaves 12 pt, under the 72 pt that make an inch.
                     o.page_size = PageSize::custom(612, 2000);
                     o.margins = Margins::custom(300, 10, 300, 10);
                   }),
                   "margins leave less than 1 in for content"});
  cases.push_back({"body 14", with([](auto& o) { o.body_size_pt = 14; }), ""});
  cases.push_back({"body 14.5", with([](auto& o) { o.body_size_pt = 14.5; }), "body size 14.5 pt is outside 9–14 pt"});
  cases.push_back({"body nan", with([](auto& o) { o.body_size_pt = NAN; }), "body size NaN pt is outside 9–14 pt"});
  // Labels are matched with their case: "utf-8" is refused here, while "UTF-8" passes two cases
  // further on.
  cases.push_back({"utf-8", with([](auto& o) { o.encoding = EncodingChoice::named("utf-8"); }),
                   "unknown encoding \"utf-8\""});
  // The label is quoted in the message with its quotes, backslash and newline escaped, so the
  // message stays on one line.
  cases.push_back({"quotes", with([](auto& o) { o.encoding = EncodingChoice::named("a\"b\\\n"); }),
                   "unknown encoding \"a\\\"b\\\\\\n\""});
  cases.push_back({"UTF-8", with([](auto& o) { o.encoding = EncodingChoice::named("UTF-8"); }), ""});
  cases.push_back({"tab 3", with([](auto& o) { o.tab_width = 3; }), "tab width 3 is not 2, 4 or 8"});
  // Columns come first, so 3×2 is refused even though 2×3 is one of the choices.
  cases.push_back({"sheet 3x2", with([](auto& o) { o.image_layout = ImageLayout::contact_sheet(3, 2); }),
                   "contact sheet 3×2 is not 2×2, 2×3 or 3×4"});
  cases.push_back({"sheet 3x4", with([](auto& o) { o.image_layout = ImageLayout::contact_sheet(3, 4); }), ""});
  cases.push_back({"watermark 40", with([](auto& o) { o.watermark = Watermark::custom_text(std::string(40, 'w')); }), ""});
  cases.push_back({"watermark 41", with([](auto& o) { o.watermark = Watermark::custom_text(std::string(41, 'w')); }),
                   "Watermark is longer than 40 characters"});
  // The text is left over from a custom watermark, but the kind is Draft. The length limit applies
  // to text that is in use, so 41 characters pass here.
  cases.push_back({"draft 41", with([](auto& o) {
                     o.watermark = Watermark::custom_text(std::string(41, 'w'));
                     o.watermark.kind = Watermark::Kind::Draft;
                   }),
                   ""});
  // Forty accented letters take 80 bytes in UTF-8 and still pass, as the limit counts characters.
  cases.push_back({"accented 40", with([](auto& o) {
                     std::string text;
                     for (int i = 0; i < 40; ++i) text += "é";
                     o.watermark = Watermark::custom_text(text);
                   }),
                   ""});
  cases.push_back({"header center", with([](auto& o) { o.header.center = std::string(121, 'h'); }),
                   "HeaderCenter is longer than 120 characters"});
  // Both texts are too long, yet just the title is named: validation stops at its first problem
  // and returns a single message.
  cases.push_back({"title and author", with([](auto& o) {
                     o.title = std::string(301, 't');
                     o.author = std::string(201, 'a');
                   }),
                   "Title is longer than 300 characters"});
  cases.push_back({"gap 1", with([](auto& o) { o.lrc_stanza_gap_s = 1; }), "stanza gap 1 s is not 0, 2, 4 or 8"});
  cases.push_back({"gap 0", with([](auto& o) { o.lrc_stanza_gap_s = 0; }), ""});
  // Zero is a permitted choice meaning no limit on the lines, which is why the message spells it
  // as "all (0)".
  cases.push_back({"lines 100", with([](auto& o) { o.nb_output_max_lines = 100; }),
                   "long outputs 100 is not all (0), 50, 200 or 1000 lines"});
  cases.push_back({"lines 0", with([](auto& o) { o.nb_output_max_lines = 0; }), ""});
  for (const Case& c : cases) EXPECT_EQ(problem(c.options), c.message) << c.name;
}

// With the default style the file extension decides: "log" in either case gives monospace, and it
// must match as a whole, so "logs" does not. A missing extension gives the document style.
TEST(Options, EffectiveTextStyle) {
  ConvertOptions o;
  EXPECT_EQ(o.effective_text_style("LOG"), TextStyle::Monospace);
  EXPECT_EQ(o.effective_text_style("Log"), TextStyle::Monospace);
  EXPECT_EQ(o.effective_text_style("logs"), TextStyle::Document);
  EXPECT_EQ(o.effective_text_style("md"), TextStyle::Document);
  EXPECT_EQ(o.effective_text_style(std::nullopt), TextStyle::Document);
  // A style chosen explicitly wins over the extension.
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
  // Starting from a copy means the comparison also proves that the author and the PDF/A choice are
  // kept, while the title, encoding, reading mode and delimiter return to their defaults.
  ConvertOptions expected = o;
  expected.title.reset();
  expected.encoding = {};
  expected.read_as = ReadAs::Auto;
  expected.csv_delimiter = CsvDelimiter::Auto;
  EXPECT_EQ(o.without_per_file_choices(), expected);
}

// The built-in kinds are translated into the given language, while custom text is returned as
// written apart from trimming. No watermark gives no text.
TEST(Options, WatermarkText) {
  EXPECT_EQ(Watermark{}.text(Lang::En), std::nullopt);
  EXPECT_EQ((Watermark{Watermark::Kind::Draft, {}}.text(Lang::En)), "DRAFT");
  EXPECT_EQ((Watermark{Watermark::Kind::Draft, {}}.text(Lang::Es)), "BORRADOR");
  EXPECT_EQ((Watermark{Watermark::Kind::Confidential, {}}.text(Lang::Es)), "CONFIDENCIAL");
  EXPECT_EQ((Watermark{Watermark::Kind::Copy, {}}.text(Lang::En)), "COPY");
  // Custom text that is blank after trimming counts as no watermark, not as an empty one.
  EXPECT_EQ(Watermark::custom_text("   ").text(Lang::En), std::nullopt);
  EXPECT_EQ(Watermark::custom_text("  Internal ").text(Lang::En), "Internal");
  // Trimming covers Unicode spaces as well: an ideographic space in front and a no-break space
  // behind are both removed.
  EXPECT_EQ(Watermark::custom_text("\u3000Nota\u00A0").text(Lang::Es), "Nota");
}

}  // namespace options_test
}  // namespace pilvar::core
