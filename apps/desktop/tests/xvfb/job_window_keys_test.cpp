// The job window under a person's keyboard in the real program: Escape over
// the notice of a saved PDF dismisses the notice and keeps the window, and
// a file chosen in the Open dialog ends the intake's progress line.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "desktop_session.hpp"
#include "keyboard.hpp"

namespace pilvar::desktop {
namespace job_window_keys_test {

using testing::DesktopSession;
using testing::eventually;
using namespace std::chrono_literals;

constexpr const char* kEnglish = R"({"ui_language": "En", "language_chosen": true})";

TEST(JobWindowKeys, EscapeOverTheSavedNoticeDismissesItAndKeepsTheWindow) {
  DesktopSession session;
  session.scratch().file("home/.config/com.pilvar.app/settings.json", kEnglish);
  session.scratch().file("notes.md", "# Notes\n\nOne page.\n");
  auto& program = session.launch({(session.scratch() / "notes.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, R"(
    const save = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Save PDF");
    if (!save || save.disabled) return false;
    save.click();
    return true;
  )")) << session.log("pilvar");
  constexpr const char* kNoticeShows = R"(
    return document.querySelector(".saved-panel") !== null;
  )";
  ASSERT_TRUE(eventually(session, kNoticeShows)) << session.log("pilvar");
  session.screenshot("saved_notice");

  ASSERT_TRUE(testing::press_keys(session.display(), {"Escape"}));
  EXPECT_TRUE(eventually(session, "return document.querySelector('.saved-panel') === null;")) << session.log("pilvar");
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(program.running()) << "Escape closed the window";
  EXPECT_EQ(session.label(), "job-1");

  // With the notice gone, Escape closes the window, and the program ends.
  ASSERT_TRUE(testing::press_keys(session.display(), {"Escape"}));
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

TEST(JobWindowKeys, AFileChosenInTheOpenDialogEndsTheProgressLine) {
  DesktopSession session;
  session.scratch().file("home/.config/com.pilvar.app/settings.json", kEnglish);
  session.scratch().file("home/notes.md", "# Notes\n\nOne page.\n");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, R"(
    const open = [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Open…");
    if (!open) return false;
    open.click();
    return true;
  )")) << session.log("pilvar");
  // The dialog maps over the window's corner on its Recent list; Home in
  // its side bar shows the home folder, whose one file is the list's first
  // row, and a double click chooses it.
  std::this_thread::sleep_for(2s);
  ASSERT_TRUE(testing::double_click(session.display(), 58, 59));
  std::this_thread::sleep_for(1s);
  session.screenshot("open_dialog");
  ASSERT_TRUE(testing::double_click(session.display(), 216, 84));
  ASSERT_TRUE(eventually(session, "return document.querySelector('main[data-view=job]') !== null;"))
      << session.log("pilvar");
  session.screenshot("open_dialog_job");
  // The line of the open's progress goes once the job is there, and stays gone.
  EXPECT_TRUE(eventually(session, "return document.querySelector('.scan-line') === null;")) << session.log("pilvar");
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(session.run("return document.querySelector('.scan-line') === null;"), true);
  EXPECT_TRUE(program.running());
}

}  // namespace job_window_keys_test
}  // namespace pilvar::desktop
