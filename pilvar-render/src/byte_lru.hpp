#pragma once
// A map of values with a byte budget that drops the least recently used
// entries first. Not synchronised: its owner holds a lock around every call.

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pilvar::render::lru {

template <class Key, class Value, class Hash>
class ByteLru final {
 public:
  explicit ByteLru(std::uint64_t budget) : budget_(budget) {}

  // The value stored under `key`, now the most recently used.
  std::optional<Value> find(const Key& key) {
    const std::uint64_t use = ++tick_;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    order_.erase(found->second.use);
    order_.emplace(use, key);
    found->second.use = use;
    return found->second.value;
  }

  // Drops the entry of `key`, if any.
  void remove(const Key& key) {
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    used_ -= found->second.cost;
    order_.erase(found->second.use);
    entries_.erase(found);
  }

  // Replaces any entry of `key`; keeps `value` only when `cost` fits the
  // budget, evicting the least recently used entries for room.
  void store(const Key& key, Value value, std::uint64_t cost) {
    remove(key);
    if (cost > budget_) return;
    while (used_ + cost > budget_ && !order_.empty()) {
      const auto oldest = order_.begin();
      const auto entry = entries_.find(oldest->second);
      used_ -= entry->second.cost;
      entries_.erase(entry);
      order_.erase(oldest);
    }
    const std::uint64_t use = ++tick_;
    used_ += cost;
    order_.emplace(use, key);
    entries_.emplace(key, Entry{std::move(value), cost, use});
  }

  // Every key, in no particular order.
  std::vector<Key> keys() const {
    std::vector<Key> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(entry.first);
    return out;
  }

  std::uint64_t used() const { return used_; }
  std::uint64_t budget() const { return budget_; }
  std::size_t size() const { return entries_.size(); }
  bool contains(const Key& key) const { return entries_.contains(key); }

 private:
  struct Entry {
    Value value;
    std::uint64_t cost = 0;
    std::uint64_t use = 0;
  };

  std::uint64_t budget_;
  std::uint64_t used_ = 0;
  std::uint64_t tick_ = 0;
  std::unordered_map<Key, Entry, Hash> entries_;
  std::map<std::uint64_t, Key> order_;
};

}  // namespace pilvar::render::lru
