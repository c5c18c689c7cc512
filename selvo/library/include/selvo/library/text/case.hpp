#pragma once
// Case changes: `upper` and `lower` convert a string at once and wrap
// content in a text style that text layout applies when it collects the
// text.

#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/text/style_records.hpp"

namespace selvo::library {

// What the case functions take and give: a string or content.
using Caseable = std::variant<Str, Content>;

// A string or a symbol's text as a string; none or content as content.
SELVO_DECLARE_FROM_VALUE(Caseable);
Value into_value(const Caseable& caseable);

// The default full case mapping of valid UTF-8 text (one character may
// become several; lowering applies the final-sigma rule).
std::string to_case(std::string_view text, Case to);

// A string converted; content styled with the case change.
Caseable change_case(Caseable text, Case to);

// "Lower", "Upper", "Minuscules", "All": the debug forms of style values.
std::string_view debug(Case value);
std::string_view debug(Smallcaps value);
std::string debug(const ShiftSettings& settings);

}  // namespace selvo::library
