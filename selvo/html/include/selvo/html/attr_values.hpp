#pragma once
// Values of the language written as the text of typed HTML attributes: what
// an attribute's value type accepts, how it describes itself in parameter
// lists and errors, and the conversion with every error at once.

#include <string>
#include <variant>
#include <vector>

#include "selvo/html/tables.hpp"
#include "selvo/library/foundations/cast.hpp"

namespace selvo::html {

// The outcome of a conversion: leave the attribute out, write this text, or
// these errors.
struct AttrOmit {
  friend bool operator==(AttrOmit, AttrOmit) = default;
};
using AttrErrors = std::vector<library::HintedString>;
using AttrOutcome = std::variant<AttrOmit, std::string, AttrErrors>;

// What the type accepts, for parameter lists and cast errors.
library::CastInfo describe(const AttrValueType& type);
// Whether the value is of a kind the type takes; converts nothing.
bool accepts(const AttrValueType& type, const library::Value& value);
// The attribute text of `value`, its omission or its errors.
AttrOutcome convert(const AttrValueType& type, library::Value value);

// The texts of the native kinds that other code writes too.
std::string float_text(double value);
std::string datetime_text(const library::Datetime& datetime);
std::string duration_text(const library::Duration& duration);

}  // namespace selvo::html
