#pragma once
// A span: the 64-bit handle that values, content and diagnostics carry to
// point back into a file.
//
//   bits 48..63  raw FileId; 0 means detached (the canonical detached span is 1)
//   bits 0..47   payload:
//     bit 47 clear        a node number assigned by numbering (2 <= n < 2^47)
//     bits 47,46 = 1,0    a byte offset in a file that is not parsed (46 bits)
//     bits 47,46 = 1,1    a byte range: start in bits 23..45, end in bits 0..22
//
// The range word travels beside a span in diagnostics: for node-number and
// range spans a sub-range relative to the node or range start (end in the low
// 32 bits, start in the high 32 bits, 0 when absent); for file-offset spans
// the absolute end offset.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "selvo/syntax/file_id.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::syntax {

struct ByteRange {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

class Span final {
 public:
  static constexpr std::uint64_t kNumberLimit = std::uint64_t{1} << 47;
  static constexpr std::uint64_t kPayloadMask = (std::uint64_t{1} << 48) - 1;
  static constexpr std::uint64_t kRangePartMax = (std::uint64_t{1} << 23) - 1;
  static constexpr std::uint64_t kOffsetMax = (std::uint64_t{1} << 46) - 1;

  // The detached span.
  constexpr Span() = default;
  static constexpr Span detached() { return Span(); }
  static constexpr Span from_raw(std::uint64_t raw) { return Span(raw); }

  // A node-number span; none unless 2 <= number < 2^47.
  static std::optional<Span> from_number(FileId id, std::uint64_t number);
  // A range span; both ends are clamped to 2^23 - 1.
  static Span from_range(FileId id, ByteRange range);
  // A file-offset span; the offset is clamped to 2^46 - 1.
  static Span from_offset(FileId id, std::size_t offset);

  constexpr std::uint64_t raw() const { return raw_; }
  constexpr bool is_detached() const { return (raw_ >> 48) == 0; }
  std::optional<FileId> id() const { return FileId::from_raw(static_cast<std::uint16_t>(raw_ >> 48)); }

  // The low 48 bits: the node number for node-number spans.
  constexpr std::uint64_t number() const { return raw_ & kPayloadMask; }
  constexpr bool is_number() const { return (raw_ & (std::uint64_t{1} << 47)) == 0; }
  constexpr bool is_range() const { return ((raw_ >> 46) & 3) == 3; }
  constexpr bool is_offset() const { return ((raw_ >> 46) & 3) == 2; }

  // The byte range of a range span.
  std::optional<ByteRange> range() const;
  // The byte offset of a file-offset span.
  std::optional<std::size_t> offset() const;

  friend constexpr bool operator==(Span, Span) = default;
  // Feeds the raw handle: eight bytes.
  friend void hash_into(utils::StableHasher& hasher, Span span) { hash_into(hasher, span.raw_); }

 private:
  constexpr explicit Span(std::uint64_t raw) : raw_(raw) {}
  std::uint64_t raw_ = 1;
};

std::ostream& operator<<(std::ostream& out, Span span);

// Packs a sub-range into a range word (end low, start high); 0 means absent.
constexpr std::uint64_t pack_range(std::uint32_t start, std::uint32_t end) {
  return (std::uint64_t{start} << 32) | end;
}

// The sub-range of a range word, none when its end (low half) is 0.
constexpr std::optional<ByteRange> unpack_range(std::uint64_t word) {
  auto end = static_cast<std::uint32_t>(word);
  if (end == 0) return std::nullopt;
  return ByteRange{static_cast<std::uint32_t>(word >> 32), end};
}

}  // namespace selvo::syntax
