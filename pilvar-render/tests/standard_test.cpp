/*
 * Checks two pure steps around PDF export: reading a failed export's message, and turning the
 * chosen switches and a clock value into export options. A table of messages runs through one
 * parameterised test that compares the kind, the standards concerned and the undisplayable
 * characters. The switches are given in the order deterministic, archival, accessible. The option
 * tests pass the time in as seconds since 1970, so none depends on the real clock.
 */
#include <gtest/gtest.h>

#include <string>

#include "pilvar/render/export.hpp"

namespace pilvar::render {
namespace standard_test {

using Kind = StandardFailure::Kind;

// One message, the two switches in force, and the expected result. `pdf_a` and `pdf_ua` are
// expected only where the switch is on and a leading prefix, if there is one, names that standard:
// "PDF/A-2b error: ..." with only `accessible` on gives false for both.
struct ClassifyCase {
  std::string message;
  bool archival;
  bool accessible;
  Kind kind;
  bool pdf_a;
  bool pdf_ua;
  std::string chars;
};

// Lets GoogleTest name a failing case by its message instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& out, const ClassifyCase& c) { return out << c.message; }

class Classify : public ::testing::TestWithParam<ClassifyCase> {};

TEST_P(Classify, RecognisesTheViolation) {
  const ClassifyCase& c = GetParam();
  auto failure = standard::classify(c.message, {false, c.archival, c.accessible});
  // Stops here on an empty result, since the lines below dereference it.
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, c.kind);
  EXPECT_EQ(failure->pdf_a, c.pdf_a);
  EXPECT_EQ(failure->pdf_ua, c.pdf_ua);
  EXPECT_EQ(failure->chars, c.chars);
}

// The alt text rule needs the whole remainder after the prefix to match, so extra words give
// `Other`.
INSTANTIATE_TEST_SUITE_P(
    Messages, Classify,
    ::testing::Values(
        ClassifyCase{"PDF/UA-1 error: missing alt text", true, true, Kind::AltText, false, true, ""},
        // The prefix names a standard that was not chosen.
        ClassifyCase{"PDF/A-2b error: missing alt text", false, true, Kind::AltText, false, false, ""},
        ClassifyCase{"PDF/A-2b, PDF/UA-1 error: missing alt text", true, true, Kind::AltText, true, true, ""},
        // Without the prefix both switches stay as chosen.
        ClassifyCase{"missing alt text", true, true, Kind::AltText, true, true, ""},
        // Only a message that begins with "PDF/" has a prefix.
        ClassifyCase{"pdf/ua-1 error: missing alt text", false, true, Kind::Other, false, true, ""},
        ClassifyCase{"missing alt text for the image", false, true, Kind::Other, false, true, ""},
        ClassifyCase{"PDF/UA-1 error: the first heading must be of level 1", false, true, Kind::Headings, false, true,
                     ""},
        ClassifyCase{"PDF/UA-1 error: skipped from heading level 1 to 3", false, true, Kind::Headings, false, true, ""},
        // Messages that only mention headings are other failures.
        ClassifyCase{"PDF/UA-1 error: heading title is empty", false, true, Kind::Other, false, true, ""},
        ClassifyCase{"missing alt text below a heading", false, true, Kind::Other, false, true, ""},
        ClassifyCase{"PDF/A-2b error: embedding PDFs is currently not supported", true, false, Kind::EmbeddedPdf,
                     true, false, ""},
        ClassifyCase{"PDF/A-2b error: the text `\"a\\nb\"` could not be displayed with any font", true, false,
                     Kind::MissingGlyphs, true, false, "a\nb"},
        ClassifyCase{"PDF/A-2b error: the text `\"\\u{1F600}x\\q\"` could not be displayed with any font", true,
                     false, Kind::MissingGlyphs, true, false, "\xF0\x9F\x98\x80xq"},
        // No closing backtick: up to the end; a quote on one side stays.
        ClassifyCase{"PDF/A-2b error: the text `\"abc could not be displayed with any font", true, false,
                     Kind::MissingGlyphs, true, false, "\"abc could not be displayed with any font"},
        ClassifyCase{"could not be displayed with the font", true, true, Kind::MissingGlyphs, true, true, ""},
        ClassifyCase{"PDF/A-2b error: something else entirely", true, false, Kind::Other, true, false, ""}));

// The deterministic switch alone is no standard, so the result is empty even though the message
// names PDF/UA-1.
TEST(Classify, NothingWithoutAStandard) {
  EXPECT_FALSE(standard::classify("PDF/UA-1 error: missing alt text", {true, false, false}));
}

// The clock value passed in falls in January 2027, so a timestamp taken from it could not equal
// the fixed 2026-01-01.
TEST(ExportOptions, DeterministicExportIgnoresTheClock) {
  const auto options = exporter::options({true, false, false}, 1'800'000'000);
  ASSERT_TRUE(options.ident);
  EXPECT_EQ(*options.ident, "pilvar-deterministic");
  ASSERT_TRUE(options.timestamp);
  EXPECT_EQ(options.timestamp->datetime, *selvo::library::Datetime::from_ymd(2026, 1, 1));
  EXPECT_TRUE(std::holds_alternative<selvo::pdf::Timestamp::Utc>(options.timestamp->zone));
  EXPECT_TRUE(options.tagged);
  EXPECT_FALSE(options.page_ranges);
  EXPECT_FALSE(options.standards.ua);
  EXPECT_FALSE(options.standards.pdfa);
  EXPECT_EQ(options.standards.version, selvo::pdf::PdfVersion::Pdf17);
}

TEST(ExportOptions, NormalExportTakesTheWholeSecond) {
  // 2024-03-01 12:34:56 UTC.
  const auto options = exporter::options({false, true, true}, 1'709'296'496);
  EXPECT_FALSE(options.ident);
  ASSERT_TRUE(options.timestamp);
  const auto expected = selvo::library::Datetime::combine(*selvo::library::Datetime::from_ymd(2024, 3, 1),
                                                          *selvo::library::Datetime::from_hms(12, 34, 56));
  EXPECT_EQ(options.timestamp->datetime, expected);
  // `creator` is a nested optional; both levels must be filled before the double dereference
  // below.
  ASSERT_TRUE(options.creator && *options.creator);
  EXPECT_EQ(**options.creator, "Pilvar 1.8.3");
  EXPECT_TRUE(options.standards.ua);
  EXPECT_EQ(options.standards.pdfa, selvo::pdf::PdfALevel::A2b);
  EXPECT_EQ(options.standards.version, selvo::pdf::PdfVersion::Pdf17);
  EXPECT_TRUE(options.tagged);
}

// Deterministic and archival are combined here: neither switch turns the other off, and PDF/UA
// stays unset.
TEST(ExportOptions, ArchivalAloneChoosesOnlyPdfA) {
  const auto options = exporter::options({true, true, false}, 0);
  EXPECT_EQ(options.standards.pdfa, selvo::pdf::PdfALevel::A2b);
  EXPECT_FALSE(options.standards.ua);
}

// The value is the first second of year 10000, one past 9999-12-31 23:59:59. The export options
// are still returned, just without a timestamp.
TEST(ExportOptions, NoTimestampOutsideTheYears) {
  // Year 10000 and later.
  EXPECT_FALSE(exporter::options({false, false, false}, 253'402'300'800).timestamp);
}

}  // namespace standard_test
}  // namespace pilvar::render
