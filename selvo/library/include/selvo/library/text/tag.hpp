#pragma once
// OpenType tags and the variation settings of a text: ordered lists of axis
// values that are merged with the automatic ones and normalized into the
// coordinates of a font instance.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct FontAxis;
struct FontVariant;

// Four bytes, compared as a big-endian number; shorter tags are padded on
// the right with spaces.
class Tag final {
 public:
  constexpr Tag() = default;
  constexpr explicit Tag(std::array<std::uint8_t, 4> bytes) : bytes_(bytes) {}
  // The first four bytes of a literal such as "wght".
  static constexpr Tag from_bytes(const char (&text)[5]) {
    return Tag({static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])});
  }
  static constexpr Tag from_u32(std::uint32_t value) {
    return Tag({static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
                static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)});
  }

  constexpr std::uint32_t to_u32() const {
    return std::uint32_t{bytes_[0]} << 24 | std::uint32_t{bytes_[1]} << 16 |
           std::uint32_t{bytes_[2]} << 8 | bytes_[3];
  }
  constexpr const std::array<std::uint8_t, 4>& bytes() const { return bytes_; }
  // The four bytes as text, padding kept.
  std::string_view text() const {
    return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
  }

  friend constexpr bool operator==(const Tag&, const Tag&) = default;
  friend constexpr auto operator<=>(const Tag& a, const Tag& b) { return a.to_u32() <=> b.to_u32(); }

  // As a four-byte array: its length as a machine word, then the bytes.
  friend void hash_into(utils::StableHasher& hasher, const Tag& tag) {
    hasher.write_usize(4);
    hasher.write(tag.bytes_.data(), 4);
  }

 private:
  std::array<std::uint8_t, 4> bytes_{};
};

// Why a text is not a tag: the message and, for some failures, one hint.
struct TagError {
  std::string message;
  std::string hint;  // empty when there is none
  friend bool operator==(const TagError&, const TagError&) = default;
};

// The checks of a tag written in markup, in their fixed order: printable
// ASCII per grapheme cluster, one to four bytes, spaces only as trailing
// padding. `text` must be valid UTF-8.
utils::Expected<Tag, TagError> parse_tag(std::string_view text);

// The value of one axis in the axis's own units.
using AxisValue = float;

struct AxisSetting {
  Tag tag;
  AxisValue value = 0;
  // Values compare as floats, so a NaN entry is never equal.
  friend bool operator==(const AxisSetting&, const AxisSetting&) = default;
};

class FontVariations final {
 public:
  FontVariations() = default;
  FontVariations(std::initializer_list<AxisSetting> entries) : entries_(entries) {}

  const std::vector<AxisSetting>& entries() const { return entries_; }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void push(Tag tag, AxisValue value) { entries_.push_back({tag, value}); }

  // The automatic values of the standard axes for a variant and a text
  // size, clamped to the face's axes, in the order ital or slnt, wdth, wght,
  // opsz.
  static FontVariations resolve(const std::vector<FontAxis>& axes, const FontVariant& variant,
                                Abs size);
  // This list followed by `other`.
  FontVariations chain(const FontVariations& other) const;
  // Sorted by tag (stably), keeping only the last entry of each tag.
  FontVariations normalized() const;
  // The fold of a style chain: the outer list followed by the inner one.
  static FontVariations fold(const FontVariations& inner, const FontVariations& outer) {
    return outer.chain(inner);
  }

  friend bool operator==(const FontVariations&, const FontVariations&) = default;

  // The count, then each tag and the value's bit pattern.
  friend void hash_into(utils::StableHasher& hasher, const FontVariations& list) {
    hasher.write_usize(list.entries_.size());
    for (const AxisSetting& entry : list.entries_) {
      hash_into(hasher, entry.tag);
      hash_into(hasher, entry.value);
    }
  }

 private:
  std::vector<AxisSetting> entries_;
};

}  // namespace selvo::library
