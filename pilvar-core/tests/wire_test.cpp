/*
 * Pins the JSON form of the option and result types: the exact text written, the inputs accepted
 * and the wording of each refusal. Three helpers carry the tests: one returns the error message of
 * a failed read, one returns the value of a successful read, and one writes a value and reads it
 * back. Options fill missing members from their defaults, while other records insist on theirs.
 * The last part describes a small tagged type through a Shape specialization, which must be
 * declared before the test that reads and writes it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/shapes.hpp"

namespace pilvar::core {
namespace wire_test {

using wire::Json;

// Returns an empty string if the read succeeds, so input accepted by mistake shows up as a
// mismatch with the expected message. The text must be well-formed JSON, because Json::parse
// throws on a syntax error before the reader runs.
template <class T>
std::string failure(std::string_view text) {
  const auto result = wire::read<T>(Json::parse(text));
  return result ? std::string() : result.error().str();
}

// A failed read is recorded without ending the test, and a default T is returned so that the
// caller can go on. T therefore needs a default constructor.
template <class T>
T read_ok(std::string_view text) {
  auto result = wire::read<T>(Json::parse(text));
  EXPECT_TRUE(result.has_value()) << text << ": " << (result ? "" : result.error().str());
  return result ? *result : T{};
}

// Reads back the text that was just written, not the expected text, so the reader is tested on the
// writer's real output. T needs operator== for the last comparison.
template <class T>
void round_trips(const T& value, std::string_view expected) {
  const Json written = wire::write(value);
  EXPECT_EQ(written.dump(), expected);
  EXPECT_EQ(read_ok<T>(written.dump()), value);
}

TEST(WireOptions, EmptyObjectAndEmptyArrayGiveTheDefaults) {
  EXPECT_EQ(read_ok<ConvertOptions>("{}"), ConvertOptions{});
  EXPECT_EQ(read_ok<ConvertOptions>("[]"), ConvertOptions{});
  ConvertOptions a4;
  a4.page_size.kind = PageSize::Kind::A4;
  // An array fills the fields by position: "A4" lands in page_size, the first one, and the rest
  // keep their defaults. Moving a field would change what such an array means.
  EXPECT_EQ(read_ok<ConvertOptions>(R"(["A4"])"), a4);
}

TEST(WireOptions, WrittenWithEveryMemberInDeclaredOrder) {
  const Json written = wire::write(ConvertOptions{});
  // ASSERT ends the test on a wrong size, before the lines below look up members that might not
  // exist.
  ASSERT_EQ(written.size(), ConvertOptions::kFieldCount);
  EXPECT_EQ(written.begin().key(), "page_size");
  EXPECT_TRUE(written.at("title").is_null());
  // The point is kept for a whole number, which marks the member as a float when it is read again.
  EXPECT_EQ(written.at("body_size_pt").dump(), "11.0");
  EXPECT_EQ(written.at("margins").dump(), R"("Normal")");
  EXPECT_EQ(read_ok<ConvertOptions>(written.dump()), ConvertOptions{});
}

TEST(WireOptions, ReadsValuesByTheirKinds) {
  // Mixes the accepted spellings: an integer for a float field, a short array or an empty object
  // for a header or footer, and a variant without data given as a map with a null value.
  const auto options = read_ok<ConvertOptions>(
      R"({"body_size_pt": 12, "title": "", "author": null, "nb_output_max_lines": 1000, "tab_width": 3,
          "header": ["a"], "footer": {}, "encoding": {"Named": "windows-1252"},
          "page_size": {"Custom": {"w_pt": 612, "h_pt": 792.5, "unit": "pt"}},
          "image_layout": {"ContactSheet": {"cols": 3, "rows": 4}}, "watermark": {"Custom": ""},
          "orientation": {"Landscape": null}})");
  EXPECT_EQ(options.body_size_pt, 12.0);
  // An empty string is a title that is present but empty; only null, as for the author below,
  // means none.
  EXPECT_EQ(options.title, std::optional<std::string>(""));
  EXPECT_EQ(options.author, std::nullopt);
  EXPECT_EQ(options.nb_output_max_lines, 1000U);
  EXPECT_EQ(options.tab_width, 3);
  EXPECT_EQ(options.header, (HeaderFooter{"a", "", ""}));
  EXPECT_EQ(options.footer, HeaderFooter{});
  EXPECT_EQ(options.encoding, EncodingChoice::named("windows-1252"));
  // The extra "unit" member inside Custom is ignored, whereas an unknown key of the options or of
  // a header is an error.
  EXPECT_EQ(options.page_size, PageSize::custom(612, 792.5));
  EXPECT_EQ(options.image_layout, ImageLayout::contact_sheet(3, 4));
  EXPECT_EQ(options.watermark, Watermark::custom_text(""));
  EXPECT_EQ(options.orientation, Orientation::Landscape);
}

struct Refusal {
  const char* json;
  const char* message;
};

TEST(WireOptions, RefusesWithTheReadersMessage) {
  // A wrong kind is an "invalid type" and a number out of range an "invalid value": 4.0 is refused
  // for a u8 although it is whole, and 256 because a u8 ends at 255. Null is accepted only where a
  // field is optional. When several members are missing, the first in declared order is named, so
  // an empty Custom reports w_pt and not h_pt. Variant names are case-sensitive, so "a4" is
  // unknown.
  const Refusal refusals[] = {
      {R"({"tab_width": 4.0})", "invalid type: floating point `4.0`, expected u8"},
      {R"({"tab_width": 256})", "invalid value: integer `256`, expected u8"},
      {R"({"tab_width": -1})", "invalid value: integer `-1`, expected u8"},
      {R"({"nb_output_max_lines": 4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"body_size_pt": "12"})", "invalid type: string \"12\", expected f64"},
      {R"({"pdf_a": null})", "invalid type: null, expected a boolean"},
      {R"({"header": {"middle": "x"}})", "unknown field `middle`, expected one of `left`, `center`, `right`"},
      {R"({"header": {"left": null}})", "invalid type: null, expected a string"},
      {R"({"header": null})", "invalid type: null, expected struct HeaderFooter"},
      {R"({"header": ["a", "b", "c", "d"]})", "invalid length 4, expected at most 3 elements"},
      {R"("A4")", "invalid type: string \"A4\", expected struct ConvertOptions"},
      // Members are visited in byte order: the bad size sorts before the
      // unknown key, and "author" before "title".
      {R"({"zzz": 1, "body_size_pt": "x"})", "invalid type: string \"x\", expected f64"},
      {R"({"title": 1, "author": 2})", "invalid type: integer `2`, expected a string"},
      {R"({"page_size": {"A4": 0}})", "invalid type: integer `0`, expected unit variant"},
      {R"({"page_size": {"A4": null, "A3": null}})",
       "invalid value: a map of 2 entries, expected a map with a single key"},
      {R"({"page_size": {}})", "invalid value: a map of 0 entries, expected a map with a single key"},
      {R"({"page_size": null})", "invalid type: null, expected a string or a map"},
      {R"({"page_size": "Custom"})", "invalid type: unit variant, expected struct variant"},
      {R"({"page_size": {"Custom": [612, 792]}})", "invalid type: sequence, expected struct variant"},
      {R"({"page_size": {"Custom": {"w_pt": 612}}})", "missing field `h_pt`"},
      {R"({"page_size": {"Custom": {}}})", "missing field `w_pt`"},
      {R"({"margins": {"Custom": {"right": 1, "bottom": 1}}})", "missing field `top`"},
      {R"({"margins": {"Custom": {"top": 1, "right": 1, "bottom": 1}}})", "missing field `left`"},
      {R"({"image_layout": {"ContactSheet": {"cols": 300, "rows": 4}}})",
       "invalid value: integer `300`, expected u8"},
      {R"({"image_layout": {"ContactSheet": {"cols": 2.0, "rows": 2}}})",
       "invalid type: floating point `2.0`, expected u8"},
      {R"({"encoding": "Named"})", "invalid type: unit variant, expected newtype variant"},
      {R"({"encoding": {"Named": 5}})", "invalid type: integer `5`, expected a string"},
      {R"({"csv_delimiter": "Colon"})",
       "unknown variant `Colon`, expected one of `Auto`, `Comma`, `Semicolon`, `Tab`, `Pipe`"},
      {R"({"page_size": "a4"})",
       "unknown variant `a4`, expected one of `Letter`, `A4`, `Legal`, `A3`, `A5`, `Tabloid`, `Executive`, "
       "`B5`, `Custom`"},
  };
  for (const Refusal& refusal : refusals) {
    EXPECT_EQ(failure<ConvertOptions>(refusal.json), refusal.message) << refusal.json;
  }
}

TEST(WireOptions, AnUnknownKeyNamesEveryField) {
  const std::string message = failure<ConvertOptions>(R"({"Page_Size": "A4"})");
  // rfind with position 0 can match only at the very start, which makes this a prefix test. The
  // full list of names is not spelled out, so a new field elsewhere in it needs no change here.
  EXPECT_EQ(message.rfind("unknown field `Page_Size`, expected one of `page_size`, `orientation`, ", 0), 0U)
      << message;
  EXPECT_NE(message.find("`nb_output_max_lines`, `nb_respect_hidden`"), std::string::npos) << message;
}

TEST(WireOptions, AnArrayLongerThanTheFieldsFails) {
  Json array = Json::array();
  const Json defaults = wire::write(ConvertOptions{});
  // The members come out in declared order, so their values alone form the positional array of the
  // defaults.
  for (const auto& member : defaults.items()) array.push_back(member.value());
  EXPECT_EQ(read_ok<ConvertOptions>(array.dump()), ConvertOptions{});
  array.push_back(true);
  // The 46 fields plus the extra value make 47. Adding or removing a field of ConvertOptions means
  // changing both numbers.
  EXPECT_EQ(failure<ConvertOptions>(array.dump()), "invalid length 47, expected at most 46 elements");
}

TEST(WireShared, ScanOptionsReadMissingFieldsFromTheDefault) {
  // Compares the written forms, so the check covers the members that reach the JSON.
  EXPECT_EQ(wire::write(read_ok<ScanOptions>("{}")), wire::write(ScanOptions{}));
  const auto only = read_ok<ScanOptions>(R"({"subfolders": true, "kinds": ["Pdf", "Pdf"]})");
  EXPECT_TRUE(only.subfolders);
  // A list is kept as given, duplicates included.
  EXPECT_EQ(only.kinds, (std::vector<SourceKind>{SourceKind::Pdf, SourceKind::Pdf}));
  EXPECT_EQ(only.skip_hidden, ScanOptions{}.skip_hidden);
  EXPECT_EQ(failure<ScanOptions>(R"({"kinds": "Markdown"})"), "invalid type: string \"Markdown\", expected a sequence");
}

TEST(WireShared, RenamedNamesAndSortedVars) {
  // The JSON names differ from the C++ ones here: target_os is written as "targetOs", and the
  // reader expects the same spelling.
  EXPECT_EQ(wire::write(EngineInfo{"pilvar", "1.0", "linux", "x86_64"}).dump(),
            R"({"name":"pilvar","version":"1.0","targetOs":"linux","targetArch":"x86_64"})");
  EXPECT_EQ(read_ok<EngineInfo>(R"({"name":"a","version":"b","targetOs":"c","targetArch":"d"})").target_os, "c");
  EXPECT_EQ(wire::write(Lang::Es).dump(), R"("es")");
  EXPECT_EQ(read_ok<Lang>(R"("en")"), Lang::En);
  EXPECT_EQ(failure<Lang>(R"("En")"), "unknown variant `En`, expected one of `en`, `es`");
  round_trips(OptionIssue{OptionField::MarginTop, "too_small", {{"min", "0"}}},
              R"({"field":"margin_top","code":"too_small","vars":{"min":"0"}})");
  // The variables are given as z, a and written as a, z, so the output does not depend on
  // insertion order.
  round_trips(WarningView{"font", {{"z", "1"}, {"a", "2"}}, std::nullopt},
              R"({"code":"font","vars":{"a":"2","z":"1"},"count":null})");
  // The count may be null but must not be left out, unlike a member of the options.
  EXPECT_EQ(failure<WarningView>(R"({"code":"x","vars":{}})"), "missing field `count`");
}

TEST(WireShared, FloatsKeepTheirPointAndNonFiniteIsNull) {
  EXPECT_EQ(wire::write(72.0).dump(), "72.0");
  EXPECT_EQ(wire::write(2.834645669291339).dump(), "2.834645669291339");
  // JSON has no notation for infinity or NaN, so both become null and the original value cannot be
  // read back.
  EXPECT_EQ(wire::write(std::numeric_limits<double>::infinity()).dump(), "null");
  EXPECT_EQ(wire::write(std::numeric_limits<double>::quiet_NaN()).dump(), "null");
}

// A tagged enumeration kept as a kind with its data beside it, the way the
// save outcomes are published: the variant's name in "status", its fields
// beside it, a variant without data as the tag alone.
struct Outcome {
  enum class Kind : std::uint8_t { Saved, NotSaved };
  Kind kind = Kind::Saved;
  std::string file_name;
  std::string path;
  // Compares the kind and both strings, which round_trips relies on.
  bool operator==(const Outcome&) const = default;
};

}  // namespace wire_test

// A specialization has to stand in a namespace that encloses its template, so wire_test is closed
// above and reopened below.
template <>
struct wire::Shape<wire_test::Outcome> {
  static constexpr std::string_view kName = "Outcome";
  static constexpr ShapeKind kKind = ShapeKind::KindRecord;
  // Names, values and kData are parallel arrays: index 0 is Saved with fields, index 1 is NotSaved
  // without. A new variant needs an entry at the same index in each, and a branch in visit_data if
  // it has fields.
  static constexpr std::array<std::string_view, 2> kNames = {"Saved", "NotSaved"};
  static constexpr std::array<wire_test::Outcome::Kind, 2> kValues = {wire_test::Outcome::Kind::Saved,
                                                                      wire_test::Outcome::Kind::NotSaved};
  static constexpr std::string_view kTag = "status";
  static constexpr std::array<Data, 2> kData = {Data::Fields, Data::None};

  // Self is deduced, so the same function can serve a const object being written and a mutable one
  // being read. The index is the variant's position in kNames, and the order of the visit calls is
  // the order of the members in the JSON.
  template <class Self, class Visit>
  static void visit_data(Self& self, std::size_t index, Visit&& visit) {
    if (index == 0) {
      visit("file_name", self.file_name);
      visit("path", self.path);
    }
  }
};

namespace wire_test {

TEST(WireTagged, TheVariantNameStandsInTheTagMember) {
  round_trips(Outcome{Outcome::Kind::Saved, "a.pdf", "~/a.pdf"},
              R"({"status":"Saved","file_name":"a.pdf","path":"~/a.pdf"})");
  // Both strings must be empty here: NotSaved writes no fields, so other text would be lost and
  // the value read back would differ.
  round_trips(Outcome{Outcome::Kind::NotSaved, "", ""}, R"({"status":"NotSaved"})");
  EXPECT_EQ(failure<Outcome>(R"({"status":"Saved","file_name":"a.pdf"})"), "missing field `path`");
  EXPECT_EQ(failure<Outcome>(R"({"file_name":"a.pdf"})"), "missing field `status`");
  // A bare name is refused even for a variant, unlike the untagged enumerations above, because the
  // tag has to be a member of an object.
  EXPECT_EQ(failure<Outcome>(R"("Saved")"), "invalid type: string \"Saved\", expected internally tagged enum Outcome");
  EXPECT_EQ(failure<Outcome>(R"({"status":"Lost"})"), "unknown variant `Lost`, expected one of `Saved`, `NotSaved`");
}

}  // namespace wire_test
}  // namespace pilvar::core
