/*
 * Lets code written against the shell interfaces run without a display and leaves each step under
 * the test's control. Calls arrive through the overridden methods, which record them, queue them
 * or return an answer set beforehand; the test then drains the loop, releases the pool or answers
 * a question to move the work on, and reads copies of the records. Each fake service and each
 * window guards its changing state with its own non-recursive mutex. Tasks, answers and hooks
 * therefore run after that lock is dropped, so they may call back into the same fake.
 */
#pragma once
// An in-memory window shell for the app shell's tests: windows record what
// was asked of them, tasks for the main thread wait in a queue that the test
// drains, dialogs answer what the test scripted, and the opener remembers
// its paths.

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop::testing {

// Works until destroy() marks it gone. After that the overrides that return a Status or Result
// fail with an error, while label(), config() and the test's readers still answer from the last
// state, so a test can inspect a window that was destroyed.
class FakeWindow final : public shell::Window {
 public:
  struct Emitted {
    std::string event;
    std::string payload;
  };

  // The title is read from config_, not from the parameter, which has been moved from by then.
  // This relies on config_ being declared before title_, since members are initialized in
  // declaration order.
  explicit FakeWindow(shell::WindowConfig config) : config_(std::move(config)), title_(config_.title) {}

  // Needs no lock and can return a reference because config_ never changes after construction.
  const std::string& label() const override { return config_.label; }
  shell::Status set_title(std::string_view title) override {
    // check() takes and releases mutex_ itself, so it has to come before the lock below; calling
    // it with the lock held would lock the same mutex twice.
    if (auto gone = check()) return *gone;
    std::lock_guard lock(mutex_);
    title_ = std::string(title);
    return {};
  }
  shell::Status unminimize() override { return check_or_ok(); }
  shell::Status show() override { return check_or_ok(); }
  shell::Status set_focus() override {
    if (auto gone = check()) return *gone;
    std::lock_guard lock(mutex_);
    ++focus_requests_;
    return {};
  }
  shell::Result<bool> is_focused() override {
    // The error is wrapped again because a failed Status is not the Result type this method
    // returns.
    if (auto gone = check()) return selvo::utils::unexpected(gone->error());
    std::lock_guard lock(mutex_);
    return focused_;
  }
  shell::Result<shell::Point> outer_position() override {
    if (auto gone = check()) return selvo::utils::unexpected(gone->error());
    std::lock_guard lock(mutex_);
    return position_;
  }
  shell::Result<shell::Size> outer_size() override {
    if (auto gone = check()) return selvo::utils::unexpected(gone->error());
    std::lock_guard lock(mutex_);
    return size_;
  }
  shell::Result<shell::Monitor> current_monitor() override {
    if (auto gone = check()) return selvo::utils::unexpected(gone->error());
    std::lock_guard lock(mutex_);
    return monitor_;
  }
  shell::Status set_position(shell::Point position) override {
    if (auto gone = check()) return *gone;
    std::lock_guard lock(mutex_);
    position_ = position;
    return {};
  }
  shell::Status close() override {
    if (auto gone = check()) return *gone;
    std::lock_guard lock(mutex_);
    // Only the request is counted. The window stays in its host and keeps working until the test
    // destroys it, so a test can look at the time between the two.
    ++close_requests_;
    return {};
  }
  shell::Status emit(std::string_view event, std::string_view payload) override {
    if (auto gone = check()) return *gone;
    std::lock_guard lock(mutex_);
    // Both views are copied into strings, since the text they point to need not outlive the call.
    emitted_.push_back({std::string(event), std::string(payload)});
    return {};
  }

  // What the test reads and sets.
  std::string title() const {
    std::lock_guard lock(mutex_);
    return title_;
  }
  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  int close_requests() const {
    std::lock_guard lock(mutex_);
    return close_requests_;
  }
  int focus_requests() const {
    std::lock_guard lock(mutex_);
    return focus_requests_;
  }
  void set_focused(bool focused) {
    std::lock_guard lock(mutex_);
    focused_ = focused;
  }
  // Sets all three values under one lock, so no reader sees a half-placed window in between. A
  // later set_position() replaces the position alone.
  void place(shell::Point position, shell::Size size, shell::Monitor monitor) {
    std::lock_guard lock(mutex_);
    position_ = position;
    size_ = size;
    monitor_ = monitor;
  }
  void destroy() {
    std::lock_guard lock(mutex_);
    gone_ = true;
  }
  const shell::WindowConfig& config() const { return config_; }

 private:
  // A filled optional means failure: it holds the status to return. An empty one means the window
  // still exists and the caller may go on.
  std::optional<shell::Status> check() const {
    std::lock_guard lock(mutex_);
    if (gone_) return shell::Status(selvo::utils::unexpected(shell::Error{"the window is gone"}));
    return std::nullopt;
  }
  shell::Status check_or_ok() {
    if (auto gone = check()) return *gone;
    return {};
  }

  mutable std::mutex mutex_;
  shell::WindowConfig config_;
  std::string title_;
  bool focused_ = false;
  bool gone_ = false;
  int close_requests_ = 0;
  int focus_requests_ = 0;
  shell::Point position_;
  shell::Size size_{1100, 760};
  shell::Monitor monitor_{{{0, 0}, {1920, 1080}}, 1.0};
  std::vector<Emitted> emitted_;
};

class FakeWindowHost final : public shell::WindowHost {
 public:
  shell::Result<std::shared_ptr<shell::Window>> build(const shell::WindowConfig& config) override {
    std::lock_guard lock(mutex_);
    // The flag is cleared as it is used, so just one build fails and the next one succeeds. The
    // failed build adds no window.
    if (fail_next_build_) {
      fail_next_build_ = false;
      return selvo::utils::unexpected(shell::Error{"no display"});
    }
    auto window = std::make_shared<FakeWindow>(config);
    // Labels are not checked for duplicates. With two windows of the same label, fake() finds the
    // one built first and destroy() removes both.
    windows_.emplace_back(window);
    return std::shared_ptr<shell::Window>(window);
  }
  std::shared_ptr<shell::Window> find(std::string_view label) override { return fake(label); }
  std::vector<std::shared_ptr<shell::Window>> all() override {
    std::lock_guard lock(mutex_);
    // A snapshot in build order: windows built or destroyed later don't change the list the caller
    // holds.
    return {windows_.begin(), windows_.end()};
  }

  std::shared_ptr<FakeWindow> fake(std::string_view label) {
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_)
      if (window->label() == label) return window;
    return nullptr;
  }
  // The window leaves the host as the real shell's destroyed windows do; the
  // test then reports the Destroyed event itself.
  void destroy(std::string_view label) {
    std::lock_guard lock(mutex_);
    std::erase_if(windows_, [&](const auto& window) {
      if (window->label() != label) return false;
      // Takes the window's mutex while the host's is held. Window methods never call the host, so
      // the two locks are taken in this order only. Marking the window before it is erased matters
      // to holders of a shared pointer, whose later calls then fail.
      window->destroy();
      return true;
    });
  }
  void fail_next_build() {
    std::lock_guard lock(mutex_);
    fail_next_build_ = true;
  }

 private:
  std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  bool fail_next_build_ = false;
};

// Tasks for the main thread wait until the test drains them, on the test's
// thread, which then counts as the main thread.
class FakeMainLoop final : public shell::MainLoop {
 public:
  shell::Status run_on_main(std::function<void()> task) override {
    std::lock_guard lock(mutex_);
    // Queued even when the caller is already on the main thread, so a task never runs inside the
    // call that posts it.
    tasks_.push_back(std::move(task));
    return {};
  }
  bool on_main_thread() const override { return std::this_thread::get_id() == main_; }
  void exit(int code) override {
    std::lock_guard lock(mutex_);
    // Records the code and stops nothing: drain() still runs the tasks left in the queue. A second
    // call overwrites the first code.
    exit_code_ = code;
  }
  void hold() override {
    std::lock_guard lock(mutex_);
    ++holds_;
  }
  void release() override {
    std::lock_guard lock(mutex_);
    --holds_;
  }

  // Runs queued tasks, and the tasks they queue, until none is left.
  void drain() {
    for (;;) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return;
        // The task is taken off the queue before it runs, and runs without the lock, because it
        // may post another one. With A and B queued and A posting C, the order is A, B, C. A task
        // that always posts itself again would keep drain() from returning.
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }
  std::optional<int> exit_code() const {
    std::lock_guard lock(mutex_);
    return exit_code_;
  }
  int holds() const {
    std::lock_guard lock(mutex_);
    return holds_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  // Fixed when the loop is constructed, so the constructing thread is the main one, whichever
  // thread calls drain().
  std::thread::id main_ = std::this_thread::get_id();
  std::optional<int> exit_code_;
  int holds_ = 0;
};

// Runs each task at once on the caller's thread, so tests stay ordered;
// while held, tasks wait until the test runs them.
class InlinePool final : public shell::BlockingPool {
 public:
  void spawn(std::function<void()> task) override {
    {
      std::lock_guard lock(mutex_);
      if (held_) {
        waiting_.push_back(std::move(task));
        return;
      }
    }
    // Outside the lock, so a task may itself spawn; that inner task finishes before the outer one
    // continues.
    task();
  }
  void hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  // Runs the waiting tasks and stops holding; how many ran.
  std::size_t release() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      // Holding ends before the waiting tasks run, so what they spawn runs at once instead of
      // waiting again.
      held_ = false;
      tasks.swap(waiting_);
    }
    for (auto& task : tasks) task();
    // Counts the tasks that had waited, not those they spawned: with three waiting, one of which
    // spawns a fourth, the result is 3.
    return tasks.size();
  }

 private:
  std::mutex mutex_;
  bool held_ = false;
  std::deque<std::function<void()>> waiting_;
};

class FakeDialogs final : public shell::Dialogs {
 public:
  std::optional<std::filesystem::path> pick_folder(std::string_view parent, const std::filesystem::path& start,
                                                   std::string_view) override {
    std::lock_guard lock(mutex_);
    asked_.push_back({std::string(parent), start});
    // Each scripted answer serves one call; the next gets none unless the test sets another. A
    // plain move would leave the optional filled with a moved-from path.
    auto answer = std::exchange(folder_, std::nullopt);
    return answer;
  }
  std::vector<std::filesystem::path> pick_files(std::string_view parent, const std::vector<shell::FileFilter>& filters,
                                                std::string_view) override {
    std::lock_guard lock(mutex_);
    asked_.push_back({std::string(parent), {}});
    // Keeps the filters of the latest call only, while asked_ gathers every call.
    filters_ = filters;
    return std::exchange(files_, {});
  }

  void confirm(std::string_view parent, shell::Question question, std::function<void(bool)> answered) override {
    std::lock_guard lock(mutex_);
    questions_.push_back({std::string(parent), std::move(question), std::move(answered)});
  }
  // An empty `answered` marks a question that has been answered. The entry itself stays, so
  // questions() lists answered ones too.
  struct Asking {
    std::string parent;
    shell::Question question;
    std::function<void(bool)> answered;
  };
  // The questions shown, oldest first; `answer` answers the oldest one that
  // waits, as the person would.
  std::vector<std::pair<std::string, shell::Question>> questions() const {
    std::lock_guard lock(mutex_);
    std::vector<std::pair<std::string, shell::Question>> shown;
    for (const auto& asking : questions_) shown.emplace_back(asking.parent, asking.question);
    return shown;
  }
  bool answer(bool confirm) {
    std::function<void(bool)> answered;
    {
      std::lock_guard lock(mutex_);
      for (auto& asking : questions_) {
        if (!asking.answered) continue;
        // Emptying the callback under the lock makes sure it runs once at most. After the first of
        // three questions is answered, the next call skips it and takes the second.
        answered = std::exchange(asking.answered, nullptr);
        break;
      }
    }
    if (!answered) return false;
    // Called without the lock, since an answer may lead straight to another confirm().
    answered(confirm);
    return true;
  }

  void answer_folder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }
  void answer_files(std::vector<std::filesystem::path> files) {
    std::lock_guard lock(mutex_);
    files_ = std::move(files);
  }
  struct Asked {
    std::string parent;
    std::filesystem::path start;
  };
  std::vector<Asked> asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }
  std::vector<shell::FileFilter> filters() const {
    std::lock_guard lock(mutex_);
    return filters_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<std::filesystem::path> folder_;
  std::vector<std::filesystem::path> files_;
  std::vector<shell::FileFilter> filters_;
  std::vector<Asked> asked_;
  std::vector<Asking> questions_;
};

class FakeOpener final : public shell::Opener {
 public:
  shell::Status open_path(const std::filesystem::path& path) override {
    auto status = record(opened_, path);
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      // Copied under the lock and run after it, so the hook may use this opener or replace itself.
      // It runs even when the open failed, and before the caller gets the status.
      hook = on_open_;
    }
    if (hook) hook();
    return status;
  }
  shell::Status reveal_path(const std::filesystem::path& path) override { return record(revealed_, path); }
  shell::Status open_uri(std::string_view uri) override { return record(uris_, std::filesystem::path(uri)); }

  std::vector<std::filesystem::path> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }
  std::vector<std::filesystem::path> revealed() const {
    std::lock_guard lock(mutex_);
    return revealed_;
  }
  std::vector<std::filesystem::path> uris() const {
    std::lock_guard lock(mutex_);
    return uris_;
  }
  void fail_with(std::string text) {
    std::lock_guard lock(mutex_);
    // Stays set for all later opens, reveals and URIs; nothing here clears it.
    failure_ = std::move(text);
  }
  // Runs after every open, as the person's viewer might act meanwhile.
  void on_open(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    on_open_ = std::move(hook);
  }

 private:
  shell::Status record(std::vector<std::filesystem::path>& list, const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    // A failed call is not added to the list, so the lists hold successful requests only.
    if (failure_) return selvo::utils::unexpected(shell::Error{*failure_});
    list.push_back(path);
    return {};
  }

  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> opened_;
  std::vector<std::filesystem::path> revealed_;
  std::vector<std::filesystem::path> uris_;
  std::optional<std::string> failure_;
  std::function<void()> on_open_;
};

class FakeMenuHost final : public shell::MenuHost {
 public:
  shell::Status install(const std::vector<shell::MenuItem>& menus) override {
    std::lock_guard lock(mutex_);
    // A refused install leaves the earlier menus and the count as they were, and keeps being
    // refused until fail(false).
    if (fail_) return selvo::utils::unexpected(shell::Error{"the menu can't be installed"});
    menus_ = menus;
    ++installs_;
    return {};
  }
  std::vector<shell::MenuItem> menus() const {
    std::lock_guard lock(mutex_);
    return menus_;
  }
  int installs() const {
    std::lock_guard lock(mutex_);
    return installs_;
  }
  void fail(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<shell::MenuItem> menus_;
  int installs_ = 0;
  bool fail_ = false;
};

// The whole fake shell, with its services bundle.
struct FakeShell {
  FakeWindowHost windows;
  FakeMainLoop loop;
  InlinePool pool;
  FakeDialogs dialogs;
  FakeOpener opener;
  FakeMenuHost menu;
  std::string web_view_version = "2.40.5";

  // The fakes hold mutexes and can't be copied, so the bundle refers to the members here and this
  // object must outlive it.
  shell::Services services() { return {windows, loop, pool, dialogs, opener, menu, web_view_version}; }
};

}  // namespace pilvar::desktop::testing
