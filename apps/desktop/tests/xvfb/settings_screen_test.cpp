// The Settings screen in the running program: the menu's Settings item
// opens it in the window, and choosing a language there relabels the page
// and the native menu bar.

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_session.hpp"

namespace pilvar::desktop {
namespace settings_screen_test {

using testing::DesktopSession;
using namespace std::chrono_literals;

// Waits until `script` (a function body) returns true in the current page.
bool eventually(DesktopSession& session, const std::string& script) {
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (session.run(script) == true) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// The titles of the program's menus, as "menu TITLE" lines.
std::vector<std::string> menus(DesktopSession& session, const testing::Child& program) {
  std::vector<std::string> lines;
  const auto text = session.output_of({PILVAR_ATSPI_DUMP, std::to_string(program.pid())});
  if (!text) return lines;
  std::istringstream in(*text);
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("menu ")) lines.push_back(line);
  return lines;
}

std::vector<std::string> wait_for_menus(DesktopSession& session, const testing::Child& program,
                                        const std::vector<std::string>& wanted) {
  std::vector<std::string> seen;
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    seen = menus(session, program);
    if (seen == wanted) break;
    std::this_thread::sleep_for(200ms);
  }
  return seen;
}

// Chooses the item of the menu as a person would, through the accessibility bus.
bool choose(DesktopSession& session, const testing::Child& program, const std::string& menu,
            const std::string& item) {
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    if (session.output_of({PILVAR_ATSPI_DUMP, std::to_string(program.pid()), menu, item}) == "activated\n")
      return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

TEST(SettingsScreen, TheMenuItemOpensItAndItsLanguageChoiceRelabelsThePageAndTheMenu) {
  DesktopSession session;
  ASSERT_TRUE(session.expose_accessibility()) << session.log("accessibility");
  session.scratch().file("home/.config/com.pilvar.app/settings.json",
                         R"({"ui_language": "En", "language_chosen": true})");
  auto& program = session.launch({});
  session.attach();
  ASSERT_TRUE(session.switch_to_label("home")) << session.log("pilvar");
  ASSERT_TRUE(eventually(session, "return document.querySelector('main[data-view=\"home\"]') !== null;"))
      << session.log("pilvar");

  ASSERT_TRUE(choose(session, program, "Edit", "Settings…")) << session.log("pilvar");

  ASSERT_TRUE(eventually(session, R"(
    const heading = document.querySelector('[data-view="settings"] h1');
    return heading !== null && heading.textContent === "Settings";
  )")) << session.log("pilvar");

  // The select's own change event, as a choice from its list sends it.
  session.run(R"(
    const select = document.querySelector('[data-view="settings"] select');
    select.value = "Es";
    select.dispatchEvent(new Event("change", {bubbles: true}));
  )");
  EXPECT_TRUE(eventually(session, R"(
    const heading = document.querySelector('[data-view="settings"] h1');
    return heading !== null && heading.textContent === "Configuración" && document.documentElement.lang === "es";
  )")) << session.log("pilvar");
  const std::vector<std::string> spanish = {"menu Archivo", "menu Edición", "menu Visualización", "menu Ayuda"};
  EXPECT_EQ(wait_for_menus(session, program, spanish), spanish) << session.log("pilvar");
  session.screenshot("settings_screen_spanish");
}

}  // namespace settings_screen_test
}  // namespace pilvar::desktop
