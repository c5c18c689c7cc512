#pragma once
// Whether a list read from a data file is regular enough to be shown as
// one table: records sharing most of their keys, holding mostly scalars.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pilvar::emit::formats::records {

struct Field {
  std::string key;
  std::string text;  // the cell text, already written by the caller
  // A scalar or an empty container; false for a non-empty object or array.
  bool leaf = true;
};

struct Record {
  std::vector<Field> fields;
};

// An item of the list that is not a record (a string, a number, an array).
struct Other {};

using Item = std::variant<Record, Other>;

struct RecordTable {
  // Each key once, in order of first occurrence.
  std::vector<std::string> columns;
  // One row per record, one text per column; empty where the record lacks
  // the key.
  std::vector<std::vector<std::string>> rows;
  std::vector<bool> numeric;

  friend bool operator==(const RecordTable&, const RecordTable&) = default;
};

// The table, or nothing when the items are too few, not all records, too
// wide, mostly nested, or too unlike each other.
std::optional<RecordTable> detect_table(std::span<const Item> items);

}  // namespace pilvar::emit::formats::records
