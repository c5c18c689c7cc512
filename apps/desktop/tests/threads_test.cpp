/*
 * Starts threads through spawn and run_joined and reads back, from inside each thread, the name or
 * stack size the system gives it.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstring>
#include <future>
#include <string>

#include "pilvar/desktop/blocking_pool.hpp"
#include "pilvar/desktop/threads.hpp"
#include "pilvar/desktop/window_events.hpp"

namespace pilvar::desktop {
namespace threads_test {

std::string own_name() {
  char name[64] = {};
  pthread_getname_np(pthread_self(), name, sizeof name);
  return name;
}

TEST(Threads, TheProgramsThreadsKeepTheirWholeNames) {
  // The system keeps 15 bytes of a name; a longer one is refused.
  for (const char* name : {window_events::kExitWatchThread, window_events::kHoldHomeThread, ElasticPool::kThreadName}) {
    EXPECT_LE(std::strlen(name), 15u) << name;
    std::promise<std::string> seen;
    // The name comes back through the promise, so get() waits for the thread to have run.
    ASSERT_TRUE(threads::spawn(name, [&] { seen.set_value(own_name()); }));
    EXPECT_EQ(seen.get_future().get(), name);
  }
}

TEST(Threads, AJoinedThreadGetsItsStack) {
  // Read below without a lock, which relies on run_joined returning only after the body has ended.
  std::size_t stack = 0;
  ASSERT_TRUE(threads::run_joined("pilvar-context", 8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  }));
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

}  // namespace threads_test
}  // namespace pilvar::desktop
