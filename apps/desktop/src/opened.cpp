/*
 * Keeps paths that arrive before the program can take them in. Deliveries pile up in one
 * process-wide `Held` until `take` collects them and switches it to forwarding; from then on they
 * go straight to `intake::submit`. Nothing here switches it back.
 */
#include "pilvar/desktop/opened.hpp"

#include <iterator>
#include <string>
#include <utility>

#include "pilvar/engine/logging.hpp"
#include "pilvar/shell/launch.hpp"

namespace pilvar::desktop::opened {

namespace {
constexpr std::string_view kLogTarget = "pilvar_desktop_lib::opened";
}  // namespace

void Held::deliver(App& app, Paths paths) {
  if (paths.empty()) return;
  // Handed to the intake under the lock, so that deliveries reach the gather
  // queue in the order they were made.
  const std::lock_guard lock(mutex_);
  if (std::holds_alternative<Forwarding>(state_)) {
    intake::submit(app, std::move(paths));
    return;
  }
  // The first delivery replaces the initial state with its paths; later ones are appended, so
  // arrival order is kept.
  if (auto* held = std::get_if<Paths>(&state_)) {
    held->insert(held->end(), std::make_move_iterator(paths.begin()), std::make_move_iterator(paths.end()));
    return;
  }
  state_ = std::move(paths);
}

// Emptying and switching happen under one lock, so a concurrent delivery is either in the result
// or forwarded, never lost between. With nothing held the result is empty, and the switch still
// happens.
Paths Held::take() {
  const std::lock_guard lock(mutex_);
  Paths taken;
  if (auto* held = std::get_if<Paths>(&state_)) taken = std::move(*held);
  state_ = Forwarding{};
  return taken;
}

bool Held::forwarding() const {
  const std::lock_guard lock(mutex_);
  return std::holds_alternative<Forwarding>(state_);
}

Held& held() {
  static Held process_held;
  return process_held;
}

void deliver(App& app, Paths paths) { held().deliver(app, std::move(paths)); }

Paths take_held() { return held().take(); }

bool is_document_launch() {
  const pilvar::shell::launch::LaunchKind kind = pilvar::shell::launch::launched();
  engine::logging::info(kLogTarget, "launch: " + std::string(pilvar::shell::launch::to_string(kind)));
  return kind == pilvar::shell::launch::LaunchKind::ForWork;
}

}  // namespace pilvar::desktop::opened
