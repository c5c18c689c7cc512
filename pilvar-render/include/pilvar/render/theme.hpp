#pragma once
// The reports the embedded templates leave in a typeset document: metadata
// labelled `pvr-warning` whose value is a dictionary with a `kind`.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/foundations/value.hpp"

namespace pilvar::render::theme {

struct PageMargins {
  std::uint64_t page = 0;
  double top = 0, right = 0, bottom = 0, left = 0;
};
struct ShrunkTable {
  double from = 0, to = 0;
  bool landscape = false;
};
struct TableOverflow {
  std::uint64_t page = 0;
  double x = 0, y = 0;
};
struct ImageScaled {
  std::string name;
};
// A table's header row too tall to repeat on every page was shown once.
struct TallHeader {};

using TemplateReport = std::variant<PageMargins, ShrunkTable, TableOverflow, ImageScaled, TallHeader>;

// The report a `pvr-warning` value makes; none for one that does not follow
// the protocol or whose kind the program reads nothing from.
std::optional<TemplateReport> read_report(const selvo::library::Value& value);

// The readable reports of the document, in document order.
std::vector<TemplateReport> theme_warnings(const selvo::layout::PagedDocument& document);

}  // namespace pilvar::render::theme
