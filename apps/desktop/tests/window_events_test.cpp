/*
 * Feeds window events to the handlers by hand, against the fixture's fake windows, and checks the
 * answer, what was sent to the page and what is left in the window table. Close requests carry
 * their own time, so the guard's patience is tested without waiting, while the exit watcher polls
 * in real time and its tests sleep for a few polls. Tests change the table under its lock and let
 * go of it before they call a handler.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "app_fixture.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/intake.hpp"
#include "pilvar/desktop/window_events.hpp"
#include "pilvar/desktop/windows.hpp"

namespace pilvar::desktop {
namespace window_events_test {
using Kind = shell::WindowEvent::Kind;
using Clock = std::chrono::steady_clock;

class WindowEvents : public ::testing::Test, public testing::AppFixture {
 protected:
  // True means the window may close now, false that it is kept open. `now` lets a test put a
  // second request seconds after the first without sleeping.
  bool close(const std::string& label, Clock::time_point now = Clock::now()) {
    return window_events::on_window_event(app(), {Kind::CloseRequested, label, {}}, now);
  }
  // The window goes before the event is reported, so the handler finds it already gone.
  void destroyed(const std::string& label) {
    shell().windows.destroy(label);
    window_events::on_window_event(app(), {Kind::Destroyed, label, {}});
  }
  std::size_t asked(const testing::FakeWindow& window) {
    // Counts this one event by name, because a job can report to the same window at any moment.
    std::size_t count = 0;
    for (const auto& sent : window.emitted())
      if (sent.event == "app://close-requested") ++count;
    return count;
  }
};

TEST_F(WindowEvents, WindowsWithoutAPasteJobCloseAtOnce) {
  auto home = window("home");
  EXPECT_TRUE(close("home"));
  auto other = window("job-1");
  give_job("job-1", open_file_job().job);
  EXPECT_TRUE(close("job-1"));
  // A label with neither a window nor a record is not held back either.
  EXPECT_TRUE(close("job-unknown"));
  // The file job may already report its progress to its window; what
  // matters is that neither window was asked.
  EXPECT_EQ(asked(*home), 0u);
  EXPECT_EQ(asked(*other), 0u);
}

TEST_F(WindowEvents, APasteJobsWindowAsksItsPageOnlyAndStaysOpen) {
  auto home = window("home");
  auto other = window("job-1");
  give_job("home", open_paste_job().job);
  EXPECT_FALSE(close("home"));
  // The paste job may already report its render to its window beside the
  // question.
  EXPECT_EQ(asked(*home), 1u);
  for (const auto& sent : home->emitted())
    if (sent.event == "app://close-requested") EXPECT_EQ(sent.payload, "null");
  // This window has no job that could report to it, so it must have received nothing at all.
  EXPECT_TRUE(other->emitted().empty());
}

TEST_F(WindowEvents, AnApprovedCloseGoesThroughWithoutAskingAgain) {
  auto home = window("home");
  give_job("home", open_paste_job().job);
  const auto start = Clock::now();
  EXPECT_FALSE(close("home", start));
  // Sets the approval by hand in the record that window("home") made.
  state().windows.lock()->find("home")->close_approved = true;
  EXPECT_TRUE(close("home", start + std::chrono::seconds(20)));
  EXPECT_EQ(asked(*home), 1u);
}

TEST_F(WindowEvents, ASecondRequestWhileThePageHoldsTheFirstKeepsTheWindow) {
  auto home = window("home");
  give_job("home", open_paste_job().job);
  const auto start = Clock::now();
  EXPECT_FALSE(close("home", start));
  // Nine seconds is still within the patience: the page keeps the question, and the program
  // doesn't close the window itself.
  EXPECT_FALSE(close("home", start + std::chrono::seconds(9)));
  EXPECT_EQ(home->close_requests(), 0);
}

TEST_F(WindowEvents, ARequestLongAfterAnUnansweredOneAsksNativelyNotThePage) {
  auto home = window("home");
  give_job("home", open_paste_job().job);
  const auto start = Clock::now();
  EXPECT_FALSE(close("home", start));
  // A request exactly at the patience already counts as late. The page's count stays at 1 and one
  // native question appears instead.
  EXPECT_FALSE(close("home", start + window_events::kCloseGuardPatience));
  EXPECT_EQ(asked(*home), 1u);
  EXPECT_EQ(shell().dialogs.questions().size(), 1u);
}

TEST_F(WindowEvents, ACrashedPageClosesTheWindowItHeldAndLetsLaterClosesThrough) {
  auto held = window("home");
  auto other = window("job-1");
  give_job("home", open_paste_job().job);
  give_job("job-1", open_paste_job("more").job);
  EXPECT_FALSE(close("home"));
  // The page that held the close can no longer answer, so the handler closes the window itself,
  // and the next request passes although the paste job is still there.
  window_events::on_window_event(app(), {Kind::WebProcessCrashed, "home", {}});
  EXPECT_EQ(held->close_requests(), 1);
  EXPECT_TRUE(close("home"));

  // Nobody had asked to close this window, so the crash alone must not close it. A later request
  // passes without asking the dead page.
  window_events::on_window_event(app(), {Kind::WebProcessCrashed, "job-1", {}});
  EXPECT_EQ(other->close_requests(), 0);
  EXPECT_TRUE(close("job-1"));
  EXPECT_EQ(asked(*other), 0u);
}

// Escape before the page holds the keys does what the page's Escape would
// in the view that window is about to show.
TEST_F(WindowEvents, EscapeBeforeThePageClosesOnlyAWindowThatShowsOrAwaitsAJob) {
  // `closes` is checked twice: as the handler's answer, and as one or no close request reaching
  // the window.
  struct Case {
    const char* what;
    std::string label;
    bool job;
    bool opening;
    bool failed;
    bool closes;
  };
  const Case cases[] = {
      {"a job window whose files are on their way", "job-1", false, true, false, true},
      {"a job window with its job", "job-2", true, false, false, true},
      {"the home window with a job", "home", true, false, false, true},
      {"Home without a job", "home", false, false, false, false},
      {"Home while files dropped on it open", "home", false, true, false, false},
      {"a job window whose open failed, which shows Home", "job-3", false, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto shown = window(c.label);
    {
      // The block ends the lock before the job is attached and the event is sent.
      auto table = state().windows.lock();
      windows::Slot* slot = table->find(c.label);
      slot->opening = c.opening;
      if (c.failed)
        slot->error = std::make_shared<const error::AppError>(error::AppError::internal("gone", core::Lang::En));
    }
    if (c.job) give_job(c.label, open_file_job().job);
    EXPECT_EQ(window_events::on_window_event(app(), {Kind::EscapePressed, c.label, {}}), c.closes);
    EXPECT_EQ(shown->close_requests(), c.closes ? 1 : 0);
    // Several rows use "home", so each pass removes its window and record and the next starts
    // fresh.
    destroyed(c.label);
  }
  EXPECT_FALSE(window_events::on_window_event(app(), {Kind::EscapePressed, "job-9", {}}));
}

TEST_F(WindowEvents, ADestroyedWindowLosesItsRecordAndItsJob) {
  window("job-1");
  const auto job = open_file_job().job;
  give_job("job-1", job);
  // Gives the destroy a recorded focus to clear.
  window_events::on_window_event(app(), {Kind::Focused, "job-1", {}});
  EXPECT_EQ(state().windows.lock()->focused, "job-1");
  destroyed("job-1");
  EXPECT_FALSE(state().windows.lock()->find("job-1"));
  EXPECT_FALSE(state().windows.lock()->focused);
  EXPECT_FALSE(state().jobs->info(job));
}

TEST_F(WindowEvents, FocusIsRecordedOnlyForWindowsWithARecord) {
  window("home");
  window_events::on_window_event(app(), {Kind::Focused, "home", {}});
  window_events::on_window_event(app(), {Kind::Focused, "stranger", {}});
  // Losing focus doesn't clear the record: the last focused window stays remembered.
  window_events::on_window_event(app(), {Kind::Unfocused, "home", {}});
  EXPECT_EQ(state().windows.lock()->focused, "home");
}

TEST_F(WindowEvents, TheLastWindowClosingExitsUnlessKeepRunningIsOn) {
  EXPECT_TRUE(window_events::on_exit_requested(app()));
  set_keep_running(true);
  EXPECT_FALSE(window_events::on_exit_requested(app()));
  // Quit overrides keep-running.
  state().quit_requested = true;
  EXPECT_TRUE(window_events::on_exit_requested(app()));
}

TEST_F(WindowEvents, FilesOnTheirWayHoldTheExitUntilTheySettle) {
  const auto label = windows::new_job_slot(app(), 1);  // being built: pending
  EXPECT_TRUE(intake::is_pending(app()));
  EXPECT_FALSE(window_events::on_exit_requested(app()));
  // Three polls give a watcher that overlooks the pending slot time to exit wrongly.
  std::this_thread::sleep_for(window_events::kExitPoll * 3);
  EXPECT_FALSE(shell().loop.exit_code());
  {
    // Settles the files by hand. One hold of the lock covers both changes, so no other holder sees
    // only half of them.
    auto table = state().windows.lock();
    table->building = 0;
    table->remove(label);
  }
  // Looks every 10 ms and gives up after 30 s, so a watcher that never exits fails the check below
  // instead of hanging the test.
  const auto until = Clock::now() + std::chrono::seconds(30);
  while (!shell().loop.exit_code() && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(shell().loop.exit_code(), 0);
}

TEST_F(WindowEvents, TheExitWatcherStaysWhenAWindowAppeared) {
  {
    auto table = state().windows.lock();
    table->insert("job-1", {});
    table->slots.at("job-1").opening = true;
  }
  EXPECT_FALSE(window_events::on_exit_requested(app()));
  // The window must exist before `opening` is cleared. In the other order there would be a moment
  // with no window and nothing pending, when the watcher could rightly exit.
  ASSERT_TRUE(shell().windows.build({"job-1", "Pilvar"}));
  state().windows.lock()->slots.at("job-1").opening = false;
  std::this_thread::sleep_for(window_events::kExitPoll * 5);
  EXPECT_FALSE(shell().loop.exit_code());
}

TEST_F(WindowEvents, TheHoldHomeWaitOpensHomeOnlyWhenNothingCame) {
  window_events::hold_home(app());
  // Home is looked for only after the work queued for the main loop has run.
  shell().loop.drain();
  EXPECT_NE(shell().windows.fake("home"), nullptr);
}

TEST_F(WindowEvents, TheHoldHomeWaitEndsWhenFilesArePending) {
  // The slot alone counts as pending; its window is never built here.
  windows::new_job_slot(app(), 1);
  window_events::hold_home(app());
  shell().loop.drain();
  EXPECT_EQ(shell().windows.fake("home"), nullptr);
}

}  // namespace window_events_test
}  // namespace pilvar::desktop
