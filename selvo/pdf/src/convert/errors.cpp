/*
 * Turns the failures of the PDF writer into source diagnostics with a message, a span and hints.
 * Control enters at convert_writer_error, which either converts a list of standards violations one
 * by one through convert_validation_error or turns any other failure into a single diagnostic. The
 * helpers only build text: they read the export context for font names, the chosen standards and
 * the spans of images, and change nothing in it. Wording that depends on the standards comes from
 * the conformance set each violation carries, while version advice comes from the standards in the
 * export options.
 */
#include "convert/context.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::pdf {

namespace {

// For failures with no place in the document: the span is detached, so the hints have to tell the
// user where to look.
library::SourceDiagnostic error(std::string message) {
  return library::SourceDiagnostic::error(library::Span::detached(), library::SharedString(message));
}

// Shared by the limits for which a newer file version is offered as a way out: numbers, arrays,
// dictionaries, strings and graphics state depth. Names, object counts and object nesting get
// other advice, so this hint must not be added to them by default.
constexpr std::string_view kRaiseVersion = "set the PDF version to PDF 1.5 or later";

// Each case returns its own diagnostic and the switch has no default, so a new LimitKind without a
// case still compiles and falls through to the general message at the end.
library::SourceDiagnostic limit_error(LimitKind kind) {
  switch (kind) {
    case LimitKind::Number:
      return error("a PDF floating point number is larger than the allowed limit").with_hint(kRaiseVersion);
    case LimitKind::Array:
      return error("a PDF array is longer than 8191 elements")
          .with_hint(kRaiseVersion)
          .with_hint("this can happen if you have a very long text in a single line");
    case LimitKind::Dict:
      return error("a PDF dictionary has more than 4095 entries")
          .with_hint(kRaiseVersion)
          .with_hint("alternatively, try reducing the complexity of your document");
    case LimitKind::String:
      return error("a PDF string is longer than 65535 bytes").with_hint(kRaiseVersion);
    case LimitKind::Name:
      return error("a PDF name is longer than 127 bytes")
          .with_hint("spot colorant names are written as PDF names; try a shorter name");
    case LimitKind::Objects:
      return error("a PDF file has more than 8388607 objects")
          .with_hint("try splitting the document or reducing its complexity");
    case LimitKind::Nesting:
      return error("a PDF object nests arrays and dictionaries more than 64 levels deep")
          .with_hint("please report this as a bug");
    case LimitKind::GraphicsDepth:
      return error("a PDF page nests graphics states more than 28 levels deep")
          .with_hint(kRaiseVersion)
          .with_hint("this can happen with deeply nested transformed or clipped content");
  }
  // Reached only for a kind that no case handles. Unlike convert_validation_error, which faults on
  // an unknown kind, this still gives the user an ordinary error.
  return error("a PDF limit was exceeded");
}

// Reports a failure of a PDF placed in the document. It points at the place the error carries and
// falls back to a detached span, so a missing location is no failure here.
library::SourceDiagnostic embedded_pdf_error(const EmbeddedPdfError& e, const ExportCtx& ctx) {
  const library::Span span = e.location.value_or(library::Span::detached());
  auto at = [&](std::string message) {
    return library::SourceDiagnostic::error(span, library::SharedString(message));
  };
  switch (e.kind) {
    case EmbeddedPdfError::Kind::VersionTooHigh: {
      // Both sides of the comparison go into the hints: the target is the export's own version,
      // and e.version is bare text that needs the "PDF " prefix, so "2.0" reads as "PDF 2.0".
      const std::string target = version_name(ctx.options.standards.version);
      const std::string own = "PDF " + e.version;
      return at("the version of the PDF is too high")
          .with_hint("the current export target is " + target + ", while the PDF has version " + own)
          .with_hint("raise the export target to " + own + " or higher")
          .with_hint("or preprocess the PDF to convert it to a lower version");
    }
    case EmbeddedPdfError::Kind::PageOutOfRange:
      return at("invalid page number for PDF file").with_hint("the PDF has fewer pages than the page asked for");
    case EmbeddedPdfError::Kind::Encrypted:
      return at("the PDF is encrypted").with_hint("remove the password protection from the PDF first");
    case EmbeddedPdfError::Kind::Corrupt:
      // Corrupt leaves the switch on purpose and shares the closing return, which also serves any
      // kind added later without a case.
      break;
  }
  return at("the PDF could not be read because it is damaged").with_hint("try repairing or re-saving the PDF");
}

// The font as the typesetter names it, "a font" when the writer's font
// is not one of the export's.
std::string violation_font(const ExportCtx& ctx, std::optional<FontId> font) {
  // The order of the tests matters: the optional is dereferenced only once it is known to hold a
  // value. The index must also be below the size, so with three font instances 0 to 2 are looked
  // up and 3 gives "a font".
  if (!font || font->index >= ctx.font_instances.size()) return "a font";
  return display_font(&ctx.font_instances[font->index].font());
}

std::string backticked(std::string text) { return "`" + text + "`"; }

// The highest version the export's own standards allow and the standard
// that limits it; none without standards.
struct VersionLimit {
  // Inclusive: a file of exactly this version still satisfies the standards.
  PdfVersion highest;
  std::string standard;
};

// Combines up to two limits, the range of the PDF/A level and the 1.7 ceiling used here for
// PDF/UA-1. With one standard, that one sets the limit and gives the name; with both, the lower
// version wins.
std::optional<VersionLimit> version_limit(const PdfStandards& standards) {
  const std::optional<PdfALevel> level = standards.pdfa;
  if (!level && !standards.ua) return std::nullopt;
  const std::string level_name = level ? std::string(pdfa_level_name(*level)) : "";
  // The range is asked for with the level alone, its second member false, so the result is the
  // level's own limit.
  if (!standards.ua) return VersionLimit{version_range(ConformanceSet{level, false}).highest, level_name};
  if (!level) return VersionLimit{PdfVersion::Pdf17, "PDF/UA-1"};
  const PdfVersion level_highest = version_range(ConformanceSet{level, false}).highest;
  // The name must belong to the standard that sets the limit, since the hint tells the user to
  // remove it. For part 4 PDF/UA-1 is named, for the other parts the level. A new part whose range
  // goes beyond 1.7 would need the same treatment as part 4.
  return VersionLimit{std::min(level_highest, PdfVersion::Pdf17),
                      pdfa_part(*level) == 4 ? std::string("PDF/UA-1") : level_name};
}

// Builds the error for a feature that needs a newer version than the one exported, then picks
// advice by comparing the required version with the highest the chosen standards allow. The
// version parameter appears only in the message; the limit is read from the export options.
library::SourceDiagnostic accessibility_version(const ExportCtx& ctx, const ConformanceSet& set,
                                                const Violation& violation, PdfVersion version,
                                                library::Span span, const std::string& prefix) {
  std::string subject;
  // The starting value covers annotations and table header cells; only headers and footers raise
  // it, to 1.7. A new feature with another requirement has to set it in its case.
  PdfVersion required = PdfVersion::Pdf15;
  switch (violation.feature) {
    case AccessibleFeature::Annotations:
      subject = "links and other annotations cannot be navigated accessibly in ";
      break;
    case AccessibleFeature::HeadersFooters:
      subject = "headers and footers cannot be made accessible in ";
      required = PdfVersion::Pdf17;
      break;
    case AccessibleFeature::TableHeaderCell:
      subject = "table header cell cannot be accessibly tagged in ";
      break;
  }
  library::SourceDiagnostic out = library::SourceDiagnostic::error(
      span, library::SharedString(prefix + " " + subject + version_name(version) + " files"));
  // Without a PDF/A level or PDF/UA there is no upper bound to advise on, so the error goes out
  // without hints.
  const std::optional<VersionLimit> limit = version_limit(ctx.options.standards);
  if (!limit) return out;
  // With PDF/UA-1 alone the limit is 1.7: annotations need 1.5, so a range from 1.5 to 1.7 is
  // offered.
  if (required < limit->highest) {
    return std::move(out).with_hint("select a version between " + version_name(required) + " and " +
                                    version_name(limit->highest));
  }
  // Headers and footers under PDF/UA-1 alone need 1.7 and may not exceed it, so a single version
  // is left and a range would be pointless.
  if (required == limit->highest) return std::move(out).with_hint("set the version to " + version_name(required));
  // Here the requirement lies above the limit, so no version satisfies both. Headers and footers
  // with a level that ends below 1.7 come here, and the only way out is to drop the limiting
  // standard.
  return std::move(out)
      .with_hint("PDF version must be at least " + version_name(required) + " to satisfy " + set.joined())
      .with_hint("remove or replace the " + limit->standard + " standard, as it prevents PDF versions beyond " +
                 version_name(limit->highest));
}

}  // namespace

// Maps one violation to one diagnostic. The set should be the one the violation belongs to, as it
// supplies the prefix and the standards named in some hints. Each case chooses between the
// violation's own span and a detached one.
library::SourceDiagnostic convert_validation_error(const ExportCtx& ctx, const ConformanceSet& set,
                                                   const Violation& violation, PdfVersion version) {
  const std::string prefix = set.listed() + " error:";
  const library::Span carried = violation.location.value_or(library::Span::detached());
  // Kept apart from the span because several cases change their wording when there is no place to
  // point at, speaking of the PDF as a whole instead of the text or image.
  const bool located = violation.location.has_value();
  // The prefix naming the standards is on by default. Spot colorants and embedded PDFs pass false,
  // so their messages stand without it.
  auto make = [&](library::Span span, std::string message, bool with_prefix = true) {
    return library::SourceDiagnostic::error(span,
                                            library::SharedString(with_prefix ? prefix + " " + message : message));
  };
  const library::Span none = library::Span::detached();
  switch (violation.kind) {
    case ViolationKind::StringTooLong:
      return make(none, "a PDF string is longer than 32767 characters")
          .with_hint("ensure title and author names are short enough");
    case ViolationKind::NameTooLong:
      return make(none, "a PDF name is longer than 127 characters").with_hint("perhaps a font name is too long");
    case ViolationKind::ArrayTooLong:
      return make(none, "a PDF array is longer than 8191 elements")
          .with_hint("this can happen if you have a very long text in a single line");
    case ViolationKind::DictTooLarge:
      return make(none, "a PDF dictionary has more than 4095 entries")
          .with_hint("try reducing the complexity of your document");
    case ViolationKind::NumberTooLarge:
      return make(none, "a PDF floating point number is larger than the allowed limit")
          .with_hint("try exporting with a higher PDF version");
    case ViolationKind::TooManyObjects:
      return make(none, "the PDF has too many indirect objects").with_hint("reduce the size of your document");
    case ViolationKind::NestingTooDeep:
      return make(none, "the PDF has too high q nesting").with_hint("reduce the number of nested containers");
    case ViolationKind::PostScript:
      return make(carried, "the PDF contains PostScript code")
          .with_hint("conic gradients are not supported in this PDF standard");
    case ViolationKind::CmykWithoutProfile:
      return make(none, "the PDF is missing a CMYK profile")
          .with_hint("CMYK colors are not yet supported in this export mode");
    // The colorant is a variant with three outcomes: a named one and the "all" colorant are passed
    // through repr, while the remaining alternative is the bare word none. An alternative added to
    // the variant would also be shown as none.
    case ViolationKind::SpotColorant: {
      std::string colorant;
      if (const auto* named = std::get_if<std::string>(&violation.colorant)) {
        colorant = library::str::repr(*named);
      } else if (std::holds_alternative<AllColorant>(violation.colorant)) {
        colorant = library::str::repr("all");
      } else {
        colorant = "none";
      }
      return make(none, "spot colorant " + backticked(colorant) + " appeared with multiple distinct fallback colors",
                  false)
          .with_hint("define a particular spot colorant once and store it in a variable to reuse it later");
    }
    // The font is optional in the violation; violation_font supplies "a font" when it is absent or
    // unknown, so the sentence stays complete.
    case ViolationKind::MissingGlyph:
      return make(carried, "the text " + backticked(library::str::repr(violation.text)) +
                               " could not be displayed with " + violation_font(ctx, violation.font))
          .with_hint("try using a different font");
    case ViolationKind::NoCodePoint:
      return make(carried, located ? "the text was not mapped to a code point"
                                   : "the PDF contains text with missing codepoints")
          .with_hint("for complex scripts like Arabic, it might not be possible to produce a compliant document");
    case ViolationKind::DisallowedCodePoint:
      return make(carried, std::string(located ? "the text contains" : "the PDF contains text with") +
                               " the disallowed codepoint " +
                               backticked(library::str::char_repr(violation.character)));
    case ViolationKind::PrivateUseCodePoint:
      return make(carried, std::string(located ? "the PDF" : "the text") + " contains the codepoint " +
                               backticked(library::str::char_repr(violation.character)))
          .with_hint("codepoints from the Unicode private area are forbidden in this export mode");
    case ViolationKind::RestrictiveLicense:
      return make(none, "license of " + violation_font(ctx, violation.font) + " is too restrictive")
          .with_hint("the font has specified \"Restricted License embedding\" in its metadata")
          .with_hint("restrictive font licenses are prohibited by " + set.joined() +
                     " because they limit the suitability for archival");
    case ViolationKind::NoLanguage:
      return make(none, "missing document language").with_hint("set the language of the document");
    case ViolationKind::NoTitle:
      return make(none, "missing document title").with_hint("set the title with `set document(title: [...])`");
    case ViolationKind::NoAltText:
      return make(carried, "missing alt text").with_hint("make sure your images and equations have alt text");
    case ViolationKind::HeadingWithoutTitle:
      return make(none, "missing heading title").with_hint("please report this as a bug");
    case ViolationKind::NoOutline:
      return make(none, "missing document outline").with_hint("please report this as a bug");
    case ViolationKind::AnnotationWithoutAlt:
      return make(carried, "missing annotation alt text").with_hint("please report this as a bug");
    case ViolationKind::NoDate:
      return make(none, "missing document date").with_hint("set the date of the document");
    case ViolationKind::Transparency: {
      constexpr std::string_view kOther = "try exporting with a different standard that supports transparency";
      // The missing location is dealt with first, so the lookup below uses only a span that the
      // violation really carries.
      if (!located) return make(none, "the PDF contains transparency").with_hint(kOther);
      // The violation does not say what was transparent. Its span is looked up among the spans of
      // the images instead: a hit gets advice on converting the image, and anything else is
      // reported as a fill or stroke.
      if (ctx.image_span_set.contains(carried)) {
        return make(carried, "the image contains transparency")
            .with_hint(kOther)
            .with_hint("or convert the image to a non-transparent one")
            .with_hint("you might have to convert SVGs into non-transparent bitmap images");
      }
      return make(carried, "the used fill or stroke has transparency")
          .with_hint(kOther)
          .with_hint("or don't use colors with transparency in this export mode");
    }
    case ViolationKind::SmoothScaling:
      if (located) {
        return make(carried, "the image has smooth scaling").with_hint("set the `scaling` attribute to `pixelated`");
      }
      return make(none, "an image in the PDF has smooth scaling")
          .with_hint("set the `scaling` attribute of all images to `pixelated`");
    case ViolationKind::EmbeddedFile:
      switch (violation.file) {
        case FileViolation::Attached:
          return make(carried, "document contains an attached file")
              .with_hint("file attachments are not supported in this export mode");
        case FileViolation::NoDate:
          return make(carried, "document date is missing")
              .with_hint("the document must have a date when attaching files")
              .with_hint("`set document(date: none)` must not be used in this case");
        case FileViolation::NoDescription:
          return make(carried, "the file description is missing");
        case FileViolation::NoMimeType:
          return make(carried, "the file mime type is missing");
      }
      // Every listed file violation returns, so only an unlisted one gets here, and it then ends
      // in the fault below.
      break;
    case ViolationKind::NoTags:
      return make(none, "missing document tags").with_hint("please report this as a bug");
    case ViolationKind::EmbeddedPdf:
      return make(carried, "embedding PDFs is currently not supported in this export mode", false)
          .with_hint("try converting the PDF to an SVG before embedding it");
    case ViolationKind::AccessibilityVersion:
      return accessibility_version(ctx, set, violation, version, carried, prefix);
  }
  // Reached only when a kind or a file violation has no case above. Add the case together with the
  // new enumerator, or the export faults when the writer first reports it.
  utils::fault("a violation of an unknown kind");
}

// The result holds at least one diagnostic on every path that returns: one for each violation, or
// exactly one for the other errors.
DiagList convert_writer_error(const WriterError& writer_error, const ExportCtx& ctx) {
  // Every violation of the standards is one error, in the writer's order.
  if (const auto* violations = std::get_if<Violations>(&writer_error)) {
    // An empty list would otherwise give a failed export with nothing to show, so it is reported
    // as an internal error.
    if (violations->list.empty()) {
      return library::error_at_span(library::Span::detached(),
                                    library::internal_error("the standards were violated without a violation"));
    }
    DiagList list;
    for (const Violation& violation : violations->list) {
      // The set comes from the violation and not from the export options, so two violations in one
      // list can carry different prefixes.
      list.push_back(convert_validation_error(ctx, violation.set, violation, ctx.options.standards.version));
    }
    return list;
  }
  library::SourceDiagnostic out = std::visit(
      [&](const auto& e) -> library::SourceDiagnostic {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, FontError>) {
          // An index outside the export's fonts is passed on as a null pointer, so display_font
          // has to accept null.
          const library::Font* font =
              e.font.index < ctx.font_instances.size() ? &ctx.font_instances[e.font.index].font() : nullptr;
          return error("failed to process " + display_font(font) + " (" + e.text + ")")
              .with_hint("make sure the font is valid")
              .with_hint("the used font might be unsupported by Selvo");
        } else if constexpr (std::is_same_v<T, EmbeddedPdfError>) {
          return embedded_pdf_error(e, ctx);
        } else if constexpr (std::is_same_v<T, LimitError>) {
          return limit_error(e.kind);
        } else {
          // The visitor must compile for every alternative, Violations included, though that one
          // has returned before the visit. A new alternative of WriterError would land here at run
          // time without a compile error, so it needs a branch of its own.
          utils::fault("violations are converted one by one");
        }
      },
      writer_error);
  DiagList list;
  list.push_back(std::move(out));
  return list;
}

}  // namespace selvo::pdf
