#pragma once
// OpenType tags and the variation settings of a text: ordered lists of axis
// values that are merged with the automatic ones and normalized into the
// coordinates of a font instance.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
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

// A list of axis settings. Documents rarely set more than two axes (weight
// and width), so up to two entries live inline and longer lists spill to
// the heap; copying a short list allocates nothing.
class FontVariations final {
 public:
  FontVariations() = default;
  FontVariations(std::initializer_list<AxisSetting> entries) {
    for (const AxisSetting& entry : entries) push(entry.tag, entry.value);
  }

  std::span<const AxisSetting> entries() const { return {data(), size_}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void push(Tag tag, AxisValue value);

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
  friend FontVariations fold(const FontVariations& inner, const FontVariations& outer) {
    return outer.chain(inner);
  }

  friend bool operator==(const FontVariations& a, const FontVariations& b) {
    return std::ranges::equal(a.entries(), b.entries());
  }

  // The count, then each tag and the value's bit pattern.
  friend void hash_into(utils::StableHasher& hasher, const FontVariations& list) {
    hasher.write_usize(list.size_);
    for (const AxisSetting& entry : list.entries()) {
      hash_into(hasher, entry.tag);
      hash_into(hasher, entry.value);
    }
  }

  // Whether the entries are kept inline (for tests and benchmarks).
  bool is_inline() const { return size_ <= kInline; }

 private:
  static constexpr std::size_t kInline = 2;

  const AxisSetting* data() const { return is_inline() ? inline_.data() : heap_.data(); }
  AxisSetting* data() { return is_inline() ? inline_.data() : heap_.data(); }
  // Drops the entries from `count` on; moves back inline when they fit.
  void truncate(std::size_t count);

  std::array<AxisSetting, kInline> inline_{};
  std::vector<AxisSetting> heap_;  // every entry, once there are more than kInline
  std::size_t size_ = 0;
};

}  // namespace selvo::library
