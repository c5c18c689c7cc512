// Small documents that break one rule each under PDF/A and PDF/UA-1, the
// same documents without the fault, and what an archival file holds when
// read back.
#include <gtest/gtest.h>

#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/export.hpp"
#include "support/introspected.hpp"

namespace selvo::pdf {
namespace standards_export_test {

using namespace selvo::library;
using S = PdfStandard;

// The source position that document_with stamps on each glyph of its text, so a test can tell
// whether an error points back at that text.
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

// An argument left empty leaves its field unset, which is how the PDF/A-3 case provokes the errors
// about a missing description and MIME type.
Content attachment(std::optional<std::string> description, std::optional<std::string> mime) {
  library::pdf::AttachElem fields{AttachPath{PathOrStr(std::string("notes.txt")), Str("notes.txt")},
                                  bytes_of("notes"), {}, {}, {}};
  if (mime) fields.mime_type = std::optional<Str>(Str(*mime));
  if (description) fields.description = std::optional<Str>(Str(*description));
  return Content::pack(std::move(fields)).located(Location(11));
}

// A document with a title, text and a shape, and one fault when asked for.
enum class Fault : std::uint8_t {
  None,
  Cmyk,
  Transparency,
  NoTitle,
  MissingGlyph,
  Attachment,
  SpotColorant,
  SameSpot,
  Unmapped,      // a glyph shows no text
  ByteOrderMark, // a glyph shows U+FEFF
  PrivateUse,    // a glyph shows U+E000
  Restricted,    // the font's licence forbids embedding
};

// The face with the embedding bits of its OS/2 table set to "restricted
// licence".
const FontInstance& restricted_sans() {
  static const FontInstance instance = [] {
    const Font original = testing::embedded_font("SourceSans3-Regular.ttf");
    const std::span<const std::uint8_t> data = original.data().as_slice();
    // The patch is made on a copy, so the face that sans() uses keeps its own embedding bits.
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    // Font files are big-endian. The table count is at byte 4, and records of 16 bytes follow from
    // byte 12, each with a four-letter tag and, 8 bytes in, the table's offset from the start of
    // the file.
    const std::size_t tables = (bytes[4] << 8) | bytes[5];
    for (std::size_t i = 0; i < tables; ++i) {
      const std::uint8_t* record = &bytes[12 + 16 * i];
      if (std::string_view(reinterpret_cast<const char*>(record), 4) != "OS/2") continue;
      const std::size_t offset = (std::size_t{record[8]} << 24) | (record[9] << 16) | (record[10] << 8) | record[11];
      // The embedding field is the two bytes at offset 8 of the OS/2 table. Writing 0 and 2 gives
      // the value 2, which stands for restricted licence embedding.
      bytes[offset + 8] = 0;
      bytes[offset + 9] = 2;
    }
    return FontInstance::build(*Font::make(Bytes(std::move(bytes)), 0), {});
  }();
  return instance;
}

// The name and tint stay the same and only the fallback's green changes. Every call makes a new
// colorant object, so two equal spots can only be recognised by comparing values, not pointers.
Paint spot(float green) {
  return Paint(Color(SpotColor{
      std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName(std::string("Gold")), ProcessColor::rgb(1, green, 0)}),
      1}));
}

// Starts from a document that passes and changes one thing. The attachment has to be in the
// element list before the document is built, while the other faults are applied to the finished
// page. Description and MIME type matter only for Fault::Attachment.
layout::PagedDocument document_with(Fault fault, std::optional<std::string> description = "notes",
                                    std::optional<std::string> mime = "text/plain") {
  std::vector<std::tuple<Content, std::size_t, Point>> attached;
  if (fault == Fault::Attachment) attached.emplace_back(attachment(description, mime), 0, Point{});
  layout::PagedDocument document = testing::document_of(1, attached);
  layout::Page& page = document.pages[0];
  if (fault != Fault::NoTitle) document.info.title = Str("Quarterly report");
  // The Tibetan letter U+0F40 has no glyph in this Latin face, while the euro sign does. The euro
  // sign comes last so that its text can be swapped after shaping.
  const std::string text = fault == Fault::MissingGlyph ? "Sales \u0F40 rose" : "Sales rose \u20AC";
  TextItem run = testing::shape_run(fault == Fault::Restricted ? restricted_sans() : sans(), text, 12);
  // Set after shaping and before any fault copies a glyph, so the altered glyph carries the
  // position too.
  run.glyphs.update([](Glyph& glyph) { glyph.span = kAt; });
  // The euro sign's three bytes stand for another character of three.
  if (fault == Fault::ByteOrderMark) run.text = Str("Sales rose \uFEFF");
  // Only the text changes here, not the glyphs. U+20AC, U+FEFF and U+E000 each take three bytes in
  // UTF-8, so the glyph's range over bytes 11 to 14 still fits, and a glyph that exists now claims
  // the other character.
  if (fault == Fault::PrivateUse) run.text = Str("Sales rose \uE000");
  if (fault == Fault::Unmapped) {
    Glyph unmapped = run.glyphs.front();
    // An empty range ties the first glyph to no text: the "S" is still drawn, but nothing says
    // which character it shows.
    unmapped.range = {0, 0};
    run.glyphs.set(0, unmapped);
  }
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

// One export and the exact messages it should give, in order. The defaults describe a dated,
// tagged document whose attachment has all its details, so a case spells out only what differs.
struct DocumentCase {
  Fault fault;
  std::vector<PdfStandard> standards;
  std::vector<std::string> messages;
  bool dated = true;
  std::optional<std::string> description = "notes";
  std::optional<std::string> mime = "text/plain";
  bool tagged = true;
};

TEST(StandardExport, EachFaultIsReportedUnderTheStandardsThatForbidIt) {
  const std::string font = "font `\"Source Sans 3\"`";
  // Cases with two standards also check who objects: the prefix names just the standards that
  // forbid the fault. CMYK without a profile names PDF/A-2b alone, a missing glyph names both, and
  // the clash of spot fallbacks carries no prefix.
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
      {Fault::Unmapped, {S::A2b, S::Ua1}, {"PDF/UA-1 error: the PDF contains text with missing codepoints"}},
      {Fault::Unmapped, {S::A2u}, {"PDF/A-2u error: the PDF contains text with missing codepoints"}},
      {Fault::ByteOrderMark, {S::A2b, S::Ua1},
       {"PDF/UA-1 error: the PDF contains text with the disallowed codepoint `" + str::char_repr(0xFEFF) + "`"}},
      {Fault::PrivateUse, {S::A2a}, {"PDF/A-2a error: the text contains the codepoint `" + str::char_repr(0xE000) + "`"}},
      {Fault::Restricted, {S::A2b, S::Ua1}, {"PDF/A-2b, PDF/UA-1 error: license of " + font + " is too restrictive"}},
      {Fault::None, {S::Ua1}, {"PDF/UA-1 error: missing document tags"}, true, "notes", "text/plain", false},
  };
  for (const DocumentCase& c : cases) {
    const layout::PagedDocument document = document_with(c.fault, c.description, c.mime);
    PdfExportOptions options = testing::under_standards(c.standards, c.dated);
    options.tagged = c.tagged;
    auto result = write_pdf(document, options);
    // The first message is read when an export succeeds against expectation, so each case needs at
    // least one.
    ASSERT_FALSE(result) << c.messages[0];
    std::vector<std::string> messages;
    // A document without a date under PDF/A-3 also misses it as such.
    for (const SourceDiagnostic& d : result.error()) messages.emplace_back(d.message.view());
    // Limited to the undated attachment, because the undated document without a fault expects its
    // missing date to be reported.
    if (c.fault == Fault::Attachment && !c.dated) std::erase(messages, "PDF/A-3b error: missing document date");
    // Compares the whole list, so an additional, repeated or reordered error fails as well.
    EXPECT_EQ(messages, c.messages);
  }
}

TEST(StandardExport, ArchivalFilesKeepTheirOwnStringLimit) {
  layout::PagedDocument document = document_with(Fault::None);
  // 40000 characters exceed the archival limit of 32767. The same document is exported again
  // without a standard at the end, which shows that the limit comes from PDF/A and not from the
  // writer.
  document.info.title = Str(std::string(40000, 't'));
  auto archival = write_pdf(document, testing::under_standards({S::A2b}));
  ASSERT_FALSE(archival);
  ASSERT_EQ(archival.error().size(), 1u);
  EXPECT_EQ(std::string(archival.error()[0].message.view()),
            "PDF/A-2b error: a PDF string is longer than 32767 characters");
  testing::export_ok(document, testing::under_standards({}));
}

TEST(StandardExport, ViolationsAreKeptUpToABudget) {
  layout::PagedDocument document = document_with(Fault::None);
  // The same missing glyph at many places: each place is its own error.
  for (std::uint64_t i = 0; i < 600; ++i) {
    TextItem run = testing::shape_run(sans(), "\u0F40", 12);
    // The low part runs from 100 to 699, so the 600 positions differ from each other and from kAt.
    // With one shared position the errors could not be told apart by place.
    run.glyphs.update([i](Glyph& glyph) { glyph.span = Span::from_raw((std::uint64_t{3} << 48) | (100 + i)); });
    document.pages[0].frame.push(Point{Abs::pt(20), Abs::pt(200)}, text_item(run));
  }
  auto result = write_pdf(document, testing::under_standards({S::A2b}));
  ASSERT_FALSE(result);
  // Of 600 errors 500 are kept, and the export still fails.
  EXPECT_EQ(result.error().size(), 500u);
}

TEST(StandardExport, MissingGlyphIsPlacedAtItsText) {
  auto result = write_pdf(document_with(Fault::MissingGlyph), testing::under_standards({S::Ua1}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error()[0].location.span, kAt);
}

// The counterpart of the fault cases: it shows that their errors come from the fault and not from
// the document they share. Each fault appears here under standards that accept it, or under none.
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
      // Unmapped glyphs and the byte order mark pass where text need not map
      // to Unicode; the private-use area only matters to the accessible
      // levels; a restrictive licence binds only the standards.
      {Fault::Unmapped, {S::A2b}, {}},
      {Fault::ByteOrderMark, {S::A2b}, {}},
      {Fault::PrivateUse, {S::A2u, S::Ua1}, {}},
      {Fault::Restricted, {}, {}},
      {Fault::None, {S::A2b}, {}, true, "notes", "text/plain", false},
  };
  for (const DocumentCase& c : cases) {
    // Only the fault, the standards and the tagging vary here. Description and MIME type come from
    // the defaults of document_with, so the PDF/A-3b attachment is a complete one.
    PdfExportOptions options = testing::under_standards(c.standards);
    options.tagged = c.tagged;
    const std::vector<std::uint8_t> bytes = testing::export_ok(document_with(c.fault), options);
    EXPECT_FALSE(bytes.empty());
  }
}

}  // namespace standards_export_test
}  // namespace selvo::pdf
