// Freeing a chain of counted nodes takes a flat stack at any length.

#include "selvo/utils/drop.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>
#include <memory>
#include <vector>

#include "selvo/utils/arc.hpp"

namespace selvo::utils {
namespace {

// Runs `work` on a thread with a 256 KiB stack, far too small to free a
// million links one inside the other.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t thread;
  auto run = [](void* raw) -> void* {
    (*static_cast<const std::function<void()>*>(raw))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
}

constexpr int kLinks = 1000000;

struct ArcLink {
  Arc<ArcLink> next;
};

struct SharedLink {
  std::shared_ptr<const SharedLink> next;
};

TEST(Drop, FreesLongChainsOnASmallStack) {
  on_small_stack([] {
    Arc<ArcLink> arcs;
    for (int i = 0; i < kLinks; ++i) arcs = make_arc<ArcLink>(ArcLink{std::move(arcs)});
    arcs.reset();

    std::shared_ptr<const SharedLink> shared;
    for (int i = 0; i < kLinks; ++i) {
      shared = std::shared_ptr<const SharedLink>(new SharedLink{std::move(shared)},
                                                  DeferredDelete<const SharedLink>{});
    }
    shared.reset();
  });
}

// Outside of a free, a free runs at once; inside one, it runs after the
// free that is running, still before the outermost returns.
TEST(Drop, RunsNestedFreesAfterTheRunningOne) {
  static std::vector<int> order;
  order.clear();
  drop_later(
      [](void*, const void*) {
        drop_later([](void*, const void*) { order.push_back(2); }, nullptr);
        order.push_back(1);
      },
      nullptr);
  order.push_back(3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

}  // namespace
}  // namespace selvo::utils
