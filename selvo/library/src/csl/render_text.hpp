#pragma once
// The text helpers that the item renderer and the date renderer share:
// reading numbers, forms of numbers and page ranges, and making output
// pieces.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csl/render.hpp"

namespace selvo::library::csl {

// A whole non-negative number of at most nine digits.
std::optional<long> parse_int(std::string_view text);
std::string_view trim_blanks(std::string_view text);
// Numbers, each with optional letters before or after ("2nd", "A3"),
// separated by hyphens, en dashes, commas or ampersands.
bool numeric_value(std::string_view text);
bool has_multiple_numbers(std::string_view text);
std::string roman(long n);
// The number with the locale's ordinal suffix, or its long ordinal word.
std::string ordinal(const Locale& locale, long n, bool long_form);
// Page ranges in a text ("12-15, 20-25") in a page range format (empty
// for as written) with the locale's range delimiter.
std::string format_pages(std::string_view text, std::string_view format, std::string_view delimiter);
std::string strip_periods(std::string_view text);
// The number with zeros before it up to the width, for sort keys.
std::string zero_padded(long value, std::size_t width);

// Every text of the output (pieces and link texts).
void each_text(Elems& elems, const std::function<void(std::string&)>& fn);
// Whether the output holds no text, markup, link or marker.
bool is_empty_output(const Elems& elems);
// One piece, or nothing for empty text.
Elems text_elems(std::string text, const Formatting& formatting);
// Entry text with `$...$` spans as markup.
Elems entry_text(std::string_view text, const Formatting& formatting);
bool is_name_variable(std::string_view variable);
// Digits that sort dates in order, years before the era first.
std::string date_sort_key(const Date& date);

// A date's parts (ranges included) joined with the delimiter; the year
// suffix, when not empty, follows the last year rendered.
Elems render_date_parts(const Locale& locale, const Date& value, const std::vector<DatePartSpec>& parts,
                        const std::string& delimiter, const Formatting& f, const std::string& year_suffix);

}  // namespace selvo::library::csl
