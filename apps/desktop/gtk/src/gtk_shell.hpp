#pragma once
// The window shell on GTK 3 and WebKitGTK: the main loop over a
// GtkApplication, windows with their web views, the program's schemes, the
// page's script channel, the menu bar, dialogs and the opener. GTK and
// WebKit are touched on the main thread only; requests from other threads
// are carried there by `run_on_main`, and those that need an answer wait for
// it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "gobject.hpp"
#include "pilvar/desktop/page_listeners.hpp"
#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop::gtk {

inline constexpr const char* kAppId = "com.pilvar.app";
inline constexpr const char* kPageScheme = "pilvar-page";
inline constexpr const char* kPageOrigin = "pilvar-page://localhost/";
// The label of the window a GtkWindow or web view belongs to, as object data.
inline constexpr const char* kLabelKey = "pilvar-label";

class GtkLoop final : public shell::MainLoop {
 public:
  explicit GtkLoop(GtkApplication* app) : app_(app) {}

  shell::Status run_on_main(std::function<void()> task) override;
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  void exit(int code) override;
  void hold() override;
  void release() override;

  int exit_code() const { return exit_code_.load(); }

  // Runs `work` on the main thread and waits for its answer; at once when
  // called there.
  template <class Work>
  auto call(Work&& work) -> std::invoke_result_t<Work> {
    using Answer = std::invoke_result_t<Work>;
    if (on_main_thread()) return work();
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    auto posted = run_on_main([promise, &work] {
      if constexpr (std::is_void_v<Answer>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    });
    if (!posted) throw std::runtime_error("the main loop is gone");
    return future.get();
  }

 private:
  GtkApplication* app_;
  std::thread::id main_ = std::this_thread::get_id();
  std::atomic<int> exit_code_{0};
};

class GtkWindowHost;

// One GtkWindow holding its menu bar and web view.
class WebWindow final : public shell::Window {
 public:
  WebWindow(GtkWindowHost& host, std::string label) : host_(host), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  shell::Status set_title(std::string_view title) override;
  shell::Status unminimize() override;
  shell::Status show() override;
  shell::Status set_focus() override;
  shell::Result<bool> is_focused() override;
  shell::Result<shell::Point> outer_position() override;
  shell::Result<shell::Size> outer_size() override;
  shell::Result<shell::Monitor> current_monitor() override;
  shell::Status set_position(shell::Point position) override;
  shell::Status close() override;
  shell::Status emit(std::string_view event, std::string_view payload_json) override;

  // Main thread only.
  GtkWindow* window() const { return window_; }
  WebKitWebView* view() const { return view_; }
  void attach(GtkWindow* window, WebKitWebView* view, GtkWidget* menu_bar, GtkAccelGroup* accels);
  void detach();
  GtkWidget* menu_bar() const { return menu_bar_; }
  GtkAccelGroup* accels() const { return accels_; }
  // The page's listeners by id. An event no listener wants yet is held
  // until the page listens to its name; `listen` then delivers it, so the
  // page's handler must be in place before it asks.
  std::uint64_t listen(std::string event);
  void unlisten(std::uint64_t id);
  // A page load committed in the view: the previous page's listeners are
  // gone with it, and the new page does not hold the keys yet.
  void page_committed() {
    listeners_.page_committed();
    page_holds_keys_ = false;
  }
  // The page's process stopped: no page answers a key.
  void page_stopped() { page_holds_keys_ = false; }
  // Whether the page handles the window's keys. The page's root listens to
  // its events only once its views have put their key handlers in place
  // (React runs a parent's effects after its children's), so its first
  // listen says so; until then the shell answers Escape itself.
  bool page_holds_keys() const { return page_holds_keys_; }

 private:
  // Runs `work` with the window on the main thread; an error once it's gone.
  template <class T, class Work>
  shell::Result<T> with_window(Work&& work);
  // Hands the event to the page's script; main thread, with a view.
  void deliver(std::string_view event, std::string_view payload_json);

  GtkWindowHost& host_;
  const std::string label_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* menu_bar_ = nullptr;
  GtkAccelGroup* accels_ = nullptr;
  shell::PageListeners listeners_;
  bool page_holds_keys_ = false;
};

// The saved size every window shares, kept beside the settings.
struct SavedSize {
  int width = 0;
  int height = 0;
};
std::optional<SavedSize> load_window_size();
void save_window_size(SavedSize size);

class GtkMenuHost;

class GtkWindowHost final : public shell::WindowHost {
 public:
  GtkWindowHost(GtkApplication* app, GtkLoop& loop, shell::Handlers& handlers);

  shell::Result<std::shared_ptr<shell::Window>> build(const shell::WindowConfig& config) override;
  // Any thread.
  std::shared_ptr<shell::Window> find(std::string_view label) override;
  std::vector<std::shared_ptr<shell::Window>> all() override;

  GtkLoop& loop() { return loop_; }
  shell::Handlers& handlers() { return handlers_; }
  void set_menu(GtkMenuHost* menu) { menu_ = menu; }
  GtkMenuHost* menu() const { return menu_; }
  WebKitWebContext* context() const { return context_.get(); }
  // The window whose web view this is; main thread.
  std::shared_ptr<WebWindow> window_of(WebKitWebView* view);
  // A destroyed window leaves the host; the last one asks whether to exit.
  void forget(const std::string& label);

 private:
  GtkApplication* app_;
  GtkLoop& loop_;
  shell::Handlers& handlers_;
  GtkMenuHost* menu_ = nullptr;
  GPtr<WebKitWebContext> context_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WebWindow>> windows_;
};

class GtkMenuHost final : public shell::MenuHost {
 public:
  explicit GtkMenuHost(GtkWindowHost& host) : host_(host) {}
  shell::Status install(const std::vector<shell::MenuItem>& menus) override;
  // Fills the window's menu bar with the installed menus; main thread.
  void fill(WebWindow& window);

 private:
  GtkWindowHost& host_;
  std::mutex mutex_;
  std::vector<shell::MenuItem> menus_;
};

class GtkDialogs final : public shell::Dialogs {
 public:
  explicit GtkDialogs(GtkWindowHost& host) : host_(host) {}
  std::optional<std::filesystem::path> pick_folder(std::string_view parent_label, const std::filesystem::path& start,
                                                   std::string_view title) override;
  std::vector<std::filesystem::path> pick_files(std::string_view parent_label,
                                                const std::vector<shell::FileFilter>& filters,
                                                std::string_view title) override;
  void confirm(std::string_view parent_label, shell::Question question, std::function<void(bool)> answered) override;

 private:
  GtkWindowHost& host_;
};

class GioOpener final : public shell::Opener {
 public:
  shell::Status open_path(const std::filesystem::path& path) override;
  shell::Status reveal_path(const std::filesystem::path& path) override;
  shell::Status open_uri(std::string_view uri) override;
};

// Registers the page scheme and the preview scheme on the web context.
void register_schemes(WebKitWebContext* context, GtkWindowHost& host);
// Sets up the page's script channel of a web view's content manager.
void register_channel(WebKitUserContentManager* content, GtkWindowHost& host, const std::string& label);

}  // namespace pilvar::desktop::gtk
