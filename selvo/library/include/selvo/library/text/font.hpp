#pragma once
// Font faces and what the font book knows of them. A `Font` is one face of
// a font file, parsed once and shared; its `FontInfo` (family, variant,
// flags, axes, coverage) is computed from the file's own tables.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/text/tag.hpp"
#include "selvo/library/text/variant.hpp"
#include "selvo/utils/hash.hpp"

struct hb_face_t;

namespace selvo::library {

// Facts about a face as a 32-bit set.
struct FontFlags {
  static constexpr std::uint32_t kMonospace = 1;
  static constexpr std::uint32_t kSerif = 2;
  static constexpr std::uint32_t kMath = 4;
  static constexpr std::uint32_t kVariable = 8;

  std::uint32_t bits = 0;
  constexpr bool has(std::uint32_t flag) const { return (bits & flag) != 0; }
  friend constexpr bool operator==(const FontFlags&, const FontFlags&) = default;
};

// A variation axis in its own units, with min <= default <= max.
struct FontAxis {
  Tag tag;
  float min = 0;
  float max = 0;
  float default_value = 0;
  friend bool operator==(const FontAxis&, const FontAxis&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontAxis& axis) {
    hash_fields(hasher, axis.tag, axis.min, axis.max, axis.default_value);
  }
};

// A set of code points as alternating run lengths from 0: not covered,
// covered, not covered, ... The first run may be empty.
class Coverage final {
 public:
  Coverage() = default;
  static Coverage from_vec(std::vector<std::uint32_t> code_points);
  // From inclusive ranges in any order, overlapping or not.
  static Coverage from_ranges(std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges);

  bool contains(std::uint32_t code_point) const;
  // The number of covered code points.
  std::uint64_t count() const;
  const std::vector<std::uint32_t>& runs() const { return runs_; }

  friend bool operator==(const Coverage&, const Coverage&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Coverage& coverage) {
    hash_into(hasher, coverage.runs_);
  }

 private:
  std::vector<std::uint32_t> runs_;
};

struct FontInfo {
  std::string family;  // letter case as in the font
  FontVariant variant;
  FontFlags flags;
  std::vector<FontAxis> axes;  // table order; empty for a static face
  Coverage coverage;

  // The builder over a parsed face; none when the face has no usable
  // family name.
  static std::optional<FontInfo> from_face(hb_face_t* face);
  // Parses the face at `index` of a font file first; none when it does not
  // parse (also for an index past the last face of a collection).
  static std::optional<FontInfo> from_data(std::span<const std::uint8_t> data, std::uint32_t index);

  friend bool operator==(const FontInfo&, const FontInfo&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FontInfo& info) {
    hash_fields(hasher, info.family, info.variant, info.flags.bits, info.axes, info.coverage);
  }
};

// The first string of the `name` table for a name ID, in table order, from
// a Unicode, Windows Unicode or Macintosh Roman record.
std::optional<std::string> lookup_name(hb_face_t* face, std::uint16_t name_id);

// A family name without trailing style words ("Arial Bold" gives "Arial").
std::string trim_style_suffixes(std::string_view family);

// The number of faces in a font file: the count of a collection, 1 for a
// single face (also for data too short to be either).
std::uint32_t face_count(std::span<const std::uint8_t> data);

class Font final {
 public:
  // None when the bytes do not hold a face at `index` or the face has no
  // usable family name.
  static std::optional<Font> make(Bytes data, std::uint32_t index);

  const Bytes& data() const { return inner_->data; }
  std::uint32_t index() const { return inner_->index; }
  const FontInfo& info() const { return inner_->info; }
  // The parsed face, alive as long as any handle to this font.
  hb_face_t* face() const { return inner_->face.get(); }

  // The same face: equal bytes at the same index.
  friend bool operator==(const Font& a, const Font& b) {
    return a.inner_ == b.inner_ || (a.index() == b.index() && a.data() == b.data());
  }
  // The bytes' cached hash and the index; parsed contents never enter.
  friend void hash_into(utils::StableHasher& hasher, const Font& font) {
    hash_into(hasher, font.data());
    hash_into(hasher, font.index());
  }

 private:
  struct FaceRelease {
    void operator()(hb_face_t* face) const;
  };
  struct Inner {
    std::unique_ptr<hb_face_t, FaceRelease> face;  // reads `data`
    FontInfo info;
    Bytes data;
    std::uint32_t index = 0;
  };
  explicit Font(std::shared_ptr<const Inner> inner) : inner_(std::move(inner)) {}

  std::shared_ptr<const Inner> inner_;
};

}  // namespace selvo::library
