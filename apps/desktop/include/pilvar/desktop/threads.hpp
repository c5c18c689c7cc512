#pragma once
// Threads of the app shell: each has a name (within the system's 15
// characters, so that tools show it whole) and, where it needs one, a stack
// of a given size.

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <system_error>

#include "selvo/utils/expected.hpp"

namespace pilvar::desktop::threads {

// Starts `body` on a detached thread named `name`; a `stack` of 0 takes the
// system's default size. The system's error when the thread can't start.
selvo::utils::Expected<void, std::error_code> spawn(const char* name, std::function<void()> body,
                                                    std::size_t stack = 0);

// Starts `body` on a thread named `name` that the caller joins: for work
// whose thread must be gone, its thread-local data with it, before the
// process tears down its statics.
selvo::utils::Expected<pthread_t, std::error_code> start_joinable(const char* name, std::function<void()> body,
                                                                  std::size_t stack = 0);

// Runs `body` on a new thread named `name` with a stack of `stack` bytes and
// waits for it to end.
selvo::utils::Expected<void, std::error_code> run_joined(const char* name, std::size_t stack,
                                                         std::function<void()> body);

}  // namespace pilvar::desktop::threads
