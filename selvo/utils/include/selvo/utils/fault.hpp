#pragma once
// Internal faults: broken invariants of the engine, never bad input. They are
// thrown as InternalError and caught where a revision is rendered, so a fault
// ends one conversion with an error code and the program goes on.

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "selvo/utils/expected.hpp"

namespace selvo::utils {

class InternalError final : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message) : std::runtime_error(message) {}
};

// Raises an internal fault with the given message.
[[noreturn]] void fault(std::string_view message);

// What the render boundary learned from a fault it caught.
struct FaultReport {
  enum class Kind { Internal, OutOfMemory };
  Kind kind = Kind::Internal;
  std::string message;
};

// Runs `work` and turns an internal fault or an allocation failure into a
// FaultReport. Errors that the work returns as values pass through untouched.
template <class F>
auto catch_faults(F&& work) -> Expected<std::invoke_result_t<F>, FaultReport> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      std::forward<F>(work)();
      return {};
    } else {
      return std::forward<F>(work)();
    }
  } catch (const InternalError& error) {
    return unexpected(FaultReport{FaultReport::Kind::Internal, error.what()});
  } catch (const std::bad_alloc&) {
    return unexpected(FaultReport{FaultReport::Kind::OutOfMemory, "out of memory"});
  }
}

}  // namespace selvo::utils
