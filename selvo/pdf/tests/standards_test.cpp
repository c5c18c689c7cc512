// The chosen standards: validating a list of them, and the errors made of
// the writer's violations.
#include <gtest/gtest.h>

#include "convert/context.hpp"
#include "selvo/library/foundations/str.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace standards_test {

using namespace selvo::library;
using S = PdfStandard;

// Feeds tables of cases to PdfStandards::create and convert_validation_error and compares the
// results field by field. The list test checks either the resolved version, level and PDF/UA-1
// flag or the refusal's message and hints. The error tests build a Violation and pass it on with a
// ConformanceSet and an ExportCtx, whose image spans and font instances influence the wording.
// Hints are flattened here to plain strings in their order, so a table row can state them directly
// and a changed order fails the test.
std::vector<std::string> hint_texts(const SourceDiagnostic& diagnostic) {
  std::vector<std::string> out;
  for (const Hint& hint : diagnostic.hints) out.emplace_back(hint.text.view());
  return out;
}

// ---- Validating the list -----------------------------------------------------------

struct ListCase {
  // The order matters to the outcome: {Pdf14, Pdf15} is refused naming PDF 1.4 first, and {Pdf15,
  // Pdf14} naming PDF 1.5 first.
  std::vector<PdfStandard> list;
  // Accepted: the version, level and PDF/UA-1.
  PdfVersion version = PdfVersion::Pdf17;
  // Stays empty when the list names no PDF/A standard, as for {Ua1} alone.
  std::optional<PdfALevel> pdfa;
  bool ua = false;
  // Refused: the message and hints.
  std::string message;
  // Compared as a whole, so an empty list demands that no hint is given, as when two plain
  // versions clash.
  std::vector<std::string> hints;
};

// An accepted list without a version gets one from its standards: {A1b} resolves to PDF 1.4, {A4f}
// to PDF 2.0, and {A2b, Ua1} to PDF 1.7, the top of the range both allow. A listed version is kept
// when it fits, so {Pdf15, A2u} stays at PDF 1.5. Repeating an entry is refused even though both
// say the same, as with Pdf17 given twice.
TEST(PdfStandardsCreate, AcceptsOrRefusesEachList) {
  // Shared by the two rows where PDF/UA-1 limits the version, once against PDF/A-4 and once
  // against a listed PDF 2.0.
  const std::string ua_hint = "PDF/UA-1 requires a version between PDF 1.4 and PDF 1.7";
  // In refused rows the three {} after the list only fill the places of version, level and flag;
  // the loop does not compare them.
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
    // The empty message is what marks a row as accepted, so a refused row has to state its message
    // or it would be checked as a success.
    if (c.message.empty()) {
      // The streamed error() is evaluated only when the assertion fails, which is when the result
      // holds an error. Leaving the test here also keeps the reads through result-> below from
      // touching a value that is not there.
      ASSERT_TRUE(result) << result.error().message;
      EXPECT_EQ(result->version, c.version);
      EXPECT_EQ(result->pdfa, c.pdfa);
      EXPECT_EQ(result->ua, c.ua);
    } else {
      // Guards the calls to error() below, which need a refused result.
      ASSERT_FALSE(result) << c.message;
      EXPECT_EQ(result.error().message, c.message);
      EXPECT_EQ(result.error().hints, c.hints) << c.message;
    }
  }
}

// The two forms differ only when both standards are set: joined() puts "and" between the names,
// listed() a comma. The errors expected further down use both, the comma form in the prefix
// "PDF/A-2a, PDF/UA-1 error:" and the "and" form inside hints. An empty set gives an empty string.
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
// Must differ from kAt, because the test registers only this one as the span of an image. The same
// Transparency violation is then told as "the image contains transparency" here and as "the used
// fill or stroke has transparency" at kAt.
const Span kImageAt = Span::from_raw((std::uint64_t{3} << 48) | 9);

// Leaves the kind-specific fields at their defaults, and some rows rely on that: EmbeddedFile with
// no file problem set expects the plain "contains an attached file" message, and
// AccessibilityVersion with no feature set expects the one about links and other annotations.
Violation violation(ViolationKind kind, std::optional<Span> at = std::nullopt) {
  Violation v;
  v.kind = kind;
  v.location = at;
  return v;
}

// One violation, the circumstances it is converted in and the diagnostic expected. The fields with
// defaults come last, so most rows can end after the hints or the position.
struct ErrorCase {
  Violation violation;
  ConformanceSet set;
  // The full text with its prefix. The SpotColorant and EmbeddedPdf rows expect no "PDF/A-2b
  // error:" style prefix, although their sets are not empty.
  std::string message;
  std::vector<std::string> hints;
  // Detached also where the violation has a span that the error must not carry: the TooManyObjects
  // row passes kAt and keeps this default.
  Span position = Span::detached();
  // The standards chosen for the export, which go into its options, as opposed to the set the
  // violation is reported against. Rows for AccessibilityVersion fill it in, since their version
  // hints depend on it.
  PdfStandards standards = {};
  // Handed to the conversion as the version being written; AccessibilityVersion messages are
  // expected to name it, as in "in PDF 1.4 files".
  PdfVersion target = PdfVersion::Pdf17;
};

// Works on its own copy and returns it, so a row can set a field such as the colorant or character
// in the middle of the table's initializer.
Violation with(Violation v, auto change) {
  change(v);
  return v;
}

TEST(ConvertValidationError, EachKindHasItsMessageHintsAndPosition) {
  using K = ViolationKind;
  const ConformanceSet a2b{PdfALevel::A2b, false};
  const ConformanceSet ua{std::nullopt, true};
  // Has two members, so its rows check that the prefix lists both names.
  const ConformanceSet both{PdfALevel::A2a, true};
  // The fields are the PDF/UA-1 flag, the PDF/A level and the version. PDF/UA-1 alone allows up to
  // PDF 1.7, so the expected hints offer a higher version.
  const PdfStandards ua_only{true, std::nullopt, PdfVersion::Pdf14};
  // PDF/A-1b allows PDF 1.4 only, so no version can satisfy both the feature and the standard. The
  // expected hints therefore name the minimum version and then suggest removing PDF/A-1b.
  const PdfStandards a1b_ua{true, PdfALevel::A1b, PdfVersion::Pdf14};
  const PdfStandards a4{false, PdfALevel::A4, PdfVersion::Pdf20};
  // First hint of each Transparency row. With no position it stands alone, a fill or stroke adds
  // one more, and an image adds two, which makes three.
  const std::string transparency = "try exporting with a different standard that supports transparency";
  // Several kinds appear both with and without a position, because the wording changes:
  // SmoothScaling speaks of "the image" at a span and of "an image in the PDF" without one. For
  // U+FEFF and U+E000 the expected text is built with str::char_repr, so those rows check where
  // the character is placed in the message and not how it is written.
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
    // A fresh context for each row, so nothing carries over. Its font instances stay empty, which
    // is why the MissingGlyph row with FontId{4} expects the general "with a font" instead of a
    // name.
    ExportCtx ctx(writer, document, options);
    // This entry is what makes a violation at kImageAt count as one of an image; kAt is left out
    // on purpose of the comparison.
    ctx.image_span_set.insert(kImageAt);
    const SourceDiagnostic out = convert_validation_error(ctx, c.set, c.violation, c.target);
    EXPECT_EQ(out.level, DiagnosticLevel::Error);
    // EXPECT lets the remaining rows run after a mismatch, and the message streamed by the checks
    // below tells which row failed.
    EXPECT_EQ(std::string(out.message.view()), c.message);
    EXPECT_EQ(hint_texts(out), c.hints) << c.message;
    EXPECT_EQ(out.location.span, c.position) << c.message;
    // Hints carry no position of their own, even in rows where the error itself has one.
    for (const Hint& hint : out.hints) EXPECT_TRUE(hint.location.is_detached());
  }
}

// Counterpart of the MissingGlyph row above: here the context knows the font, so the message must
// name it.
TEST(ConvertValidationError, NamesTheFontOfTheExport) {
  Document writer({});
  layout::PagedDocument document;
  PdfExportOptions options;
  ExportCtx ctx(writer, document, options);
  const Font font = testing::embedded_font("SourceSans3-Regular.ttf");
  const FontInstance instance = FontInstance::build(font, {});
  // The first instance pushed gets index 0, which is what FontId{0} below refers to; the two have
  // to stay in step.
  ctx.font_instances.push_back(instance);
  Violation v = violation(ViolationKind::MissingGlyph);
  v.text = "x";
  v.font = FontId{0};
  const SourceDiagnostic out = convert_validation_error(ctx, ConformanceSet{PdfALevel::A2b, false}, v, PdfVersion::Pdf17);
  // The name expected is the font's family name, "Source Sans 3", and not the name of the file it
  // was loaded from.
  EXPECT_EQ(std::string(out.message.view()),
            "PDF/A-2b error: the text `\"x\"` could not be displayed with font `\"Source Sans 3\"`");
}

}  // namespace standards_test
}  // namespace selvo::pdf
