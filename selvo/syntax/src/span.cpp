/*
 * Packs a file id and a position into one 64-bit word: the id in the top 16 bits, below it a node
 * number, a byte range or an offset. The marker bits set by the constructors tell the forms apart
 * when a span is read back.
 */
#include "selvo/syntax/span.hpp"

#include <algorithm>
#include <ostream>

namespace selvo::syntax {
namespace {

// Takes bits 46 and 47, which leaves 46 bits for two parts of 23.
constexpr std::uint64_t kRangeMarker = 0xC000'0000'0000;
constexpr std::uint64_t kOffsetMarker = 0x8000'0000'0000;

std::uint64_t file_bits(FileId id) { return std::uint64_t{id.raw()} << 48; }

}  // namespace

std::optional<Span> Span::from_number(FileId id, std::uint64_t number) {
  if (number < 2 || number >= kNumberLimit) return std::nullopt;
  return Span(file_bits(id) | number);
}

Span Span::from_range(FileId id, ByteRange range) {
  // Clamping keeps an oversized start out of the marker bits and an oversized end out of the
  // start, at the price of an inexact range.
  std::uint64_t start = std::min<std::uint64_t>(range.start, kRangePartMax);
  std::uint64_t end = std::min<std::uint64_t>(range.end, kRangePartMax);
  return Span(file_bits(id) | kRangeMarker | (start << 23) | end);
}

Span Span::from_offset(FileId id, std::size_t offset) {
  return Span(file_bits(id) | kOffsetMarker | std::min<std::uint64_t>(offset, kOffsetMax));
}

std::optional<ByteRange> Span::range() const {
  if (!is_range()) return std::nullopt;
  return ByteRange{static_cast<std::size_t>((raw_ >> 23) & kRangePartMax),
                   static_cast<std::size_t>(raw_ & kRangePartMax)};
}

std::optional<std::size_t> Span::offset() const {
  if (!is_offset()) return std::nullopt;
  return static_cast<std::size_t>(raw_ & kOffsetMax);
}

std::ostream& operator<<(std::ostream& out, Span span) {
  if (span.is_detached()) return out << "Span(detached)";
  out << "Span(" << span.id()->raw() << ", ";
  if (auto range = span.range()) return out << range->start << ".." << range->end << ")";
  if (auto offset = span.offset()) return out << "@" << *offset << ")";
  return out << "#" << span.number() << ")";
}

}  // namespace selvo::syntax
