#include "selvo/library/text/item.hpp"

#include <gtest/gtest.h>
#include <hb.h>

#include <bit>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace item_test {

FontInstance mono() {
  std::ifstream file(PILVAR_FONT_JETBRAINSMONO_REGULAR_TTF, std::ios::binary);
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  std::optional<Font> font = Font::make(Bytes(std::move(bytes)), 0);
  EXPECT_TRUE(font.has_value());
  return FontInstance::build(*font, {});
}

std::uint16_t glyph_of(const FontInstance& font, char32_t c) {
  hb_codepoint_t glyph = 0;
  EXPECT_TRUE(hb_font_get_nominal_glyph(font.face(), c, &glyph));
  return static_cast<std::uint16_t>(glyph);
}

// One glyph per byte of an ASCII text, each advancing `advance` em.
TextItem item_of(const FontInstance& font, std::string text, double advance) {
  TextItem item{font, Abs::pt(10), Paint(colors::kBlack), std::nullopt, Lang::english(), std::nullopt,
                Str(text), {}};
  item.glyphs.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    item.glyphs.push_back(Glyph{.x_advance = Em(advance),
                                .range = glyph_range(i, i + 1),
                                .span_offset = static_cast<std::uint32_t>(i),
                                .id = glyph_of(font, static_cast<unsigned char>(text[i]))});
  }
  return item;
}

// The ids and advances read apart are those of the glyphs, bit for bit.
void expect_advances(const GlyphList& list, const std::vector<Glyph>& glyphs) {
  std::vector<GlyphList::Advance> advances = {{1, Em(1.0)}};  // replaced
  list.advances(advances);
  ASSERT_EQ(advances.size(), glyphs.size());
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    EXPECT_EQ(advances[i].id, glyphs[i].id) << i;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(advances[i].x_advance.get()),
              std::bit_cast<std::uint64_t>(glyphs[i].x_advance.get()))
        << i;
  }
}

TEST(TextItem, EmptyAndSpaceOnlyItemsHaveNoInk) {
  const FontInstance font = mono();
  const TextBox none{{Abs::inf(), -Abs::inf()}, {-Abs::inf(), Abs::inf()}};
  const TextItem empty = item_of(font, "", 0.6);
  EXPECT_EQ(empty.width(), Abs::zero());
  EXPECT_EQ(empty.bbox(), none);
  const TextItem spaces = item_of(font, "   ", 0.6);
  EXPECT_NEAR(spaces.width().to_pt(), 18.0, 1e-9);
  EXPECT_EQ(spaces.bbox(), none);
}

TEST(TextItem, BoxFollowsThePenAndOffsets) {
  const FontInstance font = mono();
  const GlyphBox box = *font.glyph_box(glyph_of(font, 'H'));
  const double upem = font.metrics().units_per_em;
  const auto pt = [&](double units) { return units / upem * 10.0; };
  TextItem item = item_of(font, "HH", 0.6);
  EXPECT_NEAR(item.width().to_pt(), 12.0, 1e-9);
  TextBox bbox = item.bbox();
  EXPECT_NEAR(bbox.min.x.to_pt(), pt(box.x_min), 1e-9);
  EXPECT_NEAR(bbox.max.x.to_pt(), 6.0 + pt(box.x_max), 1e-9);
  EXPECT_NEAR(bbox.min.y.to_pt(), -pt(box.y_min), 1e-9);
  EXPECT_NEAR(bbox.max.y.to_pt(), -pt(box.y_max), 1e-9);
  // Raising a glyph by 0.1 em lifts the top of the ink by 1 pt.
  Glyph raised = item.glyphs[1];
  raised.y_offset = Em(0.1);
  item.glyphs.set(1, raised);
  bbox = item.bbox();
  EXPECT_NEAR(bbox.max.y.to_pt(), -pt(box.y_max) - 1.0, 1e-9);
}

// A run longer than 64 KiB keeps the mapping from every glyph to its
// character, and glyphs past the 64 KiB mark stay apart in the hash.
TEST(TextItem, LongRunKeepsItsGlyphToTextMapping) {
  const FontInstance font = mono();
  std::string text;
  for (std::size_t i = 0; i < 70'000; ++i) text += static_cast<char>('a' + i % 26);
  const TextItem item = item_of(font, text, 0.6);
  for (const std::size_t i : {std::size_t{0}, std::size_t{65'534}, std::size_t{65'535}, std::size_t{65'536},
                              std::size_t{69'999}}) {
    SCOPED_TRACE(i);
    const Glyph& glyph = item.glyphs[i];
    EXPECT_EQ(glyph.range.start, i);
    EXPECT_EQ(glyph.span_offset, i);
    EXPECT_EQ(item.text_of(glyph), std::string(1, static_cast<char>('a' + i % 26)));
  }
  TextItem moved = item;
  Glyph last = item.glyphs[69'999];
  last.range = glyph_range(69'998, 69'999);
  moved.glyphs.set(69'999, last);
  EXPECT_NE(utils::hash128(item), utils::hash128(moved));
  moved = item;
  last = item.glyphs[69'999];
  last.span_offset = 65'535;
  moved.glyphs.set(69'999, last);
  EXPECT_NE(utils::hash128(item), utils::hash128(moved));
}

// Every glyph reads back bit for bit, whether it is stored compactly or
// beside the records, and the list hashes as the sequence of its glyphs.
TEST(GlyphList, GlyphsReadBackExactly) {
  const syntax::Span a = syntax::Span::from_offset(*syntax::FileId::from_raw(1), 10);
  const syntax::Span b = syntax::Span::from_offset(*syntax::FileId::from_raw(1), 900);
  const auto glyph = [](double advance, std::uint32_t start, std::uint32_t end, syntax::Span span,
                        std::uint32_t span_offset) {
    return Glyph{.x_advance = Em(advance), .span = span, .range = {start, end}, .span_offset = span_offset, .id = 7};
  };
  Glyph offset = glyph(0.5, 9, 10, a, 9);
  offset.x_offset = Em(0.25);
  Glyph raised = glyph(0.5, 10, 11, a, 10);
  raised.y_offset = Em(-0.125);
  Glyph vertical = glyph(0.0, 11, 12, a, 11);
  vertical.y_advance = Em(1.0);
  const std::vector<Glyph> glyphs = {
      glyph(0.278, 0, 1, a, 0),              // whole units of 1000
      glyph(0.278 + 0.0123, 1, 2, a, 1),     // widened by justification
      glyph(-0.0, 2, 3, a, 2),               // negative zero
      glyph(0.0, 3, 6, a, 3),                // a mark's zero advance
      glyph(0.5, 6, 7, b, 6),                // another span
      glyph(0.5, 7, 8, b, 40),               // an offset that does not follow the text
      glyph(0.5, 8, 9, syntax::Span::detached(), 0),
      offset,
      raised,
      vertical,
      glyph(1e12, 12, 13, a, 12),            // beyond 32-bit units
      glyph(0.5, 13, 13 + 70'000, a, 13),    // a cluster longer than 64 KiB
      glyph(0.5, 100'000, 100'001, a, 7),    // right to left: back before the last
  };
  GlyphList list(1000);
  for (const Glyph& g : glyphs) list.push_back(g);
  ASSERT_EQ(list.size(), glyphs.size());
  std::size_t i = 0;
  for (const Glyph& read : list) {
    SCOPED_TRACE(i);
    EXPECT_EQ(utils::hash128(read), utils::hash128(glyphs[i]));
    EXPECT_EQ(utils::hash128(list[i]), utils::hash128(glyphs[i]));
    ++i;
  }
  EXPECT_EQ(list.to_vector(), glyphs);
  expect_advances(list, glyphs);
  expect_advances(GlyphList(), {});
  EXPECT_EQ(utils::hash128(list), utils::hash128(glyphs));
  EXPECT_EQ(list, GlyphList(glyphs));

  // Past the first kept start, read in order and by index, with glyphs
  // beside the records among them.
  std::vector<Glyph> many = glyphs;
  for (std::uint32_t k = 0; k < 200; ++k) {
    const std::uint32_t start = 100'001 + 2 * k;
    many.push_back(glyph(k % 7 == 0 ? 0.5 + 0.001 * k : 0.5, start, start + 2, a, start));
  }
  many.push_back(glyph(0.5, 0, 1, a, 0));  // a step back of more than 32 KiB
  const GlyphList long_list = [&] {
    GlyphList made(1000);
    for (const Glyph& g : many) made.push_back(g);
    return made;
  }();
  EXPECT_EQ(long_list.to_vector(), many);
  expect_advances(long_list, many);
  for (std::size_t k = 0; k < many.size(); ++k) EXPECT_EQ(long_list[k], many[k]) << k;
  EXPECT_EQ(long_list.back(), many.back());
  // Made at once, the lists hold the same glyphs.
  EXPECT_EQ(GlyphList(1000, std::span<const Glyph>(glyphs)).to_vector(), glyphs);
  const GlyphList long_at_once(1000, std::span<const Glyph>(many));
  EXPECT_EQ(long_at_once.to_vector(), many);
  for (std::size_t k = 0; k < many.size(); ++k) EXPECT_EQ(long_at_once[k], many[k]) << k;
  EXPECT_EQ(long_at_once, long_list);

  Glyph changed = glyphs[4];
  changed.x_advance = Em(0.75);
  list.set(4, changed);
  EXPECT_EQ(list[4], changed);
  EXPECT_EQ(list[5], glyphs[5]);
  EXPECT_NE(list, GlyphList(glyphs));
}

// The list keeps its glyphs in one block: pushing past the room made
// beforehand (records, wide glyphs and span stretches each outgrowing
// theirs), copying, moving and assigning all keep every glyph.
TEST(GlyphList, GrowingCopyingAndMovingKeepTheGlyphs) {
  const syntax::Span a = syntax::Span::from_offset(*syntax::FileId::from_raw(1), 10);
  const syntax::Span b = syntax::Span::from_offset(*syntax::FileId::from_raw(2), 30);
  std::vector<Glyph> glyphs;
  for (std::uint32_t k = 0; k < 150; ++k) {
    Glyph glyph{.x_advance = Em(k % 5 == 0 ? 0.5 + 0.001 * k : 0.5),
                .span = k % 3 == 0 ? a : b,
                .range = {k, k + 1},
                .span_offset = k,
                .id = static_cast<std::uint16_t>(k)};
    glyphs.push_back(glyph);
  }
  GlyphList list(1000);
  list.reserve(2);
  for (const Glyph& glyph : glyphs) list.push_back(glyph);
  EXPECT_EQ(list.to_vector(), glyphs);

  const GlyphList copy = list;
  EXPECT_EQ(copy.to_vector(), glyphs);
  GlyphList moved = std::move(list);
  EXPECT_EQ(moved.to_vector(), glyphs);
  EXPECT_TRUE(list.empty());  // NOLINT: a moved-from list is empty
  GlyphList assigned(1000);
  assigned.push_back(glyphs.back());
  assigned = copy;
  EXPECT_EQ(assigned, copy);
  // A copy grows on its own, without touching the list it came from.
  assigned.push_back(glyphs.front());
  EXPECT_EQ(assigned.size(), glyphs.size() + 1);
  EXPECT_EQ(assigned.back(), glyphs.front());
  EXPECT_EQ(copy.to_vector(), glyphs);

  GlyphList none;
  none.reserve(0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.begin(), none.end());
  EXPECT_EQ(GlyphList(none), GlyphList());
}

// A list starts with the narrowest records its glyphs allow and widens them
// at the first glyph that does not fit: a run of one byte per glyph with
// one advance, then one whose advance differs, whose cluster takes two
// bytes, that steps back, that is widened or offset, or that skips a byte.
// Wherever that glyph falls (first, before, at and after a kept start),
// with or without room made beforehand, every glyph reads back.
TEST(GlyphList, NarrowRecordsWidenAtTheFirstGlyphThatDoesNotFit) {
  const syntax::Span a = syntax::Span::from_offset(*syntax::FileId::from_raw(1), 10);
  const auto plain = [&](std::uint32_t k) {
    return Glyph{.x_advance = Em(0.6), .span = a, .range = {k, k + 1}, .span_offset = k,
                 .id = static_cast<std::uint16_t>(40 + k % 50)};
  };
  struct Case {
    const char* name;
    void (*change)(Glyph&);
  };
  const Case cases[] = {
      {"none", [](Glyph&) {}},
      {"another advance", [](Glyph& g) { g.x_advance = Em(0.5); }},
      {"a zero advance", [](Glyph& g) { g.x_advance = Em(0.0); }},
      {"a negative zero", [](Glyph& g) { g.x_advance = Em(-0.0); }},
      {"two bytes", [](Glyph& g) { g.range.end += 1; }},
      {"a mark on the same byte", [](Glyph& g) { g.range = {g.range.start - 1, g.range.start}; }},
      {"a byte skipped", [](Glyph& g) { g.range = {g.range.start + 1, g.range.end + 1}; }},
      {"justified", [](Glyph& g) { g.x_advance = Em(0.6 + 0.0123); }},
      {"raised", [](Glyph& g) { g.y_offset = Em(0.25); }},
  };
  for (const Case& c : cases) {
    for (const std::uint32_t at : {0u, 1u, 63u, 64u, 65u, 130u}) {
      for (const bool reserved : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(at) + (reserved ? ", reserved" : ""));
        std::vector<Glyph> glyphs;
        std::uint32_t next = 0;
        for (std::uint32_t k = 0; k < 200; ++k) {
          Glyph glyph = plain(next);
          if (k == at) {
            if (glyph.range.start == 0 && std::string(c.name) == "a mark on the same byte") continue;
            c.change(glyph);
            glyph.span_offset = glyph.range.start;
          }
          glyphs.push_back(glyph);
          next = glyph.range.end;
        }
        // After the glyph that does not fit, the advances change again.
        for (std::uint32_t k = 0; k < 70; ++k) {
          Glyph glyph = plain(next);
          glyph.x_advance = Em(k % 2 == 0 ? 0.6 : 0.3);
          glyphs.push_back(glyph);
          next = glyph.range.end;
        }
        GlyphList list(1000);
        if (reserved) list.reserve(glyphs.size());
        for (const Glyph& glyph : glyphs) list.push_back(glyph);
        ASSERT_EQ(list.size(), glyphs.size());
        EXPECT_EQ(list.to_vector(), glyphs);
        expect_advances(list, glyphs);
        for (std::size_t k = 0; k < glyphs.size(); k += 7) EXPECT_EQ(list[k], glyphs[k]) << k;
        EXPECT_EQ(list.back(), glyphs.back());
        EXPECT_EQ(utils::hash128(list), utils::hash128(glyphs));
        const GlyphList copy = list;
        EXPECT_EQ(copy, list);

        // The list as it stood before the glyph that does not fit, copied
        // (exactly its room) and then grown by it.
        GlyphList before(1000);
        if (reserved) before.reserve(at);
        for (std::uint32_t k = 0; k < at && k < glyphs.size(); ++k) before.push_back(glyphs[k]);
        GlyphList grown = before;
        for (std::size_t k = std::min<std::size_t>(at, glyphs.size()); k < glyphs.size(); ++k) {
          grown.push_back(glyphs[k]);
        }
        EXPECT_EQ(grown.to_vector(), glyphs);

        // Made at once, in the form the glyphs come to, with room for them
        // alone: it reads back the same and grows past its room.
        GlyphList at_once(1000, std::span<const Glyph>(glyphs));
        EXPECT_EQ(at_once.to_vector(), glyphs);
        expect_advances(at_once, glyphs);
        for (std::size_t k = 0; k < glyphs.size(); k += 7) EXPECT_EQ(at_once[k], glyphs[k]) << k;
        EXPECT_EQ(utils::hash128(at_once), utils::hash128(glyphs));
        at_once.push_back(plain(next));
        EXPECT_EQ(at_once.size(), glyphs.size() + 1);
        EXPECT_EQ(at_once.back(), plain(next));
        EXPECT_EQ(at_once[glyphs.size() - 1], glyphs.back());
      }
    }
  }
}

// The units per em travel with the list's glyphs: a list made with room
// beforehand, one grown from nothing, a copy and a list changed by `set`
// read every advance back, for counts of units the list can keep as whole
// numbers and for those it cannot (a fraction, past 16 bits, none).
TEST(GlyphList, AdvancesReadBackForAnyUnitsPerEm) {
  for (const double units : {1000.0, 2048.0, 1000.5, 70'000.0, 0.0}) {
    SCOPED_TRACE(units);
    std::vector<Glyph> glyphs;
    for (std::uint32_t k = 0; k < 90; ++k) {
      const double advance = units > 0 ? (k % 4 == 0 ? 600.0 : 300.0 + k) / units : 0.25 * (k % 3);
      glyphs.push_back(Glyph{.x_advance = Em(advance), .range = {k, k + 1}, .span_offset = k,
                             .id = static_cast<std::uint16_t>(k)});
    }
    GlyphList reserved(units, glyphs.size());
    GlyphList grown(units);
    for (const Glyph& glyph : glyphs) {
      reserved.push_back(glyph);
      grown.push_back(glyph);
    }
    EXPECT_EQ(reserved.to_vector(), glyphs);
    EXPECT_EQ(grown.to_vector(), glyphs);
    expect_advances(reserved, glyphs);
    expect_advances(grown, glyphs);
    GlyphList at_once(units, std::span<const Glyph>(glyphs));
    EXPECT_EQ(at_once.to_vector(), glyphs);
    at_once.push_back(Glyph{.x_advance = glyphs[0].x_advance, .range = {90, 91}, .span_offset = 90, .id = 1});
    EXPECT_EQ(at_once.back().x_advance, glyphs[0].x_advance);
    GlyphList copy = reserved;
    EXPECT_EQ(copy.to_vector(), glyphs);
    Glyph changed = glyphs[10];
    changed.x_advance = Em(units > 0 ? 450.0 / units : 0.5);
    copy.set(10, changed);
    EXPECT_EQ(copy[10], changed);
    EXPECT_EQ(copy[11], glyphs[11]);
    copy.push_back(Glyph{.x_advance = glyphs[0].x_advance, .range = {90, 91}, .span_offset = 90, .id = 1});
    EXPECT_EQ(copy.back().x_advance, glyphs[0].x_advance);
  }
  GlyphList none(1000);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(GlyphList(none), GlyphList());
  EXPECT_EQ(GlyphList(1000, std::span<const Glyph>()), GlyphList());
}

// Copies share one fill: items compare and hash by the paint, whether it was
// made once or apart, and a copy given another fill leaves the first's alone.
TEST(TextItem, FillComparesAndHashesByPaint) {
  const FontInstance font = mono();
  const TextItem black = item_of(font, "ab", 0.6);
  const TextItem apart = item_of(font, "ab", 0.6);
  EXPECT_EQ(black, apart);
  EXPECT_EQ(utils::hash128(black), utils::hash128(apart));
  TextItem red = black;
  EXPECT_EQ(red, black);
  red.fill = Paint(colors::kRed);
  EXPECT_NE(red, black);
  EXPECT_NE(utils::hash128(red), utils::hash128(black));
  EXPECT_EQ(*black.fill, Paint(colors::kBlack));
  EXPECT_EQ(*red.fill, Paint(colors::kRed));
}

TEST(TextItem, RangePastFourGibibytesIsAFault) {
  EXPECT_EQ(glyph_range(70'000, 70'003).size(), 3u);
  EXPECT_THROW(glyph_range(5, 4), utils::InternalError);
  EXPECT_THROW(glyph_range(0, std::size_t{1} << 33), utils::InternalError);
}

}  // namespace item_test
}  // namespace selvo::library
