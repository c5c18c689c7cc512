// The real program's run as the desktop sees it: the last window closed
// while its first preview renders or is painted, again and again at
// different moments, always ends with code 0 and leaves no crash record; a
// signal to end ends it cleanly with its log complete; its windows carry
// its icon.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "job_window.hpp"
#include "keyboard.hpp"

namespace pilvar::desktop {
namespace exit_test {

using testing::DesktopSession;
using testing::crash_leftovers;
using namespace std::chrono_literals;

// A document of a few pages with tables and lists, so that its render and
// the painting of its first page take a while.
std::string long_markdown() {
  std::string text = "# Report\n\n";
  for (int section = 1; section <= 30; ++section) {
    text += "## Part " + std::to_string(section) + "\n\n";
    for (int line = 0; line < 6; ++line)
      text += "Some words that fill a paragraph of the section, and then some more of them to wrap. ";
    text += "\n\n| a | b | c |\n|---|---|---|\n| 1 | 2 | 3 |\n| 4 | 5 | 6 |\n\n- one\n- two\n- three\n\n";
  }
  return text;
}

TEST(Exit, ClosingTheLastWindowWhileItsPreviewRendersEndsCleanlyEveryTime) {
  DesktopSession session;
  session.scratch().file("report.md", long_markdown());
  const auto support = session.home() / ".config" / "com.pilvar.app";
  // Closed at once after the window is there, and then later and later,
  // so that some closes fall in the render and some in the painting.
  for (const auto delay : {0ms, 30ms, 60ms, 100ms, 150ms, 200ms, 300ms, 400ms, 550ms, 700ms, 900ms, 1200ms}) {
    SCOPED_TRACE("closed " + std::to_string(delay.count()) + " ms after the job's view appeared");
    auto& program = session.launch({(session.scratch() / "report.md").string()});
    session.attach();
    ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
    // From the moment the job's view is drawn, when its first preview is
    // asked for.
    ASSERT_TRUE(testing::eventually(session, "return document.querySelector('main[data-view=job]') !== null;"))
        << session.log("pilvar");
    std::this_thread::sleep_for(delay);
    session.command("DELETE", "/window");
    EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
    EXPECT_EQ(crash_leftovers(support), std::vector<std::string>{}) << session.log("pilvar");
  }
  EXPECT_EQ(session.log("pilvar").find("panic"), std::string::npos) << session.log("pilvar");
}

TEST(Exit, EveryWindowCarriesTheProgramsIcon) {
  DesktopSession session;
  session.scratch().file("report.md", "# Report\n");
  auto& program = session.launch({(session.scratch() / "report.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  EXPECT_EQ(testing::top_window_icon_pixels(session.display()), 32u * 32u);
  // Closed once its page is there (early closes are early_close_test's).
  ASSERT_TRUE(testing::eventually(session, "return document.querySelector('main[data-view=job]') !== null;"))
      << session.log("pilvar");
  session.command("DELETE", "/window");
  EXPECT_EQ(program.wait(testing::kPatience), 0);
}

// The program's log file, as far as it is written.
std::string log_file(DesktopSession& session) {
  std::ifstream in(session.home() / ".state" / "com.pilvar.app" / "pilvar.log");
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(Exit, ASignalToEndEndsTheRunCleanlyWithItsLogComplete) {
  DesktopSession session;
  session.scratch().file("report.md", long_markdown());
  auto& program = session.launch({(session.scratch() / "report.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");
  // The lines of a running program are in the file while it runs (which
  // lines the start writes depends on the way the file arrived first).
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (log_file(session).find("[info]") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_NE(log_file(session).find("[info]"), std::string::npos) << log_file(session);
  ::kill(program.pid(), SIGTERM);
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
  const std::string written = log_file(session);
  EXPECT_NE(written.find("asked to end by a signal"), std::string::npos) << written;
  EXPECT_TRUE(written.ends_with("\n")) << "a line was cut: " << written;
}

}  // namespace exit_test
}  // namespace pilvar::desktop
