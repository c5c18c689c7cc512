#pragma once
// The window shell as the program uses it: one small interface per service
// (windows, the main loop, the blocking pool, schemes, commands, dialogs,
// the opener), so that the app shell's logic runs against fakes in tests and
// against GTK and WebKitGTK in the program. GTK and WebKit are touched on
// the main thread only; every operation here may be called from any thread
// and is carried to the main thread by the implementation.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace pilvar::desktop::shell {

// What the window shell says when a request fails; logs and internal errors
// quote its text.
struct Error {
  std::string text;
};

using Status = selvo::utils::Expected<void, Error>;
template <class T>
using Result = selvo::utils::Expected<T, Error>;

// Physical pixels.
struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
};
struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct Rect {
  Point origin;
  Size size;
};
struct Monitor {
  Rect work_area;
  double scale_factor = 1.0;
};

// How a window is built. Sizes are logical units.
struct WindowConfig {
  std::string label;
  std::string title;
  // The page's address inside the program's own assets.
  std::string page = "index.html";
  double width = 1100;
  double height = 760;
  double min_width = 900;
  double min_height = 600;
};

// One native window with its web view. Requests go through the main thread;
// a window that is gone answers every request with an error.
class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual Status set_title(std::string_view title) = 0;
  virtual Status unminimize() = 0;
  virtual Status show() = 0;
  virtual Status set_focus() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<Point> outer_position() = 0;
  virtual Result<Size> outer_size() = 0;
  virtual Result<Monitor> current_monitor() = 0;
  virtual Status set_position(Point position) = 0;
  // The ordinary close request: it comes back as a close-requested window
  // event, which the close guard may hold back.
  virtual Status close() = 0;
  // Sends one event with its JSON payload to this window's page.
  virtual Status emit(std::string_view event, std::string_view payload_json) = 0;
};

// The open windows by label, and the building of new ones. Building happens
// on the main thread; `find` and `all` answer on any thread (the exit
// watcher asks whether a window is open).
class WindowHost {
 public:
  WindowHost() = default;
  WindowHost(const WindowHost&) = delete;
  WindowHost& operator=(const WindowHost&) = delete;
  virtual ~WindowHost() = default;

  virtual Result<std::shared_ptr<Window>> build(const WindowConfig& config) = 0;
  virtual std::shared_ptr<Window> find(std::string_view label) = 0;
  // In the order the windows were built.
  virtual std::vector<std::shared_ptr<Window>> all() = 0;
};

// The event loop on the main thread.
class MainLoop {
 public:
  MainLoop() = default;
  MainLoop(const MainLoop&) = delete;
  MainLoop& operator=(const MainLoop&) = delete;
  virtual ~MainLoop() = default;

  // Queues the task for the main thread and returns at once.
  virtual Status run_on_main(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;
  // Ends the event loop; the process then exits with the code.
  virtual void exit(int code) = 0;
  // Keeps the program running without a window, and lets it go again.
  virtual void hold() = 0;
  virtual void release() = 0;
};

// Work that may block (dialogs, saves, previews) off the main thread. The
// pool grows while every worker is blocked, so a dialog waiting for the user
// never starves preview requests.
class BlockingPool {
 public:
  BlockingPool() = default;
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;
  virtual ~BlockingPool() = default;

  virtual void spawn(std::function<void()> task) = 0;
};

// A file-type filter of the open dialog.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.md"
};

// The texts of a question with a cancel and a confirm button.
struct Question {
  std::string title;
  std::string message;
  std::string cancel;
  std::string confirm;
};

// Native dialogs. Each pick blocks until the user answers, so it must not be
// made on the main thread.
class Dialogs {
 public:
  Dialogs() = default;
  Dialogs(const Dialogs&) = delete;
  Dialogs& operator=(const Dialogs&) = delete;
  virtual ~Dialogs() = default;

  // None when the user cancels.
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view parent_label,
                                                           const std::filesystem::path& start,
                                                           std::string_view title) = 0;
  // Empty when the user cancels.
  virtual std::vector<std::filesystem::path> pick_files(std::string_view parent_label,
                                                        const std::vector<FileFilter>& filters,
                                                        std::string_view title) = 0;
  // Shows the question over the window without waiting for it, from any
  // thread; `answered` runs once on the main thread, true for the confirm
  // button, false for cancel or a dismissed dialog.
  virtual void confirm(std::string_view parent_label, Question question, std::function<void(bool)> answered) = 0;
};

// Opening files in other applications.
class Opener {
 public:
  Opener() = default;
  Opener(const Opener&) = delete;
  Opener& operator=(const Opener&) = delete;
  virtual ~Opener() = default;

  // With the default application for the file's type.
  virtual Status open_path(const std::filesystem::path& path) = 0;
  // Shows the file selected in the file manager, or opens its folder.
  virtual Status reveal_path(const std::filesystem::path& path) = 0;
  // An address ("https://...") with the default application for its scheme.
  virtual Status open_uri(std::string_view uri) = 0;
};

// Answers one request exactly once, maybe later and from another thread. A
// second answer is refused; a responder dropped unanswered answers with its
// fallback so that the page never waits forever.
template <class Answer>
class Responder {
 public:
  using Send = std::function<void(Answer)>;

  Responder(Send send, Answer fallback) : send_(std::move(send)), fallback_(std::move(fallback)) {}
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  Responder(Responder&& other) noexcept
      : send_(std::exchange(other.send_, nullptr)), fallback_(std::move(other.fallback_)) {}
  Responder& operator=(Responder&&) = delete;
  ~Responder() {
    if (send_) send_(std::move(fallback_));
  }

  // False when an answer was sent already.
  bool respond(Answer answer) {
    if (!send_) return false;
    auto send = std::exchange(send_, nullptr);
    send(std::move(answer));
    return true;
  }
  bool answered() const { return !send_; }

 private:
  Send send_;
  Answer fallback_;
};

// An answer of a custom scheme: a status with a body and headers.
struct SchemeAnswer {
  std::uint16_t status = 500;
  std::string mime;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct SchemeRequest {
  std::string uri;
  // The label of the window whose page asked.
  std::string window_label;
};

// A command from a page: its name, its arguments as a JSON object, and the
// window that called it. The answer is the reply's JSON: the command's value
// on success, its error object on failure, or a plain string when the
// channel itself failed.
struct Invocation {
  std::string window_label;
  std::string command;
  std::string args_json;
};
struct CommandAnswer {
  bool ok = false;
  std::string json;
};

// One item of the native menu bar: a submenu (with children), a separator,
// a command of the program (by id, reported to the menu handler) or an edit
// command the web view carries out itself (by role: "undo", "redo", "cut",
// "copy", "paste", "select_all").
struct MenuItem {
  std::string id;
  std::string label;
  std::string accelerator;  // "<Primary>comma"; empty for none
  std::string role;
  bool separator = false;
  std::vector<MenuItem> children;
};

class MenuHost {
 public:
  MenuHost() = default;
  MenuHost(const MenuHost&) = delete;
  MenuHost& operator=(const MenuHost&) = delete;
  virtual ~MenuHost() = default;

  // Replaces the menu bar of every window, and of windows built later.
  virtual Status install(const std::vector<MenuItem>& menus) = 0;
};

// What the window shell reports of one window, on the main thread.
// EscapePressed comes only while no page holds the window's keys (before
// its page has loaded, or after it stopped): the page's own Escape can't
// run then.
struct WindowEvent {
  enum class Kind { Focused, Unfocused, CloseRequested, Destroyed, FilesDropped, WebProcessCrashed, EscapePressed };
  Kind kind;
  std::string label;
  std::vector<std::filesystem::path> paths;  // FilesDropped
};

// What the window shell reports of its run loop, on the main thread.
enum class RunEvent { Ready, ExitRequested, Exit };

// The program's handlers, registered once before the loop runs. A handler
// left empty ignores its events.
struct Handlers {
  // For CloseRequested: true lets the window close, false holds it back.
  // For EscapePressed: true when the key was taken.
  std::function<bool(const WindowEvent&)> window_event;
  std::function<void(RunEvent)> run_event;
  // The last window has closed: true lets the program exit with code 0,
  // false keeps it running without a window.
  std::function<bool()> exit_requested;
  std::function<void(Invocation, Responder<CommandAnswer>)> command;
  std::function<void(SchemeRequest, Responder<SchemeAnswer>)> preview;
  // A second launch's arguments (the program's name first) and working folder.
  std::function<void(std::vector<std::string>, std::filesystem::path)> second_launch;
  // Files the system asks the program to open.
  std::function<void(std::vector<std::filesystem::path>)> open_files;
  std::function<void(std::string_view item_id)> menu;
};

// Everything the app shell reaches of the window shell.
struct Services {
  WindowHost& windows;
  MainLoop& loop;
  BlockingPool& pool;
  Dialogs& dialogs;
  Opener& opener;
  MenuHost& menu;
  // The web view's version, as the diagnostics text names it ("2.46.5");
  // empty where the shell has no web view.
  std::string web_view_version{};
};

}  // namespace pilvar::desktop::shell
