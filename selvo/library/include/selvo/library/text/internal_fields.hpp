#pragma once
// The internal fields of the text element: ids past its field table, set
// only by library code through style properties, never by documents.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/text/style_records.hpp"

namespace selvo::library::text {

// Each id with the type its properties hold.
enum class InternalField : std::uint8_t {
  GlyphSpanOffset = 35,  // std::uint64_t
  WeightDelta = 36,      // std::int64_t, summed along the chain
  ItalicToggle = 37,     // bool, exclusive or along the chain
  Decorations = 38,      // std::vector<Decoration> (decoration.hpp), concatenated along the chain
  CaseChange = 39,       // std::optional<Case>
  SmallcapsMode = 40,    // std::optional<Smallcaps>
  ScriptShift = 41,      // std::optional<ShiftSettings>
};

template <class T>
Property internal_property(InternalField field, T value) {
  return Property(TextElem::elem(), static_cast<std::uint8_t>(field), Block::make<T>(std::move(value)));
}

}  // namespace selvo::library::text
