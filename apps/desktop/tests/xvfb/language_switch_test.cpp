// Switching the interface language in the running program: the page asks
// for it through the command channel, and the native menu bar and the
// window titles follow, as the accessibility bus shows them.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace language_switch_test {

using testing::DesktopSession;
using testing::Json;
using namespace std::chrono_literals;

// The program's windows and menus: "frame TITLE" and "menu TITLE" lines.
std::vector<std::string> outline(DesktopSession& session, const testing::Child& program) {
  std::vector<std::string> lines;
  const auto text = session.output_of({PILVAR_ATSPI_DUMP, std::to_string(program.pid())});
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("frame ") || line.starts_with("menu ")) lines.push_back(line);
  return lines;
}

// Waits until the outline is `wanted`; the last outline seen otherwise.
std::vector<std::string> wait_for(DesktopSession& session, const testing::Child& program,
                                  const std::vector<std::string>& wanted) {
  std::vector<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    seen = outline(session, program);
    if (seen == wanted) break;
    std::this_thread::sleep_for(200ms);
  }
  return seen;
}

TEST(LanguageSwitch, RelabelsTheMenuAndRetitlesTheWindowsOfTheRunningProgram) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  session.scratch().file("notes.md", "# Notes\n");
  auto& program = session.launch({(session.scratch() / "notes.md").string()});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("job-1")) << session.log("pilvar");

  const std::vector<std::string> english = {"frame notes.md — Pilvar", "menu File", "menu Edit", "menu View",
                                            "menu Help"};
  EXPECT_EQ(wait_for(session, program, english), english) << session.log("pilvar");

  const Json answer = session.run_async(R"(
    const done = arguments[arguments.length - 1];
    window.webkit.messageHandlers.pilvar
        .postMessage(JSON.stringify({op: "invoke", command: "language_set", args: {setting: "Es"}}))
        .then((text) => done(JSON.parse(text)), (e) => done(String(e)));
  )");
  ASSERT_TRUE(answer.is_object()) << answer.dump();
  EXPECT_EQ(answer["ok"], true) << answer.dump();

  const std::vector<std::string> spanish = {"frame notes.md — Pilvar", "menu Archivo", "menu Edición",
                                            "menu Visualización", "menu Ayuda"};
  EXPECT_EQ(wait_for(session, program, spanish), spanish) << session.log("pilvar");
  session.screenshot("language_switch_spanish");
}

}  // namespace language_switch_test
}  // namespace pilvar::desktop
