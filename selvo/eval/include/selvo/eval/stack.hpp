#pragma once
// The stack guard: runs work directly while the current stack has room, and
// on a freshly allocated segment otherwise, so that deep evaluation ends in
// a language error rather than an overflow.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace selvo::eval::stack {

// A call runs on a new segment when fewer bytes than this remain.
inline constexpr std::size_t kRedZone = 32 * 1024;
// The size of a new segment.
inline constexpr std::size_t kSegmentSize = 2 * 1024 * 1024;

namespace detail {
// The lower end of the calling thread's stack, 0 until the thread learned
// it, 1 when it cannot be learned (every check then finds room). Plain
// thread-local data, so that the check on every expression is a load and a
// comparison.
extern constinit thread_local std::uintptr_t stack_limit;
// Learns the calling thread's bounds and keeps them in `stack_limit`.
std::uintptr_t learn_stack_limit();
}  // namespace detail

// The bytes left between the stack pointer and the lower end of the stack
// the calling thread runs on (a segment's bounds inside `grow`); none when
// the bounds cannot be learned.
std::optional<std::size_t> remaining();

// Whether at least `need` bytes are left (always, when the bounds cannot be
// learned).
inline bool has_room(std::size_t need) {
  std::uintptr_t limit = detail::stack_limit;
  if (limit == 0) [[unlikely]] limit = detail::learn_stack_limit();
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  return here > limit && here - limit >= need;
}

// Runs `work` on a new stack segment of `size` bytes and waits for it. An
// exception thrown by `work` is thrown again here.
void run_on_new_segment(std::size_t size, const std::function<void()>& work);

// Runs `work` on a new segment of `size` bytes and returns its result. Out
// of line, so that callers which mostly run `work` where they are build
// nothing for this case.
template <class F>
[[gnu::noinline]] std::invoke_result_t<F> run_grown(std::size_t size, F&& work) {
  using R = std::invoke_result_t<F>;
  std::optional<R> result;
  run_on_new_segment(size, [&] { result.emplace(std::forward<F>(work)()); });
  return std::move(*result);
}

// Runs `work` here when more than the red zone is left, else on a new
// segment, and returns its result.
template <class F>
std::invoke_result_t<F> maybe_grow(F&& work) {
  if (has_room(kRedZone)) [[likely]] return std::forward<F>(work)();
  return run_grown(kSegmentSize, std::forward<F>(work));
}

}  // namespace selvo::eval::stack
