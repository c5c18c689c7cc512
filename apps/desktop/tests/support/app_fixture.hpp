#pragma once
// The app shell against the fake shell and a real job manager whose render
// workers answer at once with a one-page PDF: the application handle, its
// state with settings in a scratch folder, and the engine's events both
// recorded for the test and routed through the app shell's event sink.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_shell.hpp"
#include "pilvar/desktop/events.hpp"
#include "pilvar/desktop/state.hpp"
#include "support/fake_render.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::desktop::testing {

// Passes the engine's events on to the app shell's sink while it is
// attached, and keeps the rendered ones for the test to wait on.
class RecordingSink final : public engine::EventSink {
 public:
  // Waits for events being passed on, so that none reaches the app shell
  // after it was detached.
  void attach(std::shared_ptr<engine::EventSink> next) {
    std::lock_guard lock(forwarding_);
    next_ = std::move(next);
  }
  void rendered(engine::RenderedEvent event) override {
    {
      std::lock_guard forwarding(forwarding_);
      if (next_) next_->rendered(event);
    }
    std::lock_guard lock(mutex_);
    rendered_.push_back(std::move(event));
    changed_.notify_all();
  }
  void render_failed(engine::RenderFailedEvent event) override {
    std::lock_guard forwarding(forwarding_);
    if (next_) next_->render_failed(std::move(event));
  }
  void save_progress(engine::SaveProgressEvent event) override {
    std::lock_guard forwarding(forwarding_);
    if (next_) next_->save_progress(std::move(event));
  }
  // The job's first rendered event; fails the test after the engine's patience.
  engine::RenderedEvent wait_rendered(engine::JobId job) {
    std::unique_lock lock(mutex_);
    const engine::RenderedEvent* found = nullptr;
    changed_.wait_for(lock, engine::testing::kPatience, [&] {
      for (const auto& event : rendered_)
        if (event.job == job) found = &event;
      return found != nullptr;
    });
    EXPECT_NE(found, nullptr) << "job " << job << " never rendered";
    return found ? *found : engine::RenderedEvent{};
  }

 private:
  std::mutex mutex_;
  // Held while an event is passed on.
  std::mutex forwarding_;
  std::condition_variable changed_;
  std::shared_ptr<engine::EventSink> next_;
  std::vector<engine::RenderedEvent> rendered_;
};

class AppFixture {
 public:
  // The clipboard, where a test needs one: none by default.
  explicit AppFixture(std::shared_ptr<engine::clipboard::ClipboardSource> clipboard = nullptr)
      : sink_(std::make_shared<RecordingSink>()), app_(std::make_unique<App>(shell_.services())) {
    sink_->attach(std::make_shared<events::AppEventSink>(*app_));
    engine::ManagerConfig config = engine::testing::config_of(1);
    config.render = render_.as_render();
    auto made = engine::JobManager::create(sink_, config);
    if (!made) throw std::system_error(made.error());
    auto jobs = std::make_shared<engine::JobManager>(std::move(*made));
    state_ = std::make_shared<AppState>(std::move(jobs), engine::settings::SettingsStore::load(scratch_.path()),
                                        std::move(clipboard));
    app_->manage(state_);
  }
  AppFixture(const AppFixture&) = delete;
  AppFixture& operator=(const AppFixture&) = delete;
  ~AppFixture() {
    sink_->attach(nullptr);
    render_.release();
    state_.reset();
    app_.reset();
    // The render threads hold the sink until they have ended.
    const auto until = std::chrono::steady_clock::now() + engine::testing::kPatience;
    while (sink_.use_count() > 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  App& app() { return *app_; }
  AppState& state() { return *state_; }
  FakeShell& shell() { return shell_; }
  RecordingSink& sink() { return *sink_; }
  // The renders of the job manager, which a test may hold back.
  engine::testing::FakeRender& render() { return render_; }
  const std::filesystem::path& folder() const { return scratch_.path(); }

  // A job of one Markdown file, rendered once.
  engine::JobInfo open_file_job(const std::string& name = "notes.md", const std::string& text = "# Notes\n") {
    scratch_.file(name, text);
    engine::ScanReporter reporter;
    auto info = state_->jobs->open_intake({scratch_ / name}, {}, false, reporter);
    EXPECT_TRUE(info);
    return info ? *info : engine::JobInfo{};
  }
  // A paste job of the text.
  engine::JobInfo open_paste_job(const std::string& text = "pasted words") {
    const engine::clipboard::PastedContent content{render::prepare::PastedText{text, engine::clipboard::now()}, false};
    auto info = state_->jobs->open_paste(content, {}, scratch_.path());
    EXPECT_TRUE(info);
    return info ? *info : engine::JobInfo{};
  }
  // A window of the fake shell with an empty record.
  std::shared_ptr<FakeWindow> window(const std::string& label) {
    state_->windows.lock()->insert(label, {});
    EXPECT_TRUE(shell_.windows.build({label, "Pilvar"}));
    return shell_.windows.fake(label);
  }
  // Keeps the record as the window's and gives the window the job.
  void give_job(const std::string& label, engine::JobId job) {
    auto table = state_->windows.lock();
    table->slots[label].job = job;
  }
  void set_keep_running(bool on) {
    auto settings = state_->settings->get();
    settings.keep_running = on;
    ASSERT_TRUE(state_->settings->set(settings));
  }

 private:
  pilvar::test::ScratchFolder scratch_;
  engine::testing::FakeRender render_;
  FakeShell shell_;
  std::shared_ptr<RecordingSink> sink_;
  std::unique_ptr<App> app_;
  std::shared_ptr<AppState> state_;
};

}  // namespace pilvar::desktop::testing
