#pragma once
// A dictionary that keeps its entries in insertion order, shared with copy on
// write like SharedVec. Small maps are searched linearly; larger ones keep an
// open-addressing index of entry positions beside the entries (see Inner).
// A lookup always confirms a key with ==, never by its hash alone.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/utils/arc.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/zeroed.hpp"

namespace selvo::utils {

// The index stores entry positions in 32 bits. Values are far smaller under
// their budgets, so a map this large is a fault of the engine.
inline void check_indexable(std::size_t entries) {
  if (entries >= UINT32_MAX) fault("dictionary too large");
}

namespace ordered_map_detail {

inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) {
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

inline std::uint64_t load_bytes(const char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, count);
  return word;
}

// A hash of bytes for the in-memory index only: it may change between
// builds and never reaches a file (stable hashes are StableHasher's). Keys
// are mostly short, so up to 16 bytes cost two overlapping loads and two
// multiplications; every bit of the result depends on every byte.
inline std::uint64_t hash_bytes(std::string_view text) {
  constexpr std::uint64_t kA = 0x9e3779b97f4a7c15;
  constexpr std::uint64_t kB = 0xd6e8feb86659fd93;
  constexpr std::uint64_t kC = 0xa0761d6478bd642f;
  const char* bytes = text.data();
  const std::size_t size = text.size();
  std::uint64_t low;
  std::uint64_t high;
  std::uint64_t seed = kC ^ size;
  if (size <= 16) {
    if (size >= 8) {
      low = load_bytes(bytes, 8);
      high = load_bytes(bytes + size - 8, 8);
    } else if (size >= 4) {
      low = load_bytes(bytes, 4);
      high = load_bytes(bytes + size - 4, 4);
    } else {
      low = size == 0 ? 0 : load_bytes(bytes, 1) << 16 | load_bytes(bytes + size / 2, 1) << 8 |
                                load_bytes(bytes + size - 1, 1);
      high = 0;
    }
  } else {
    std::size_t offset = 0;
    for (; offset + 16 < size; offset += 16) {
      seed = fold_multiply(load_bytes(bytes + offset, 8) ^ kA,
                           load_bytes(bytes + offset + 8, 8) ^ seed);
    }
    low = load_bytes(bytes + size - 16, 8);
    high = load_bytes(bytes + size - 8, 8);
  }
  return fold_multiply(fold_multiply(low ^ kA, high ^ seed) ^ kB, seed ^ kA);
}

// The slots of an index: a zero-filled array of 32-bit words, large ones
// on pages of their own (see zeroed.hpp).
class SlotTable final {
 public:
  SlotTable() = default;
  explicit SlotTable(std::size_t size)
      : slots_(static_cast<std::uint32_t*>(allocate_zeroed(size * sizeof(std::uint32_t)))),
        size_(size) {}
  SlotTable(const SlotTable& other) : SlotTable(other.size_) {
    if (size_ != 0) std::memcpy(slots_, other.slots_, size_ * sizeof(std::uint32_t));
  }
  SlotTable(SlotTable&& other) noexcept
      : slots_(std::exchange(other.slots_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  SlotTable& operator=(SlotTable other) noexcept {
    std::swap(slots_, other.slots_);
    std::swap(size_, other.size_);
    return *this;
  }
  ~SlotTable() { clear(); }

  void clear() noexcept {
    free_zeroed(slots_, size_ * sizeof(std::uint32_t));
    slots_ = nullptr;
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::uint32_t& operator[](std::size_t slot) { return slots_[slot]; }
  std::uint32_t operator[](std::size_t slot) const { return slots_[slot]; }
  std::uint32_t* begin() { return slots_; }
  std::uint32_t* end() { return slots_ + size_; }

 private:
  std::uint32_t* slots_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace ordered_map_detail

// The index's hash: the short-key hash above for keys that are text (looked
// up by views of it), std::hash for the others.
template <class K>
struct IndexHash {
  template <class Q>
  std::uint64_t operator()(const Q& key) const {
    if constexpr (std::is_convertible_v<const K&, std::string_view>) {
      return ordered_map_detail::hash_bytes(std::string_view(key));
    } else {
      return std::hash<K>{}(key);
    }
  }
};

template <class K, class V, class Hash = IndexHash<K>, class Equal = std::equal_to<>>
class OrderedMap final {
 public:
  using Entry = std::pair<K, V>;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<Entry> entries) {
    for (const Entry& entry : entries) insert(entry.first, entry.second);
  }

  std::size_t size() const { return inner_ ? inner_->entries.size() : 0; }
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return entries().begin(); }
  const_iterator end() const { return entries().end(); }
  // Below size(), so the map has its entries: no empty list is asked.
  const Entry& entry_at(std::size_t index) const { return inner_->entries[index]; }
  std::span<const Entry> span() const {
    return inner_ ? std::span<const Entry>(inner_->entries) : std::span<const Entry>();
  }

  // Position of a key in insertion order. Q may be any type that Hash and
  // Equal accept together with K (a view for string keys).
  template <class Q = K>
  std::optional<std::size_t> index_of(const Q& key) const {
    return inner_ ? inner_->find(key) : std::nullopt;
  }
  template <class Q = K>
  const V* find(const Q& key) const {
    auto index = index_of(key);
    return index ? &inner_->entries[*index].second : nullptr;
  }
  template <class Q = K>
  bool contains(const Q& key) const {
    return index_of(key).has_value();
  }
  template <class Q = K>
  V* find_mut(const Q& key) {
    auto index = index_of(key);
    return index ? &make_mut().entries[*index].second : nullptr;
  }
  V& value_at_mut(std::size_t index) { return make_mut().entries[index].second; }

  // Sets the value of a key. A new key goes to the end; an existing one keeps
  // its position. Returns true when the key was new.
  bool insert(K key, V value) {
    Inner& inner = make_mut();
    // An indexed map hashes the key once, for the search and the new slot;
    // a small one searches without hashing.
    const bool indexed = !inner.slots.empty();
    const std::uint64_t hash = indexed ? hash_of(key) : 0;
    if (auto index = indexed ? inner.find_hashed(key, hash) : inner.find_linear(key)) {
      inner.entries[*index].second = std::move(value);
      return false;
    }
    inner.entries.emplace_back(std::move(key), std::move(value));
    inner.index_last(hash);
    return true;
  }

  // Removes a key, keeping the order of the others, and returns its value.
  template <class Q = K>
  std::optional<V> remove(const Q& key) {
    if (!index_of(key)) return std::nullopt;
    return make_mut().remove(key);
  }

  void reserve(std::size_t capacity) { make_mut().entries.reserve(capacity); }
  void clear() { inner_.reset(); }

  bool shares_with(const OrderedMap& other) const { return same(inner_, other.inner_); }

  // Entries in order: the count as a machine word, then key and value of each.
  friend void hash_into(StableHasher& hasher, const OrderedMap& map) {
    hash_into(hasher, map.span());
  }

 private:
  // Maps with at most this many entries are searched without an index.
  static constexpr std::size_t kLinearLimit = 8;

  template <class Q>
  static std::uint64_t hash_of(const Q& key) {
    return Hash{}(key);
  }

  struct Inner {
    std::vector<Entry> entries;
    // Empty, or a power-of-two table of 2^(position_bits + 1) slots, at most
    // half full, probed linearly from a key's home slot (the low bits of its
    // hash). A free slot is 0; a used one holds the entry's position + 1 in
    // its low position_bits bits and, above them, a tag: the high bits of
    // the key's hash, which rule out most other keys without reading their
    // entries. Four bytes a slot keep the table small enough for a look-up
    // in a large map to miss the cache once rather than twice.
    ordered_map_detail::SlotTable slots;
    unsigned position_bits = 0;

    // Computed in 64 bits: the largest table leaves all 32 to the position.
    std::uint32_t position_mask() const {
      return static_cast<std::uint32_t>((std::uint64_t{1} << position_bits) - 1);
    }
    std::uint32_t tag_of(std::uint64_t hash) const {
      return static_cast<std::uint32_t>((hash >> 32) >> position_bits << position_bits);
    }

    template <class Q>
    std::optional<std::size_t> find(const Q& key) const {
      return slots.empty() ? find_linear(key) : find_hashed(key, hash_of(key));
    }

    template <class Q>
    std::optional<std::size_t> find_linear(const Q& key) const {
      Equal equal;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (equal(entries[i].first, key)) return i;
      }
      return std::nullopt;
    }

    template <class Q>
    std::optional<std::size_t> find_hashed(const Q& key, std::uint64_t hash) const {
      std::size_t slot = find_slot(key, hash);
      if (slots[slot] == 0) return std::nullopt;
      return (slots[slot] & position_mask()) - 1;
    }

    // The slot that holds the key, or the free slot that ends its probe.
    template <class Q>
    std::size_t find_slot(const Q& key, std::uint64_t hash) const {
      Equal equal;
      const std::size_t mask = slots.size() - 1;
      const std::uint32_t positions = position_mask();
      const std::uint32_t tag = tag_of(hash);
      for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const std::uint32_t used = slots[slot];
        if (used == 0) return slot;
        if ((used & ~positions) != tag) continue;
        if (equal(entries[(used & positions) - 1].first, key)) return slot;
      }
    }

    // Indexes the entry just appended, whose key has the given hash if the
    // map is indexed, building or growing the table as needed.
    void index_last(std::uint64_t hash) {
      const std::size_t n = entries.size();
      if (slots.empty()) {
        if (n > kLinearLimit) rebuild();
      } else if (2 * n + 2 > slots.size()) {
        rebuild();
      } else {
        place(n - 1, hash);
      }
    }

    // Builds the table for the entries, hashing every key again: the
    // table keeps too few bits of each hash to place it in a larger one.
    void rebuild() {
      slots.clear();
      const std::size_t n = entries.size();
      if (n <= kLinearLimit) return;
      check_indexable(n);
      std::size_t capacity = 32;
      while (capacity < 2 * n + 2) capacity *= 2;
      slots = ordered_map_detail::SlotTable(capacity);
      position_bits = static_cast<unsigned>(std::countr_zero(capacity)) - 1;
      for (std::size_t i = 0; i < n; ++i) place(i, hash_of(entries[i].first));
    }

    void place(std::size_t position, std::uint64_t hash) {
      const std::size_t mask = slots.size() - 1;
      std::size_t slot = hash & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = tag_of(hash) | static_cast<std::uint32_t>(position + 1);
    }

    // Removes a key known to be present.
    template <class Q>
    V remove(const Q& key) {
      if (slots.empty()) {
        const std::size_t position = *find_linear(key);
        V value = std::move(entries[position].second);
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(position));
        return value;
      }
      std::size_t hole = find_slot(key, hash_of(key));
      const std::uint32_t positions = position_mask();
      const std::uint32_t removed = slots[hole] & positions;
      V value = std::move(entries[removed - 1].second);
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(removed - 1));
      if (entries.size() <= kLinearLimit) {
        slots.clear();
        return value;
      }
      // Later entries moved down by one; their positions are the low bits,
      // which stay above 0, so the tags are untouched.
      for (std::uint32_t& used : slots) {
        if ((used & positions) > removed) --used;
      }
      // Closes the hole: each later slot of the run moves back into it
      // unless its home lies cyclically after the hole and at or before the
      // slot, where a probe from that home never passes the hole.
      const std::size_t mask = slots.size() - 1;
      for (std::size_t slot = (hole + 1) & mask; slots[slot] != 0; slot = (slot + 1) & mask) {
        const std::size_t home = hash_of(entries[(slots[slot] & positions) - 1].first) & mask;
        const bool stays = hole <= slot ? (hole < home && home <= slot)
                                            : (hole < home || home <= slot);
        if (stays) continue;
        slots[hole] = slots[slot];
        hole = slot;
      }
      slots[hole] = 0;
      return value;
    }
  };

  const std::vector<Entry>& entries() const {
    static const std::vector<Entry> kEmpty;
    return inner_ ? inner_->entries : kEmpty;
  }
  Inner& make_mut() { return inner_.make_mut(); }

  Arc<Inner> inner_;
};

}  // namespace selvo::utils
