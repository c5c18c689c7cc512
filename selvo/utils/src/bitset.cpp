/*
 * Keeps a set of indices as 64-bit words in one heap block, behind a header with the length in use
 * and the capacity. Sets without storage share one static header, whose capacity of 0 tells the
 * destructor and growth not to free it. Insertion grows the block as needed, while lookups past
 * the length answer false.
 */
#include "selvo/utils/bitset.hpp"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "selvo/utils/fault.hpp"

namespace selvo::utils {

namespace {
// A set that gets storage starts with at least this many words.
constexpr std::size_t kMinCapacity = 4;
}  // namespace

BitSet::Header* BitSet::empty_header() noexcept {
  static Header empty{0, 0};
  return &empty;
}

BitSet::BitSet() noexcept : block_(empty_header()) {}

BitSet::BitSet(const BitSet& other) : block_(empty_header()) {
  if (other.block_->length != 0) {
    grow(other.block_->length);
    std::memcpy(words(), other.words(), other.block_->length * sizeof(std::uint64_t));
  }
}

BitSet::BitSet(BitSet&& other) noexcept : block_(other.block_) {
  // The source is left a usable empty set that owns nothing.
  other.block_ = empty_header();
}

BitSet& BitSet::operator=(const BitSet& other) {
  // Copying before the swap leaves this set unchanged if allocation fails.
  if (this != &other) BitSet(other).swap(*this);
  return *this;
}

BitSet& BitSet::operator=(BitSet&& other) noexcept {
  BitSet(std::move(other)).swap(*this);
  return *this;
}

BitSet::~BitSet() {
  if (block_->capacity != 0) ::operator delete(block_);
}

void BitSet::grow(std::size_t length) {
  std::size_t old_length = block_->length;
  std::size_t old_capacity = block_->capacity;
  if (length > old_capacity) {
    constexpr std::size_t kMaxWords =
        (std::numeric_limits<std::size_t>::max() - sizeof(Header)) / sizeof(std::uint64_t);
    // Doubling is clamped so it cannot overflow: from capacity 4, a request for 5 words gives 8,
    // one for 20 gives 20.
    std::size_t capacity = std::max(length, old_capacity > kMaxWords / 2 ? kMaxWords : 2 * old_capacity);
    if (old_capacity == 0) capacity = std::max(capacity, kMinCapacity);
    if (length > kMaxWords) fault("capacity overflow");
    void* memory = ::operator new(sizeof(Header) + capacity * sizeof(std::uint64_t));
    auto* fresh = new (memory) Header{old_length, capacity};
    if (old_length != 0) {
      std::memcpy(reinterpret_cast<std::uint64_t*>(fresh + 1), words(),
                  old_length * sizeof(std::uint64_t));
    }
    if (old_capacity != 0) ::operator delete(block_);
    block_ = fresh;
  }
  // Words past the length are uninitialised until cleared here; the new length must not be below
  // the old.
  std::fill(words() + old_length, words() + length, 0);
  block_->length = length;
}

void BitSet::insert(std::size_t index) {
  std::size_t w = index / 64;
  // Index 130 is bit 2 of word 2, so an empty set grows to 3 words.
  if (w >= block_->length) grow(w + 1);
  words()[w] |= std::uint64_t{1} << (index % 64);
}

bool BitSet::contains(std::size_t index) const {
  std::size_t w = index / 64;
  return w < block_->length && ((words()[w] >> (index % 64)) & 1) != 0;
}

bool operator==(const BitSet& a, const BitSet& b) {
  const BitSet& shorter = a.block_->length <= b.block_->length ? a : b;
  const BitSet& longer = &shorter == &a ? b : a;
  std::size_t n = shorter.block_->length;
  if (!std::equal(shorter.words(), shorter.words() + n, longer.words())) return false;
  // Equal sets may differ in length, provided the extra words are zero.
  return std::all_of(longer.words() + n, longer.words() + longer.block_->length,
                     [](std::uint64_t word) { return word == 0; });
}

}  // namespace selvo::utils
