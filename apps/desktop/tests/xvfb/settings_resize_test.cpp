// The Settings screen in the real window while the window is resized: it
// stays drawn, its header in place, at every size, in both languages,
// however far it was scrolled.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <tuple>

#include "desktop_session.hpp"
#include "job_window.hpp"

namespace pilvar::desktop {
namespace settings_resize_test {

using testing::DesktopSession;
using testing::click_button;
using testing::eventually;
using testing::Json;

// The Settings screen fills the view and its header is where the eye
// meets it: the point below the header belongs to the screen.
constexpr const char* kSettingsShown = R"(
  const screen = document.querySelector('[data-view="settings"]');
  if (screen === null) return false;
  const box = screen.getBoundingClientRect();
  const hit = document.elementFromPoint(innerWidth / 2, Math.min(innerHeight - 1, 80));
  return box.width > 0 && box.height > 0 && box.top === 0 && hit !== null && screen.contains(hit) &&
      screen.innerText.trim().length > 100 && document.scrollingElement.scrollTop === 0;
)";

constexpr const char* kScrolledToTheEnd = R"(
  const main = document.querySelector(".screen-main");
  if (main !== null) main.scrollTop = main.scrollHeight * 4;
  window.scrollTo(0, 1e6);
  return [main ? main.scrollTop : -1, document.scrollingElement.scrollTop];
)";

// How many colours the web view's part of the window shows: a view left
// blank (or scrolled into empty space) is one colour. The menu bar above it
// and the scroll bar along its edge are left out.
std::size_t colours_in(DesktopSession& session, const Json& rect) {
  const auto picture = testing::grab_picture(session.display());
  const Json view = session.run("return [innerWidth, innerHeight];");
  if (!picture || !view.is_array()) return 0;
  std::set<std::tuple<int, int, int>> seen;
  const int x0 = std::max(0, rect.value("x", 0));
  const int y0 = std::max(0, rect.value("y", 0) + rect.value("height", 0) - view[1].get<int>());
  const int x1 = std::min(picture->width, x0 + view[0].get<int>() - 24);
  const int y1 = std::min(picture->height, y0 + view[1].get<int>());
  for (int y = y0; y < y1; y += 2)
    for (int x = x0; x < x1; x += 2) {
      const std::size_t at = (static_cast<std::size_t>(y) * picture->width + x) * 3;
      seen.emplace(picture->rgb[at], picture->rgb[at + 1], picture->rgb[at + 2]);
    }
  return seen.size();
}

// Resizes to each size: waiting for the page after each one, or all at
// once as a window edge dragged quickly gives them.
void resize_through(DesktopSession& session, const std::string& what, bool wait_each) {
  const std::pair<int, int> sizes[] = {{700, 500}, {1400, 950}, {520, 400}, {1100, 760}, {900, 300}, {1280, 800}};
  for (const auto& [width, height] : sizes) {
    // Scrolled as far as it goes, as a person who scrolled to the last
    // card leaves it, and then some.
    session.run(kScrolledToTheEnd);
    session.command("POST", "/window/rect", Json{{"width", width}, {"height", height}});
    if (!wait_each) continue;
    const Json rect = session.command("GET", "/window/rect");
    EXPECT_TRUE(eventually(session, kSettingsShown)) << what << " " << width << "x" << height << " " << rect.dump();
    EXPECT_TRUE(session.painted());
    EXPECT_GT(colours_in(session, rect), 8u) << what << " " << width << "x" << height << " " << rect.dump();
  }
  const Json rect = session.command("GET", "/window/rect");
  EXPECT_TRUE(eventually(session, kSettingsShown)) << what << " at the end " << rect.dump();
  EXPECT_TRUE(session.painted());
  EXPECT_GT(colours_in(session, rect), 8u) << what << " at the end " << rect.dump();
}

// Settings opened from Home and from a job window, in both languages,
// resized at once as it opens and then step by step.
TEST(SettingsResize, TheSettingsScreenStaysDrawnWhileTheWindowIsResized) {
  for (const char* language : {"En", "Es"}) {
    for (const bool from_job : {false, true}) {
      const std::string what = std::string(language) + (from_job ? " from a job window" : " from Home");
      DesktopSession session;
      session.scratch().file("home/.config/com.pilvar.app/settings.json",
                             R"({"ui_language": ")" + std::string(language) + R"(", "language_chosen": true})");
      session.scratch().file("notes.md", "# Notes\n\nA paragraph.\n");
      if (from_job) {
        session.launch({(session.scratch() / "notes.md").string()});
      } else {
        session.launch({});
      }
      session.attach();
      ASSERT_TRUE(session.switch_to_label(from_job ? "job-1" : "home")) << session.log("pilvar");
      const std::string settings = std::string(language) == "Es" ? "Configuración" : "Settings";
      ASSERT_TRUE(eventually(session, click_button(settings))) << what << session.log("pilvar");
      // The first size while the screen is still coming in.
      resize_through(session, what + ", as it opens,", false);
      resize_through(session, what, true);
      session.screenshot("settings_resized_" + std::string(language) + (from_job ? "_job" : "_home"));
    }
  }
}

}  // namespace settings_resize_test
}  // namespace pilvar::desktop
