#pragma once
// Internal faults: broken invariants of the engine, never bad input. They are
// thrown as InternalError and caught where a revision is rendered, so a fault
// ends one conversion with an error code and the program goes on.

#include <cstdint>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "selvo/utils/expected.hpp"

namespace selvo::utils {

// Where in the source a fault was raised.
struct FaultPlace {
  const char* file = "";
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

class InternalError final : public std::runtime_error {
 public:
  explicit InternalError(const std::string& message, FaultPlace where = {})
      : std::runtime_error(message), where_(where) {}

  const FaultPlace& where() const { return where_; }

 private:
  FaultPlace where_;
};

// Raises an internal fault with the given message; the defaults record the
// caller's place, which a crash record names.
#if defined(__clang__)
[[noreturn]] void fault(std::string_view message, const char* file = __builtin_FILE(),
                        std::uint32_t line = __builtin_LINE(), std::uint32_t column = __builtin_COLUMN());
#else  // g++ has no column builtin
[[noreturn]] void fault(std::string_view message, const char* file = __builtin_FILE(),
                        std::uint32_t line = __builtin_LINE(), std::uint32_t column = 0);
#endif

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
