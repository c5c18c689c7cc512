#include "selvo/library/text/item.hpp"

#include <gtest/gtest.h>
#include <hb.h>

#include <fstream>
#include <iterator>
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
  item.glyphs[1].y_offset = Em(0.1);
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
  moved.glyphs[69'999].range = glyph_range(69'998, 69'999);
  EXPECT_NE(utils::hash128(item), utils::hash128(moved));
  moved = item;
  moved.glyphs[69'999].span_offset = 65'535;
  EXPECT_NE(utils::hash128(item), utils::hash128(moved));
}

TEST(TextItem, RangePastFourGibibytesIsAFault) {
  EXPECT_EQ(glyph_range(70'000, 70'003).size(), 3u);
  EXPECT_THROW(glyph_range(5, 4), utils::InternalError);
  EXPECT_THROW(glyph_range(0, std::size_t{1} << 33), utils::InternalError);
}

}  // namespace item_test
}  // namespace selvo::library
