#pragma once
// Locators hand out locations while realization and layout walk the
// document. A location is derived only from element keys (hashes of the
// elements themselves), from how many children with the same key one split
// locator has handed out, and from the chain of enclosing locators; a
// memoised layout routine sees the outer chain only through a tracked
// reference, so a cached layout is reused wherever the chain resolves alike.
//
// In measurement mode (content laid out only to be measured) the chain ends
// in an anchor, and locations are borrowed from the closest real element.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <variant>

#include "selvo/library/introspection/location.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {

using syntax::Span;

struct Engine;
class Locator;

// What a locator chain resolves to: the full hash, or the anchor and span
// of the measurement the chain ends in.
struct LocatorResolution {
  struct Hash {
    utils::Hash128 hash;
    friend bool operator==(const Hash&, const Hash&) = default;
  };
  struct Measure {
    Location anchor;
    Span span;
    friend bool operator==(const Measure&, const Measure&) = default;
  };

  std::variant<Hash, Measure> value;

  friend bool operator==(const LocatorResolution&, const LocatorResolution&) = default;
  // The variant index as a word, the 16 bytes of the hash or of the anchor,
  // and for Measure the span's number as a word.
  friend void hash_into(utils::StableHasher& hasher, const LocatorResolution& resolution);
};

class LocatorParent;
class SplitLocator;

// A small handle, copied by value: the hash of the layers since the last
// memoisation boundary and the optional parent beyond it.
class Locator final {
 public:
  // A locator whose local hash is already complete.
  explicit Locator(utils::Hash128 local = 0) : local_(local) {}
  // The locator a memoised routine lays out with: local hash 0 under
  // `parent`, which must outlive it.
  static Locator with_parent(const LocatorParent& parent) { return Locator(0, &parent); }

  utils::Hash128 local() const { return local_; }
  const LocatorParent* parent() const { return parent_; }

  LocatorResolution resolve() const;
  SplitLocator split() const;

  // A locator is a plain argument of memoised layout by its local hash; the
  // parent is reached only through tracked calls.
  friend void hash_into(utils::StableHasher& hasher, const Locator& locator) {
    hash_into(hasher, locator.local_);
  }

 private:
  friend class SplitLocator;
  Locator(utils::Hash128 local, const LocatorParent* parent) : local_(local), parent_(parent) {}

  utils::Hash128 local_;
  const LocatorParent* parent_ = nullptr;
};

}  // namespace selvo::library

namespace selvo::utils {

// The one question asked of an outer locator: what it resolves to.
template <>
class Tracked<library::Locator> final : public TrackedBase<library::Locator> {
 public:
  using TrackedBase::TrackedBase;

  library::LocatorResolution resolve() const {
    return call(call_id(0), [](const library::Locator& locator) { return locator.resolve(); });
  }
};

}  // namespace selvo::utils

namespace selvo::library {

// The link from the locators of a memoised layout routine to everything
// outside it. It lives on that routine's stack and outlives its locators;
// its resolution is computed at most once, from any thread.
class LocatorParent final {
 public:
  // An outer locator, seen through a tracked reference: resolving records
  // the call in the enclosing memoised call's constraint.
  explicit LocatorParent(utils::Tracked<Locator> outer) : outer_(outer) {}
  // A measurement anchor.
  LocatorParent(Location anchor, Span span) : anchor_(LocatorResolution::Measure{anchor, span}) {}

  LocatorParent(const LocatorParent&) = delete;
  LocatorParent& operator=(const LocatorParent&) = delete;

  const LocatorResolution& resolve() const;

 private:
  std::optional<utils::Tracked<Locator>> outer_;
  std::optional<LocatorResolution::Measure> anchor_;
  // kUnresolved, kResolving or kResolved (locator.cpp). Not a once flag:
  // the C library's makes a system call to wake waiters at every first
  // resolution, though nearly every parent is resolved by one thread alone
  // (thousands of them in a long text, once each).
  mutable std::atomic<int> state_{0};
  mutable std::optional<LocatorResolution> resolution_;
};

// Hands out child locators for one layout routine. Used by one routine at a
// time; its counts only grow.
class SplitLocator final {
 public:
  SplitLocator(utils::Hash128 local, const LocatorParent* parent) : local_(local), parent_(parent) {}

  // The next child for the key: its local hash covers the key, how many
  // children this locator made for the key before, and this locator's hash.
  Locator next_inner(utils::Hash128 key);
  // The child next_inner hands out for the key once `drawn` children were
  // made for it, without counting it: for a caller that keeps the counts
  // itself and makes many children on several threads at once.
  Locator child(utils::Hash128 key, std::uint64_t drawn) const;
  // next_inner of the value's stable hash.
  template <class T>
  Locator next_keyed(const T& value) {
    return next_inner(utils::hash128(value));
  }
  // The location for an element with the key (its hash) and span. In
  // measurement mode the location of the closest real element made with the
  // key, found through the engine's introspector and recorded there, or the
  // anchor when there is none.
  Location next_location(Engine& engine, utils::Hash128 key, Span span);

  // How many children this locator made for each key. A memoised step that
  // draws from a locator of its own, equal to this one before any draw,
  // hands its counts back with its result, and `absorb` leaves this one as
  // if the step had drawn from it.
  using Counts = std::unordered_map<utils::Hash128, std::uint64_t, utils::Hash128Bucket>;
  Counts counts() const;
  void absorb(const Counts& drawn) {
    for (const auto& [key, count] : drawn) count_of(key) += count;
  }

 private:
  // The count of the key, made zero when the key is new.
  std::uint64_t& count_of(utils::Hash128 key);

  // Most split locators hand out children for a few keys (a cell, its
  // inset, its text): those keys are counted here, and only the keys past
  // them in the map, whose nodes a long table's cells would each allocate
  // and free again.
  static constexpr std::size_t kFewKeys = 4;
  struct KeyCount {
    utils::Hash128 key = 0;
    std::uint64_t count = 0;
  };
  std::array<KeyCount, kFewKeys> few_{};
  std::size_t few_used_ = 0;
  Counts more_;
  utils::Hash128 local_;
  const LocatorParent* parent_;
};

inline SplitLocator Locator::split() const { return SplitLocator(local_, parent_); }

}  // namespace selvo::library
