/*
 * Checks the menu's structure in both languages and what its items do when chosen. The structure
 * is flattened to lines of text by outline() and compared whole, so a moved, missing or renamed
 * item shows up in the difference. The event tests build windows in a fake shell, pass item ids to
 * handle_event and read back the emitted events, close requests and exit code. Quitting runs
 * through a flag in the app state, which hold_quit clears and resume_quit sets again.
 */
#include "pilvar/desktop/menu.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "pilvar/desktop/state.hpp"
#include "support/scratch.hpp"

namespace pilvar::desktop {
namespace menu_test {

using shell::MenuItem;

// The submenu titles, and each item as "label" for the program's own items
// (with "id" and accelerator), "[role] label" for the shell's, "-" for a
// separator.
std::vector<std::string> outline(const std::vector<MenuItem>& menus) {
  // An item with the id "quit" and the accelerator "<Primary>q" becomes "  Quit Pilvar (quit
  // <Primary>q)"; without an accelerator the space before it goes too, as in "(open-about)".
  std::vector<std::string> lines;
  for (const MenuItem& submenu : menus) {
    lines.push_back(submenu.label + ":");
    for (const MenuItem& item : submenu.children) {
      if (item.separator) {
        lines.push_back("  -");
      } else if (!item.role.empty()) {
        // The line for a role item leaves out its id, so an id set by mistake would not show in
        // the comparison and has to fail here.
        EXPECT_TRUE(item.id.empty()) << item.label;
        lines.push_back("  [" + item.role + "] " + item.label);
      } else {
        lines.push_back("  " + item.label + " (" + item.id + (item.accelerator.empty() ? "" : " " + item.accelerator) +
                        ")");
      }
      // The outline goes one level deep. Children of an item would be lost from it without a
      // trace, so they count as a failure.
      EXPECT_TRUE(item.children.empty()) << item.label;
    }
  }
  return lines;
}

TEST(MenuBuild, HasTheItemsInOrderWithTheirCatalogueLabelsInBothLanguages) {
  EXPECT_EQ(outline(menu::build(core::Lang::En)),
            (std::vector<std::string>{
                "File:",
                "  [close_window] Close Window",
                "  -",
                "  Quit Pilvar (quit <Primary>q)",
                "Edit:",
                "  [undo] Undo",
                "  [redo] Redo",
                "  -",
                "  [cut] Cut",
                "  [copy] Copy",
                "  [paste] Paste",
                "  [select_all] Select All",
                "  -",
                "  Settings… (open-settings <Primary>comma)",
                "View:",
                "  [fullscreen] Toggle Full Screen",
                "  -",
                "  [minimize] Minimize",
                "  [zoom] Zoom",
                "Help:",
                "  About Pilvar (open-about)",
            }));
  // Ids, roles, accelerators and separators are the same as in English; translation touches the
  // labels alone. "Zoom" happens to read the same in both.
  EXPECT_EQ(outline(menu::build(core::Lang::Es)),
            (std::vector<std::string>{
                "Archivo:",
                "  [close_window] Cerrar ventana",
                "  -",
                "  Salir de Pilvar (quit <Primary>q)",
                "Edición:",
                "  [undo] Deshacer",
                "  [redo] Rehacer",
                "  -",
                "  [cut] Cortar",
                "  [copy] Copiar",
                "  [paste] Pegar",
                "  [select_all] Seleccionar todo",
                "  -",
                "  Configuración… (open-settings <Primary>comma)",
                "Visualización:",
                "  [fullscreen] Pantalla completa",
                "  -",
                "  [minimize] Minimizar",
                "  [zoom] Zoom",
                "Ayuda:",
                "  Acerca de Pilvar (open-about)",
            }));
}

class MenuEvents : public ::testing::Test {
 protected:
  // Builds the windows through the app shell, as the running program does.
  testing::FakeWindow& window(const std::string& label) {
    // Home has its own way to open. A job window needs its label registered in the app state
    // before it is built.
    if (label == windows::kHome) {
      EXPECT_TRUE(windows::open_home(fixture_.app()));
    } else {
      fixture_.state().windows.lock()->insert(label, {});
      windows::build_job_window(fixture_.app(), label);
    }
    // get() passes on no ownership: the returned reference is good for as long as something else
    // keeps the window alive.
    auto* built = fixture_.shell().windows.fake(label).get();
    EXPECT_NE(built, nullptr);
    return *built;
  }
  static std::vector<std::string> names(const testing::FakeWindow& window) {
    std::vector<std::string> names;
    for (const auto& emitted : window.emitted()) names.push_back(emitted.event + " " + emitted.payload);
    return names;
  }

  testing::AppFixture fixture_;
};

TEST_F(MenuEvents, SettingsAndAboutGoToTheFocusedWindowOnly) {
  testing::FakeWindow& home = window("home");
  testing::FakeWindow& job = window("job-1");
  // Focus is kept in two places: the app state remembers the last focused label, and the window
  // itself knows whether it has focus now. This test sets both.
  fixture_.state().windows.lock()->set_focused("job-1");
  job.set_focused(true);

  menu::handle_event(fixture_.app(), menu::kOpenSettings);
  menu::handle_event(fixture_.app(), menu::kOpenAbout);
  EXPECT_EQ(names(job), (std::vector<std::string>{"app://open-settings null", "app://open-about null"}));
  EXPECT_TRUE(names(home).empty());
}

TEST_F(MenuEvents, WithNoWindowFocusedTheyGoToTheLastFocusedOne) {
  testing::FakeWindow& first = window("job-1");
  testing::FakeWindow& second = window("job-2");
  // Recorded in the app state alone, with set_focused not called on either window: the case of a
  // program that is in the background.
  fixture_.state().windows.lock()->set_focused("job-1");
  menu::handle_event(fixture_.app(), menu::kOpenAbout);
  EXPECT_EQ(names(first), std::vector<std::string>{"app://open-about null"});
  EXPECT_TRUE(names(second).empty());
}

TEST_F(MenuEvents, AboutWithoutAnyWindowOpensHome) {
  menu::handle_event(fixture_.app(), menu::kOpenAbout);
  // Runs the work queued on the loop before the open windows are counted.
  fixture_.shell().loop.drain();
  const auto open = fixture_.shell().windows.all();
  ASSERT_EQ(open.size(), 1u);
  EXPECT_EQ(open.front()->label(), "home");
  // The new home window gets no open-about event: the menu choice does no more than open it.
  EXPECT_TRUE(names(*fixture_.shell().windows.fake("home")).empty());
}

TEST_F(MenuEvents, QuitWithoutWindowsExitsAtOnce) {
  menu::handle_event(fixture_.app(), menu::kQuit);
  // The exit code is there without draining the loop, since there is no window whose closing has
  // to be awaited.
  EXPECT_EQ(fixture_.shell().loop.exit_code(), 0);
  EXPECT_TRUE(fixture_.state().quit_requested.load());
}

TEST_F(MenuEvents, QuitAsksEveryWindowToCloseAndGoesOnPastOneThatCant) {
  // Home last: building a job window closes an untouched home window.
  testing::FakeWindow& gone = window("job-1");
  testing::FakeWindow& job = window("job-2");
  testing::FakeWindow& home = window("home");
  // The window is gone but its label is still among those the quit goes through, so asking it to
  // close fails. The other two must be asked all the same.
  gone.destroy();
  const engine::test::LogCapture log;

  menu::handle_event(fixture_.app(), menu::kQuit);
  EXPECT_TRUE(fixture_.state().quit_requested.load());
  EXPECT_EQ(home.close_requests(), 1);
  EXPECT_EQ(job.close_requests(), 1);
  // No exit yet: the windows were asked to close and none of the live ones has done so.
  EXPECT_EQ(fixture_.shell().loop.exit_code(), std::nullopt);
  // Compares the whole log, so the dead window has to give exactly one warning and the live ones
  // none.
  EXPECT_EQ(log.lines(), (std::vector<std::string>{
                             "warning [pilvar_desktop_lib::menu] couldn't close job-1 to quit: the window is gone"}));

}

TEST_F(MenuEvents, AQuitHeldBackForUnsavedEditsResumesOnlyWhenTheyAreDiscarded) {
  window("job-1");
  menu::handle_event(fixture_.app(), menu::kQuit);
  // The page asks about the edits: the quit stops meanwhile.
  EXPECT_TRUE(menu::hold_quit(fixture_.app(), "job-1"));
  // Holding takes the quit flag back, so that closing some other window meanwhile doesn't count as
  // part of a quit.
  EXPECT_FALSE(fixture_.state().quit_requested.load());
  // The person discards them: the quit goes on.
  menu::resume_quit(fixture_.app(), "job-1");
  EXPECT_TRUE(fixture_.state().quit_requested.load());

  // Starts a second quit after the first was resumed, to follow the path on which the edits are
  // kept.
  menu::handle_event(fixture_.app(), menu::kQuit);
  EXPECT_TRUE(menu::hold_quit(fixture_.app(), "job-1"));
  // The person kept the window, and closes it later by hand: that close
  // asks again, and discarding then doesn't quit.
  EXPECT_FALSE(menu::hold_quit(fixture_.app(), "job-1"));
  // The second hold_quit found no quit under way, returned false and left nothing to resume, so
  // this call must not set the flag.
  menu::resume_quit(fixture_.app(), "job-1");
  EXPECT_FALSE(fixture_.state().quit_requested.load());
}

TEST_F(MenuEvents, OtherIdsDoNothing) {
  testing::FakeWindow& home = window("home");
  // "close_window" is the role of an item that the shell handles itself, not an id of the
  // program's own; the empty id matches nothing either.
  menu::handle_event(fixture_.app(), "close_window");
  menu::handle_event(fixture_.app(), "");
  // Lets queued work run first, so that an effect that was merely delayed would be seen by the
  // checks below.
  fixture_.shell().loop.drain();
  EXPECT_TRUE(names(home).empty());
  EXPECT_EQ(home.close_requests(), 0);
  EXPECT_FALSE(fixture_.state().quit_requested.load());
  EXPECT_EQ(fixture_.shell().loop.exit_code(), std::nullopt);
}

}  // namespace menu_test
}  // namespace pilvar::desktop
