#pragma once
// The window table and each window's record, the home window and the job
// windows made for files from outside, their placement, titles, bringing a
// window forward, the window a menu command is for, and attaching a job.
// No operation calls the window shell while it holds the table's lock.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/desktop/shell.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/info.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class App;
struct AppState;

namespace error {
class AppError;
}

namespace windows {

inline constexpr std::string_view kHome = "home";
inline constexpr std::string_view kJobPrefix = "job-";
inline constexpr std::string_view kLogTarget = "pilvar_desktop_lib::windows";

// The record of one window.
struct Slot {
  // Paths that arrived while the window's first job was being opened.
  std::vector<std::filesystem::path> queued;
  // The error of the window's last intake that failed.
  std::shared_ptr<const error::AppError> error;
  std::optional<engine::JobId> job;
  // Files are on their way: the window's job is being opened.
  bool opening = false;
  // A blocking dialog or clipboard read runs for the window.
  bool busy = false;
  // The page has agreed that the window may close.
  bool close_approved = false;
  // Quit was under way when the page held this window's close back to ask
  // about edits nobody saved: the quit resumes if the person discards them.
  bool quit_held = false;
  // When the close guard held a close back and asked the page, until the
  // page answers through window_close: a request while the page is silent
  // for longer than the guard's patience asks the person natively instead.
  std::optional<std::chrono::steady_clock::time_point> close_asked;
  // The native question about the edits is on screen.
  bool asking_natively = false;
};

// The job window most recently made for arriving files, with the number of
// the selection it was made for.
struct Selection {
  std::string label;
  std::uint32_t number = 0;
};

// The window table.
class Windows final {
 public:
  std::optional<std::string> focused;
  std::optional<Selection> last_selection;
  // A selection whose window the person closed before its job was there:
  // the files of it still to come are not opened (a window that came back
  // would undo the close).
  std::optional<std::uint32_t> closed_selection;
  std::map<std::string, Slot, std::less<>> slots;
  // Job windows asked for whose building on the main thread hasn't ended.
  std::uint64_t building = 0;
  // Job windows made in this run; labels are never reused.
  std::uint32_t next_job_number = 0;

  // Only a label with a record becomes the focused one.
  void set_focused(std::string_view label);
  // Replaces a record under the label.
  void insert(std::string label, Slot slot);
  // Takes the record out, clearing `focused` when it named the window.
  std::optional<Slot> remove(std::string_view label);
  Slot* find(std::string_view label);
  // The first window whose record holds the job.
  std::optional<std::string> label_of(engine::JobId job) const;
};

// What opening a job for a window gave: its information or the error.
using Opened = selvo::utils::Expected<engine::JobInfo, error::AppError>;

// How every window is built: the page, the home title in `lang`, 1100 × 760
// with a minimum of 900 × 600.
shell::WindowConfig window_builder(std::string_view label, core::Lang lang);

// "Pilvar" without a name, "{name} — Pilvar" with one, in `lang`.
std::string title(core::Lang lang, std::optional<std::string_view> name);

// Where a new job window goes beside the previous one: 32 pixels (times the
// scale factor) down and right, or the work area's top-left corner when it
// wouldn't fit wholly inside it.
shell::Point place_next_to(shell::Point previous, const shell::Monitor& monitor, shell::Size size);

// Makes the record of a new job window ("job-1", "job-2", ...) for the
// selection, with `opening` set, and counts it as being built. Builds no
// window.
std::string new_job_slot(App& app, std::uint32_t selection);
// Hands the building of the label's window to the main thread.
void open_job_window(App& app, std::string label);
// On the main thread: builds, places and raises the job window, then closes
// an untouched home window.
void build_job_window(App& app, const std::string& label);

// On the main thread: a new record under "home", then the window.
shell::Status open_home(App& app);
// Un-minimises, shows and focuses the window.
void bring_to_front(shell::Window& window);
// On the main thread: the current window, else any window, to the front;
// the home window when none is open.
void reveal(App& app);
// The window a menu command is for: a focused window, else the one last
// recorded as focused.
std::optional<std::string> target_label(App& app);
std::optional<engine::JobId> job_of(App& app, std::string_view label);
// Records the result of opening a job for the window and retitles it. A
// window that is gone gets its new job closed and answers an internal error.
Opened attach_job(App& app, std::string_view label, Opened opened);
// The job title with the name, the home title without one.
void set_title(App& app, std::string_view label, std::optional<std::string_view> name);

}  // namespace windows
}  // namespace pilvar::desktop
