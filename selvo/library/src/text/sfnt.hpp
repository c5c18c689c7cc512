#pragma once
// Bounds-checked reading of OpenType tables. Every read of a field returns
// an optional that is empty when the field does not lie wholly inside the
// view, so no offset taken from a font file is used unchecked.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "selvo/library/text/tag.hpp"

struct hb_face_t;

namespace selvo::library::sfnt {

class View final {
 public:
  View() = default;
  explicit View(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  [[nodiscard]] std::optional<std::uint8_t> u8(std::size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    return bytes_[offset];
  }
  [[nodiscard]] std::optional<std::uint16_t> u16(std::size_t offset) const {
    if (!fits(offset, 2)) return std::nullopt;
    return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
  }
  [[nodiscard]] std::optional<std::int16_t> i16(std::size_t offset) const {
    auto value = u16(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int16_t>(*value);
  }
  [[nodiscard]] std::optional<std::uint32_t> u32(std::size_t offset) const {
    if (!fits(offset, 4)) return std::nullopt;
    return std::uint32_t{bytes_[offset]} << 24 | std::uint32_t{bytes_[offset + 1]} << 16 |
           std::uint32_t{bytes_[offset + 2]} << 8 | std::uint32_t{bytes_[offset + 3]};
  }
  [[nodiscard]] std::optional<std::int32_t> i32(std::size_t offset) const {
    auto value = u32(offset);
    if (!value) return std::nullopt;
    return static_cast<std::int32_t>(*value);
  }
  // `length` bytes from `offset`; none when they reach past the end.
  [[nodiscard]] std::optional<View> slice(std::size_t offset, std::size_t length) const {
    if (!fits(offset, length)) return std::nullopt;
    return View(bytes_.subspan(offset, length));
  }
  // Everything from `offset` on; none when it lies past the end.
  [[nodiscard]] std::optional<View> from(std::size_t offset) const {
    if (offset > bytes_.size()) return std::nullopt;
    return View(bytes_.subspan(offset));
  }
  bool fits(std::size_t offset, std::size_t length) const {
    return offset <= bytes_.size() && length <= bytes_.size() - offset;
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

// The raw bytes of a table of face `index` of a font file; empty when the
// face has no such table or its record reaches past the end of the file.
View find_table(std::span<const std::uint8_t> data, std::uint32_t index, Tag tag);
// The same for a face made over caller-owned bytes (the view points into
// those bytes and lives as long as they do).
View table(hb_face_t* face, Tag tag);
bool has_table(hb_face_t* face, Tag tag);

}  // namespace selvo::library::sfnt
