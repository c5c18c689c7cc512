#pragma once
// The engine's cache of reduced images, shared by every render thread:
// earlier reductions kept within a byte budget, the least recently used
// dropped first. Reducing runs outside the lock.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "pilvar/emit/image/reduce.hpp"

namespace pilvar::render {

// The budget the job manager gives its cache.
inline constexpr std::uint64_t kReduceCacheBudget = 67'108'864;

class ReduceLru final : public emit::image::reduce::ReduceCache {
 public:
  explicit ReduceLru(std::uint64_t budget = kReduceCacheBudget);
  ReduceLru(const ReduceLru&) = delete;
  ReduceLru& operator=(const ReduceLru&) = delete;
  ~ReduceLru() override;

  std::optional<emit::image::reduce::Reduced> get_or_make(const emit::image::reduce::ReduceKey& key,
                                                          const emit::image::reduce::MakeReduced& make) override;

  // What a value costs: its byte length, or 64 for "not worth reducing".
  static std::uint64_t cost(const std::optional<emit::image::reduce::Reduced>& value);

  std::uint64_t used() const;
  std::size_t size() const;

 private:
  class Entries;
  mutable std::mutex mutex_;
  std::unique_ptr<Entries> entries_;
};

}  // namespace pilvar::render
