#pragma once
// Turns the children of a grid or table into its cell grid: where every
// cell goes (explicit or automatic position, spans), which rows belong to
// the headers and the footer, where every line lies, and a default cell in
// every position left empty. Every markup error found is reported with a
// message and mostly a hint; nothing is guessed.

#include <cstddef>
#include <cstdint>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/layout/cell_grid.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {

class StyleChain;
struct Engine;

// Budgets for what a document may ask of one grid: a CSV of 100,000
// columns or `rows: 1000000000` is refused with a clear error instead of
// exhausting memory. Each resolved position holds a cell with its strokes
// (about 2 KiB with its element), so the positions of one grid are bounded
// as a whole as well: a million cells is some 20,000 pages of table.
inline constexpr std::size_t kMaxGridColumns = 16'384;
inline constexpr std::size_t kMaxGridRows = 1'048'576;
inline constexpr std::size_t kMaxGridPositions = 1'048'576;

// The resolved cell grid of a `grid` or `table` element, read under the
// styles in force for it, or the errors.
DiagResult<CellGrid> grid_to_cellgrid(const Content& grid, Engine& engine, const StyleChain& styles);
DiagResult<CellGrid> table_to_cellgrid(const Content& table, Engine& engine, const StyleChain& styles);

// What a child of a grid or table is once converted: a header, a footer, or
// an item (a line or a cell; content that is neither becomes a new cell).
enum class GridChildKind : std::uint8_t { Header, Footer, HLine, VLine, Cell };

struct ConvertedChild {
  GridChildKind kind;
  Content content;
};

// The conversions of content into a child (as given to the grid or table)
// and into an item (inside a header or footer), with the messages for the
// other twin's elements and for headers and footers where an item is
// expected. Content that is no element of the family becomes a new cell
// around it, carrying its span.
utils::Expected<ConvertedChild, HintedString> grid_child_from(Content content);
utils::Expected<ConvertedChild, HintedString> grid_item_from(Content content);
utils::Expected<ConvertedChild, HintedString> table_child_from(Content content);
utils::Expected<ConvertedChild, HintedString> table_item_from(Content content);

}  // namespace selvo::library
