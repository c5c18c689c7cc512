// Freeing a chain of counted nodes takes a flat stack at any length.

#include "selvo/utils/drop.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "selvo/utils/arc.hpp"

namespace selvo::utils {
namespace drop_test {

constexpr int kLinks = 1000000;

struct ArcLink {
  Arc<ArcLink> next;
};

struct SharedLink {
  std::shared_ptr<const SharedLink> next;
};

// Freed one inside the other, a million links take far more than the
// thread's stack.
TEST(Drop, FreesLongChains) {
  {
    Arc<ArcLink> arcs;
    for (int i = 0; i < kLinks; ++i) arcs = make_arc<ArcLink>(ArcLink{std::move(arcs)});
    arcs.reset();

    std::shared_ptr<const SharedLink> shared;
    for (int i = 0; i < kLinks; ++i) {
      shared = std::shared_ptr<const SharedLink>(new SharedLink{std::move(shared)},
                                                  DeferredDelete<const SharedLink>{});
    }
    shared.reset();
  }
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

}  // namespace drop_test
}  // namespace selvo::utils
