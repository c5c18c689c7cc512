#pragma once
// PDF export under the chosen standards: the options that identify the
// file, always tagged, and the classification of a standards failure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pilvar/render/error.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render {

struct ExportSwitches {
  // The export depends neither on the clock nor on automatic identifiers.
  bool deterministic = false;
  bool archival = false;    // PDF/A-2b
  bool accessible = false;  // PDF/UA-1
};

// The identifier of a deterministic export.
inline constexpr std::string_view kDeterministicIdent = "pilvar-deterministic";

namespace exporter {

// The options an export with these switches runs with; `now` is the
// current time in seconds since the epoch (UTC). The creator is the
// program's name and version as the engine reports them.
selvo::pdf::PdfExportOptions options(const ExportSwitches& switches, std::int64_t now);

// The PDF bytes, or the export's failure with its standards classification.
// The export owns the document: it lets go of each page's frame once the
// page is drawn.
selvo::utils::Expected<std::vector<std::uint8_t>, RenderError> export_pdf(
    selvo::layout::PagedDocument document, const ExportSwitches& switches,
    selvo::pdf::ExportTimings* timings = nullptr);

}  // namespace exporter

namespace standard {

// The standards failure an export message names; none when no standard was
// chosen.
std::optional<StandardFailure> classify(std::string_view message, const ExportSwitches& switches);

}  // namespace standard
}  // namespace pilvar::render
