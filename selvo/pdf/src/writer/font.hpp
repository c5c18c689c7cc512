#pragma once
// A font of the writer's document: the face it was made from, the glyphs
// drawn with it and the text each shows, and its embedding: a CID-keyed
// font (subset with HarfBuzz, original glyph ids kept) for outline fonts,
// Type 3 fonts whose glyphs are pictures for colour bitmap fonts (emoji),
// which have no outlines a CID font could carry.

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hb.h>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/pdf/object.hpp"
#include "selvo/pdf/resources.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::pdf {

struct FaceRelease {
  void operator()(hb_face_t* face) const { hb_face_destroy(face); }
};
struct FontRelease {
  void operator()(hb_font_t* font) const { hb_font_destroy(font); }
};
struct BlobRelease {
  void operator()(hb_blob_t* blob) const { hb_blob_destroy(blob); }
};
using FacePtr = std::unique_ptr<hb_face_t, FaceRelease>;
using FontPtr = std::unique_ptr<hb_font_t, FontRelease>;
using BlobPtr = std::unique_ptr<hb_blob_t, BlobRelease>;

enum class Outlines : std::uint8_t { TrueType, Cff, Bitmap };

// One indirect object to be written, a stream when `stream` is set.
struct IndirectObject {
  Ref ref;
  Dict dict;  // the object itself, or the stream's dictionary
  std::optional<std::string> stream;
  bool compress = true;
  // The stream is compressed already (when the writer compresses).
  bool compressed = false;
  // An object that is no stream, already in its written form (by a writer
  // with the document's limits) in place of `dict`, with the first limit
  // that writing crossed. The many small objects of a long structure tree
  // are kept so: their written form takes a fraction of the memory.
  std::optional<std::string> written{};
  std::optional<LimitKind> crossed{};
};

// The transform that applies `b` first and then `a`.
Matrix after(const Matrix& a, const Matrix& b);

// "DeviceGray", "DeviceRGB" or "DeviceCMYK".
std::string_view device_space(ImageSpace space);

// How a stream is compressed: for images, fonts and the rest, or for the
// text of page contents and of object streams (operators, numbers and
// references that repeat in short pieces: a row's runs repeat the moves and
// tags of the row above, its structure elements their siblings' keys), each
// with the level that suits it.
enum class DeflateEffort : std::uint8_t { Default, Text, Objects };

// The bytes compressed whole in the zlib format (Flate).
std::string deflate(std::span<const std::uint8_t> data, DeflateEffort effort = DeflateEffort::Default);
// The `size` bytes that `deflate` compressed into `data`.
std::string inflate(std::string_view data, std::size_t size);

struct FontData {
  library::Bytes data;
  std::uint32_t index = 0;
  library::FontVariations coordinates;
  FacePtr face;
  FontPtr font;  // with the coordinates applied, scaled to font units
  unsigned units_per_em = 1000;
  Outlines outlines = Outlines::TrueType;
  // Every glyph drawn, with the text it showed the first time.
  std::map<std::uint16_t, std::string> glyphs;
  // The text of each glyph in `glyphs` by glyph id (none where not drawn):
  // a run looks up every glyph it draws, and the map's nodes stay put.
  std::vector<const std::string*> glyph_texts;

  // Bitmap fonts: a Type 3 font takes one-byte codes, so the glyphs are
  // numbered in the order first drawn and each 256 make one Type 3 font.
  std::vector<std::uint16_t> bitmap_order;
  std::map<std::uint16_t, std::uint32_t> bitmap_index;
  // A glyph's picture: an image object filling a box in font units, y up.
  struct Picture {
    Ref image;
    double x = 0, y = 0, width = 0, height = 0;
  };
  // Every glyph asked for its picture; none when it has no usable one.
  std::map<std::uint16_t, std::optional<Picture>> pictures;

  static std::unique_ptr<FontData> make(library::Bytes data, std::uint32_t index,
                                        const library::FontVariations& coordinates);

  // The glyph's advance in thousandths of the text size.
  double width(std::uint16_t glyph) const;
  // The widths of the face's glyphs as `width` gives them, each found when
  // first asked for by whichever thread asks (the threads that write the
  // pages' glyph runs share them); NaN until then. Kept as widths rather
  // than advances in font units: each glyph drawn asks, and the division
  // into thousandths was the costliest step of writing its code.
  std::unique_ptr<std::atomic<double>[]> widths;
  std::uint32_t glyph_count = 0;
  // Records a glyph drawn for `text`; the first text a glyph is drawn for is
  // the one its code maps to. True when that is `text`.
  bool use(std::uint16_t glyph, std::string_view text);

  // Which of the font's embeddings shows a glyph drawn before, and its code
  // there: the glyph id itself for a CID font, one byte of a Type 3 font.
  struct Code {
    std::uint32_t part = 0;
    std::uint16_t code = 0;
  };
  Code code(std::uint16_t glyph) const;
  // How many Type 3 fonts the glyphs drawn so far fill.
  std::uint32_t bitmap_parts() const { return static_cast<std::uint32_t>((bitmap_order.size() + 255) / 256); }
  // The PNG picture of a bitmap glyph, empty when it has none.
  std::string glyph_png(std::uint16_t glyph) const;
  // The glyph's picture box from the face's extents (font units, y up).
  Picture picture_box(std::uint16_t glyph, Ref image) const;

  // The subset font program; an error text when HarfBuzz refuses.
  utils::MessageResult<std::string> subset() const;

  // The font's objects: Type0 font, CID font, descriptor, font file and
  // ToUnicode map, with the given numbers (the first is the Type0 font).
  std::vector<IndirectObject> objects(std::array<Ref, 5> refs, std::string program) const;

  // Part `part` of a bitmap font as a Type 3 font: the font itself, its
  // ToUnicode map, and a glyph procedure for each of its glyphs numbered
  // from `procedures`.
  std::vector<IndirectObject> type3_objects(std::uint32_t part, std::array<Ref, 2> refs,
                                            const std::vector<Ref>& procedures) const;
};

// The ToUnicode map of codes to their texts, codes of `code_bytes` bytes
// (2 for glyph ids, 1 for a Type 3 font's).
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& glyphs, unsigned code_bytes = 2);

}  // namespace selvo::pdf
