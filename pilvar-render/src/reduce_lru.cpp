#include "pilvar/render/reduce_lru.hpp"

#include "byte_lru.hpp"

namespace pilvar::render {
namespace {

using emit::image::reduce::ReduceKey;
using emit::image::reduce::Reduced;

// Cost of an outcome without bytes, so that such outcomes cannot pile up.
constexpr std::uint64_t kEmptyCost = 64;

struct ReduceKeyHash {
  std::size_t operator()(const ReduceKey& key) const {
    std::uint64_t h = key.id * 0x9E3779B97F4A7C15ULL;
    h ^= (static_cast<std::uint64_t>(key.width) << 32 | key.height) + 0x632BE59BD9B4E019ULL + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h);
  }
};

}  // namespace

class ReduceLru::Entries final {
 public:
  explicit Entries(std::uint64_t budget) : lru(budget) {}
  lru::ByteLru<ReduceKey, std::optional<Reduced>, ReduceKeyHash> lru;
};

ReduceLru::ReduceLru(std::uint64_t budget) : entries_(std::make_unique<Entries>(budget)) {}
ReduceLru::~ReduceLru() = default;

std::uint64_t ReduceLru::cost(const std::optional<Reduced>& value) {
  return value && value->bytes ? value->bytes->size() : kEmptyCost;
}

std::optional<Reduced> ReduceLru::get_or_make(const ReduceKey& key, const emit::image::reduce::MakeReduced& make) {
  {
    const std::lock_guard lock(mutex_);
    if (auto found = entries_->lru.find(key)) return std::move(*found);
  }
  // Reducing takes long: other threads use the cache meanwhile, and two may
  // make the same key; the later store wins.
  std::optional<Reduced> made = make();
  const std::lock_guard lock(mutex_);
  entries_->lru.store(key, made, cost(made));
  return made;
}

std::uint64_t ReduceLru::used() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.used();
}

std::size_t ReduceLru::size() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.size();
}

}  // namespace pilvar::render
