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
