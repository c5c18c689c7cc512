#include "selvo/library/text/ink.hpp"

#include <hb-ot.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <atomic>
#include <memory>

namespace selvo::library {

// What is known of each glyph's ink, one byte per glyph of a face.
struct GlyphInk::Table {
  enum State : std::uint8_t { Unknown = 0, Blank = 1, Inked = 2 };
  Table(unsigned count, bool judged)
      : count(count), judged(judged), states(std::make_unique<std::atomic<std::uint8_t>[]>(judged ? count : 0)) {}
  unsigned count;
  // False for a face without glyph data of any kind (one made only to be
  // measured): nothing tells its glyphs apart, so its map is taken at its
  // word.
  bool judged;
  std::unique_ptr<std::atomic<std::uint8_t>[]> states;
};

namespace {

// The tables that hold what glyphs draw: outlines, bitmaps, colour.
constexpr hb_tag_t kGlyphDataTables[] = {
    HB_TAG('g', 'l', 'y', 'f'), HB_TAG('C', 'F', 'F', ' '), HB_TAG('C', 'F', 'F', '2'), HB_TAG('C', 'B', 'D', 'T'),
    HB_TAG('E', 'B', 'D', 'T'), HB_TAG('s', 'b', 'i', 'x'), HB_TAG('C', 'O', 'L', 'R'), HB_TAG('S', 'V', 'G', ' ')};

bool has_glyph_data(hb_face_t* face) {
  for (const hb_tag_t tag : kGlyphDataTables) {
    hb_blob_t* blob = hb_face_reference_table(face, tag);
    const bool present = hb_blob_get_length(blob) > 0;
    hb_blob_destroy(blob);
    if (present) return true;
  }
  return false;
}

// Its address names the ink table among the face's data.
hb_user_data_key_t ink_key;

void destroy_ink_table(void* table) { delete static_cast<GlyphInk::Table*>(table); }

// The face's table, made on first use. Two threads may make one each; the
// face keeps the first and the other is dropped.
GlyphInk::Table* ink_table_of(hb_face_t* face) {
  if (auto* table = static_cast<GlyphInk::Table*>(hb_face_get_user_data(face, &ink_key))) return table;
  auto* made = new GlyphInk::Table(hb_face_get_glyph_count(face), has_glyph_data(face));
  if (hb_face_set_user_data(face, &ink_key, made, destroy_ink_table, false)) return made;
  delete made;
  if (auto* table = static_cast<GlyphInk::Table*>(hb_face_get_user_data(face, &ink_key))) return table;
  // The empty face takes no data; it has no glyphs either.
  static GlyphInk::Table& none = *new GlyphInk::Table(0, true);
  return &none;
}

bool measure_ink(hb_font_t* font, std::uint32_t glyph) {
  hb_glyph_extents_t extents{};
  if (hb_font_get_glyph_extents(font, glyph, &extents) && (extents.width != 0 || extents.height != 0)) return true;
  // Colour layers or pictures over an empty base glyph.
  hb_face_t* face = hb_font_get_face(font);
  if (hb_ot_color_glyph_get_layers(face, glyph, 0, nullptr, nullptr) > 0) return true;
  if (hb_ot_color_has_svg(face)) {
    hb_blob_t* svg = hb_ot_color_glyph_reference_svg(face, glyph);
    const bool has = hb_blob_get_length(svg) > 0;
    hb_blob_destroy(svg);
    if (has) return true;
  }
  return false;
}

}  // namespace

bool needs_ink(char32_t c) {
  if (c == U' ') return false;
  const auto code = static_cast<UChar32>(c);
  if (u_isUWhiteSpace(code) || u_hasBinaryProperty(code, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return false;
  const auto category = static_cast<UCharCategory>(u_charType(code));
  if (category == U_CONTROL_CHAR || category == U_FORMAT_CHAR || category == U_SPACE_SEPARATOR) return false;
  return c != U'\u2800';
}

GlyphInk::GlyphInk(hb_font_t* font) : font_(font), table_(ink_table_of(hb_font_get_face(font))) {}

bool GlyphInk::has_ink(std::uint32_t glyph) const {
  if (glyph >= table_->count) return false;
  if (!table_->judged) return true;
  std::atomic<std::uint8_t>& state = table_->states[glyph];
  const std::uint8_t known = state.load(std::memory_order_relaxed);
  if (known != Table::Unknown) return known == Table::Inked;
  // Threads that meet here measure the same answer.
  const bool inked = measure_ink(font_, glyph);
  state.store(inked ? Table::Inked : Table::Blank, std::memory_order_relaxed);
  return inked;
}

bool GlyphInk::draws(char32_t c) const {
  hb_codepoint_t glyph = 0;
  if (!hb_font_get_nominal_glyph(font_, c, &glyph)) return false;
  return has_ink(glyph) || !needs_ink(c);
}

bool GlyphInk::stands_for(std::uint32_t glyph, char32_t c) const {
  if (has_ink(glyph) || !needs_ink(c)) return true;
  hb_codepoint_t nominal = 0;
  return !hb_font_get_nominal_glyph(font_, c, &nominal) || nominal != glyph;
}

}  // namespace selvo::library
