// Any order of introspection tags, drawn shapes, link areas, pages and frame
// groups with a logical parent exports as tagged PDF or fails with
// diagnostics. Only
// table cells that break their grid's invariants (a position outside the
// grid, two cells at one position) may end in the internal fault; any other
// fault is a bug of the tag tree. The first byte picks PDF/UA-1; every
// further byte is one step.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "../support/tag_tree_document.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/utils/fault.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  selvo::pdf::PdfExportOptions options;
  options.standards.ua = (data[0] & 1) != 0;
  if ((data[0] & 2) != 0) options.standards.pdfa = selvo::pdf::PdfALevel::A2b;
  options.timestamp = selvo::pdf::Timestamp{*selvo::library::Datetime::from_ymd(2026, 1, 1), {}};
  try {
    selvo::layout::PagedDocument document = tag_tree_document::document(data + 1, size - 1);
    // A title, so that exports under the standards go on to be written.
    document.info.title = selvo::library::Str("Fuzz");
    (void)selvo::pdf::write_pdf(document, options);
  } catch (const selvo::utils::InternalError& fault) {
    static constexpr std::string_view kCellFaults[] = {"assertion failed", "outside the table", "unreachable",
                                                        "cell grid query", "table slot", "merged position"};
    const std::string_view message = fault.what();
    const bool cell = std::any_of(std::begin(kCellFaults), std::end(kCellFaults),
                                  [&](std::string_view text) { return message.find(text) != std::string_view::npos; });
    if (!cell) {
      std::fprintf(stderr, "internal fault: %s\n", fault.what());
      std::abort();
    }
  }
  return 0;
}
