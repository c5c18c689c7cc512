/*
 * Writes whole numbers and decimals for a reader of a given language. Both public functions first
 * let `std::to_chars` write plain digits, then pass the integer part through `append_grouped`,
 * which inserts the language's separator, or a comma when it has none. The fraction is never
 * grouped.
 */
#include "pilvar/core/number.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

#include "pilvar/core/i18n.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::i18n::number {
namespace {

// Inserts the group separator before every third character from the right.
void append_grouped(std::string& out, Lang lang, std::string_view digits) {
  const std::string_view separator = plain(lang, "number.group").value_or(",");
  const std::size_t count = utf8::count(digits);
  std::size_t index = 0;
  for (std::size_t pos = 0; pos < digits.size(); ++index) {
    // With 1234567 the count is 7, so separators go in before index 1 and index 4: 1,234,567. The
    // test on the index keeps 123 from starting with one.
    if (index > 0 && (count - index) % 3 == 0) out.append(separator);
    const std::size_t start = pos;
    utf8::next(digits, pos);
    out.append(digits.substr(start, pos - start));
  }
}

}  // namespace

std::string count(Lang lang, std::uint64_t n) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, n);
  std::string out;
  append_grouped(out, lang, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
  return out;
}

std::string decimal(Lang lang, double x, std::uint16_t places) {
  std::string written;
  if (std::isinf(x)) {
    written = "inf";
  } else if (std::isnan(x)) {
    written = "NaN";
  } else {
    // 309 integer digits at most, the point and the fraction.
    written.resize(320 + places);
    const auto result = std::to_chars(written.data(), written.data() + written.size(), std::fabs(x),
                                      std::chars_format::fixed, places);
    written.resize(static_cast<std::size_t>(result.ptr - written.data()));
  }
  const std::string_view text = written;
  const std::size_t point = text.find('.');
  const std::string_view integer = text.substr(0, point);
  std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);

  std::string out;
  // The digits come from the absolute value, so the sign is added here, and only if a nonzero
  // digit is left after rounding: -0.001 with two places gives 0, not -0.
  if (x < 0 && text.find_first_of("123456789") != std::string_view::npos) out.push_back('-');
  append_grouped(out, lang, integer);
  if (!fraction.empty()) {
    out.append(plain(lang, "number.decimal").value_or("."));
    out.append(fraction);
  }
  return out;
}

}  // namespace pilvar::core::i18n::number
