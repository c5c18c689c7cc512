#pragma once
// Whether a font really draws a character. A face may map characters to
// glyphs that are empty (a Hangul face listing ideographs it leaves blank):
// such a glyph must not stand for a character that should be seen.

#include <cstdint>

struct hb_font_t;

namespace selvo::library {

// Whether `c` is meant to leave ink: every character but white space,
// controls, format and other default-ignorable characters, and the blank
// braille pattern.
bool needs_ink(char32_t c);

// The ink of a font's glyphs: whether each draws anything (an outline, a
// bitmap or colour layers). Measured once per face and glyph and kept with
// the face, so that every instance and thread shares the answers; a reader
// is made once for many glyphs, as finding the face's record takes a lock.
class GlyphInk final {
 public:
  explicit GlyphInk(hb_font_t* font);

  // False for a glyph past the face's count; true for every other glyph of
  // a face without glyph data of any kind, which nothing tells apart.
  bool has_ink(std::uint32_t glyph) const;
  // Whether the font draws `c` through its character map: it maps `c`, and
  // the glyph has ink or `c` needs none.
  bool draws(char32_t c) const;
  // Whether `glyph` may stand for `c` (the first character of its
  // cluster): it has ink, `c` needs none, or it is not the glyph the map
  // gives `c` (a form the shaper chose, which may rightly be blank).
  bool stands_for(std::uint32_t glyph, char32_t c) const;

  struct Table;

 private:
  hb_font_t* font_;
  Table* table_;
};

}  // namespace selvo::library
