// A window closed as soon as it is on screen, before its page has loaded
// and before its files have arrived: the close button of a window manager,
// Ctrl+Q or Escape at once or a few milliseconds after the window maps ends
// the program with code 0 and no crash record, every time, and a window
// closed so early beside another does not come back. Escape that early in
// the home window does what it does there later: nothing.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"
#include "job_window.hpp"
#include "keyboard.hpp"
#include "window_manager.hpp"

namespace pilvar::desktop {
namespace early_close_test {

using testing::DesktopSession;
using testing::crash_leftovers;
using namespace std::chrono_literals;

enum class Way { CloseButton, CtrlQ, Escape };

struct Case {
  Way way;
  std::chrono::milliseconds delay;
};

std::string name_of(const Case& c) {
  const char* way = c.way == Way::CloseButton ? "the close button" : c.way == Way::CtrlQ ? "Ctrl+Q" : "Escape";
  return std::string(way) + " " + std::to_string(c.delay.count()) + " ms after the window mapped";
}

void close(const std::string& display, Way way, unsigned long window) {
  switch (way) {
    case Way::CloseButton:
      ASSERT_TRUE(testing::ask_to_close(display, window));
      break;
    case Way::CtrlQ:
      ASSERT_TRUE(testing::press_keys(display, {"Control_L", "q"}));
      break;
    case Way::Escape:
      ASSERT_TRUE(testing::press_keys(display, {"Escape"}));
      break;
  }
}

TEST(EarlyClose, TheOnlyWindowClosedAsItMapsEndsTheProgramCleanly) {
  DesktopSession session;
  session.scratch().file("note.md", "# Note\n\nA short note.\n");
  const auto support = session.home() / ".config" / "com.pilvar.app";
  std::vector<Case> cases;
  for (const auto delay : {0ms, 0ms, 0ms, 0ms, 1ms, 2ms, 3ms, 5ms, 8ms, 12ms, 20ms, 35ms, 50ms, 80ms})
    cases.push_back({Way::CloseButton, delay});
  for (const auto delay : {0ms, 0ms, 0ms, 2ms, 5ms, 10ms, 20ms, 50ms}) cases.push_back({Way::CtrlQ, delay});
  for (const auto delay : {0ms, 0ms, 0ms, 2ms, 5ms, 10ms, 20ms, 50ms, 120ms}) cases.push_back({Way::Escape, delay});
  for (const Case& c : cases) {
    SCOPED_TRACE(name_of(c));
    testing::MapWatch watch(session.display());
    auto& program = session.launch({(session.scratch() / "note.md").string()});
    const unsigned long window = watch.next_mapped(testing::kPatience);
    ASSERT_NE(window, 0u) << session.log("pilvar");
    std::this_thread::sleep_for(c.delay);
    close(session.display(), c.way, window);
    ASSERT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
    EXPECT_EQ(crash_leftovers(support), std::vector<std::string>{}) << session.log("pilvar");
  }
}

// Home's page takes Escape for nothing once it is there; pressed before it
// has loaded, Escape leaves the home window open too.
TEST(EarlyClose, EscapeAsTheHomeWindowMapsLeavesItOpen) {
  DesktopSession session;
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  for (const auto delay : {0ms, 0ms, 5ms}) {
    SCOPED_TRACE("Escape " + std::to_string(delay.count()) + " ms after Home mapped");
    testing::MapWatch watch(session.display());
    auto& program = session.launch({});
    const unsigned long window = watch.next_mapped(testing::kPatience);
    ASSERT_NE(window, 0u) << session.log("pilvar");
    std::this_thread::sleep_for(delay);
    ASSERT_TRUE(testing::press_keys(session.display(), {"Escape"}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(program.running()) << "Escape closed Home\n" << session.log("pilvar");
    ASSERT_TRUE(testing::ask_to_close(session.display(), window));
    ASSERT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
  }
}

// The second window of a running program, closed as it maps, stays closed:
// once the first is closed too, the program ends.
TEST(EarlyClose, ASecondWindowClosedAsItMapsStaysClosed) {
  DesktopSession session;
  session.scratch().file("note.md", "# Note\n\nA short note.\n");
  session.scratch().file("other.md", "# Other\n\nAnother note.\n");
  const auto support = session.home() / ".config" / "com.pilvar.app";
  for (const auto delay : {0ms, 0ms, 2ms, 5ms, 20ms}) {
    SCOPED_TRACE("closed " + std::to_string(delay.count()) + " ms after the second window mapped");
    testing::MapWatch watch(session.display());
    auto& program = session.launch({(session.scratch() / "note.md").string()});
    const unsigned long first = watch.next_mapped(testing::kPatience);
    ASSERT_NE(first, 0u) << session.log("pilvar");
    // The first window holds its job (its title names the file) before the
    // second launch, which would otherwise join the first one's files.
    const auto until = std::chrono::steady_clock::now() + testing::kPatience;
    while (testing::window_title(session.display(), first).find("note.md") == std::string::npos &&
           std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    ASSERT_NE(testing::window_title(session.display(), first).find("note.md"), std::string::npos);
    auto& second_launch = session.launch({(session.scratch() / "other.md").string()});
    const unsigned long second = watch.next_mapped(testing::kPatience);
    ASSERT_NE(second, 0u) << session.log("pilvar");
    std::this_thread::sleep_for(delay);
    ASSERT_TRUE(testing::ask_to_close(session.display(), second));
    EXPECT_EQ(second_launch.wait(testing::kPatience), 0) << session.log("pilvar");
    ASSERT_TRUE(testing::ask_to_close(session.display(), first));
    ASSERT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
    EXPECT_EQ(crash_leftovers(support), std::vector<std::string>{}) << session.log("pilvar");
  }
}

}  // namespace early_close_test
}  // namespace pilvar::desktop
