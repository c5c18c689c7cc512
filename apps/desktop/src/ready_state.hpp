#pragma once
// What the app shell's operations share once the setup step has run: the
// application state, whose absence then is a program fault, and engine
// errors as command errors in the interface language in use.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/language.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/engine/error_view.hpp"

namespace pilvar::desktop {

// The state; `what` names the operation in the fault.
inline std::shared_ptr<AppState> ready_state(App& app, std::string_view what) {
  std::shared_ptr<AppState> state = app.state();
  if (!state) throw std::logic_error(std::string(what) + " before the setup step");
  return state;
}

inline error::AppError engine_app_error(const render::EngineError& error) {
  return error::AppError::from(engine::ErrorView::of(error, language::current()));
}

}  // namespace pilvar::desktop
