/*
 * Guesses whether the first row of a table names its columns. Its trimmed cells must be filled and
 * distinct; after that a non-numeric cell above a numeric column decides for a header, and without
 * numeric columns a name that recurs in its own column decides against.
 */
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "chars.hpp"
#include "pilvar/text/table.hpp"
#include "tally.hpp"

namespace pilvar::text::table {

bool header::looks_like_header(std::span<const Row> rows) {
  if (rows.size() < 2 || rows.front().empty()) return false;
  const std::span<const Row> rest = rows.subspan(1);
  detail::NumericTally tally(rows.front().size());
  for (const Row& row : rest) tally.add(row);
  return detail::looks_like_header(rows.front(), rest, tally);
}

bool detail::looks_like_header(const Row& first, std::span<const Row> rest, const NumericTally& rest_tally) {
  if (rest.empty() || first.empty()) return false;

  std::vector<std::string_view> names;
  names.reserve(first.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(first.size());
  for (const std::string& cell : first) {
    const std::string_view trimmed = detail::trim(cell);
    if (trimmed.empty() || !seen.insert(trimmed).second) return false;
    names.push_back(trimmed);
  }

  bool any_numeric = false;
  for (std::size_t column = 0; column < first.size(); ++column) {
    // The tally must be at least as wide as the first row, since numeric() does not check the
    // column.
    if (!rest_tally.numeric(column)) continue;
    any_numeric = true;
    if (!numeric::is_numeric(first[column])) return true;
  }
  // Each numeric column has a number on top as well, so the first row looks like more data.
  if (any_numeric) return false;

  // Row by row, so that the work follows the cells there are, not the
  // first row's width times the number of rows.
  for (const Row& row : rest) {
    const std::size_t cells = std::min(row.size(), names.size());
    for (std::size_t column = 0; column < cells; ++column) {
      if (detail::trim(row[column]) == names[column]) return false;
    }
  }
  return true;
}

}  // namespace pilvar::text::table
