/*
 * Builds small fonts in memory and checks what is read out of them: family name, style, weight,
 * stretch, flags, variation axes and character coverage. Most tests follow one path: a FontBuilder
 * collects raw tables, info_of serialises and parses them, and the resulting FontInfo is compared
 * with the expected fields. The format functions write cmap subtables byte by byte, with glyph 0
 * placed among real glyphs because a code mapped to it counts as uncovered. The last tests move up
 * to Font, covering which data and face indices it refuses and how two fonts compare.
 */
#include <gtest/gtest.h>
#include <hb.h>

#include <string>
#include <vector>

#include "font_builder.hpp"
#include "selvo/library/text/font.hpp"

namespace selvo::library {
namespace font_info_test {

using testing::Buf;
using testing::CmapRecord;
using testing::FontBuilder;
using testing::win_name;

// EXPECT_TRUE records a failure but lets the test go on, so an empty FontInfo stands in when
// parsing fails and no empty optional is dereferenced.
FontInfo info_of(const FontBuilder& builder) {
  std::optional<FontInfo> info = FontInfo::from_data(builder.build(), 0);
  EXPECT_TRUE(info.has_value());
  return info.value_or(FontInfo{});
}

struct TrimCase {
  std::string input;
  std::string expected;
};

TEST(FontInfo, TrimsStyleWordsAfterSeparators) {
  // A style word is removed only behind a separator, which is why "ArialBold" and a lone "Bold"
  // survive. Removal works back from the end and repeats, so "Foo-Bold-Italic" loses both words,
  // while "Foo Light Extended" keeps "Light" because the last word is not removed. Outer spaces
  // and a leading dot go as well.
  const TrimCase cases[] = {
      {"Arial Bold", "Arial"},
      {"ArialBold", "ArialBold"},
      {"Source Sans 3 Semibold", "Source Sans 3"},
      {"Noto Sans Display ExtraCondensed Bold", "Noto Sans Display"},
      {"Fira Code VF", "Fira Code"},
      {"Foo-Bold-Italic", "Foo"},
      {"Bold", "Bold"},
      {"Foo Light Extended", "Foo Light Extended"},
      {" .Foo Bold ", "Foo"},
      {"   ", ""},
      {".SF NS Text", "SF NS Text"},
      {"Foo Demibold", "Foo"},
      {"Foo_Ultra_Black", "Foo"},
  };
  for (const TrimCase& c : cases) {
    EXPECT_EQ(trim_style_suffixes(c.input), c.expected) << c.input;
  }
}

TEST(FontInfo, CoverageRunsFromCodePoints) {
  // Runs alternate between the length of a gap and the length of a covered stretch, starting with
  // a gap. The input is sorted and its duplicate dropped, giving 65, 66, 67, 70: skip 65, cover 3,
  // skip 2 (68 and 69), cover 1.
  const Coverage coverage = Coverage::from_vec({70, 65, 66, 67, 66});
  EXPECT_EQ(coverage.runs(), (std::vector<std::uint32_t>{65, 3, 2, 1}));
  for (std::uint32_t c : {65u, 66u, 67u, 70u}) EXPECT_TRUE(coverage.contains(c)) << c;
  for (std::uint32_t c : {64u, 68u, 69u, 71u, 0u}) EXPECT_FALSE(coverage.contains(c)) << c;
  // Coverage that begins at code point 0 still needs its leading gap, of length 0, or the
  // alternation would be read the wrong way round.
  EXPECT_EQ(Coverage::from_vec({0}).runs(), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_TRUE(Coverage::from_vec({}).runs().empty());
  // Ranges have inclusive ends and may come unsorted or overlapping; 66 lies in two of them but is
  // counted once.
  EXPECT_EQ(Coverage::from_ranges({{70, 70}, {65, 66}, {66, 67}}), coverage);
  // This range spans 2^32 values, one more than a 32-bit run length can hold, so the expected
  // count is 0xFFFFFFFF.
  EXPECT_EQ(Coverage::from_ranges({{0, 0xFFFFFFFF}}).count(), 0xFFFFFFFFu);
}

// The PostScript name selects the exception; an exception may replace family, style or weight, and
// what it leaves alone comes from the font's own tables.
struct ExceptionCase {
  std::u16string postscript;
  std::u16string family;
  std::string expected_family;
  FontStyle expected_style;
  std::uint16_t expected_weight;
};

TEST(FontInfo, PostScriptNameExceptions) {
  const ExceptionCase cases[] = {
      // Without the exception, trimming would remove "extb".
      {u"SimSun-ExtB", u"SimSun-ExtB", "SimSun-ExtB", FontStyle::Normal, 400},
      {u"NewCM10-Book", u"NewCM10", "New Computer Modern", FontStyle::Normal, 450},
      // Keeps its family and weight from the font, but is oblique.
      {u"LMMonoLt10-BoldOblique", u"LM Mono Lt 10", "LM Mono Lt 10", FontStyle::Oblique, 400},
      {u"NotARealException", u"Plain Bold", "Plain", FontStyle::Normal, 400},
  };
  for (const ExceptionCase& c : cases) {
    FontBuilder builder;
    // Name ID 1 is the family and ID 6 the PostScript name. With no OS/2 table the weight defaults
    // to 400, so the 450 of NewCM10-Book can come only from its exception.
    builder.table("name", testing::name_table({win_name(1, c.family), win_name(6, c.postscript)}));
    const FontInfo info = info_of(builder);
    EXPECT_EQ(info.family, c.expected_family);
    EXPECT_EQ(info.variant.style, c.expected_style);
    EXPECT_EQ(info.variant.weight.number, c.expected_weight);
  }
}

TEST(FontInfo, NameLookupDecodesAndStops) {
  // A Macintosh Roman record, then an undecodable one, then a Windows one.
  FontBuilder builder;
  // Each raw record lists platform, encoding, name ID and bytes. In Macintosh Roman the byte 0x8E
  // is an e with an acute accent.
  builder.table("name", testing::name_table({
                            {1, 0, 4, {'C', 'a', 'f', 0x8E}},
                            {3, 1, 1, {0xD8, 0x00}},  // an unpaired lead surrogate
                            win_name(1, u"Caf\u00E9 \U0001F600"),
                            {5, 0, 6, {'X'}},  // platform above 4 ends the walk
                            win_name(6, u"Late"),
                        }));
  const std::vector<std::uint8_t> data = builder.build();
  // Read-only mode makes the blob borrow the bytes without copying them, so data must outlive both
  // the blob and the face.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data()),
                                   static_cast<unsigned>(data.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, 0);
  EXPECT_EQ(lookup_name(face, 4), "Caf\u00E9");
  // The first record with ID 1 cannot be decoded; the lookup passes over it and takes the next one
  // with the same ID.
  EXPECT_EQ(lookup_name(face, 1), "Caf\u00E9 \U0001F600");
  // The ID 6 record exists but sits behind the platform 5 record, so the walk ends before reaching
  // it.
  EXPECT_EQ(lookup_name(face, 6), std::nullopt);
  hb_face_destroy(face);
  hb_blob_destroy(blob);
}

struct StyleCase {
  std::uint16_t version;
  std::uint16_t selection;
  std::u16string full_name;
  FontStyle expected;
};

TEST(FontInfo, StyleFromSelectionBitsAndFullName) {
  // Bit 0 of the selection field means italic and wins over bit 9, oblique. Bit 9 counts only from
  // table version 4, so the same bit in version 3 gives Normal. With neither bit set, the full
  // name decides, without regard to case, and "Italic" again beats "Slanted".
  const StyleCase cases[] = {
      {4, 1 | (1 << 9), u"Foo", FontStyle::Italic},
      {3, 1 << 9, u"Foo", FontStyle::Normal},
      {4, 1 << 9, u"Foo", FontStyle::Oblique},
      {4, 0, u"Foo Slanted", FontStyle::Oblique},
      {4, 0, u"Foo Italic Slanted", FontStyle::Italic},
      {4, 0, u"FOO OBLIQUE", FontStyle::Oblique},
  };
  for (const StyleCase& c : cases) {
    FontBuilder builder;
    builder.table("name", testing::name_table({win_name(1, u"Foo"), win_name(4, c.full_name)}));
    // The pairs are byte offset and value: the version is at offset 0 and the selection bits are
    // at offset 62.
    builder.table("OS/2", testing::os2_table(96, {{0, c.version}, {62, c.selection}}));
    EXPECT_EQ(info_of(builder).variant.style, c.expected) << static_cast<int>(c.selection);
  }
}

struct Os2Case {
  std::optional<std::size_t> length;  // none: no table
  std::uint16_t weight_class;
  std::uint16_t width_class;
  std::uint16_t expected_weight;
  std::uint16_t expected_stretch;
};

TEST(FontInfo, WeightAndStretchFromShortTables) {
  // No table at all gives weight 400, but a table too short for the field reads it as 0, which is
  // clamped to 100. Other weights are clamped to 100..900, so 950 becomes 900. Width classes 1 to
  // 9 map to fixed stretches, for example 3 to 750 and 9 to 2000; classes 0 and 10 fall outside
  // and give the normal 1000.
  const Os2Case cases[] = {
      {std::nullopt, 0, 0, 400, 1000},
      {4, 700, 3, 100, 1000},   // too short for either field
      {6, 700, 3, 700, 1000},   // holds the weight only
      {8, 700, 3, 700, 750},
      {96, 1, 0, 100, 1000},
      {96, 950, 10, 900, 1000},
      {96, 250, 9, 250, 2000},
      {96, 400, 1, 400, 500},
  };
  for (const Os2Case& c : cases) {
    FontBuilder builder = FontBuilder::named(u"Foo");
    // The weight class takes bytes 4 and 5 and the width class bytes 6 and 7, so lengths 6 and 8
    // are the smallest that hold one or both.
    if (c.length) builder.table("OS/2", testing::os2_table(*c.length, {{4, c.weight_class}, {6, c.width_class}}));
    const FontInfo info = info_of(builder);
    EXPECT_EQ(info.variant.weight.number, c.expected_weight);
    EXPECT_EQ(info.variant.stretch.thousandths, c.expected_stretch);
  }
}

TEST(FontInfo, Flags) {
  FontBuilder builder = FontBuilder::named(u"Foo");
  std::vector<std::uint8_t> os2 = testing::os2_table(45, {});
  // Bytes 32 and 33 are the first two PANOSE bytes, from which the serif flag is expected.
  os2[32] = 2;
  os2[33] = 10;
  builder.table("OS/2", os2);
  Buf post;
  post.zeros(32);
  post.put16(14, 1);  // isFixedPitch
  builder.table("post", post.data());
  builder.table("MATH", Buf().u32(0x00010000).u16(0).u16(0).u16(0).data());
  Buf fvar;
  // The header declares zero axes, yet the variable flag is still expected: an fvar table is
  // enough to set it.
  fvar.u16(1).u16(0).u16(16).u16(2).u16(0).u16(20).u16(0).u16(0);
  builder.table("fvar", fvar.data());
  EXPECT_EQ(info_of(builder).flags.bits, FontFlags::kMonospace | FontFlags::kSerif |
                                             FontFlags::kMath | FontFlags::kVariable);

  // A 44-byte table is too short for the serif test.
  builder.table("OS/2", std::vector<std::uint8_t>(os2.begin(), os2.begin() + 44));
  EXPECT_FALSE(info_of(builder).flags.has(FontFlags::kSerif));
}

TEST(FontInfo, AxesKeepDefaultInsideTheirRange) {
  Buf fvar;
  // The header announces two axis records of 20 bytes starting at offset 16. Each record holds
  // tag, minimum, default, maximum, flags and name ID.
  fvar.u16(1).u16(0).u16(16).u16(2).u16(2).u16(20).u16(0).u16(0);
  fvar.tag("wght").fixed(100).fixed(400).fixed(900).u16(0).u16(256);
  fvar.tag("slnt").fixed(5).fixed(-3).fixed(-10).u16(0).u16(257);  // min above default
  FontBuilder builder = FontBuilder::named(u"Foo");
  builder.table("fvar", fvar.data());
  const FontInfo info = info_of(builder);
  ASSERT_EQ(info.axes.size(), 2u);
  EXPECT_EQ(info.axes[0], (FontAxis{Tag::from_bytes("wght"), 100, 900, 400}));
  // The default wins over limits that contradict it: minimum 5 is lowered to -3 and maximum -10 is
  // raised to -3, leaving a range of one point. FontAxis lists the default last, unlike the table.
  EXPECT_EQ(info.axes[1], (FontAxis{Tag::from_bytes("slnt"), -3, -3, -3}));
}

// ---- cmap --------------------------------------------------------------------

std::vector<std::uint8_t> format0() {
  Buf t;
  t.u16(0).u16(262).u16(0);
  // One glyph byte per character code; the zeros mean the glyph is missing, so only 'A' and 'B'
  // are covered.
  for (int c = 0; c < 256; ++c) t.u8(c == 'A' ? 5 : c == 'B' ? 6 : 0);
  return t.data();
}

std::vector<std::uint8_t> format2() {
  // Single bytes 0x41..0x42 through sub-header 0; two-byte codes 0x8140..0x8141
  // through sub-header 1, the second mapped to glyph 0.
  Buf t;
  t.u16(2).u16(0).u16(0);
  // Each key is a sub-header index times 8, so lead byte 0x81 selects sub-header 1 and all other
  // bytes select sub-header 0.
  for (int h = 0; h < 256; ++h) t.u16(h == 0x81 ? 8 : 0);
  // Sub-header 0 at 518, sub-header 1 at 526, glyph arrays from 534.
  t.u16(0x41).u16(2).i16(0).u16(534 - (518 + 6));
  // A range offset counts from its own field, 6 bytes into the sub-header. Here the field is at
  // 526 + 6 = 532 and the glyphs start at 538, four bytes after the first array, so 6 is stored.
  t.u16(0x40).u16(2).i16(0).u16(538 - (526 + 6));
  t.u16(7).u16(8);  // glyphs of 0x41, 0x42
  t.u16(9).u16(0);  // glyphs of 0x8140, 0x8141
  return t.data();
}

std::vector<std::uint8_t> format4() {
  // Segments: 'a'..'c' by delta (glyphs 1..3), '0'..'1' through the glyph
  // array ('1' maps to glyph 0), the final 0xFFFF segment.
  const int segments = 3;
  Buf t;
  t.u16(4).u16(0).u16(0).u16(segments * 2).u16(0).u16(0).u16(0);
  t.u16('1').u16('c').u16(0xFFFF);     // end codes, sorted
  t.u16(0);                            // reserved
  t.u16('0').u16('a').u16(0xFFFF);     // start codes
  // Deltas are added modulo 65536: 'a' (97) with -96 gives glyph 1 and 'c' gives 3. In the final
  // segment 0xFFFF + 1 wraps to glyph 0, so that code stays uncovered.
  t.i16(0).i16(static_cast<std::int16_t>(1 - 'a')).i16(1);  // deltas
  // Range offsets: segment 0 points at the glyph array right after the
  // offsets (two offsets later, plus itself).
  t.u16(6).u16(0).u16(0);
  t.u16(20).u16(0);  // glyph array: '0' -> 20, '1' -> 0
  // The length field at offset 2 is filled in last, once the size is known.
  t.put16(2, static_cast<std::uint16_t>(t.size()));
  return t.data();
}

std::vector<std::uint8_t> format6() {
  Buf t;
  // Three consecutive codes from 0x2190 map to glyphs 4, 0 and 5, so 0x2191 is left out of the
  // coverage.
  t.u16(6).u16(0).u16(0).u16(0x2190).u16(3).u16(4).u16(0).u16(5);
  return t.data();
}

std::vector<std::uint8_t> format10() {
  Buf t;
  // Two codes from 0x1D400 map to glyphs 0 and 3, which leaves only 0x1D401 covered.
  t.u16(10).u16(0).u32(0).u32(0).u32(0x1D400).u32(2).u16(0).u16(3);
  return t.data();
}

// Formats 12 and 13 share this layout of first code, last code and glyph. In format 12 the glyph
// rises with the code; in format 13 the whole group uses the same glyph.
std::vector<std::uint8_t> groups(std::uint16_t format,
                                 std::vector<std::array<std::uint32_t, 3>> list) {
  Buf t;
  t.u16(format).u16(0).u32(0).u32(0).u32(static_cast<std::uint32_t>(list.size()));
  for (auto [first, last, glyph] : list) t.u32(first).u32(last).u32(glyph);
  return t.data();
}

// A variation selector subtable with no records. It maps no plain characters by itself, so the
// coverage is expected to be empty.
std::vector<std::uint8_t> format14() {
  Buf t;
  t.u16(14).u32(10).u32(0);
  return t.data();
}

struct CmapCase {
  std::string name;
  std::vector<CmapRecord> records;
  std::vector<std::uint32_t> expected;
};

TEST(FontInfo, CoverageOfEveryCmapFormat) {
  // The format 12 and 13 rows differ on glyph 0. In format 12 the group 0x20..0x21 starts at glyph
  // 0, so 0x20 is uncovered but 0x21 gets glyph 1. In format 13 the whole group 0x200..0x2FF maps
  // to glyph 0 and vanishes.
  const CmapCase cases[] = {
      {"format 0", {{1, 0, format0()}, {0, 3, format0()}}, {'A', 'B'}},
      {"format 2", {{0, 3, format2()}}, {0x41, 0x42, 0x8140}},
      {"format 4", {{3, 1, format4()}}, {'0', 'a', 'b', 'c'}},
      {"format 6", {{0, 3, format6()}}, {0x2190, 0x2192}},
      {"format 10", {{0, 4, format10()}}, {0x1D401}},
      {"format 12", {{3, 10, groups(12, {{0x1F600, 0x1F602, 1}, {0x20, 0x21, 0}})}},
       {0x21, 0x1F600, 0x1F601, 0x1F602}},
      {"format 13", {{3, 10, groups(13, {{0x100, 0x101, 4}, {0x200, 0x2FF, 0}})}}, {0x100, 0x101}},
      {"format 14", {{0, 5, format14()}}, {}},
      // Windows symbol encoding, and format 12 under encoding 1 of another
      // platform, are not Unicode subtables.
      {"not Unicode", {{3, 0, format6()}, {1, 0, format6()}}, {}},
      {"encoding 10 only for formats 12 and 13",
       {{3, 1, groups(12, {{0x41, 0x41, 1}})}, {3, 10, format6()}}, {0x41}},
  };
  for (const CmapCase& c : cases) {
    FontBuilder builder = FontBuilder::named(u"Foo");
    builder.table("cmap", testing::cmap_table(c.records));
    EXPECT_EQ(info_of(builder).coverage, Coverage::from_vec(c.expected)) << c.name;
  }
}

TEST(FontInfo, TruncatedAndHostileCmapsStayBounded) {
  std::vector<std::uint8_t> truncated = format4();
  // Twenty bytes keep the 14-byte header and the three end codes but cut off the start codes and
  // everything after them.
  truncated.resize(20);
  std::vector<std::uint8_t> huge = groups(12, {{0, 0xFFFFFFFF, 1}, {0, 0x10FFFF, 1}});
  FontBuilder builder = FontBuilder::named(u"Foo");
  builder.table("cmap", testing::cmap_table({{3, 1, truncated}, {0, 4, huge}}));
  // The first group is cut at the last code point, 0x10FFFF, and the overlapping second group adds
  // nothing, so the count is 0x10FFFF + 1.
  EXPECT_EQ(info_of(builder).coverage.count(), 0x110000u);
}

TEST(Font, RefusesBadCollectionIndexAndNonFonts) {
  const std::vector<std::uint8_t> data = FontBuilder::named(u"Foo").build();
  EXPECT_TRUE(Font::make(Bytes(data), 0).has_value());
  EXPECT_FALSE(Font::make(Bytes(data), 1).has_value());
  EXPECT_FALSE(Font::make(Bytes(std::vector<std::uint8_t>{1, 2, 3}), 0).has_value());
  EXPECT_FALSE(Font::make(Bytes(), 0).has_value());
  // A face without a family name is unusable.
  FontBuilder nameless;
  nameless.table("head", testing::head_table(1000));
  EXPECT_FALSE(Font::make(Bytes(nameless.build()), 0).has_value());

  // A collection of two faces: index 2 is past its end.
  const std::vector<std::uint8_t> face = FontBuilder::named(u"Foo").build();
  Buf collection;
  // The header is 12 bytes plus two 4-byte offsets, so the font follows at byte 20 and both
  // entries point to it.
  collection.tag("ttcf").u32(0x00010000).u32(2).u32(20).u32(20);
  collection.bytes(face);
  std::vector<std::uint8_t> bytes = collection.data();
  // Both faces share one directory; its table offsets are relative to the file.
  for (std::size_t i = 0; i < 2; ++i) {
    // Skips the 20-byte collection header, the 12-byte directory header and i records of 16 bytes,
    // then 8 bytes to the offset field. The big-endian value there grows by 20 because the font
    // moved by that much. Two records are patched, so the bound must follow the number of tables
    // that named() writes.
    std::size_t record = 20 + 12 + i * 16 + 8;
    std::uint32_t offset = (bytes[record] << 24 | bytes[record + 1] << 16 | bytes[record + 2] << 8 | bytes[record + 3]) + 20;
    bytes[record] = static_cast<std::uint8_t>(offset >> 24);
    bytes[record + 1] = static_cast<std::uint8_t>(offset >> 16);
    bytes[record + 2] = static_cast<std::uint8_t>(offset >> 8);
    bytes[record + 3] = static_cast<std::uint8_t>(offset);
  }
  EXPECT_EQ(face_count(bytes), 2u);
  EXPECT_TRUE(Font::make(Bytes(bytes), 1).has_value());
  EXPECT_FALSE(Font::make(Bytes(bytes), 2).has_value());
  // Data that is not a collection counts as a single face, even when it is too short to be a font.
  EXPECT_EQ(face_count(std::vector<std::uint8_t>{1, 2}), 1u);
}

TEST(Font, HashesBytesAndIndexOnly) {
  const std::vector<std::uint8_t> data = FontBuilder::named(u"Foo").build();
  const Font a = *Font::make(Bytes(data), 0);
  const Font b = *Font::make(Bytes(data), 0);
  // The fonts come from separate make calls, so equality rests on their content and not on being
  // the same object. Equal fonts must also hash alike, or hashed lookups would miss them.
  EXPECT_EQ(a, b);
  EXPECT_EQ(utils::hash128(a), utils::hash128(b));
  EXPECT_EQ(a.info().family, "Foo");
}

}  // namespace font_info_test
}  // namespace selvo::library
