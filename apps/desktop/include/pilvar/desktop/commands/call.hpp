#pragma once
// What every command body gets besides its own arguments: the application,
// its state and the calling window, and the answer types of its result.

#include <string>
#include <type_traits>
#include <utility>

#include "pilvar/desktop/error.hpp"
#include "pilvar/render/engine_error.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {
class App;
struct AppState;
}  // namespace pilvar::desktop

namespace pilvar::desktop::commands {

// A body's answer: its value, or the error the page receives.
template <class T>
using Reply = selvo::utils::Expected<T, error::AppError>;
using Done = selvo::utils::Expected<void, error::AppError>;

// The implicit arguments of one call.
struct Call {
  App& app;
  AppState& state;
  // The label of the window whose page called.
  std::string window;
};

// An engine error as the page receives it, in the interface language in use.
error::AppError engine_error(const render::EngineError& error);

// An engine operation's answer as a command's.
template <class T>
Reply<T> lift(selvo::utils::Expected<T, render::EngineError> result) {
  if (!result) return selvo::utils::unexpected(engine_error(result.error()));
  if constexpr (std::is_void_v<T>) {
    return {};
  } else {
    return std::move(*result);
  }
}

}  // namespace pilvar::desktop::commands
