#pragma once
// What the program does with the window shell's window and run events: the
// close guard of paste jobs, destroyed windows closing their jobs, focus,
// dropped files, and the rules that decide when the program ends.

#include <chrono>

#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop {

class App;

namespace window_events {

inline constexpr std::string_view kLogTarget = "pilvar_desktop_lib::windows";

// A page that has not answered a close request for this long is taken as
// hung: the next request asks the person natively, with the page's own
// question and buttons, rather than losing the edits or waiting for ever.
inline constexpr std::chrono::seconds kCloseGuardPatience{2};
// How often the exit watcher looks whether the intake has settled.
inline constexpr std::chrono::milliseconds kExitPoll{100};
// After a launch that opened documents: how long to wait for their paths
// before showing the home window, and how often to look.
inline constexpr std::chrono::milliseconds kHoldHomeFor{2000};
inline constexpr std::chrono::milliseconds kHoldHomePoll{25};

// Thread names stay within the system's 15 characters.
inline constexpr const char* kExitWatchThread = "pilvar-exit";
inline constexpr const char* kHoldHomeThread = "pilvar-holdhome";

// The window-event handler, on the main thread. For a close request: true
// lets the window close, false holds it back. For Escape pressed before the
// page holds the keys: true when it was taken, which it is in a window that
// shows or awaits a job, as the job view's Escape closes its window; in
// Home, where the page's Escape does nothing, it is left alone.
bool on_window_event(App& app, const shell::WindowEvent& event);
bool on_window_event(App& app, const shell::WindowEvent& event, std::chrono::steady_clock::time_point now);

// The run-loop handler, on the main thread.
void on_run_event(App& app, shell::RunEvent event);

// The last window has closed: true lets the program exit, false keeps it
// running (keep-running, or files still on their way, when the exit
// watcher decides later).
bool on_exit_requested(App& app);

// No window open and nothing pending: exit with code 0 unless the settings
// keep the program running and Quit wasn't chosen.
void exit_check(App& app);

// The exit watcher's body: waits until the intake settles, then exits by
// the rules unless a window has appeared.
void exit_when_idle(App& app);

// The hold-home wait's body: a window or pending files within 2 s end it;
// otherwise the main thread reveals a window (the home window).
void hold_home(App& app);
// Starts the hold-home wait on its own thread; false when the thread can't
// start.
bool start_hold_home(App& app);

// Brings a window forward, or opens the home window, on the main thread.
void reveal_task(App& app);

}  // namespace window_events
}  // namespace pilvar::desktop
