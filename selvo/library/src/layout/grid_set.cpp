// The constructors and set rules of grids and tables: the same fields, with
// `gutter` standing for both gutters unless they are named.

#include <cstddef>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {
namespace {

// The settable fields in field order, as the constructor and the set rule
// read them.
template <class E>
DiagResult<E> read_grid_fields(Args& args) {
  E record{};
  SELVO_TRY(auto columns, arg::named_track_sizings(args, "columns"));
  record.columns = settable_from(std::move(columns));
  SELVO_TRY(auto rows, arg::named_track_sizings(args, "rows"));
  record.rows = settable_from(std::move(rows));
  SELVO_TRY(auto gutter, arg::named_track_sizings(args, "gutter"));
  SELVO_TRY(auto column_gutter, arg::named_track_sizings(args, "column-gutter"));
  record.column_gutter = settable_from(column_gutter ? std::move(column_gutter) : gutter);
  SELVO_TRY(auto row_gutter, arg::named_track_sizings(args, "row-gutter"));
  record.row_gutter = settable_from(row_gutter ? std::move(row_gutter) : std::move(gutter));
  SELVO_TRY(auto inset, arg::named_celled_sides_rel_length(args));
  record.inset = settable_from(std::move(inset));
  SELVO_TRY(auto align, arg::named_celled_smart_alignment(args));
  record.align = settable_from(std::move(align));
  SELVO_TRY(auto fill, arg::named_celled_option_paint(args));
  record.fill = settable_from(std::move(fill));
  SELVO_TRY(auto stroke, arg::named_celled_sides_shared_stroke(args));
  record.stroke = settable_from(std::move(stroke));
  return record;
}

template <class E>
DiagResult<Styles> set_grid_fields(Args& args) {
  SELVO_TRY(E record, read_grid_fields<E>(args));
  Styles styles;
  push_given_fields<E>(styles, record);
  return styles;
}

// A grid with fewer children keeps their texts as they came.
constexpr std::size_t kShareTextsFrom = 64;

// Bare text children of the same text share one text element, each with
// its own span (which the handle holds, not the element): the cells of a
// long table read from a delimited file repeat a few values down their
// columns (names, places, dates), and each cast string made an element of
// its own, held as long as the document.
template <class Child>
void share_equal_texts(std::vector<Child>& children) {
  if (children.size() < kShareTextsFrom) return;
  // Keyed by the text of the first child holding it, which stays in place.
  std::unordered_map<std::string_view, const Content*> first;
  for (Child& child : children) {
    Content& content = child.content;
    const auto* packed = content.template to_packed<text::TextElem>();
    if (packed == nullptr) continue;
    const auto [at, fresh] = first.try_emplace((*packed)->text.view(), &content);
    if (fresh) continue;
    const Content& shared = *at->second;
    const ElementHeader& a = shared.header();
    const ElementHeader& b = content.header();
    // Equality of content reads the fields alone.
    if (shared.same_box(content) ||
        !(a.label == b.label && a.location == b.location && a.lifecycle == b.lifecycle) || !(shared == content)) {
      continue;
    }
    const Span span = content.span();
    content = Content(shared).spanned(span);
  }
}

// The fields, then every positional argument as a child; all failing
// children are reported together. The children are taken out first, in
// one pass that leaves the named arguments alone in the list: each field
// is then looked for among those few rather than through every cell, and
// taking it out shifts no cells. A failing field still wins over failing
// children, as when the fields are read first.
template <class E, class ReadChildren>
DiagResult<Content> construct_grid(Args& args, ReadChildren&& read_children) {
  auto children = read_children(args);
  SELVO_TRY(E record, read_grid_fields<E>(args));
  SELVO_TRY(auto list, std::move(children));
  share_equal_texts(list);
  record.children = decltype(record.children)(std::move(list));
  return Content::pack(std::move(record));
}

}  // namespace

DiagResult<Styles> layout::GridElem::set(Engine&, Args& args) { return set_grid_fields<GridElem>(args); }

DiagResult<Styles> model::TableElem::set(Engine&, Args& args) { return set_grid_fields<TableElem>(args); }

DiagResult<Content> layout::GridElem::construct(Engine&, Args& args) {
  return construct_grid<GridElem>(args, &arg::all_grid_child);
}

DiagResult<Content> model::TableElem::construct(Engine&, Args& args) {
  return construct_grid<TableElem>(args, &arg::all_table_child);
}

}  // namespace selvo::library
