#pragma once
// The PDF exporter's entry: a paged document and the export options in, the
// bytes of a PDF file or the error diagnostics out.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/model/link_resolve.hpp"
#include "selvo/pdf/document.hpp"
#include "selvo/pdf/standards.hpp"

namespace selvo::pdf {

struct Timestamp {
  struct Utc {};
  struct Offset {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
  };
  library::Datetime datetime;
  std::variant<std::monostate, Utc, Offset> zone;  // monostate: no time zone
};

// A 1-based, inclusive range of page numbers; either end may be open.
struct PageRange {
  std::optional<std::uint64_t> first;
  std::optional<std::uint64_t> last;
};

struct PdfExportOptions {
  // The document's identifier, when the caller has a stable one.
  std::optional<std::string> ident;
  std::optional<Timestamp> timestamp;
  std::optional<std::vector<PageRange>> page_ranges;
  // Outer none: no creator; inner none: automatic ("Selvo" and the version).
  std::optional<std::optional<std::string>> creator = std::optional<std::string>();
  PdfStandards standards;
  bool tagged = true;
  bool readable_output = false;
  // For a caller exporting the documents of a bundle: named destinations
  // at locations of its choosing, made before those of headings (the first
  // of a name wins), and the resolver of links to locations that lie in
  // another document. A single export passes neither.
  std::vector<std::pair<library::Location, std::string>> extra_named;
  std::function<std::optional<library::ResolvedLink>(library::Location)> link_resolver;
};

// Where an export spent its time, for measuring.
struct ExportTimings {
  double content_seconds = 0;   // walking frames into content, fonts drawn
  double subset_seconds = 0;    // subsetting fonts
  double compress_seconds = 0;  // compressing streams
};

// Exports the document; `timings`, when given, receives the split.
library::DiagResult<std::vector<std::uint8_t>> write_pdf(const layout::PagedDocument& document,
                                                         const PdfExportOptions& options,
                                                         ExportTimings* timings = nullptr);
// The same for a document the caller hands over: each page's frame is let
// go as soon as the page is drawn, so that the frames of a long document
// and its file are not all held at once (the frames are freed only where
// nothing else shares them).
library::DiagResult<std::vector<std::uint8_t>> write_pdf(layout::PagedDocument&& document,
                                                         const PdfExportOptions& options,
                                                         ExportTimings* timings = nullptr);

// Drops the images converted for the writer, which are otherwise kept for
// later exports of the process (up to a count).
void evict_converted_images();

// The document's date as the writer keeps it, for the metadata and the
// modification dates of embedded files; none when there is none to give.
std::optional<PdfDate> document_date(const layout::PagedDocument& document, const PdfExportOptions& options);

// The metadata record of the document, with its language tag (none: "en").
Metadata write_metadata(const layout::PagedDocument& document, const PdfExportOptions& options,
                        const std::optional<library::Locale>& language);

}  // namespace selvo::pdf
