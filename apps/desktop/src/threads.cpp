/*
 * Starts named threads in three ways: spawn detaches the thread, start_joinable leaves the join to
 * the caller, and run_joined waits until the body has ended. All go through start, which reports a
 * failure as an error code and doesn't run the body then.
 */
#include "pilvar/desktop/threads.hpp"

#include <pthread.h>

#include <memory>
#include <utility>

namespace pilvar::desktop::threads {

namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* run_start(void* raw) {
  // Takes over the record that start released, so it is freed when the body has returned.
  std::unique_ptr<Start> start(static_cast<Start*>(raw));
  pthread_setname_np(pthread_self(), start->name.c_str());
  start->body();
  return nullptr;
}

selvo::utils::Expected<pthread_t, std::error_code> start(const char* name, std::function<void()> body,
                                                         std::size_t stack) {
  pthread_attr_t attr;
  if (const int failed = pthread_attr_init(&attr))
    return selvo::utils::unexpected(std::error_code(failed, std::generic_category()));
  // A stack of 0 keeps the system's default size.
  int failed = stack ? pthread_attr_setstacksize(&attr, stack) : 0;
  pthread_t thread{};
  auto owned = std::make_unique<Start>(Start{name, std::move(body)});
  // The name is cut to what the system keeps (15 bytes and the end).
  if (owned->name.size() > 15) owned->name.resize(15);
  if (!failed) failed = pthread_create(&thread, &attr, &run_start, owned.get());
  pthread_attr_destroy(&attr);
  if (failed) return selvo::utils::unexpected(std::error_code(failed, std::generic_category()));
  // The new thread owns the record from here on. On a failed start the return above comes first,
  // and owned still frees it.
  owned.release();
  return thread;
}

}  // namespace

selvo::utils::Expected<void, std::error_code> spawn(const char* name, std::function<void()> body, std::size_t stack) {
  auto thread = start(name, std::move(body), stack);
  if (!thread) return selvo::utils::unexpected(thread.error());
  pthread_detach(*thread);
  return {};
}

selvo::utils::Expected<pthread_t, std::error_code> start_joinable(const char* name, std::function<void()> body,
                                                                  std::size_t stack) {
  return start(name, std::move(body), stack);
}

selvo::utils::Expected<void, std::error_code> run_joined(const char* name, std::size_t stack,
                                                         std::function<void()> body) {
  auto thread = start(name, std::move(body), stack);
  if (!thread) return selvo::utils::unexpected(thread.error());
  pthread_join(*thread, nullptr);
  return {};
}

}  // namespace pilvar::desktop::threads
