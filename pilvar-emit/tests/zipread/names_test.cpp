/*
 * Tests the two checks that work on a ZIP archive without unpacking it: normalize, which cleans an
 * entry's path or refuses it, and declared_entries, which reads the entry count from the records
 * at the archive's end. The archives are built byte by byte with put, end_record and zip64_tail,
 * so single fields can be cut, bent or made to disagree.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/zipread/names.hpp"

namespace pilvar::emit::formats::zipread {
namespace names_test {

struct NormalizeCase {
  std::string_view path;
  // None means the path is refused; an empty string is a valid result and stands for the root
  // itself.
  std::optional<std::string_view> expected;
};

TEST(ZipNormalize, CleansPathsAndRefusesEscapes) {
  // Each ".." removes the part before it, so "a/b/../../c" becomes "c", while "a/../../b" has
  // nothing left to remove and is refused. A drive is a single letter and a colon at the front of
  // the cleaned path, which is why "ab:c", "1:x" and "a/C:" pass.
  const std::vector<NormalizeCase> cases = {
      {"OEBPS/text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
      {"OEBPS\\text\\ch1.xhtml", "OEBPS/text/ch1.xhtml"},
      {"OEBPS//./text/", "OEBPS/text"},
      {"OEBPS/images/../text/ch1.xhtml", "OEBPS/text/ch1.xhtml"},
      {"a/b/../../c", "c"},
      {"./mimetype", "mimetype"},
      {"", ""},
      {".", ""},
      {"./././/", ""},
      {"a/..", ""},
      {"...", "..."},
      {"a/.hidden/..x", "a/.hidden/..x"},
      {"C", "C"},
      {"1:x", "1:x"},
      {"ab:c", "ab:c"},
      {"a/C:", "a/C:"},
      // Climbing above the root, starting at it, or naming a drive.
      {"..", std::nullopt},
      {"../etc/passwd", std::nullopt},
      {"a/../../b", std::nullopt},
      {"a/b/../../..", std::nullopt},
      {"..\\x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {"\\server\\share", std::nullopt},
      {"C:", std::nullopt},
      {"c:/windows", std::nullopt},
      {"Z:file", std::nullopt},
      // The drive letter only reaches the front after cleaning.
      {"./C:/x", std::nullopt},
      {"x/../d:/y", std::nullopt},
      {"//C:", std::nullopt},
  };
  for (const NormalizeCase& c : cases) {
    const std::optional<std::string> got = normalize(c.path);
    if (c.expected) {
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_EQ(*got, *c.expected) << c.path;
    } else {
      EXPECT_FALSE(got.has_value()) << c.path << " gave " << got.value_or("");
    }
  }
}

using Bytes = std::vector<std::uint8_t>;

// Writes the lowest size bytes of value, least significant first, as ZIP stores its numbers:
// 0x06054b50 over 4 bytes gives 50 4b 05 06. The size must not exceed 8, or the shift would reach
// the width of the type.
void put(Bytes& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An end-of-central-directory record declaring `count` entries.
Bytes end_record(std::uint16_t count, std::string_view comment = {}) {
  Bytes out;
  put(out, 0x06054b50, 4);
  put(out, 0, 2);
  put(out, 0, 2);
  put(out, count, 2);
  put(out, count, 2);
  put(out, 0, 4);
  put(out, 0, 4);
  put(out, comment.size(), 2);
  out.insert(out.end(), comment.begin(), comment.end());
  return out;
}

// A ZIP64 end record declaring `count`, its locator pointing at `record_at`
// and the classic end record, laid out from offset `base` on.
Bytes zip64_tail(std::uint64_t count, std::uint64_t record_at, std::uint16_t classic) {
  Bytes out;
  put(out, 0x06064b50, 4);
  // The size field leaves out itself and the signature: the record takes 56 bytes, so 56 - 12 =
  // 44. The locator follows at offset 56, and a record_at of 0 points at the record when nothing
  // precedes this tail.
  put(out, 44, 8);
  put(out, 45, 2);
  put(out, 45, 2);
  put(out, 0, 4);
  put(out, 0, 4);
  put(out, count, 8);
  put(out, count, 8);
  put(out, 0, 8);
  put(out, 0, 8);
  put(out, 0x07064b50, 4);
  put(out, 0, 4);
  put(out, record_at, 8);
  put(out, 1, 4);
  const Bytes end = end_record(classic);
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct DeclaredCase {
  std::string_view what;
  Bytes archive;
  std::optional<std::uint64_t> expected;
};

TEST(ZipDeclaredEntries, ReadsTheEndRecords) {
  const Bytes prefix(100, 0xAA);
  Bytes cut = end_record(7);
  // The total count sits in bytes 10 and 11, so 11 bytes keep just half of it.
  cut.resize(11);
  // A comment can be at most 65,535 bytes long, so one byte more puts the record out of reach.
  // Both records declare an empty comment, so the trailing bytes need not match the declared
  // length.
  const Bytes far_back = concat(end_record(3), Bytes(65'536, 0));
  const Bytes at_limit = concat(end_record(3), Bytes(65'535, 0));
  // A locator pointing at a record that does not carry the ZIP64 signature.
  Bytes fake_record = zip64_tail(5, 0, 2);
  fake_record[0] = 0;
  // A locator pointing at a ZIP64 signature in the last four bytes (the end
  // record's comment), where its count field cannot fit.
  Bytes short_record;
  put(short_record, 0x07064b50, 4);
  put(short_record, 0, 4);
  // The locator takes 20 bytes and the end record 22, so offset 42 is the first byte of the
  // four-byte comment.
  put(short_record, 20 + 22, 8);
  put(short_record, 1, 4);
  short_record = concat(short_record, end_record(4, "PK\x06\x06"));

  // A bad locator must fall back to the classic count instead of failing. The huge offset is 2^64
  // - 3, where adding a record's size wraps round to a small number, so a bounds check written as
  // a sum would let it through. A classic count of 0xFFFF is a marker and not a number, hence no
  // answer without a ZIP64 record.
  const std::vector<DeclaredCase> cases = {
      {"nothing", {}, std::nullopt},
      {"no end record", Bytes(200, 0x50), std::nullopt},
      {"plain count", concat(prefix, end_record(7)), 7},
      {"zero entries", end_record(0), 0},
      {"comment after the record", concat(prefix, end_record(12, "a comment PK")), 12},
      {"the last record wins", concat(end_record(1), end_record(2)), 2},
      {"record cut before its count", cut, std::nullopt},
      {"count 0xFFFF without ZIP64", concat(prefix, end_record(0xFFFF)), std::nullopt},
      {"record too far back", far_back, std::nullopt},
      {"record just within reach", at_limit, 3},
      {"ZIP64 count wins", zip64_tail(70'000, 0, 0xFFFF), 70'000},
      {"ZIP64 count wins over a plain 16-bit field", zip64_tail(9, 0, 4), 9},
      {"locator pointing past the end", zip64_tail(70'000, 1'000'000, 6), 6},
      {"locator pointing at no record", fake_record, 2},
      {"locator with a huge offset", zip64_tail(1, ~std::uint64_t{0} - 2, 8), 8},
      {"ZIP64 record too short", short_record, 4},
  };
  for (const DeclaredCase& c : cases) {
    EXPECT_EQ(declared_entries(c.archive), c.expected) << c.what;
  }
}

}  // namespace names_test
}  // namespace pilvar::emit::formats::zipread
