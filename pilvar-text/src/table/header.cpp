#include <algorithm>
#include <unordered_set>

#include "chars.hpp"
#include "pilvar/text/table.hpp"

namespace pilvar::text::table::header {

bool looks_like_header(std::span<const Row> rows) {
  if (rows.size() < 2 || rows.front().empty()) return false;
  const Row& first = rows.front();
  const std::span<const Row> rest = rows.subspan(1);

  std::unordered_set<std::string_view> seen;
  seen.reserve(first.size());
  for (const std::string& cell : first) {
    const std::string_view trimmed = detail::trim(cell);
    if (trimmed.empty() || !seen.insert(trimmed).second) return false;
  }

  const std::vector<bool> numeric = numeric::numeric_columns(rest, first.size());
  if (std::find(numeric.begin(), numeric.end(), true) != numeric.end()) {
    for (std::size_t column = 0; column < first.size(); ++column) {
      if (numeric[column] && !numeric::is_numeric(first[column])) return true;
    }
    return false;
  }

  for (std::size_t column = 0; column < first.size(); ++column) {
    const std::string_view name = detail::trim(first[column]);
    for (const Row& row : rest) {
      if (column < row.size() && detail::trim(row[column]) == name) return false;
    }
  }
  return true;
}

}  // namespace pilvar::text::table::header
