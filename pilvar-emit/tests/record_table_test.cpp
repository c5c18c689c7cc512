/*
 * Checks when a list of parsed items is shown as a table and what the table then holds.
 * detect_table either returns columns, rows and a numeric flag per column, or no value when the
 * items don't look alike enough. Most records come from rec, which makes every cell predictable
 * from its key; those that need nested, numeric or repeated fields are filled in by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/emit/formats/records.hpp"

namespace pilvar::emit::formats::records {
namespace record_table_test {

// A record of leaf fields whose cell text is the key in capitals.
Record rec(std::initializer_list<std::string_view> keys) {
  Record r;
  for (std::string_view key : keys) {
    std::string text(key);
    // The shift works for a to z only, so keys given to rec must be lower-case letters.
    for (char& c : text) c = static_cast<char>(c - 'a' + 'A');
    r.fields.push_back({std::string(key), text, true});
  }
  return r;
}

TEST(DetectTable, RejectsListsThatAreNotTables) {
  struct Case {
    const char* what;
    std::vector<Item> items;
  };
  Record nested = rec({"a", "b"});
  for (Field& f : nested.fields) f.leaf = false;
  // Built by hand because its keys, k0 to k200, contain digits, which rec would turn into other
  // characters.
  Record wide;
  for (int i = 0; i < 201; ++i) {
    std::string key = std::to_string(i);
    key.insert(0, 1, 'k');
    wide.fields.push_back({key, "v", true});
  }
  // In the nested case 4 of the 5 values are not leaves. In the median case the records have 5, 1
  // and 1 keys, so the median is 1 for 5 columns.
  const Case cases[] = {
      {"no items", {}},
      {"one record", {rec({"a", "b"})}},
      {"a string among records", {rec({"a"}), Other{}, rec({"a"})}},
      {"mostly nested values", {nested, nested, rec({"a"})}},
      {"median of 1 key out of 5 columns", {rec({"a", "b", "c", "d", "e"}), rec({"a"}), rec({"a"})}},
      {"201 distinct keys", {wide, rec({"a"})}},
      {"only empty records", {Record{}, Record{}}},
  };
  for (const Case& c : cases) EXPECT_FALSE(detect_table(c.items).has_value()) << c.what;
}

TEST(DetectTable, BuildsColumnsInFirstOccurrenceOrder) {
  const std::vector<Item> items = {rec({"a", "b", "c"}), rec({"a", "b", "c"}), rec({"a"})};
  const auto table = detect_table(items);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->columns, (std::vector<std::string>{"a", "b", "c"}));
  // A key that a record lacks becomes an empty cell, so every row is as long as the column list.
  EXPECT_EQ(table->rows.back(), (std::vector<std::string>{"A", "", ""}));

  const std::vector<Item> reordered = {rec({"b", "a"}), rec({"a", "c"})};
  // Median 2 of 3 columns: 2.4 > 2, rejected; a third record brings it up.
  EXPECT_FALSE(detect_table(reordered).has_value());
  // The key counts are 2, 2, 3, 3 and 3, so the median is 3 and clears the 2.4 needed for three
  // columns. Column order still follows the first record, b before a, with c added by the second.
  const std::vector<Item> more = {rec({"b", "a"}), rec({"a", "c"}), rec({"b", "a", "c"}), rec({"c", "b", "a"}),
                                  rec({"a", "b", "c"})};
  const auto t = detect_table(more);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->columns, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(t->rows[1], (std::vector<std::string>{"", "A", "C"}));
}

TEST(DetectTable, RepeatedKeyKeepsItsFirstValueAndCountsOnce) {
  Record twice;
  twice.fields = {{"a", "1", true}, {"a", "2", false}, {"b", "3", true}};
  const std::vector<Item> items = {twice, rec({"a", "b"})};
  const auto table = detect_table(items);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->rows[0], (std::vector<std::string>{"1", "3"}));
  // Each column mixes a number with a letter, 1 with A and 3 with B, and one cell that isn't a
  // number is enough to clear the flag.
  EXPECT_EQ(table->numeric, (std::vector<bool>{false, false}));
}

TEST(DetectTable, NumericColumns) {
  Record r1;
  r1.fields = {{"name", "x", true}, {"n", "1", true}};
  Record r2;
  r2.fields = {{"name", "y", true}, {"n", "2.5", true}};
  const std::vector<Item> items = {r1, r2};
  const auto table = detect_table(items);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(table->numeric, (std::vector<bool>{false, true}));
}

}  // namespace record_table_test
}  // namespace pilvar::emit::formats::records
