#include "pilvar/render/reduce_lru.hpp"

#include <random>

#include "byte_lru.hpp"

namespace pilvar::render {
namespace {

using emit::image::reduce::ReduceKey;
using emit::image::reduce::Reduced;

// Cost of an outcome without bytes, so that such outcomes cannot pile up.
constexpr std::uint64_t kEmptyCost = 64;

// The page identities come from the files being converted, so the table's
// hash takes a key drawn once per process: no input can choose identities
// that pile up in one bucket. Nothing iterates the table, so output does not
// depend on the key.
std::uint64_t reduce_hash_key() {
  static const std::uint64_t key = [] {
    std::random_device device;
    return static_cast<std::uint64_t>(device()) << 32 ^ device();
  }();
  return key;
}

// A finaliser that spreads every input bit over the whole word.
std::uint64_t mix_bits(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ULL;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBULL;
  return x ^ (x >> 31);
}

struct ReduceKeyHash {
  std::size_t operator()(const ReduceKey& key) const {
    const std::uint64_t size = static_cast<std::uint64_t>(key.width) << 32 | key.height;
    return static_cast<std::size_t>(mix_bits(mix_bits(key.id ^ reduce_hash_key()) ^ size));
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
