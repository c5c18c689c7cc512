/*
 * Decides whether a list of records is regular enough for a table and, if so, builds it. A first
 * pass gathers the columns in order of first appearance and counts the cells; a second fills the
 * rows, so no cell text is copied for a list that is turned down.
 */
#include "pilvar/emit/formats/records.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "pilvar/text/table.hpp"

namespace pilvar::emit::formats::records {
namespace {

constexpr std::size_t kMinRecords = 2;
constexpr std::size_t kMaxColumns = 200;
// The least share of cells that must be leaves, and of columns that the median record must have.
constexpr double kShare = 0.8;

}  // namespace

std::optional<RecordTable> detect_table(std::span<const Item> items) {
  if (items.size() < kMinRecords) return std::nullopt;
  if (std::any_of(items.begin(), items.end(), [](const Item& item) { return !std::holds_alternative<Record>(item); })) {
    return std::nullopt;
  }

  std::unordered_map<std::string_view, std::size_t> index;
  std::vector<std::string_view> columns;
  // seen[c] == record number + 1 when the current record has column c;
  // it replaces a per-record bitmap that would need clearing.
  std::vector<std::size_t> seen;
  std::vector<std::size_t> key_counts;
  key_counts.reserve(items.size());
  std::uint64_t cells = 0;
  std::uint64_t leaves = 0;
  for (std::size_t r = 0; r < items.size(); ++r) {
    std::size_t distinct = 0;
    for (const Field& field : std::get<Record>(items[r]).fields) {
      auto [it, added] = index.try_emplace(field.key, columns.size());
      if (added) {
        columns.push_back(field.key);
        seen.push_back(0);
        if (columns.size() > kMaxColumns) return std::nullopt;
      }
      // A key repeated within a record counts once, and its first field wins in both passes, so
      // the leaf count judges the very values shown.
      if (seen[it->second] == r + 1) continue;
      seen[it->second] = r + 1;
      ++distinct;
      ++cells;
      if (field.leaf) ++leaves;
    }
    key_counts.push_back(distinct);
  }
  if (cells == 0) return std::nullopt;
  if (kShare * static_cast<double>(cells) > static_cast<double>(leaves)) return std::nullopt;

  std::sort(key_counts.begin(), key_counts.end());
  // An even count takes the lower middle value: 2, 3, 5, 5 gives 3, short of the 4 that 5 columns
  // need.
  const std::size_t median = key_counts[(key_counts.size() - 1) / 2];
  if (kShare * static_cast<double>(columns.size()) > static_cast<double>(median)) return std::nullopt;

  RecordTable table;
  table.columns.assign(columns.begin(), columns.end());
  table.rows.reserve(items.size());
  // The second pass numbers records from 1 again; marks left from the first would make fields look
  // repeated and leave their cells empty.
  std::fill(seen.begin(), seen.end(), 0);
  for (std::size_t r = 0; r < items.size(); ++r) {
    std::vector<std::string> row(columns.size());
    for (const Field& field : std::get<Record>(items[r]).fields) {
      // The lookup cannot fail, since the first pass entered every key.
      const std::size_t column = index.find(field.key)->second;
      if (seen[column] == r + 1) continue;
      seen[column] = r + 1;
      row[column] = field.text;
    }
    table.rows.push_back(std::move(row));
  }
  table.numeric = pilvar::text::table::numeric::numeric_columns(table.rows, table.columns.size());
  return table;
}

}  // namespace pilvar::emit::formats::records
