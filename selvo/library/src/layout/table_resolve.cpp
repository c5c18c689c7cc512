/*
 * Gives the shared grid resolution templates plain function names for tables. Each function passes
 * its arguments to the template instantiated with TableTwin and returns the result unchanged, so
 * the behaviour itself has to be changed in the templates.
 */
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

// Takes the content by value and moves it on, so the caller gives up its copy by moving it in.
utils::Expected<ConvertedChild, HintedString> table_child_from(Content content) {
  return grid_resolution::child_from<TableTwin>(std::move(content));
}
utils::Expected<ConvertedChild, HintedString> table_item_from(Content content) {
  return grid_resolution::item_from<TableTwin>(std::move(content));
}

namespace grid_resolution {

// These wrappers let code deal with a table cell around some content without naming the template
// or TableTwin.
bool table_wraps_into_cell(const Content& content) { return wraps_into_cell<TableTwin>(content); }
Content table_cell_around(const Content& body) { return cell_around<TableTwin>(body); }
void hash_table_cell_around(utils::StableHasher& hasher, const Content& body) {
  hash_cell_around<TableTwin>(hasher, body);
}
utils::Hash128 table_cell_around_fields_hash(const Content& body) { return cell_around_fields_hash<TableTwin>(body); }
std::uint32_t table_cell_around_depth(const Content& body) { return cell_around_depth<TableTwin>(body); }

}  // namespace grid_resolution

// Works on the content in place; an error from the shared synthesis is handed straight to the
// caller.
DiagResult<void> model::TableElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  return grid_resolution::synthesize_grid<TableTwin>(content, engine, styles);
}

}  // namespace selvo::library
