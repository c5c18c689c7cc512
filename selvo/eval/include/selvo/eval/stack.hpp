#pragma once
// The stack guard: runs work directly while the current stack has room, and
// on a freshly allocated segment otherwise, so that deep evaluation ends in
// a language error rather than an overflow.

#include <cstddef>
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

// The bytes left between the stack pointer and the lower end of the stack
// the calling thread runs on (a segment's bounds inside `grow`); none when
// the bounds cannot be learned.
std::optional<std::size_t> remaining();

// Runs `work` on a new stack segment of `size` bytes and waits for it. An
// exception thrown by `work` is thrown again here.
void run_on_new_segment(std::size_t size, const std::function<void()>& work);

// Runs `work` here when more than the red zone is left, else on a new
// segment, and returns its result.
template <class F>
std::invoke_result_t<F> maybe_grow(F&& work) {
  std::optional<std::size_t> left = remaining();
  if (left && *left >= kRedZone) return std::forward<F>(work)();
  using R = std::invoke_result_t<F>;
  std::optional<R> result;
  run_on_new_segment(kSegmentSize, [&] { result.emplace(std::forward<F>(work)()); });
  return std::move(*result);
}

}  // namespace selvo::eval::stack
