/*
 * Checks how a source position packs into one 64-bit word and how line starts are found and
 * converted in UTF-8 text. A span keeps its file id from bit 48 up, and the bits below hold a node
 * number, a byte range or a byte offset. The tests build a span in one form, then read it back
 * both as that form and as another that must be refused. The line tests compare whole tables of
 * starts first, then convert between bytes and line and column in both directions.
 */
#include "selvo/syntax/span.hpp"

#include <gtest/gtest.h>

#include "selvo/syntax/lines.hpp"

namespace selvo::syntax {
namespace span_test {

// The optional is dereferenced unchecked, so raw must be a valid id; 0 is not one.
FileId file(std::uint16_t raw) { return *FileId::from_raw(raw); }

TEST(Span, DetachedForms) {
  EXPECT_TRUE(Span().is_detached());
  EXPECT_EQ(Span::detached().raw(), 1u);
  // All 48 low bits are set but the file bits are 0, and without a file the span is detached.
  EXPECT_TRUE(Span::from_raw(0xFFFF'FFFF'FFFF).is_detached());
  EXPECT_FALSE(Span::detached().id().has_value());
  EXPECT_FALSE(FileId::from_raw(0).has_value());
}

TEST(Span, NodeNumbers) {
  auto span = Span::from_number(file(7), 42);
  ASSERT_TRUE(span);
  EXPECT_EQ(span->raw(), (std::uint64_t{7} << 48) | 42);
  EXPECT_EQ(span->id(), file(7));
  EXPECT_TRUE(span->is_number());
  EXPECT_EQ(span->number(), 42u);
  // With or without a file, 1 is refused: it is the detached span's raw value.
  EXPECT_FALSE(Span::from_number(file(7), 1));
  EXPECT_FALSE(Span::from_number(file(7), Span::kNumberLimit));
  EXPECT_TRUE(Span::from_number(file(7), Span::kNumberLimit - 1));
}

TEST(Span, RangesAndOffsets) {
  auto span = Span::from_range(file(3), {10, 20});
  // Bits 46 and 47 mark a range; the start sits in the 23 bits below them and the end in the
  // lowest 23.
  EXPECT_EQ(span.raw(), (std::uint64_t{3} << 48) | 0xC000'0000'0000 | (10ull << 23) | 20);
  EXPECT_EQ(span.range(), (ByteRange{10, 20}));
  EXPECT_FALSE(span.offset());
  // Both ends exceed 2^23 - 1 = 8388607 and are clamped separately, so the range collapses to an
  // empty one.
  EXPECT_EQ(Span::from_range(file(3), {9'000'000, 10'000'000}).range(),
            (ByteRange{8'388'607, 8'388'607}));

  auto at = Span::from_offset(file(3), 1234);
  EXPECT_TRUE(at.is_offset());
  EXPECT_EQ(at.offset(), 1234u);
  EXPECT_FALSE(at.range());
  // 2^50 would spill into the file id's bits, so the offset saturates instead.
  EXPECT_EQ(Span::from_offset(file(3), std::size_t{1} << 50).offset(), Span::kOffsetMax);
}

TEST(Span, RangeWord) {
  EXPECT_EQ(pack_range(2, 4), (2ull << 32) | 4);
  EXPECT_EQ(unpack_range(pack_range(2, 4)), (ByteRange{2, 4}));
  EXPECT_FALSE(unpack_range(0));
}

// Spans and identifiers feed their raw numbers at their own width, so a
// record holding them hashes as if it held those numbers.
TEST(Span, StableHashFeedsTheRawNumbers) {
  const Span span = Span::from_range(file(3), {5, 9});
  EXPECT_EQ(utils::hash128(span), utils::hash128(span.raw()));
  EXPECT_EQ(utils::hash128(file(3)), utils::hash128(std::uint16_t{3}));
  // Equal numbers at different widths feed 2 and 8 bytes, so their hashes differ.
  EXPECT_NE(utils::hash128(file(3)), utils::hash128(std::uint64_t{3}));
  EXPECT_EQ(utils::hash128(std::optional<Span>(span)),
            utils::hash128(std::optional<std::uint64_t>(span.raw())));
  EXPECT_NE(utils::hash128(Span::detached()), utils::hash128(span));
}

TEST(Lines, Entries) {
  struct Case {
    std::string text;
    // Each entry is a line's start in bytes, then in UTF-16 units: the four-byte character plus
    // its newline gives 5 and 3.
    std::vector<LineStart> starts;
  };
  const Case cases[] = {
      {"", {{0, 0}}},
      {"a\r\nb", {{0, 0}, {3, 3}}},
      {"a\rb\nc", {{0, 0}, {2, 2}, {4, 4}}},
      {"\xF0\x9F\x98\x80\n", {{0, 0}, {5, 3}}},
      {"x\xE2\x80\xA8y\xC2\x85z\x0B", {{0, 0}, {4, 2}, {7, 4}, {9, 6}}},
      {"a\n", {{0, 0}, {2, 2}}},
      // Breaks and wide characters anywhere in and after runs of ASCII
      // longer than eight bytes.
      {"abcdefghij\nkl", {{0, 0}, {11, 11}}},
      {"abcdefg\x0C" "abcdefgh", {{0, 0}, {8, 8}}},
      {"abcdefgh\xC3\xA9" "abcdefgh\n", {{0, 0}, {19, 18}}},
      {"0123456789abcdef\r\n", {{0, 0}, {18, 18}}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines(c.text), c.starts) << c.text;
}

TEST(Lines, Conversions) {
  // Bytes: a 0, b 1, break 2, é 3 to 4, z 5, break 6. Lines start at 0, 3 and 7, the last one
  // empty.
  Lines table("ab\n\xC3\xA9z\n");
  EXPECT_EQ(table.len_lines(), 3u);
  EXPECT_EQ(table.line_column_to_byte(0, 0), 0u);
  EXPECT_EQ(table.line_column_to_byte(0, 2), 2u);
  EXPECT_EQ(table.line_column_to_byte(0, 3), 3u);  // the line break: start of next line
  EXPECT_EQ(table.line_column_to_byte(0, 4), std::nullopt);
  // Columns count characters, so column 1 lies past both bytes of é.
  EXPECT_EQ(table.line_column_to_byte(1, 1), 5u);
  EXPECT_EQ(table.line_column_to_byte(2, 0), 7u);
  EXPECT_EQ(table.line_column_to_byte(2, 1), std::nullopt);
  EXPECT_EQ(table.line_column_to_byte(3, 0), std::nullopt);

  EXPECT_EQ(table.byte_to_line_column(0), (LineColumn{0, 0}));
  EXPECT_EQ(table.byte_to_line_column(5), (LineColumn{1, 1}));
  EXPECT_EQ(table.byte_to_line_column(4), std::nullopt);  // inside é
  // The text's length, 7, is still a valid position; 8 is not.
  EXPECT_EQ(table.byte_to_line_column(7), (LineColumn{2, 0}));
  EXPECT_EQ(table.byte_to_line_column(8), std::nullopt);
  EXPECT_EQ(Lines("").line_column_to_byte(0, 0), 0u);
}

}  // namespace span_test
}  // namespace selvo::syntax
