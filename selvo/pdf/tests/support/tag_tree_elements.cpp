/*
 * Maps an operation number to the element it starts, mostly one with default fields. Markers,
 * tables and table cells may draw further bytes from the caller's reader to choose a variant, a
 * size or a position. Numbers without an element give nothing and read nothing, which leaves them
 * to the caller.
 */
#include "tag_tree_elements.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/layout/cell_grid.hpp"

namespace tag_tree_elements {
namespace {

using namespace selvo::library;

// The entries are one flat list of default cells, so its length has to be columns times rows: 3
// columns and 2 rows give 6. The header is added whatever the size.
std::shared_ptr<const CellGrid> grid(std::size_t columns, std::size_t rows) {
  auto made = std::make_shared<CellGrid>();
  made->cols.resize(columns);
  made->rows.resize(rows);
  made->entries.assign(columns * rows, grid::CellEntry(grid::Cell{}));
  made->headers.push_back({grid::Header{0, 1, 1, false}, true});
  return made;
}

Content marker(PdfMarkerKind kind) { return Content::pack(pdf::PdfMarkerTag{Content(), kind}); }

}  // namespace

std::optional<Content> element_of(std::uint8_t op, const std::function<std::uint8_t()>& next) {
  using V = PdfMarkerKind::Variant;
  switch (op) {
    case 0: return Content::pack(model::ParElem{});
    case 1: return Content::pack(model::StrongElem{});
    case 2: return Content::pack(model::LinkMarker{});
    case 3: return Content::pack(model::ListElem{});
    case 4: return marker(PdfMarkerKind::of(V::ListItemLabel));
    case 5: return marker(PdfMarkerKind::of(V::ListItemBody));
    case 6: return marker(PdfMarkerKind::of(V::TermsItemBody));
    case 7: return Content::pack(layout::HideElem{});
    case 13: return Content::pack(model::FootnoteElem{{}, FootnoteBody(Content())});
    case 16: return marker(PdfMarkerKind::of(V::ListItemLabel));
    case 17: return marker(PdfMarkerKind::of(V::Label));
    case 18: return marker(PdfMarkerKind::of(V::BibEntry));
    // The low bit of one more byte chooses: 7 gives the body, 4 the label.
    case 19: return marker(PdfMarkerKind::of((next() & 1) != 0 ? V::TermsItemBody : V::TermsItemLabel));
    case 20: return marker(PdfMarkerKind::of(V::OutlineBody));
    case 21: return marker(PdfMarkerKind::bibliography((next() & 1) != 0));
    case 22: {
      model::TableElem table;
      // Modulo 3 plus 1 keeps both sides between 1 and 3, so a grid is never empty; a byte of 5
      // gives 3.
      table.grid = SharedCellGrid(grid(next() % 3 + 1, next() % 3 + 1));
      return Content::pack(std::move(table));
    }
    case 23: {
      model::TableCell cell;
      // Positions run from 0 to 2 whatever grid was made before, so a cell may lie outside a
      // smaller table. Separate statements fix the order in which the bytes are read: x, y, then
      // the repeat flag.
      cell.x = Smart<std::uint64_t>(static_cast<std::uint64_t>(next() % 3));
      cell.y = Smart<std::uint64_t>(static_cast<std::uint64_t>(next() % 3));
      cell.is_repeated = (next() & 1) != 0;
      return Content::pack(std::move(cell));
    }
    default: return std::nullopt;
  }
}

}  // namespace tag_tree_elements
