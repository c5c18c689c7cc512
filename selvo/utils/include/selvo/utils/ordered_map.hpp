#pragma once
// A dictionary that keeps its entries in insertion order, shared with copy on
// write like SharedVec. Small maps are searched linearly; larger ones keep an
// open-addressing index of entry positions beside the entries. A lookup
// always confirms a key with ==, never by its hash alone.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "selvo/utils/arc.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::utils {

// The index stores entry positions in 32 bits. Values are far smaller under
// their budgets, so a map this large is a fault of the engine.
inline void check_indexable(std::size_t entries) {
  if (entries >= UINT32_MAX) fault("dictionary too large");
}

template <class K, class V, class Hash = std::hash<K>, class Equal = std::equal_to<>>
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
  const Entry& entry_at(std::size_t index) const { return entries()[index]; }
  std::span<const Entry> span() const { return entries(); }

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
    const std::uint32_t hash = indexed ? hash_of(key) : 0;
    if (auto index = indexed ? inner.find_hashed(key, hash) : inner.find_linear(key)) {
      inner.entries[*index].second = std::move(value);
      return false;
    }
    inner.entries.emplace_back(std::move(key), std::move(value));
    if (indexed) {
      inner.index_last(hash);
    } else {
      inner.rebuild();
    }
    return true;
  }

  // Removes a key, keeping the order of the others, and returns its value.
  template <class Q = K>
  std::optional<V> remove(const Q& key) {
    auto index = index_of(key);
    if (!index) return std::nullopt;
    Inner& inner = make_mut();
    V value = std::move(inner.entries[*index].second);
    inner.entries.erase(inner.entries.begin() + static_cast<std::ptrdiff_t>(*index));
    inner.rebuild(*index);
    return value;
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

  // The 32 bits of a key's hash that the index keeps: a slot's start and
  // the tag that rules out most other keys without reading their entries.
  template <class Q>
  static std::uint32_t hash_of(const Q& key) {
    return static_cast<std::uint32_t>(Hash{}(key));
  }

  struct Inner {
    std::vector<Entry> entries;
    // Empty, or a power-of-two table of slots, at most half full: a free
    // slot is 0, a used one holds the key's hash (see hash_of) in the high
    // half and the entry's position + 1 in the low half.
    std::vector<std::uint64_t> slots;

    static std::uint64_t slot_of(std::size_t position, std::uint32_t hash) {
      return (std::uint64_t{hash} << 32) | static_cast<std::uint32_t>(position + 1);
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
    std::optional<std::size_t> find_hashed(const Q& key, std::uint32_t hash) const {
      if (slots.empty()) return find_linear(key);
      Equal equal;
      std::size_t mask = slots.size() - 1;
      for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        std::uint64_t used = slots[slot];
        if (used == 0) return std::nullopt;
        if (static_cast<std::uint32_t>(used >> 32) != hash) continue;
        std::size_t position = static_cast<std::uint32_t>(used) - 1;
        if (equal(entries[position].first, key)) return position;
      }
    }

    // Indexes the entry just appended to an indexed map, whose key has the
    // given hash, growing the table as needed.
    void index_last(std::uint32_t hash) {
      std::size_t n = entries.size();
      // The grown table is built from the current one, which lacks the new
      // entry.
      if (2 * n > slots.size()) rebuild();
      place(n - 1, hash);
    }

    // Builds the table for the entries, reusing the hashes of the current
    // table when there is one. `removed` is the position of an entry just
    // erased (the table still counts it; later positions move down by one).
    void rebuild(std::size_t removed = SIZE_MAX) {
      std::vector<std::uint64_t> old = std::move(slots);
      slots.clear();
      std::size_t n = entries.size();
      if (n <= kLinearLimit) return;
      check_indexable(n);
      std::size_t capacity = 16;
      while (capacity < 2 * n + 2) capacity *= 2;
      slots.assign(capacity, 0);
      if (old.empty()) {
        for (std::size_t i = 0; i < n; ++i) place(i, hash_of(entries[i].first));
        return;
      }
      for (std::uint64_t used : old) {
        if (used == 0) continue;
        std::size_t position = static_cast<std::uint32_t>(used) - 1;
        if (position == removed) continue;
        if (removed != SIZE_MAX && position > removed) --position;
        place(position, static_cast<std::uint32_t>(used >> 32));
      }
    }

    void place(std::size_t position, std::uint32_t hash) {
      std::size_t mask = slots.size() - 1;
      std::size_t slot = hash & mask;
      while (slots[slot] != 0) slot = (slot + 1) & mask;
      slots[slot] = slot_of(position, hash);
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
