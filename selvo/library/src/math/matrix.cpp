// The own constructors of the matrix and the binomial, whose cells and
// lower parts are any values shown as content, and the matrix's set rule,
// where `gap` is a shorthand for both gaps.

#include <algorithm>
#include <utility>

#include "selvo/library/elements/math/binom_elem.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/layout/set_rules.hpp"

namespace selvo::library::math {
namespace {

DiagResult<MatElem> take_mat_fields(Args& args) {
  MatElem mat;
  SELVO_TRY(auto delim, arg::named_delimiter_pair(args));
  if (delim) mat.delim.set(std::move(*delim));
  SELVO_TRY(auto align, arg::named_halignment(args));
  if (align) mat.align.set(*align);
  SELVO_TRY(auto augment, arg::named_option_augment(args));
  if (augment) mat.augment.set(std::move(*augment));
  SELVO_TRY(auto gap, arg::named_rel_length(args, "gap"));
  SELVO_TRY(auto row_gap, arg::named_rel_length(args, "row-gap"));
  SELVO_TRY(auto column_gap, arg::named_rel_length(args, "column-gap"));
  if (auto row = row_gap ? row_gap : gap) mat.row_gap.set(*row);
  if (auto column = column_gap ? column_gap : gap) mat.column_gap.set(*column);
  return mat;
}

// The element packed, as deep as its rows read as an array of arrays: the
// generic count sees through the lists and would count the cells alone.
Content pack_mat(MatElem mat) {
  std::uint32_t deepest_row = 0;
  for (const std::vector<Content>& row : mat.rows) {
    std::uint32_t deepest_cell = 0;
    for (const Content& cell : row) deepest_cell = std::max(deepest_cell, cell.depth());
    deepest_row = std::max(deepest_row, deepest_cell + 1);
  }
  const bool any_row = !mat.rows.empty();
  Content content = Content::pack(std::move(mat));
  if (any_row) content.raise_depth(deepest_row + 1);
  return content;
}

}  // namespace

DiagResult<Styles> MatElem::set(Engine&, Args& args) {
  return styles_of_given(take_mat_fields(args));
}

DiagResult<Content> MatElem::construct(Engine&, Args& args) {
  SELVO_TRY(MatElem mat, take_mat_fields(args));
  SELVO_TRY(std::vector<Spanned<Value>> values, arg::all_spanned_value(args));
  const bool any_array = std::ranges::any_of(values, [](const Spanned<Value>& value) {
    return value.v.kind() == Kind::Array;
  });
  if (!any_array) {
    std::vector<Content> row;
    row.reserve(values.size());
    for (const Spanned<Value>& value : values) row.push_back(display_content(value.v));
    mat.rows.push_back(std::move(row));
    return pack_mat(std::move(mat));
  }
  std::size_t width = 0;
  for (const Spanned<Value>& value : values) {
    if (value.v.kind() != Kind::Array) {
      return utils::unexpected(cast_error(value.span, CastInfo::of(Kind::Array).error(value.v)));
    }
    std::vector<Content> row;
    for (const Value& cell : value.v.as_array()) row.push_back(display_content(cell));
    width = std::max(width, row.size());
    mat.rows.push_back(std::move(row));
  }
  for (std::vector<Content>& row : mat.rows) row.resize(width, Content::empty());
  return pack_mat(std::move(mat));
}

DiagResult<Content> BinomElem::construct(Engine&, Args& args) {
  SELVO_TRY(Content upper, args.expect<Content>("upper"));
  SELVO_TRY(std::vector<Spanned<Value>> values, arg::all_spanned_value(args));
  // A binomial of one part cannot be drawn.
  if (values.empty()) {
    return utils::unexpected(DiagList{SourceDiagnostic::error(args.span, "missing argument: lower")});
  }
  BinomElem binom;
  binom.upper = std::move(upper);
  binom.lower.reserve(values.size());
  for (const Spanned<Value>& value : values) binom.lower.push_back(display_content(value.v));
  return Content::pack(std::move(binom));
}

}  // namespace selvo::library::math
