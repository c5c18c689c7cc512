#include "selvo/library/introspection/locator.hpp"

#include <atomic>
#include <string>

namespace selvo::library {

std::string Location::debug(bool pretty) const {
  if (!pretty) return "Location(" + std::to_string(static_cast<std::uint16_t>(bits())) + ")";
  utils::Hash128 rest = bits();
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(rest % 10)));
    rest /= 10;
  } while (rest != 0);
  return "Location(" + digits + ")";
}

void hash_into(utils::StableHasher& hasher, const LocatorResolution& resolution) {
  hasher.write_usize(resolution.value.index());
  if (const auto* hash = std::get_if<LocatorResolution::Hash>(&resolution.value)) {
    hash_into(hasher, hash->hash);
  } else {
    const auto& measure = std::get<LocatorResolution::Measure>(resolution.value);
    hash_into(hasher, measure.anchor);
    hash_into(hasher, measure.span);
  }
}

namespace {

constexpr int kUnresolved = 0;
constexpr int kResolving = 1;
constexpr int kResolved = 2;

}  // namespace

const LocatorResolution& LocatorParent::resolve() const {
  for (;;) {
    int seen = state_.load(std::memory_order_acquire);
    if (seen == kResolved) return *resolution_;
    if (seen == kUnresolved &&
        state_.compare_exchange_strong(seen, kResolving, std::memory_order_acquire)) {
      try {
        resolution_ = outer_ ? outer_->resolve() : LocatorResolution{*anchor_};
      } catch (...) {
        // Another caller tries again, as after a failed call_once.
        state_.store(kUnresolved, std::memory_order_release);
        state_.notify_all();
        throw;
      }
      state_.store(kResolved, std::memory_order_release);
      // Costs no system call unless a thread waits.
      state_.notify_all();
      return *resolution_;
    }
    if (seen == kResolving) state_.wait(kResolving, std::memory_order_acquire);
  }
}

LocatorResolution Locator::resolve() const {
  if (parent_ == nullptr) return {LocatorResolution::Hash{local_}};
  const LocatorResolution& outer = parent_->resolve();
  const auto* hash = std::get_if<LocatorResolution::Hash>(&outer.value);
  if (hash == nullptr) return outer;
  utils::StableHasher hasher;
  utils::hash_fields(hasher, local_, hash->hash);
  return {LocatorResolution::Hash{hasher.finish128()}};
}

std::uint64_t& SplitLocator::count_of(utils::Hash128 key) {
  for (std::size_t i = 0; i < few_used_; ++i) {
    if (few_[i].key == key) return few_[i].count;
  }
  if (few_used_ < kFewKeys) {
    few_[few_used_] = KeyCount{key, 0};
    return few_[few_used_++].count;
  }
  return more_[key];
}

SplitLocator::Counts SplitLocator::counts() const {
  Counts out = more_;
  for (std::size_t i = 0; i < few_used_; ++i) out.emplace(few_[i].key, few_[i].count);
  return out;
}

Locator SplitLocator::next_inner(utils::Hash128 key) {
  std::uint64_t& count = count_of(key);
  return child(key, count++);
}

Locator SplitLocator::child(utils::Hash128 key, std::uint64_t drawn) const {
  utils::StableHasher hasher;
  hash_into(hasher, key);
  hasher.write_usize(drawn);
  hash_into(hasher, local_);
  return Locator(hasher.finish128(), parent_);
}

}  // namespace selvo::library
