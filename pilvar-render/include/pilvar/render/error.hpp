#pragma once
// A failed compile or export: the message of the diagnostic that stands for
// it, the byte ranges of the errors in the main markup, its hints, and the
// PDF standards failure it was recognised as.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/diag.hpp"

namespace pilvar::render {

// A recognised failure against PDF/A-2b or PDF/UA-1. The kinds are in the
// order of their engine error codes.
struct StandardFailure {
  enum class Kind : std::uint8_t { EmbeddedPdf, MissingGlyphs, AltText, Headings, Other };
  Kind kind = Kind::Other;
  // The characters the fonts cannot show, for MissingGlyphs.
  std::string chars;
  // The standards switches the person may turn off to get past it.
  bool pdf_a = false;
  bool pdf_ua = false;

  friend bool operator==(const StandardFailure&, const StandardFailure&) = default;
};

// A byte range in the main markup, end exclusive.
struct MarkupRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  friend bool operator==(const MarkupRange&, const MarkupRange&) = default;
  friend auto operator<=>(const MarkupRange&, const MarkupRange&) = default;
};

struct RenderError {
  std::string message;
  // Sorted and without duplicates; empty for an export failure.
  std::vector<MarkupRange> ranges;
  // The hints of the diagnostic, one per line.
  std::optional<std::string> detail;
  std::optional<StandardFailure> standard;

  // A failure that is not Selvo's: a message alone.
  static RenderError plain(std::string message);

  // Message and detail of the first error of the list (else its first
  // diagnostic); ranges empty, no standard.
  static RenderError from_diagnostics(std::span<const selvo::library::SourceDiagnostic> diagnostics);

  friend bool operator==(const RenderError&, const RenderError&) = default;
};

}  // namespace pilvar::render
