#pragma once
// A font of the writer's document: the face it was made from, the glyphs
// drawn with it and the text each shows, and its embedding as a CID-keyed
// font (subset with HarfBuzz, original glyph ids kept).

#include <cstdint>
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

enum class Outlines : std::uint8_t { TrueType, Cff };

// One indirect object to be written, a stream when `stream` is set.
struct IndirectObject {
  Ref ref;
  Dict dict;  // the object itself, or the stream's dictionary
  std::optional<std::string> stream;
  bool compress = true;
};

// The transform that applies `b` first and then `a`.
Matrix after(const Matrix& a, const Matrix& b);

// "DeviceGray", "DeviceRGB" or "DeviceCMYK".
std::string_view device_space(ImageSpace space);

// The bytes compressed with zlib (Flate).
std::string deflate(std::span<const std::uint8_t> data);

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

  static std::unique_ptr<FontData> make(library::Bytes data, std::uint32_t index,
                                        const library::FontVariations& coordinates);

  // The glyph's advance in thousandths of the text size.
  double width(std::uint16_t glyph) const;
  void use(std::uint16_t glyph, std::string_view text);

  // The subset font program; an error text when HarfBuzz refuses.
  utils::MessageResult<std::string> subset() const;

  // The font's objects: Type0 font, CID font, descriptor, font file and
  // ToUnicode map, with the given numbers (the first is the Type0 font).
  std::vector<IndirectObject> objects(std::array<Ref, 5> refs, std::string program) const;
};

// The ToUnicode map of glyph ids to their texts.
std::string to_unicode_cmap(const std::map<std::uint16_t, std::string>& glyphs);

}  // namespace selvo::pdf
