// The chosen standards: validating a list of them, the errors made of the
// writer's violations, small documents that break one rule each under
// PDF/A and PDF/UA-1, and what an archival file holds when read back.
#include <gtest/gtest.h>

#include "convert/context.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/export.hpp"
#include "support/introspected.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace standards_test {

using namespace selvo::library;
using S = PdfStandard;

std::vector<std::string> hint_texts(const SourceDiagnostic& diagnostic) {
  std::vector<std::string> out;
  for (const Hint& hint : diagnostic.hints) out.emplace_back(hint.text.view());
  return out;
}

// ---- Validating the list -----------------------------------------------------------

struct ListCase {
  std::vector<PdfStandard> list;
  // Accepted: the version, level and PDF/UA-1.
  PdfVersion version = PdfVersion::Pdf17;
  std::optional<PdfALevel> pdfa;
  bool ua = false;
  // Refused: the message and hints.
  std::string message;
  std::vector<std::string> hints;
};

TEST(PdfStandardsCreate, AcceptsOrRefusesEachList) {
  const std::string ua_hint = "PDF/UA-1 requires a version between PDF 1.4 and PDF 1.7";
  const ListCase cases[] = {
      {{}, PdfVersion::Pdf17, std::nullopt, false, "", {}},
      {{S::Pdf20}, PdfVersion::Pdf20, std::nullopt, false, "", {}},
      {{S::A2b, S::Ua1}, PdfVersion::Pdf17, PdfALevel::A2b, true, "", {}},
      {{S::A1b}, PdfVersion::Pdf14, PdfALevel::A1b, false, "", {}},
      {{S::A1a, S::Ua1}, PdfVersion::Pdf14, PdfALevel::A1a, true, "", {}},
      {{S::A3u}, PdfVersion::Pdf17, PdfALevel::A3u, false, "", {}},
      {{S::A4f}, PdfVersion::Pdf20, PdfALevel::A4f, false, "", {}},
      {{S::Ua1}, PdfVersion::Pdf17, std::nullopt, true, "", {}},
      {{S::Pdf14, S::Ua1}, PdfVersion::Pdf14, std::nullopt, true, "", {}},
      {{S::Pdf15, S::A2u}, PdfVersion::Pdf15, PdfALevel::A2u, false, "", {}},
      {{S::A4, S::Ua1}, {}, {}, {},
       "PDF/A-4 and PDF/UA-1 are mutually incompatible because they do not have any overlapping PDF versions",
       {"PDF/A-4 requires version PDF 2.0", ua_hint}},
      {{S::Pdf14, S::Pdf15}, {}, {}, {}, "PDF cannot conform to PDF 1.4 and PDF 1.5 at the same time", {}},
      {{S::Pdf15, S::Pdf14}, {}, {}, {}, "PDF cannot conform to PDF 1.5 and PDF 1.4 at the same time", {}},
      {{S::A2b, S::A2b}, {}, {}, {}, "choose at most one PDF/A standard", {}},
      {{S::Ua1, S::Ua1}, {}, {}, {}, "choose at most one PDF/UA standard", {}},
      {{S::Pdf20, S::A2b}, {}, {}, {}, "PDF 2.0 is not compatible with PDF/A-2b",
       {"PDF/A-2b requires a version between PDF 1.4 and PDF 1.7"}},
      {{S::Pdf17, S::A1b}, {}, {}, {}, "PDF 1.7 is not compatible with PDF/A-1b", {"PDF/A-1b requires version PDF 1.4"}},
      {{S::Pdf20, S::Ua1}, {}, {}, {}, "PDF 2.0 is not compatible with PDF/UA-1", {ua_hint}},
      {{S::Pdf17, S::A2b, S::Ua1, S::Pdf17}, {}, {}, {},
       "PDF cannot conform to PDF 1.7 and PDF 1.7 at the same time", {}},
      // Only the first problem in list order is told.
      {{S::A2b, S::A3b, S::Pdf14, S::Pdf14}, {}, {}, {}, "choose at most one PDF/A standard", {}},
      {{S::Pdf17, S::A4e}, {}, {}, {}, "PDF 1.7 is not compatible with PDF/A-4e", {"PDF/A-4e requires version PDF 2.0"}},
  };
  for (const ListCase& c : cases) {
    const auto result = PdfStandards::create(c.list);
    if (c.message.empty()) {
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->version, c.version);
      EXPECT_EQ(result->pdfa, c.pdfa);
      EXPECT_EQ(result->ua, c.ua);
    } else {
      ASSERT_FALSE(result) << c.message;
      EXPECT_EQ(result.error().message, c.message);
      EXPECT_EQ(result.error().hints, c.hints) << c.message;
    }
  }
}

TEST(ConformanceSet, DisplayForms) {
  const ConformanceSet both{PdfALevel::A2b, true};
  EXPECT_EQ(both.joined(), "PDF/A-2b and PDF/UA-1");
  EXPECT_EQ(both.listed(), "PDF/A-2b, PDF/UA-1");
  EXPECT_EQ((ConformanceSet{PdfALevel::A4, false}).listed(), "PDF/A-4");
  EXPECT_EQ((ConformanceSet{std::nullopt, true}).joined(), "PDF/UA-1");
  EXPECT_EQ(ConformanceSet{}.joined(), "");
}

// ---- Violations as errors ------------------------------------------------------------

const Span kAt = Span::from_raw((std::uint64_t{3} << 48) | 7);
const Span kImageAt = Span::from_raw((std::uint64_t{3} << 48) | 9);

Violation violation(ViolationKind kind, std::optional<Span> at = std::nullopt) {
  Violation v;
  v.kind = kind;
  v.location = at;
  return v;
}

struct ErrorCase {
  Violation violation;
  ConformanceSet set;
  std::string message;
  std::vector<std::string> hints;
  Span position = Span::detached();
  PdfStandards standards = {};
  PdfVersion target = PdfVersion::Pdf17;
};

Violation with(Violation v, auto change) {
  change(v);
  return v;
}

TEST(ConvertValidationError, EachKindHasItsMessageHintsAndPosition) {
  using K = ViolationKind;
  const ConformanceSet a2b{PdfALevel::A2b, false};
  const ConformanceSet ua{std::nullopt, true};
  const ConformanceSet both{PdfALevel::A2a, true};
  const PdfStandards ua_only{true, std::nullopt, PdfVersion::Pdf14};
  const PdfStandards a1b_ua{true, PdfALevel::A1b, PdfVersion::Pdf14};
  const PdfStandards a4{false, PdfALevel::A4, PdfVersion::Pdf20};
  const std::string transparency = "try exporting with a different standard that supports transparency";
  const ErrorCase cases[] = {
      {violation(K::StringTooLong), a2b, "PDF/A-2b error: a PDF string is longer than 32767 characters",
       {"ensure title and author names are short enough"}},
      {violation(K::NameTooLong), a2b, "PDF/A-2b error: a PDF name is longer than 127 characters",
       {"perhaps a font name is too long"}},
      {violation(K::ArrayTooLong), a2b, "PDF/A-2b error: a PDF array is longer than 8191 elements",
       {"this can happen if you have a very long text in a single line"}},
      {violation(K::DictTooLarge), a2b, "PDF/A-2b error: a PDF dictionary has more than 4095 entries",
       {"try reducing the complexity of your document"}},
      {violation(K::NumberTooLarge), a2b, "PDF/A-2b error: a PDF floating point number is larger than the allowed limit",
       {"try exporting with a higher PDF version"}},
      {violation(K::TooManyObjects, kAt), a2b, "PDF/A-2b error: the PDF has too many indirect objects",
       {"reduce the size of your document"}},
      {violation(K::NestingTooDeep), a2b, "PDF/A-2b error: the PDF has too high q nesting",
       {"reduce the number of nested containers"}},
      {violation(K::PostScript, kAt), a2b, "PDF/A-2b error: the PDF contains PostScript code",
       {"conic gradients are not supported in this PDF standard"}, kAt},
      {violation(K::CmykWithoutProfile), a2b, "PDF/A-2b error: the PDF is missing a CMYK profile",
       {"CMYK colors are not yet supported in this export mode"}},
      {with(violation(K::SpotColorant), [](Violation& v) { v.colorant = std::string("Gold \"2\""); }), a2b,
       "spot colorant `\"Gold \\\"2\\\"\"` appeared with multiple distinct fallback colors",
       {"define a particular spot colorant once and store it in a variable to reuse it later"}},
      {with(violation(K::SpotColorant), [](Violation& v) { v.colorant = AllColorant{}; }), a2b,
       "spot colorant `\"all\"` appeared with multiple distinct fallback colors",
       {"define a particular spot colorant once and store it in a variable to reuse it later"}},
      {with(violation(K::SpotColorant), [](Violation& v) { v.colorant = NoneColorant{}; }), a2b,
       "spot colorant `none` appeared with multiple distinct fallback colors",
       {"define a particular spot colorant once and store it in a variable to reuse it later"}},
      {with(violation(K::MissingGlyph, kAt), [](Violation& v) { v.text = "a\nb"; v.font = FontId{4}; }), both,
       "PDF/A-2a, PDF/UA-1 error: the text `\"a\\nb\"` could not be displayed with a font",
       {"try using a different font"}, kAt},
      {violation(K::NoCodePoint), ua, "PDF/UA-1 error: the PDF contains text with missing codepoints",
       {"for complex scripts like Arabic, it might not be possible to produce a compliant document"}},
      {violation(K::NoCodePoint, kAt), ua, "PDF/UA-1 error: the text was not mapped to a code point",
       {"for complex scripts like Arabic, it might not be possible to produce a compliant document"}, kAt},
      {with(violation(K::DisallowedCodePoint), [](Violation& v) { v.character = 0xFEFF; }), ua,
       "PDF/UA-1 error: the PDF contains text with the disallowed codepoint `" + str::char_repr(0xFEFF) + "`", {}},
      {with(violation(K::DisallowedCodePoint, kAt), [](Violation& v) { v.character = 0; }), ua,
       "PDF/UA-1 error: the text contains the disallowed codepoint `\"\\u{0}\"`", {}, kAt},
      {with(violation(K::PrivateUseCodePoint, kAt), [](Violation& v) { v.character = 0xE000; }), both,
       "PDF/A-2a, PDF/UA-1 error: the PDF contains the codepoint `" + str::char_repr(0xE000) + "`",
       {"codepoints from the Unicode private area are forbidden in this export mode"}, kAt},
      {with(violation(K::PrivateUseCodePoint), [](Violation& v) { v.character = 0xE000; }), both,
       "PDF/A-2a, PDF/UA-1 error: the text contains the codepoint `" + str::char_repr(0xE000) + "`",
       {"codepoints from the Unicode private area are forbidden in this export mode"}},
      {violation(K::RestrictiveLicense), both, "PDF/A-2a, PDF/UA-1 error: license of a font is too restrictive",
       {"the font has specified \"Restricted License embedding\" in its metadata",
        "restrictive font licenses are prohibited by PDF/A-2a and PDF/UA-1 because they limit the suitability for "
        "archival"}},
      {violation(K::NoLanguage), ua, "PDF/UA-1 error: missing document language", {"set the language of the document"}},
      {violation(K::NoTitle), ua, "PDF/UA-1 error: missing document title",
       {"set the title with `set document(title: [...])`"}},
      {violation(K::NoAltText, kAt), ua, "PDF/UA-1 error: missing alt text",
       {"make sure your images and equations have alt text"}, kAt},
      {violation(K::NoAltText, kAt), both, "PDF/A-2a, PDF/UA-1 error: missing alt text",
       {"make sure your images and equations have alt text"}, kAt},
      {violation(K::HeadingWithoutTitle), ua, "PDF/UA-1 error: missing heading title", {"please report this as a bug"}},
      {violation(K::NoOutline), ua, "PDF/UA-1 error: missing document outline", {"please report this as a bug"}},
      {violation(K::AnnotationWithoutAlt, kAt), ua, "PDF/UA-1 error: missing annotation alt text",
       {"please report this as a bug"}, kAt},
      {violation(K::NoDate), a2b, "PDF/A-2b error: missing document date", {"set the date of the document"}},
      {violation(K::Transparency), a2b, "PDF/A-2b error: the PDF contains transparency", {transparency}},
      {violation(K::Transparency, kImageAt), a2b, "PDF/A-2b error: the image contains transparency",
       {transparency, "or convert the image to a non-transparent one",
        "you might have to convert SVGs into non-transparent bitmap images"},
       kImageAt},
      {violation(K::Transparency, kAt), a2b, "PDF/A-2b error: the used fill or stroke has transparency",
       {transparency, "or don't use colors with transparency in this export mode"}, kAt},
      {violation(K::SmoothScaling, kImageAt), a2b, "PDF/A-2b error: the image has smooth scaling",
       {"set the `scaling` attribute to `pixelated`"}, kImageAt},
      {violation(K::SmoothScaling), a2b, "PDF/A-2b error: an image in the PDF has smooth scaling",
       {"set the `scaling` attribute of all images to `pixelated`"}},
      {violation(K::EmbeddedFile, kAt), a2b, "PDF/A-2b error: document contains an attached file",
       {"file attachments are not supported in this export mode"}, kAt},
      {with(violation(K::EmbeddedFile), [](Violation& v) { v.file = FileViolation::NoDate; }),
       ConformanceSet{PdfALevel::A3b, false}, "PDF/A-3b error: document date is missing",
       {"the document must have a date when attaching files",
        "`set document(date: none)` must not be used in this case"}},
      {with(violation(K::EmbeddedFile), [](Violation& v) { v.file = FileViolation::NoDescription; }),
       ConformanceSet{PdfALevel::A3b, false}, "PDF/A-3b error: the file description is missing", {}},
      {with(violation(K::EmbeddedFile), [](Violation& v) { v.file = FileViolation::NoMimeType; }),
       ConformanceSet{PdfALevel::A3b, false}, "PDF/A-3b error: the file mime type is missing", {}},
      {violation(K::NoTags), ua, "PDF/UA-1 error: missing document tags", {"please report this as a bug"}},
      {violation(K::EmbeddedPdf, kAt), both, "embedding PDFs is currently not supported in this export mode",
       {"try converting the PDF to an SVG before embedding it"}, kAt},
      {with(violation(K::AccessibilityVersion), [](Violation& v) { v.feature = AccessibleFeature::HeadersFooters; }),
       ua, "PDF/UA-1 error: headers and footers cannot be made accessible in PDF 1.4 files",
       {"set the version to PDF 1.7"}, Span::detached(), ua_only, PdfVersion::Pdf14},
      {violation(K::AccessibilityVersion, kAt), ua,
       "PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.4 files",
       {"select a version between PDF 1.5 and PDF 1.7"}, kAt, ua_only, PdfVersion::Pdf14},
      {violation(K::AccessibilityVersion), ConformanceSet{PdfALevel::A1b, true},
       "PDF/A-1b, PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.4 files",
       {"PDF version must be at least PDF 1.5 to satisfy PDF/A-1b and PDF/UA-1",
        "remove or replace the PDF/A-1b standard, as it prevents PDF versions beyond PDF 1.4"},
       Span::detached(), a1b_ua, PdfVersion::Pdf14},
      {with(violation(K::AccessibilityVersion), [](Violation& v) { v.feature = AccessibleFeature::TableHeaderCell; }),
       ConformanceSet{PdfALevel::A4, false}, "PDF/A-4 error: table header cell cannot be accessibly tagged in PDF 2.0 files",
       {"select a version between PDF 1.5 and PDF 2.0"}, Span::detached(), a4, PdfVersion::Pdf20},
      // Without standards of the export's own there is no version to offer.
      {violation(K::AccessibilityVersion), ua,
       "PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.7 files", {}},
  };
  Document writer({});
  layout::PagedDocument document;
  for (const ErrorCase& c : cases) {
    PdfExportOptions options;
    options.standards = c.standards;
    ExportCtx ctx(writer, document, options);
    ctx.image_span_set.insert(kImageAt);
    const SourceDiagnostic out = convert_validation_error(ctx, c.set, c.violation, c.target);
    EXPECT_EQ(out.level, DiagnosticLevel::Error);
    EXPECT_EQ(std::string(out.message.view()), c.message);
    EXPECT_EQ(hint_texts(out), c.hints) << c.message;
    EXPECT_EQ(out.location.span, c.position) << c.message;
    for (const Hint& hint : out.hints) EXPECT_TRUE(hint.location.is_detached());
  }
}

TEST(ConvertValidationError, NamesTheFontOfTheExport) {
  Document writer({});
  layout::PagedDocument document;
  PdfExportOptions options;
  ExportCtx ctx(writer, document, options);
  const Font font = testing::embedded_font("SourceSans3-Regular.ttf");
  const FontInstance instance = FontInstance::build(font, {});
  ctx.font_instances.push_back(instance);
  Violation v = violation(ViolationKind::MissingGlyph);
  v.text = "x";
  v.font = FontId{0};
  const SourceDiagnostic out = convert_validation_error(ctx, ConformanceSet{PdfALevel::A2b, false}, v, PdfVersion::Pdf17);
  EXPECT_EQ(std::string(out.message.view()),
            "PDF/A-2b error: the text `\"x\"` could not be displayed with font `\"Source Sans 3\"`");
}

// ---- Documents that break one rule ---------------------------------------------------

PdfExportOptions options_for(std::vector<PdfStandard> list, bool dated = true) {
  PdfExportOptions options;
  auto standards = PdfStandards::create(list);
  if (!standards) ADD_FAILURE() << standards.error().message;
  options.standards = standards ? *standards : PdfStandards{};
  if (dated) options.timestamp = Timestamp{*Datetime::from_ymd(2026, 1, 1), Timestamp::Utc{}};
  options.ident = "standards-test";
  return options;
}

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
  const std::string font = display_font(&sans().font());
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
    auto result = write_pdf(document, options_for(c.standards, c.dated));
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
  auto archival = write_pdf(document, options_for({S::A2b}));
  ASSERT_FALSE(archival);
  ASSERT_EQ(archival.error().size(), 1u);
  EXPECT_EQ(std::string(archival.error()[0].message.view()),
            "PDF/A-2b error: a PDF string is longer than 32767 characters");
  testing::export_ok(document, options_for({}));
}

TEST(StandardExport, MissingGlyphIsPlacedAtItsText) {
  auto result = write_pdf(document_with(Fault::MissingGlyph), options_for({S::Ua1}));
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
    const std::vector<std::uint8_t> bytes = testing::export_ok(document_with(c.fault), options_for(c.standards));
    EXPECT_FALSE(bytes.empty());
  }
}

// ---- What an archival and accessible file holds ------------------------------------------

TEST(StandardExport, ArchivalFileCarriesIdentificationIntentAndEmbeddedFonts) {
  layout::PagedDocument document = document_with(Fault::None);
  document.info.author = {Str("Ana"), Str("Ben")};
  const PdfExportOptions options = options_for({S::A2b, S::Ua1});
  const std::vector<std::uint8_t> bytes = testing::export_ok(document, options);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes, *write_pdf(document, options));
  const std::string text = testing::as_text(bytes);
  EXPECT_EQ(text.rfind("%PDF-1.7\n", 0), 0u);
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
  EXPECT_EQ(intent["/S"], "/GTS_PDFA1");
  const nlohmann::json profile = read.resolve(intent["/DestOutputProfile"]);
  EXPECT_EQ(profile["/N"], 3);
  // A version 2 display profile of RGB, with its fixed date.
  const std::string profile_ref = intent["/DestOutputProfile"].get<std::string>();
  const testing::ToolResult data = testing::run_on_pdf(
      bytes, "qpdf --show-object=" + profile_ref.substr(0, profile_ref.find(' ')) + " --filtered-stream-data");
  ASSERT_GT(data.output.size(), 128u);
  EXPECT_EQ(data.output[8], 2);
  EXPECT_EQ(data.output.substr(12, 8), "mntrRGB ");
  EXPECT_EQ(data.output.substr(36, 4), "acsp");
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
      const nlohmann::json type0 = read.resolve(it.value());
      const nlohmann::json cid = read.resolve(type0["/DescendantFonts"][0]);
      const nlohmann::json descriptor = read.resolve(cid["/FontDescriptor"]);
      EXPECT_TRUE(descriptor.contains("/FontFile2") || descriptor.contains("/FontFile3")) << key;
      ++fonts;
    }
  }
  EXPECT_EQ(fonts, 1u);
  // The trailer's identifier is there, derived from the content.
  EXPECT_NE(text.find("/ID ["), std::string::npos);
}

TEST(StandardExport, PlainFilesCarryNoIdentification) {
  const std::vector<std::uint8_t> bytes = testing::export_ok(document_with(Fault::None), options_for({}));
  const std::string text = testing::as_text(bytes);
  EXPECT_EQ(text.find("pdfaid"), std::string::npos);
  EXPECT_EQ(text.find("OutputIntents"), std::string::npos);
}

}  // namespace standards_test
}  // namespace selvo::pdf
