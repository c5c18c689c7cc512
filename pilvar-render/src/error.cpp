/*
 * Builds a render error from a message or from compiler diagnostics, of which one gives the
 * message and its hints the detail.
 */
#include "pilvar/render/error.hpp"

namespace pilvar::render {

RenderError RenderError::plain(std::string message) {
  RenderError error;
  error.message = std::move(message);
  return error;
}

RenderError RenderError::from_diagnostics(std::span<const selvo::library::SourceDiagnostic> diagnostics) {
  if (diagnostics.empty()) return plain("compilation failed without a diagnostic");
  // The first error wins over warnings before it; a list without an error falls back to its first
  // diagnostic.
  const selvo::library::SourceDiagnostic* chosen = &diagnostics.front();
  for (const selvo::library::SourceDiagnostic& diagnostic : diagnostics) {
    if (diagnostic.level == selvo::library::DiagnosticLevel::Error) {
      chosen = &diagnostic;
      break;
    }
  }
  RenderError error = plain(std::string(chosen->message.view()));
  if (!chosen->hints.empty()) {
    std::string detail;
    for (const selvo::library::Hint& hint : chosen->hints) {
      // Hints "a" and "b" become "a\nb", with no newline at the end.
      if (!detail.empty()) detail += '\n';
      detail += hint.text.view();
    }
    error.detail = std::move(detail);
  }
  return error;
}

}  // namespace pilvar::render
