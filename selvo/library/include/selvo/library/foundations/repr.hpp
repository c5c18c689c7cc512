#pragma once
// Representations: every value as it would be written in code mode, and the
// number formatters that representations and displayed numbers share.
// Representations write negative numbers with the hyphen-minus; the display
// forms use the minus sign U+2212.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace selvo::library {

class Value;

// The source-code representation of a value. (`repr` is the name of this
// overload set, one per type; the formatters below are therefore free
// functions rather than members of a `repr` namespace.)
std::string repr(const Value& value);

// The minus sign U+2212 in UTF-8.
inline constexpr std::string_view kMinusSign = "\xE2\x88\x92";

// NaN as "float.nan", infinities as "float.inf" (with " * 1" before a
// non-empty suffix), otherwise the separator form when `force_separator` is
// set and the plain form when not, then the suffix. With a precision the
// number is first rounded to that many fractional digits.
std::string format_float(double number, std::optional<std::uint8_t> precision,
                         bool force_separator, std::string_view suffix);

// A float as shown in a document: "NaN", "∞", U+2212 before negative
// numbers, the plain form otherwise.
std::string display_float(double number);

// The digits of `number` in `base` (2 to 36, which the caller guarantees),
// 'a' to 'z' above 9, with U+2212 before a negative number.
std::string format_int_with_base(std::int64_t number, int base);

// The shortest digits that read back exactly, in positional notation, no
// point for integral numbers, never an exponent.
std::string plain_float(double number);
// Like plain_float with ".0" after integral numbers and an exponent from
// 1e16 on and below 1e-4 (zero excepted): 1e16, 1.5e-7.
std::string separator_float(double number);
// The developers' debug form of a float (the separator form; NaN and the
// infinities as "NaN", "inf" and "-inf").
std::string debug_float(double number);

// A text as a string literal, in double quotes with escapes.
std::string string_literal(std::string_view text);

// "(" and the parts joined by ", " (with a final "," when asked) and ")"
// when that stays within 50 bytes; otherwise one part a line, indented by
// two spaces.
std::string format_array_like(std::span<const std::string> parts, bool trailing_comma);

}  // namespace selvo::library

namespace selvo::library {

// What a value becomes when it is placed into markup: the element that
// holds it and that element's text. Content is built from this description
// (empty content, a text element, a symbol element, or raw code-mode text
// with the language tag "svoc" and the block flag off).
struct DisplayForm {
  enum class Element { Empty, Text, Symbol, Raw };
  Element element = Element::Empty;
  std::string text;
  friend bool operator==(const DisplayForm&, const DisplayForm&) = default;
};

DisplayForm display_form(const Value& value);

}  // namespace selvo::library
