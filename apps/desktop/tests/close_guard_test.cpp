// The close guard of a window holding pasted text that was edited, with the
// real job manager and the fake shell: close requests as the close button
// and Quit send them, the page's answers through window_close, and the
// native question for a page that does not answer.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "command_fixture.hpp"
#include "pilvar/desktop/menu.hpp"
#include "pilvar/desktop/window_events.hpp"

namespace pilvar::desktop {
namespace close_guard_test {

using Kind = shell::WindowEvent::Kind;
using Clock = std::chrono::steady_clock;
using window_events::kCloseGuardPatience;

class CloseGuard : public ::testing::Test, public testing::CommandFixture {
 protected:
  void SetUp() override {
    home_ = window("home");
    const engine::JobInfo job = open_paste_job("first words");
    give_job("home", job.job);
    ASSERT_TRUE(state().jobs->update_text(job.job, "edited words"));
  }
  // A click on the close button, or Quit's close request; true lets the
  // window close.
  bool click_close(Clock::time_point at) {
    return window_events::on_window_event(app(), {Kind::CloseRequested, "home", {}}, at);
  }
  // What the page answers when it is asked, with the person's choice.
  std::string page_answers(bool discard) {
    return ok("window_close", discard ? R"({"discard":true})" : R"({"discard":false})").get<std::string>();
  }
  std::size_t page_asked() const {
    std::size_t count = 0;
    for (const auto& sent : home_->emitted())
      if (sent.event == "app://close-requested") ++count;
    return count;
  }
  std::size_t natively_asked() { return shell().dialogs.questions().size(); }

  std::shared_ptr<testing::FakeWindow> home_;
  const Clock::time_point start_ = Clock::now();
};

TEST_F(CloseGuard, ASecondClickSoonAfterWaitsForThePageAndLosesNothing) {
  EXPECT_FALSE(click_close(start_));
  EXPECT_FALSE(click_close(start_ + kCloseGuardPatience / 4));
  EXPECT_EQ(page_asked(), 1u);
  EXPECT_EQ(natively_asked(), 0u);
  EXPECT_EQ(home_->close_requests(), 0);
}

TEST_F(CloseGuard, APageThatAnsweredIsAskedAgainByEveryLaterClick) {
  // The page asked the person, who kept the window; the clicks after that
  // ask the page again, however soon or late they come.
  for (const auto later : {std::chrono::milliseconds(100), std::chrono::milliseconds(9000),
                           std::chrono::milliseconds(60000)}) {
    EXPECT_FALSE(click_close(start_ + later));
    EXPECT_EQ(page_answers(false), "AskDiscard");
  }
  EXPECT_EQ(page_asked(), 3u);
  EXPECT_EQ(natively_asked(), 0u);
  EXPECT_EQ(home_->close_requests(), 0);
}

TEST_F(CloseGuard, AClickAfterTheCloseWasApprovedGoesThroughWithoutAQuestion) {
  EXPECT_FALSE(click_close(start_));
  EXPECT_EQ(page_answers(false), "AskDiscard");
  EXPECT_EQ(page_answers(true), "Closed");
  EXPECT_EQ(home_->close_requests(), 1);
  // The shell's close request that window_close made comes back here.
  EXPECT_TRUE(click_close(start_ + std::chrono::seconds(1)));
  EXPECT_EQ(page_asked(), 1u);
}

TEST_F(CloseGuard, APageSilentPastThePatienceIsAnsweredForByANativeQuestion) {
  EXPECT_FALSE(click_close(start_));
  EXPECT_FALSE(click_close(start_ + kCloseGuardPatience));
  ASSERT_EQ(natively_asked(), 1u);
  const auto [parent, question] = shell().dialogs.questions().front();
  EXPECT_EQ(parent, "home");
  EXPECT_EQ(question.title, "Discard your edits?");
  EXPECT_EQ(question.cancel, "Cancel");
  EXPECT_EQ(question.confirm, "Discard");
  // More clicks while it shows ask nothing more.
  EXPECT_FALSE(click_close(start_ + 2 * kCloseGuardPatience));
  EXPECT_EQ(natively_asked(), 1u);

  // Cancel keeps the window; the next click asks the page again.
  ASSERT_TRUE(shell().dialogs.answer(false));
  EXPECT_EQ(home_->close_requests(), 0);
  EXPECT_FALSE(click_close(start_ + 3 * kCloseGuardPatience));
  EXPECT_EQ(page_asked(), 2u);

  // Still silent: asked natively again, and Discard closes the window.
  EXPECT_FALSE(click_close(start_ + 5 * kCloseGuardPatience));
  ASSERT_EQ(natively_asked(), 2u);
  ASSERT_TRUE(shell().dialogs.answer(true));
  EXPECT_EQ(home_->close_requests(), 1);
  EXPECT_TRUE(click_close(start_ + 6 * kCloseGuardPatience));
}

TEST_F(CloseGuard, ACrashedPageLetsTheWindowCloseOnItsOwnPath) {
  EXPECT_FALSE(click_close(start_));
  window_events::on_window_event(app(), {Kind::WebProcessCrashed, "home", {}});
  EXPECT_EQ(home_->close_requests(), 1);
  EXPECT_TRUE(click_close(start_ + std::chrono::milliseconds(10)));
  EXPECT_EQ(natively_asked(), 0u);
}

TEST_F(CloseGuard, QuitAsksThePageAndEndsTheProgramOnlyOnceTheEditsAreDiscarded) {
  set_keep_running(true);
  menu::handle_event(app(), menu::kQuit);
  // Quit asks with the ordinary close request; the shell brings it here.
  ASSERT_EQ(home_->close_requests(), 1);
  EXPECT_FALSE(click_close(start_));
  EXPECT_EQ(page_asked(), 1u);
  EXPECT_EQ(page_answers(false), "AskDiscard");
  // While the person decides, the quit waits.
  EXPECT_FALSE(state().quit_requested.load());
  EXPECT_EQ(page_answers(true), "Closed");
  EXPECT_TRUE(state().quit_requested.load());
  EXPECT_TRUE(click_close(start_ + std::chrono::seconds(1)));
  // The last window gone, the quit ends the program despite keep-running.
  shell().windows.destroy("home");
  window_events::on_window_event(app(), {Kind::Destroyed, "home", {}});
  EXPECT_TRUE(window_events::on_exit_requested(app()));
}

TEST_F(CloseGuard, AQuitAnsweredNativelyForASilentPageEndsTheProgramOnDiscard) {
  menu::handle_event(app(), menu::kQuit);
  EXPECT_FALSE(click_close(start_));
  EXPECT_FALSE(click_close(start_ + kCloseGuardPatience));
  ASSERT_EQ(natively_asked(), 1u);
  EXPECT_FALSE(state().quit_requested.load());
  ASSERT_TRUE(shell().dialogs.answer(true));
  EXPECT_TRUE(state().quit_requested.load());
  EXPECT_EQ(home_->close_requests(), 2);
}

}  // namespace close_guard_test
}  // namespace pilvar::desktop
