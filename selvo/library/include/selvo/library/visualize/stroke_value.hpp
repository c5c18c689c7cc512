#pragma once
// A stroke as a value of the language: a dynamic value of the type
// "stroke" holding the stroke behind a shared, immutable pointer.

#include <optional>
#include <string>
#include <string_view>

#include "selvo/library/foundations/value.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::library {

// The type record of "stroke".
const TypeRecord& stroke_type_record();

Value stroke_into_value(Stroke<Length> stroke);
// The stroke a value holds, if it is a stroke value.
const Stroke<Length>* stroke_of(const Value& value);

// A property of a stroke read as a field ("paint", "thickness", "cap",
// "join", "dash", "miter-limit"): auto when unset; nothing for any other
// name.
std::optional<Value> stroke_field(const Stroke<Length>& stroke, std::string_view name);
// A dash pattern as a value: a dictionary of "array" ("dot" for the
// stroke's own thickness) and "phase".
Value dash_pattern_into_value(const LengthDashPattern& pattern);

// A colour, gradient or tiling value as a paint.
std::optional<Paint> paint_of(const Value& value);
Value paint_into_value(const Paint& paint);

// As written in code: "2pt + rgb(...)" or "(cap: \"round\", ...)".
std::string repr(const Stroke<Length>& stroke);
// "Stroke" followed by the code form, as a style property shows it.
std::string debug(const Stroke<Length>& stroke);

}  // namespace selvo::library
