/*
 * Decides whether a cell reads as a number, and from that whether a column does. is_numeric peels
 * off brackets, sign, currency and unit from the outside in, and what is left must be digits and
 * separators. NumericTally counts such cells per column, leaving placeholders out, so that rows
 * can be added one at a time and tallies merged before the share is judged.
 */
#include <algorithm>
#include <array>

#include "chars.hpp"
#include "tally.hpp"
#include "pilvar/text/table.hpp"

namespace pilvar::text::table::numeric {
namespace {

using detail::next_char;
using detail::prev_char;
using detail::trim;
using detail::trim_end;
using detail::trim_start;

constexpr std::array<char32_t, 10> kCurrency = {U'$', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20AC',
                                                U'\u20A9', U'\u20B9', U'\u20BA', U'\u20BD', U'\u20BF'};

bool is_currency(char32_t c) { return std::find(kCurrency.begin(), kCurrency.end(), c) != kCurrency.end(); }

bool is_sign(char32_t c) { return c == U'+' || c == U'-' || c == U'\u00B1' || c == U'\u2212'; }

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool is_separator(char32_t c) {
  return c == U' ' || c == U'\'' || c == U',' || c == U'.' || c == U'\u00A0' || c == U'\u202F';
}

// Drops one leading sign, then leading white space.
std::string_view drop_sign(std::string_view text) {
  std::size_t pos = 0;
  if (!text.empty() && is_sign(next_char(text, pos))) text.remove_prefix(pos);
  return trim_start(text);
}

// Drops one unit suffix; false when there was none.
bool drop_unit(std::string_view& text) {
  // Most cells end in none of the units' last bytes: ruled out at once.
  switch (text.back()) {
    // These are the last bytes of the units below, "\xB0" ending the per mille sign and "\x97" the
    // multiplication sign. A new unit needs its last byte here, or it is never tried.
    case '%': case 'n': case 'B': case 'K': case 'M': case 'k': case 'x': case '\xB0': case '\x97':
      break;
    default:
      return false;
  }
  for (const std::string_view unit : {"%", "\u2030", "bn", "B", "K", "M", "k", "x", "\u00D7"}) {
    if (text.ends_with(unit)) {
      text.remove_suffix(unit.size());
      return true;
    }
  }
  return false;
}

// A separator must come right after a digit, except for a leading point, and the text must end in
// a digit: ".5" and "1 234,5" pass, "1,,2" and "5." do not. Group sizes are not checked, so
// "1,2,3" passes too.
bool digits_with_separators(std::string_view text) {
  bool seen_digit = false;
  bool after_digit = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = next_char(text, pos);
    if (is_digit(c)) {
      seen_digit = true;
      after_digit = true;
    } else if (is_separator(c) && (after_digit || (c == U'.' && at == 0 && pos < text.size()))) {
      after_digit = false;
    } else {
      return false;
    }
  }
  return seen_digit && after_digit;
}

constexpr std::array<std::string_view, 7> kPlaceholders = {"", "-", "NA", "n/a", "N/A", "\u2013", "\u2014"};

bool is_placeholder(std::string_view trimmed) {
  // No placeholder is longer than three bytes.
  if (trimmed.size() > 3) return false;
  return std::find(kPlaceholders.begin(), kPlaceholders.end(), trimmed) != kPlaceholders.end();
}

}  // namespace

// For example, "(US$ 1,200.50)" loses its brackets, then "US" and "$" together, then the space,
// and "1,200.50" passes as digits with separators.
bool is_numeric(std::string_view cell) {
  std::string_view text = trim(cell);
  if (text.empty()) return false;

  if (text.size() > 1 && text.front() == '(' && text.back() == ')') {
    text = trim(text.substr(1, text.size() - 2));
    if (text.empty()) return false;
  }

  text = drop_sign(text);
  if (text.empty()) return false;

  std::size_t letters = 0;
  while (letters < text.size() && text[letters] >= 'A' && text[letters] <= 'Z') ++letters;
  // Up to three capitals are dropped only along with a currency sign behind them. In "USD 5" they
  // stay, and the digit check then refuses the cell.
  if (letters <= 3 && letters < text.size()) {
    std::size_t pos = letters;
    if (is_currency(next_char(text, pos))) text = drop_sign(trim_start(text.substr(pos)));
  }
  if (text.empty()) return false;

  // Only one suffix goes, a unit or a currency sign, so "5 %" passes but "5 k€" does not.
  if (drop_unit(text)) {
    text = trim_end(text);
    if (text.empty()) return false;
  } else {
    std::size_t end = text.size();
    if (is_currency(prev_char(text, end))) {
      text = trim_end(text.substr(0, end));
      if (text.empty()) return false;
    }
  }
  return digits_with_separators(text);
}

std::vector<bool> numeric_columns(std::span<const Row> rows, std::uint64_t columns) {
  detail::NumericTally tally(columns);
  for (const Row& row : rows) tally.add(row);
  return tally.flags(columns);
}

}  // namespace pilvar::text::table::numeric

namespace pilvar::text::table::detail {

void NumericTally::add(const Row& row) {
  // Row by row, each cell visited once: walking column by column would
  // visit every row once per column, which for one wide row above many
  // short ones grows with the product of the two.
  const std::size_t cells = std::min(row.size(), counts_.size());
  for (std::size_t column = 0; column < cells; ++column) {
    const std::string_view text = trim(row[column]);
    // A placeholder counts neither for nor against the column.
    if (numeric::is_placeholder(text)) continue;
    ++counts_[column].remaining;
    if (numeric::is_numeric(text)) ++counts_[column].numbers;
  }
}

// Adds up counts taken over separate rows; columns beyond this tally's own width are ignored.
void NumericTally::merge(const NumericTally& other) {
  const std::size_t columns = std::min(other.counts_.size(), counts_.size());
  for (std::size_t column = 0; column < columns; ++column) {
    counts_[column].remaining += other.counts_[column].remaining;
    counts_[column].numbers += other.counts_[column].numbers;
  }
}

// At least four fifths of the cells that are not placeholders must be numbers: 4 of 5 is enough, 3
// of 4 is not. A column with no such cells is not numeric. The column must lie within the tally's
// width.
bool NumericTally::numeric(std::uint64_t column) const {
  const Count& c = counts_[static_cast<std::size_t>(column)];
  return c.remaining > 0 && static_cast<double>(c.numbers) >= 0.8 * static_cast<double>(c.remaining);
}

// Asking for more columns than the tally holds would read past its counts.
std::vector<bool> NumericTally::flags(std::uint64_t columns) const {
  std::vector<bool> out(static_cast<std::size_t>(columns));
  for (std::uint64_t column = 0; column < columns; ++column) out[column] = numeric(column);
  return out;
}

}  // namespace pilvar::text::table::detail
