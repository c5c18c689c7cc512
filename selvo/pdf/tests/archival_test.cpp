// What an archival and accessible file holds, read back through the
// reader: identification in the metadata, the sRGB output intent, embedded
// fonts; and none of it in a plain file.
#include <gtest/gtest.h>

#include "selvo/pdf/export.hpp"
#include "support/export.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace archival_test {

using namespace selvo::library;
using S = PdfStandard;

// A titled page with a line of text.
layout::PagedDocument titled_text() {
  const FontInstance sans = FontInstance::build(testing::embedded_font("SourceSans3-Regular.ttf"), {});
  layout::PagedDocument document;
  document.pages.push_back(
      testing::page_of({{Point{Abs::pt(20), Abs::pt(40)}, text_item(testing::shape_run(sans, "Sales rose", 12))}}));
  // PDF/UA asks for a title, and the DisplayDocTitle preference checked below has viewers show it
  // in place of the file name.
  document.info.title = Str("Quarterly report");
  return document;
}

// Exports once under both standards and looks at the result in two ways: a text search over the
// raw bytes, then objects resolved through the reader.
TEST(StandardExport, ArchivalFileCarriesIdentificationIntentAndEmbeddedFonts) {
  layout::PagedDocument document = titled_text();
  // Two authors, so that the joined single entry can be told from a list of two.
  document.info.author = {Str("Ana"), Str("Ben")};
  const PdfExportOptions options = testing::under_standards({S::A2b, S::Ua1});
  const std::vector<std::uint8_t> bytes = testing::export_ok(document, options);
  ASSERT_FALSE(bytes.empty());
  // A second write must give identical bytes, so nothing that changes between runs, such as the
  // clock, may reach the file.
  EXPECT_EQ(bytes, *write_pdf(document, options));
  const std::string text = testing::as_text(bytes);
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
  // These strings are found in the raw bytes only while the metadata stream stays uncompressed,
  // which the check for a missing filter further down pins.
  for (const std::string_view part :
       {"<pdfaid:part>2</pdfaid:part>", "<pdfaid:conformance>B</pdfaid:conformance>", "<pdfuaid:part>1</pdfuaid:part>",
        "<pdfaSchema:prefix>pdfuaid</pdfaSchema:prefix>", "<rdf:li>Ana, Ben</rdf:li>",
        "<xmp:CreateDate>2026-01-01</xmp:CreateDate>"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }

  const testing::ReadBack read = testing::read_back(bytes);
  const nlohmann::json catalog = read.catalog();
  ASSERT_TRUE(catalog.contains("/OutputIntents"));
  const nlohmann::json intent = read.resolve(catalog["/OutputIntents"][0]);
  // The subtype keeps this name for PDF/A-2 as well.
  EXPECT_EQ(intent["/S"], "/GTS_PDFA1");
  const nlohmann::json profile = read.resolve(intent["/DestOutputProfile"]);
  EXPECT_EQ(profile["/N"], 3);
  // A version 2 display profile of RGB, with its fixed date.
  const std::string profile_ref = intent["/DestOutputProfile"].get<std::string>();
  // The reference reads like "12 0 R", and qpdf takes just the number before the first space. The
  // stream data comes back with its filters undone.
  const testing::ToolResult data = testing::run_on_pdf(
      bytes, "qpdf --show-object=" + profile_ref.substr(0, profile_ref.find(' ')) + " --filtered-stream-data");
  // An ICC header is 128 bytes long, and the fixed offsets read below all lie inside it.
  ASSERT_GT(data.output.size(), 128u);
  EXPECT_EQ(data.output[8], 2);
  EXPECT_EQ(data.output.substr(12, 8), "mntrRGB ");
  EXPECT_EQ(data.output.substr(36, 4), "acsp");
  // Big-endian 16-bit numbers for year, month and day: 0x07EA is 7 * 256 + 234 = 2026. The
  // explicit length keeps the zero bytes.
  EXPECT_EQ(data.output.substr(24, 6), std::string("\x07\xEA\0\x01\0\x01", 6));
  EXPECT_EQ(read.resolve(catalog["/ViewerPreferences"])["/DisplayDocTitle"], true);
  const nlohmann::json metadata = read.resolve(catalog["/Metadata"]);
  EXPECT_EQ(metadata["/Subtype"], "/XML");
  EXPECT_FALSE(metadata.contains("/Filter"));

  // Every font of every page is embedded.
  std::size_t fonts = 0;
  for (const nlohmann::json& page : read.pages()) {
    const nlohmann::json resources = read.resolve(page["/Resources"]);
    const nlohmann::json page_fonts = read.resolve(resources["/Font"]);
    for (auto it = page_fonts.begin(); it != page_fonts.end(); ++it) {
      const std::string key = it.key();
      // A composite font holds no font program itself; the way to it leads through the descendant
      // font and its descriptor.
      const nlohmann::json type0 = read.resolve(it.value());
      const nlohmann::json cid = read.resolve(type0["/DescendantFonts"][0]);
      const nlohmann::json descriptor = read.resolve(cid["/FontDescriptor"]);
      EXPECT_TRUE(descriptor.contains("/FontFile2") || descriptor.contains("/FontFile3")) << key;
      ++fonts;
    }
  }
  // Without this count the loops would pass on a file with no fonts. One run in one font gives
  // exactly one.
  EXPECT_EQ(fonts, 1u);
  // The trailer's identifier is there, derived from the content.
  EXPECT_NE(text.find("/ID ["), std::string::npos);
}

TEST(StandardExport, PlainFilesCarryNoIdentification) {
  const std::vector<std::uint8_t> bytes = testing::export_ok(titled_text(), testing::under_standards({}));
  const std::string text = testing::as_text(bytes);
  EXPECT_EQ(text.find("pdfaid"), std::string::npos);
  EXPECT_EQ(text.find("OutputIntents"), std::string::npos);
}

}  // namespace archival_test
}  // namespace selvo::pdf
