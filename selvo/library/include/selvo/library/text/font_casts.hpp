#pragma once
// Casts of the font settings from values: the variant parts, tags, axis
// values and variation lists; and a variation list back into a value.

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/text/variant.hpp"
#include "selvo/library/text/tag.hpp"

namespace selvo::library {

SELVO_DECLARE_FROM_VALUE(FontStyle);
SELVO_DECLARE_FROM_VALUE(FontWeight);
SELVO_DECLARE_FROM_VALUE(FontStretch);
SELVO_DECLARE_FROM_VALUE(Tag);
SELVO_DECLARE_FROM_VALUE(FontVariations);

// An axis value: an integer or a float, rounded to the nearest 32-bit float.
utils::Expected<AxisValue, HintedString> axis_value_from_value(const Value& v);

// A dictionary from tag text to float, in list order; a later equal key
// replaces the earlier value in the earlier position.
Value into_value(const FontVariations& variations);
// The style's name; a weight's name for 100, 200 ... 900, else its number;
// the stretch as a ratio.
Value into_value(FontStyle style);
Value into_value(FontWeight weight);
Value into_value(FontStretch stretch);

}  // namespace selvo::library
