#include "selvo/utils/memo.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace selvo::utils {
namespace {

// Every live cache, so that one call can age them all. Caches are usually
// function-local statics; the registry is built before the first of them and
// so outlives them all.
class Registry final {
 public:
  static Registry& get() {
    static Registry registry;
    return registry;
  }

  void add(MemoCacheBase* cache) {
    std::lock_guard lock(mutex_);
    caches_.push_back(cache);
  }

  void remove(MemoCacheBase* cache) {
    std::lock_guard lock(mutex_);
    std::erase(caches_, cache);
  }

  void evict(std::size_t max_age) {
    std::lock_guard lock(mutex_);
    for (MemoCacheBase* cache : caches_) cache->evict(max_age);
  }

 private:
  std::mutex mutex_;
  std::vector<MemoCacheBase*> caches_;
};

}  // namespace

void MemoCacheBase::enroll() { Registry::get().add(this); }

void MemoCacheBase::withdraw() { Registry::get().remove(this); }

void evict(std::size_t max_age) { Registry::get().evict(max_age); }

}  // namespace selvo::utils
