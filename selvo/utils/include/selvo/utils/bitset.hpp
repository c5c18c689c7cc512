#pragma once
// Sets of non-negative indices. BitSet grows an array of 64-bit words kept
// behind one pointer (header and words in one block; the empty set shares a
// static header, so it allocates nothing). SmallBitSet keeps the indices
// below 64 in an inline word, so the common small sets never allocate.

#include <cstddef>
#include <cstdint>

namespace selvo::utils {

class BitSet final {
 public:
  BitSet() noexcept;
  BitSet(const BitSet& other);
  BitSet(BitSet&& other) noexcept;
  BitSet& operator=(const BitSet& other);
  BitSet& operator=(BitSet&& other) noexcept;
  ~BitSet();

  // Index i lives in word i / 64 at bit i % 64. Growing beyond the
  // addressable range is an internal fault.
  void insert(std::size_t index);
  bool contains(std::size_t index) const;

  std::size_t length_in_words() const { return block_->length; }
  std::size_t capacity_in_words() const { return block_->capacity; }
  bool has_storage() const { return block_->capacity != 0; }
  std::uint64_t word(std::size_t w) const { return words()[w]; }

  // Set equality: trailing zero words do not matter.
  friend bool operator==(const BitSet& a, const BitSet& b);

  void swap(BitSet& other) noexcept {
    Header* tmp = block_;
    block_ = other.block_;
    other.block_ = tmp;
  }

 private:
  struct Header {
    std::size_t length;
    std::size_t capacity;
  };

  static Header* empty_header() noexcept;
  std::uint64_t* words() const { return reinterpret_cast<std::uint64_t*>(block_ + 1); }
  void grow(std::size_t length);

  Header* block_;
};

class SmallBitSet final {
 public:
  void insert(std::size_t index) {
    if (index < 64) {
      low_ |= std::uint64_t{1} << index;
    } else {
      high_.insert(index - 64);
    }
  }
  bool contains(std::size_t index) const {
    return index < 64 ? ((low_ >> index) & 1) != 0 : high_.contains(index - 64);
  }
  // Indices from 64 up, stored as index - 64.
  const BitSet& high() const { return high_; }

  friend bool operator==(const SmallBitSet&, const SmallBitSet&) = default;

 private:
  std::uint64_t low_ = 0;
  BitSet high_;
};

}  // namespace selvo::utils
