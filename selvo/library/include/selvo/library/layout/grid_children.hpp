#pragma once
// The children of grids and tables as their elements store them: content
// checked when it was given to be a header, a footer, a line or a cell of
// the right twin (other content is wrapped into a new cell). Four roles:
// what `grid` and `table` take, and what their headers and footers take.

#include <cstdint>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

enum class GridChildRole : std::uint8_t { GridChild, GridItem, TableChild, TableItem };

template <GridChildRole R>
struct GridChildOf {
  Content content;

  friend bool operator==(const GridChildOf&, const GridChildOf&) = default;
  friend void hash_into(utils::StableHasher& hasher, const GridChildOf& child) {
    hash_into(hasher, child.content);
  }
};

using GridChild = GridChildOf<GridChildRole::GridChild>;
using GridItem = GridChildOf<GridChildRole::GridItem>;
using TableChild = GridChildOf<GridChildRole::TableChild>;
using TableItem = GridChildOf<GridChildRole::TableItem>;

template <GridChildRole R>
Value field_value(const GridChildOf<R>& child) {
  return Value::from_content(child.content);
}

// The conversion of content in a role, with its messages ("cannot use
// `table.cell` as a grid cell", ...); defined beside the resolution.
utils::Expected<Content, HintedString> grid_child_in_role(GridChildRole role, Content content);

// Values castable to content, converted in the role.
template <GridChildRole R>
struct FromValue<GridChildOf<R>> {
  static CastInfo info() { return FromValue<Content>::info(); }
  static bool castable(const Value& value) { return FromValue<Content>::castable(value); }
  static utils::Expected<GridChildOf<R>, HintedString> cast(const Value& value) {
    SELVO_TRY(auto content, FromValue<Content>::cast(value));
    SELVO_TRY(auto converted, grid_child_in_role(R, std::move(content)));
    return GridChildOf<R>{std::move(converted)};
  }
};

}  // namespace selvo::library
