#pragma once
// The kind of a table cell in accessible PDF output: a header cell (with its
// nesting level and the track it describes), a footer cell or a data cell.
// The table resolution gives every cell one; a `table.cell` set rule pushes
// auto, which leaves the choice to it.

#include <cstdint>
#include <string>

#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct CellKind {
  enum class Variant : std::uint8_t { Header = 0, Footer = 1, Data = 2 };

  CellKind() = default;
  CellKind(Variant variant, NonZeroU32 level, TableHeaderScope scope)
      : level(level), variant(variant), scope(scope) {}

  // The level first, so that the two bytes pack behind it: every table
  // cell's record holds a kind.
  // Meaningful for header cells only.
  NonZeroU32 level{1};
  Variant variant = Variant::Data;
  TableHeaderScope scope = TableHeaderScope::Column;

  static CellKind header(NonZeroU32 level, TableHeaderScope scope) {
    return {Variant::Header, level, scope};
  }
  static CellKind footer() { return {Variant::Footer, NonZeroU32{1}, TableHeaderScope::Column}; }
  static CellKind data() { return {}; }

  friend bool operator==(const CellKind& a, const CellKind& b) {
    if (a.variant != b.variant) return false;
    return a.variant != Variant::Header || (a.level == b.level && a.scope == b.scope);
  }

  // The variant index, then a header's level and scope.
  friend void hash_into(utils::StableHasher& hasher, const CellKind& kind) {
    hasher.write_usize(static_cast<std::uint64_t>(kind.variant));
    if (kind.variant == Variant::Header) {
      hash_into(hasher, kind.level);
      hasher.write_usize(static_cast<std::uint64_t>(kind.scope));
    }
  }

  // "Header(1, Column)", "Footer", "Data".
  std::string debug() const {
    switch (variant) {
      case Variant::Header: {
        static constexpr const char* kScopes[] = {"Both", "Column", "Row"};
        return "Header(" + std::to_string(level.get) + ", " +
               kScopes[static_cast<std::size_t>(scope)] + ")";
      }
      case Variant::Footer: return "Footer";
      case Variant::Data: break;
    }
    return "Data";
  }
};

}  // namespace selvo::library
