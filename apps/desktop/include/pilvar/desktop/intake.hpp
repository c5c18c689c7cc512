#pragma once
// Files from outside a window: the launch arguments, a second launch, the
// files the system asks the program to open. They go through the gather
// thread, which groups what arrives close together into one selection and
// opens one new job window per selection; this module starts and feeds it,
// opens paths as a window's job, tells whether files are still on their
// way, and gives a window's intake as its page sees it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/views.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/info.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class App;

using Paths = std::vector<std::filesystem::path>;

namespace intake {

// Starts the gather thread "pilvar-intake" (or takes the one `start_early`
// started) and keeps its queue in the application state; the system's
// error when the thread can't start. A second call leaves the first queue
// in place.
selvo::utils::Expected<void, std::error_code> start(App& app);

// Starts the gather thread before the application state exists and hands
// it a launch's paths, so that their settle interval runs from the moment
// the process knows it is the primary one, while the setup goes on. What
// the thread hands over waits until `start` takes the queue into the
// state; paths sent early again before that join the same queue. The
// system's error when the thread can't start.
selvo::utils::Expected<void, std::error_code> start_early(Paths paths);
// Hands paths to the gather thread; an empty list is dropped, and so are
// paths that arrive before `start` (logged).
void submit(App& app, Paths paths);

// Starts rendering the launch's one file ahead of its job, when its paths
// went to the gather thread before the setup (`start_early`).
void render_ahead(App& app, const std::filesystem::path& path);
// Whether files are on their way: the gather thread holds paths, a job
// window is being built, or a window waits for its job to open.
bool is_pending(App& app);

// The window's intake now; a label without a record gives no job, no error
// and `opening` false.
IntakeView current_view(App& app, std::string_view label);

// Opens the paths as a new job of the window and attaches it (the job the
// window had is closed); the job, or the error that the window's record now
// holds. Sends no event. Scans and loads on the caller's thread.
selvo::utils::Expected<engine::JobInfo, error::AppError> open_job(App& app, std::string_view label,
                                                          const Paths& paths);

// Adds the paths to the window's job and records the outcome as the
// window's last intake error (none on success).
void add_to_job(App& app, std::string_view label, engine::JobId job, const Paths& paths);

// Paths for a window, whatever its state, by `route`: a window has at most
// one open in flight. "intake://job-created" goes out unless they only
// joined the queue. Scans and loads on the caller's thread: call it on the
// blocking pool.
void deliver_to_window(App& app, std::string_view label, Paths paths);

// Sends "intake://job-created" with the window's intake view to every
// window.
void emit_job_created(App& app, std::string_view label);

// Where paths for a window go, decided under the window table's lock: they
// wait behind the window's open under way (and are queued already), join
// its job, or open as its job (the window is then marked opening, so that
// later paths wait behind this open).
struct Route {
  enum class Kind { Queued, AddToJob, Open };
  Kind kind = Kind::Open;
  engine::JobId job = 0;  // for AddToJob
};
Route route(App& app, std::string_view label, Paths& paths);

// A second launch: its arguments (the program's name first) and working
// folder. Paths go to the gather thread (a paths file is read on a thread
// of its own); no paths bring a window to the front.
void forwarded(App& app, std::vector<std::string> args, std::filesystem::path cwd);

}  // namespace intake
}  // namespace pilvar::desktop
