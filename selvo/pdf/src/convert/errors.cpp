#include "convert/context.hpp"

namespace selvo::pdf {

namespace {

library::SourceDiagnostic error(std::string message) {
  return library::SourceDiagnostic::error(library::Span::detached(), library::SharedString(message));
}

constexpr std::string_view kRaiseVersion = "set the PDF version to PDF 1.5 or later";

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
  return error("a PDF limit was exceeded");
}

library::SourceDiagnostic embedded_pdf_error(const EmbeddedPdfError& e, const ExportCtx& ctx) {
  const library::Span span = e.location.value_or(library::Span::detached());
  auto at = [&](std::string message) {
    return library::SourceDiagnostic::error(span, library::SharedString(message));
  };
  switch (e.kind) {
    case EmbeddedPdfError::Kind::VersionTooHigh: {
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
      break;
  }
  return at("the PDF could not be read because it is damaged").with_hint("try repairing or re-saving the PDF");
}

}  // namespace

DiagList convert_writer_error(const WriterError& writer_error, const ExportCtx& ctx) {
  library::SourceDiagnostic out = std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, FontError>) {
          const library::Font* font =
              e.font.index < ctx.font_instances.size() ? &ctx.font_instances[e.font.index].font() : nullptr;
          return error("failed to process " + display_font(font) + " (" + e.text + ")")
              .with_hint("make sure the font is valid")
              .with_hint("the used font might be unsupported by Selvo");
        } else if constexpr (std::is_same_v<T, EmbeddedPdfError>) {
          return embedded_pdf_error(e, ctx);
        } else {
          return limit_error(e.kind);
        }
      },
      writer_error);
  DiagList list;
  list.push_back(std::move(out));
  return list;
}

}  // namespace selvo::pdf
