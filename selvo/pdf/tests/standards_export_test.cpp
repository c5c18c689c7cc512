// Small documents that break one rule each under PDF/A and PDF/UA-1, the
// same documents without the fault, and what an archival file holds when
// read back.
#include <gtest/gtest.h>

#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/export.hpp"
#include "support/introspected.hpp"

namespace selvo::pdf {
namespace standards_export_test {

using namespace selvo::library;
using S = PdfStandard;

const Span kAt = Span::from_raw((std::uint64_t{3} << 48) | 7);

// ---- Documents that break one rule ---------------------------------------------------

const FontInstance& sans() {
  static const FontInstance instance = FontInstance::build(testing::embedded_font("SourceSans3-Regular.ttf"), {});
  return instance;
}

FrameItem rect(Paint paint) {
  return shape_item(
      Shape{RectGeometry{Size{Abs::pt(40), Abs::pt(20)}}, std::move(paint), FillRule::NonZero, std::nullopt});
}

Bytes bytes_of(std::string_view text) {
  return Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Content attachment(std::optional<std::string> description, std::optional<std::string> mime) {
  library::pdf::AttachElem fields{AttachPath{PathOrStr(std::string("notes.txt")), Str("notes.txt")},
                                  bytes_of("notes"), {}, {}, {}};
  if (mime) fields.mime_type = std::optional<Str>(Str(*mime));
  if (description) fields.description = std::optional<Str>(Str(*description));
  return Content::pack(std::move(fields)).located(Location(11));
}

// A document with a title, text and a shape, and one fault when asked for.
enum class Fault : std::uint8_t { None, Cmyk, Transparency, NoTitle, MissingGlyph, Attachment, SpotColorant, SameSpot };

Paint spot(float green) {
  return Paint(Color(SpotColor{
      std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName(std::string("Gold")), ProcessColor::rgb(1, green, 0)}),
      1}));
}

layout::PagedDocument document_with(Fault fault, std::optional<std::string> description = "notes",
                                    std::optional<std::string> mime = "text/plain") {
  std::vector<std::tuple<Content, std::size_t, Point>> attached;
  if (fault == Fault::Attachment) attached.emplace_back(attachment(description, mime), 0, Point{});
  layout::PagedDocument document = testing::document_of(1, attached);
  layout::Page& page = document.pages[0];
  if (fault != Fault::NoTitle) document.info.title = Str("Quarterly report");
  const std::string text = fault == Fault::MissingGlyph ? "Sales \u0F40 rose" : "Sales rose";
  TextItem run = testing::shape_run(sans(), text, 12);
  for (Glyph& glyph : run.glyphs) glyph.span = kAt;
  page.frame.push(Point{Abs::pt(20), Abs::pt(40)}, text_item(run));
  Paint paint = ProcessColor::rgb(0.2f, 0.4f, 0.6f);
  if (fault == Fault::Cmyk) paint = ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f);
  if (fault == Fault::Transparency) paint = ProcessColor::rgb(0.2f, 0.4f, 0.6f, 0.5f);
  page.frame.push(Point{Abs::pt(20), Abs::pt(80)}, rect(paint));
  // One colorant drawn twice, with the same or another fallback.
  if (fault == Fault::SpotColorant || fault == Fault::SameSpot) {
    page.frame.push(Point{Abs::pt(20), Abs::pt(120)}, rect(spot(0.8f)));
    page.frame.push(Point{Abs::pt(20), Abs::pt(160)}, rect(spot(fault == Fault::SameSpot ? 0.8f : 0.6f)));
  }
  return document;
}

struct DocumentCase {
  Fault fault;
  std::vector<PdfStandard> standards;
  std::vector<std::string> messages;
  bool dated = true;
  std::optional<std::string> description = "notes";
  std::optional<std::string> mime = "text/plain";
};

TEST(StandardExport, EachFaultIsReportedUnderTheStandardsThatForbidIt) {
  const std::string font = "font `\"Source Sans 3\"`";
  const DocumentCase cases[] = {
      {Fault::Cmyk, {S::A2b, S::Ua1}, {"PDF/A-2b error: the PDF is missing a CMYK profile"}},
      {Fault::Transparency, {S::A1b}, {"PDF/A-1b error: the PDF contains transparency"}},
      {Fault::NoTitle, {S::A2b, S::Ua1}, {"PDF/UA-1 error: missing document title"}},
      {Fault::MissingGlyph, {S::A2b, S::Ua1},
       {"PDF/A-2b, PDF/UA-1 error: the text `\"\u0F40\"` could not be displayed with " + font}},
      {Fault::Attachment, {S::A2b}, {"PDF/A-2b error: document contains an attached file"}},
      {Fault::Attachment, {S::A3b}, {"PDF/A-3b error: the file description is missing",
                                     "PDF/A-3b error: the file mime type is missing"},
       true, std::nullopt, std::nullopt},
      {Fault::Attachment, {S::A3b}, {"PDF/A-3b error: document date is missing"}, false},
      {Fault::None, {S::A2b}, {"PDF/A-2b error: missing document date"}, false},
      {Fault::SpotColorant, {S::A2b, S::Ua1}, {"spot colorant `\"Gold\"` appeared with multiple distinct fallback colors"}},
  };
  for (const DocumentCase& c : cases) {
    const layout::PagedDocument document = document_with(c.fault, c.description, c.mime);
    auto result = write_pdf(document, testing::under_standards(c.standards, c.dated));
    ASSERT_FALSE(result) << c.messages[0];
    std::vector<std::string> messages;
    // A document without a date under PDF/A-3 also misses it as such.
    for (const SourceDiagnostic& d : result.error()) messages.emplace_back(d.message.view());
    if (c.fault == Fault::Attachment && !c.dated) std::erase(messages, "PDF/A-3b error: missing document date");
    EXPECT_EQ(messages, c.messages);
  }
}

TEST(StandardExport, ArchivalFilesKeepTheirOwnStringLimit) {
  layout::PagedDocument document = document_with(Fault::None);
  document.info.title = Str(std::string(40000, 't'));
  auto archival = write_pdf(document, testing::under_standards({S::A2b}));
  ASSERT_FALSE(archival);
  ASSERT_EQ(archival.error().size(), 1u);
  EXPECT_EQ(std::string(archival.error()[0].message.view()),
            "PDF/A-2b error: a PDF string is longer than 32767 characters");
  testing::export_ok(document, testing::under_standards({}));
}

TEST(StandardExport, MissingGlyphIsPlacedAtItsText) {
  auto result = write_pdf(document_with(Fault::MissingGlyph), testing::under_standards({S::Ua1}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()[0].location.span, kAt);
}

TEST(StandardExport, DocumentsWithoutTheirFaultExportCleanly) {
  // The same documents without the fault, or under standards that allow it.
  const DocumentCase cases[] = {
      {Fault::None, {S::A2b, S::Ua1}, {}},
      {Fault::None, {S::A2b}, {}},
      {Fault::None, {S::Ua1}, {}},
      {Fault::None, {S::A1b, S::Ua1}, {}},
      {Fault::Transparency, {S::A2b, S::Ua1}, {}},
      {Fault::Cmyk, {S::Ua1}, {}},
      {Fault::NoTitle, {S::A2b}, {}},
      {Fault::Attachment, {S::A3b}, {}},
      {Fault::MissingGlyph, {}, {}},
      {Fault::SameSpot, {S::A2b, S::Ua1}, {}},
      {Fault::SpotColorant, {S::Ua1}, {}},
  };
  for (const DocumentCase& c : cases) {
    const std::vector<std::uint8_t> bytes = testing::export_ok(document_with(c.fault), testing::under_standards(c.standards));
    EXPECT_FALSE(bytes.empty());
  }
}

}  // namespace standards_export_test
}  // namespace selvo::pdf
