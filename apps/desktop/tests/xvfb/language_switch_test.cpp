// Switching the interface language in the running program: the page asks
// for it through the command channel, or the person chooses it on the
// Settings screen that the menu's Settings item opens, and the native menu
// bar, the window titles and the page follow, as the accessibility bus and
// the page show them.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "accessibility_bus.hpp"
#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace language_switch_test {

using testing::choose;
using testing::DesktopSession;
using testing::eventually;
using testing::Json;
using namespace std::chrono_literals;

// The program's windows and menus: "frame TITLE" and "menu TITLE" lines.
std::vector<std::string> outline(DesktopSession& session, const testing::Child& program) {
  return testing::outline_lines(session, program, {"frame ", "menu "});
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
  // The picture shows the window with its first page in the preview.
  EXPECT_TRUE(eventually(session, R"(
    const img = document.querySelector("[data-page] img");
    return img !== null && img.complete && img.naturalWidth > 0;
  )"));
  session.screenshot("language_switch_spanish");
}

// Chooses Settings… once and waits for its screen. A choice made before the
// page listens to the menu, as the window first shows, waits for it.
bool open_settings(DesktopSession& session, const testing::Child& program) {
  return choose(session, program, "Edit", "Settings…") && eventually(session, R"(
    const heading = document.querySelector('[data-view="settings"] h1');
    return heading !== null && heading.textContent === "Settings";
  )");
}

TEST(LanguageSwitch, TheMenusSettingsItemOpensTheSettingsScreenWhoseChoiceRelabelsThePageAndTheMenu) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");

  // Chosen as soon as the window is there, whether or not its page has
  // painted and listens yet.
  ASSERT_TRUE(open_settings(session, program)) << session.log("pilvar");

  // The select's own change event, as a choice from its list sends it.
  session.run(R"(
    const select = document.querySelector('[data-view="settings"] select');
    select.value = "Es";
    select.dispatchEvent(new Event("change", {bubbles: true}));
  )");
  EXPECT_TRUE(eventually(session, R"(
    const heading = document.querySelector('[data-view="settings"] h1');
    return heading !== null && heading.textContent === "Configuración" && document.documentElement.lang === "es";
  )")) << session.log("pilvar") << "the screen holds "
       << session.run(R"(
            const select = document.querySelector('[data-view="settings"] select');
            const screen = document.querySelector('[data-view="settings"]');
            return [select && select.value, document.documentElement.lang, screen && screen.innerText.slice(0, 600)];
          )").dump();
  const std::vector<std::string> spanish = {"frame Pilvar", "menu Archivo", "menu Edición", "menu Visualización",
                                            "menu Ayuda"};
  EXPECT_EQ(wait_for(session, program, spanish), spanish) << session.log("pilvar");
  session.screenshot("settings_screen_spanish");
}

}  // namespace language_switch_test
}  // namespace pilvar::desktop
