#pragma once
// What the gather thread does with a selection: it reserves the
// selection's job window as soon as the first paths arrive, and hands each
// part of the selection to the blocking pool to be opened in that window.

#include <cstdint>
#include <string>
#include <string_view>

#include "pilvar/desktop/intake.hpp"
#include "pilvar/engine/intake/queue.hpp"

namespace pilvar::desktop {

class App;

namespace gather {

// The gather thread's handler.
void handle(App& app, engine::intake::GatherEvent event);

struct WindowFor {
  std::string label;
  // A new job window was made: the selection's window was gone.
  bool made = false;
  // No window: the person closed the selection's window before its job was
  // there, and its paths are not opened.
  bool closed = false;
};
// The job window of the selection, or a new one when it is gone (unless
// the person closed it before its job was there).
WindowFor window_for(App& app, std::uint32_t selection);

// Opens a selection's paths as the window's job, then the paths that
// queued behind it meanwhile, and sends "intake://job-created" once. Runs on
// the blocking pool.
void open_selection(App& app, std::string_view label, Paths paths);

}  // namespace gather
}  // namespace pilvar::desktop
