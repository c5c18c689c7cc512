/*
 * Runs the right-click entry through its stored choices, NotAsked, Enabled and Disabled, against
 * real files in a scratch folder. The fixture points the XDG variables at that folder, so what
 * `set` and `record_on_start` write can be checked on disk. Each test compares three things that
 * must agree: the returned view, the files, and the setting kept in the app's state.
 */
#include "pilvar/desktop/right_click.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "app_fixture.hpp"
#include "pilvar/desktop/app_context.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/shell/desktop_entry.hpp"
#include "support/scoped_env.hpp"

namespace pilvar::desktop {
namespace right_click_test {

using engine::settings::RightClick;

// The user's data and configuration folders inside the test's scratch
// folder, for as long as the fixture lives.
class RightClickEntry : public ::testing::Test {
 protected:
  std::filesystem::path entry_file() const {
    return fixture_.folder() / "data/applications" / pilvar::shell::desktop_entry::kDesktopId;
  }
  std::filesystem::path associations() const { return fixture_.folder() / "config/mimeapps.list"; }
  std::filesystem::path icon_file() const {
    return fixture_.folder() / "data/icons/hicolor/scalable/apps/com.pilvar.app.svg";
  }

  testing::AppFixture fixture_;
  // Declared after `fixture_` because members are initialised in declaration order and both values
  // are built from `fixture_.folder()`.
  const pilvar::test::ScopedEnv data_{"XDG_DATA_HOME", (fixture_.folder() / "data").c_str()};
  const pilvar::test::ScopedEnv config_{"XDG_CONFIG_HOME", (fixture_.folder() / "config").c_str()};
};

TEST_F(RightClickEntry, IsOfferedButNotInstalledUntilTheUserTurnsItOn) {
  // With the choice still NotAsked, a program start must write nothing.
  right_click::record_on_start(fixture_.app());
  EXPECT_FALSE(std::filesystem::exists(entry_file()));

  const RightClickView view = right_click::status(fixture_.app());
  EXPECT_TRUE(view.supported);
  EXPECT_EQ(view.mechanism, Mechanism::Registry);
  EXPECT_TRUE(view.ask_consent);
  EXPECT_FALSE(view.enabled);
  EXPECT_EQ(view.placement, std::nullopt);
  ASSERT_FALSE(view.extensions.empty());
  EXPECT_EQ(view.extensions.front(), ".md");
  // Each extension keeps its leading dot, as in ".md"; the failing one is printed.
  for (const std::string& extension : view.extensions) EXPECT_EQ(extension.front(), '.') << extension;
  EXPECT_EQ(fixture_.state().settings->get().right_click, RightClick::NotAsked);
}

TEST_F(RightClickEntry, TurningItOnInstallsTheEntryAndTurningItOffRemovesIt) {
  // `set` returns the same kind of view as `status`, so the outcome can be checked without asking
  // again.
  const auto on = right_click::set(fixture_.app(), true);
  ASSERT_TRUE(on) << on.error().code << ": " << on.error().message;
  EXPECT_TRUE(on->enabled);
  EXPECT_FALSE(on->ask_consent);
  EXPECT_TRUE(std::filesystem::exists(entry_file()));
  EXPECT_TRUE(std::filesystem::exists(associations()));
  EXPECT_EQ(fixture_.state().settings->get().right_click, RightClick::Enabled);
  // The entry names the program's icon, which is in the user's icon theme.
  std::ifstream entry_text(entry_file());
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::string text((std::istreambuf_iterator<char>(entry_text)), std::istreambuf_iterator<char>());
  // The newlines on both sides make this match a whole line, so a longer icon name or a key merely
  // ending in "Icon" would not pass.
  EXPECT_NE(text.find("\nIcon=com.pilvar.app\n"), std::string::npos) << text;
  std::ifstream icon_text(icon_file(), std::ios::binary);
  const std::string icon((std::istreambuf_iterator<char>(icon_text)), std::istreambuf_iterator<char>());
  EXPECT_EQ(icon, icon_svg());
  EXPECT_TRUE(icon.starts_with("<svg")) << icon.substr(0, 40);

  // The status reports what is installed, not what was once chosen.
  std::filesystem::remove(entry_file());
  // The setting is still Enabled at this point; only the missing file turns the answer to false.
  EXPECT_FALSE(right_click::status(fixture_.app()).enabled);
  // An entry that was turned on is written again at the next start.
  right_click::record_on_start(fixture_.app());
  EXPECT_TRUE(right_click::status(fixture_.app()).enabled);

  const auto off = right_click::set(fixture_.app(), false);
  ASSERT_TRUE(off);
  EXPECT_FALSE(off->enabled);
  // Disabled is an answer too, so consent is not asked for again, unlike NotAsked, where
  // `ask_consent` is true.
  EXPECT_FALSE(off->ask_consent);
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
  EXPECT_FALSE(std::filesystem::exists(icon_file()));
  EXPECT_EQ(fixture_.state().settings->get().right_click, RightClick::Disabled);
  // A start restores the entry for Enabled only; after Disabled it must stay away.
  right_click::record_on_start(fixture_.app());
  EXPECT_FALSE(std::filesystem::exists(entry_file()));
}

TEST_F(RightClickEntry, AnEntryThatCantBeWrittenIsTheRegisterError) {
  // A file where the applications folder should be.
  std::filesystem::create_directories(fixture_.folder() / "data");
  // The temporary stream closes at the end of this statement, so the blocking file is complete
  // before `set` runs.
  std::ofstream(fixture_.folder() / "data/applications") << "in the way";
  const auto on = right_click::set(fixture_.app(), true);
  ASSERT_FALSE(on);
  EXPECT_EQ(on.error().code, "shell.register");
  EXPECT_EQ(on.error().kind, "io");
  // `rfind` from position 0 can match only at the start, so this checks the prefix and leaves the
  // system's own wording after it open.
  EXPECT_EQ(on.error().message.rfind("The right-click menu item couldn't be added: ", 0), 0u) << on.error().message;
  // A failed install must not be stored as a choice, so the user can still be asked.
  EXPECT_EQ(fixture_.state().settings->get().right_click, RightClick::NotAsked);
}

}  // namespace right_click_test
}  // namespace pilvar::desktop
