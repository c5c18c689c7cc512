// The real program under its own display server, driven through WebKit's
// WebDriver where a test reads the page.

#include <gtest/gtest.h>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace program_test {

using testing::DesktopSession;
using testing::Json;
using namespace std::chrono_literals;

TEST(Program, ClosingTheLastWindowExitsWithCodeZero) {
  DesktopSession session;
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  session.screenshot("program_home");
  session.command("DELETE", "/window");
  EXPECT_EQ(program.wait(testing::kPatience), 0) << session.log("pilvar");
}

TEST(Program, TheWindowKeepsItsPageAndOpensNoOtherWindow) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  const auto before = session.window_handles().size();
  session.run("window.open('pilvar-page://localhost/index.html'); window.open('https://example.org/');");
  session.run("location.href = 'https://example.org/';");
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(session.run("return location.href;"), "pilvar-page://localhost/index.html");
  EXPECT_EQ(session.window_handles().size(), before);
  EXPECT_EQ(session.label(), "home");
}

TEST(Program, ThePageScriptChannelAnswersTheShellsOperations) {
  DesktopSession session;
  session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  const auto reply = session.run_async(R"(
    const done = arguments[arguments.length - 1];
    const post = (message) => window.webkit.messageHandlers.pilvar.postMessage(JSON.stringify(message))
        .then((text) => JSON.parse(text));
    Promise.all([post({op: "listen", event: "app://open-about"}), post({op: "bogus"})]).then(done, (e) => done(String(e)));
  )");
  ASSERT_TRUE(reply.is_array()) << reply.dump();
  EXPECT_EQ(reply[0]["ok"], true);
  EXPECT_TRUE(reply[0]["value"].is_number_unsigned());
  EXPECT_EQ(reply[1]["ok"], false);
}

}  // namespace program_test
}  // namespace pilvar::desktop
