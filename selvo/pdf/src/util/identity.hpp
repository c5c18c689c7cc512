#pragma once
// Value identity where the export counts or merges values: the tally of the
// border strokes of a table (most frequent stroke wins) and the decoration
// record whose equality decides whether two pieces of text share one run.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::pdf {

// A stroke, or none for a side without one (a key too). `S` is the stroke
// as the caller holds it: resolved (`Stroke<Abs>`) or as the cells give it
// (`Stroke<Length>`); the key shares it, or points at it without owning it
// while the tally runs.
template <class S = library::Stroke<library::Abs>>
struct TallyKey {
  std::shared_ptr<const S> stroke;

  friend bool operator==(const TallyKey& a, const TallyKey& b) {
    if (!a.stroke || !b.stroke) return !a.stroke && !b.stroke;
    return a.stroke == b.stroke || *a.stroke == *b.stroke;
  }
};

template <class S>
struct TallyKeyHash {
  std::size_t operator()(const TallyKey<S>& key) const {
    utils::StableHasher hasher;
    hasher.write_usize(key.stroke ? 1 : 0);
    if (key.stroke) hash_into(hasher, *key.stroke);
    return static_cast<std::size_t>(hasher.finish());
  }
};

// Counts keys; the most frequent wins, ties going to the key seen first, so
// that the result does not depend on the hash map's order.
template <class S = library::Stroke<library::Abs>>
class StrokeTally final {
 public:
  using Key = TallyKey<S>;

  StrokeTally() = default;
  // The last key counted points into the tally's own map.
  StrokeTally(const StrokeTally&) = delete;
  StrokeTally& operator=(const StrokeTally&) = delete;

  void add(const Key& key) {
    // Runs of one key are the rule (a table's cells mostly share their
    // borders): they are counted without hashing the key again. Entries of
    // the map stay in place as it grows.
    if (last_ != nullptr && last_->first == key) {
      ++last_->second.count;
      return;
    }
    auto [it, inserted] = counts_.try_emplace(key, Entry{order_.size(), 0});
    if (inserted) order_.push_back(key);
    ++it->second.count;
    last_ = &*it;
  }

  std::optional<Key> most_frequent() const {
    std::optional<Key> best;
    std::size_t best_count = 0;
    for (const Key& key : order_) {
      const std::size_t count = counts_.at(key).count;
      if (count > best_count) {
        best = key;
        best_count = count;
      }
    }
    return best;
  }

  std::size_t count(const Key& key) const {
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second.count;
  }

 private:
  struct Entry {
    std::size_t first_seen = 0;
    std::size_t count = 0;
  };
  std::unordered_map<Key, Entry, TallyKeyHash<S>> counts_;
  std::vector<Key> order_;
  std::pair<const Key, Entry>* last_ = nullptr;
};

// A text decoration as a text attribute: kind, optional colour (red, green,
// blue bytes), optional thickness. Thicknesses compare as numbers, so a NaN
// thickness equals nothing and starts a run of its own.
struct TextDecoration {
  std::uint8_t kind = 0;
  std::optional<std::array<std::uint8_t, 3>> color;
  std::optional<float> thickness;

  friend bool operator==(const TextDecoration&, const TextDecoration&) = default;
};

}  // namespace selvo::pdf
