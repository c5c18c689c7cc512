#include "selvo/library/layout/grid_resolve.hpp"

#include <utility>

#include "grid_resolver.hpp"
#include "selvo/library/elements/model/table_elem.hpp"

// The table's twin of the resolution; grid_resolve.cpp holds the grid's.

namespace selvo::library {

using grid_resolution::TableTwin;

DiagResult<CellGrid> table_to_cellgrid(const Content& table, Engine& engine, const StyleChain& styles) {
  return grid_resolution::resolve<TableTwin>(table, engine, styles);
}

utils::Expected<ConvertedChild, HintedString> table_child_from(Content content) {
  return grid_resolution::child_from<TableTwin>(std::move(content));
}
utils::Expected<ConvertedChild, HintedString> table_item_from(Content content) {
  return grid_resolution::item_from<TableTwin>(std::move(content));
}

DiagResult<void> model::TableElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  return grid_resolution::synthesize_grid<TableTwin>(content, engine, styles);
}

}  // namespace selvo::library
