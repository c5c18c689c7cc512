/*
 * Covers how preferred languages turn into English or Spanish, and what applying a choice does to
 * the settings, jobs, menu, window titles and pages. The pure cases call the resolving functions
 * directly; the rest run in a fixture with a home window and a job window, where apply_language is
 * called and its effects are read back from the fake shell. The language in use is shared state,
 * so a guard sets it to English and restores it. Both windows start with the title "stale", so a
 * title that still says so was not set again.
 */
#include "pilvar/desktop/language.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/windows.hpp"
#include "support/scoped_env.hpp"
#include "support/scratch.hpp"

namespace pilvar::desktop {
namespace language_test {

using core::Lang;
using engine::settings::UiLanguage;

using pilvar::test::ScopedEnv;

// Puts the language in use back, whatever the test did with it.
class LanguageInUse {
 public:
  // The initialiser reads the current language before the body sets the new one; the other way
  // round, the new language would be saved as the old one.
  explicit LanguageInUse(Lang lang) : old_(language::current()) { language::set_current(lang); }
  ~LanguageInUse() { language::set_current(old_); }
  // A copy would restore the same old language a second time, when its own life ends, and could
  // undo a later change.
  LanguageInUse(const LanguageInUse&) = delete;
  LanguageInUse& operator=(const LanguageInUse&) = delete;

 private:
  Lang old_;
};

TEST(SystemLanguage, IsSpanishOnlyWhenTheFirstPreferredLanguageIsSpanish) {
  struct Case {
    std::vector<std::string> preferred;
    Lang lang;
  };
  // The first entry alone decides: {"pt-BR", "es"} gives English although Spanish comes second.
  // Region and encoding don't matter, so "es-419" and "es_ES.UTF-8" both count as Spanish. An
  // empty list and the "C" locale fall back to English.
  const Case cases[] = {
      {{"es-MX"}, Lang::Es},         {{"es-419"}, Lang::Es},   {{"es"}, Lang::Es},
      {{"es_ES.UTF-8", "es"}, Lang::Es}, {{"pt-BR", "es"}, Lang::En}, {{"en-GB"}, Lang::En},
      {{"C"}, Lang::En},             {{}, Lang::En},
  };
  // front() on an empty vector is undefined, so the failure message tests for the empty case
  // first.
  for (const Case& c : cases)
    EXPECT_EQ(language::language_of(c.preferred), c.lang) << (c.preferred.empty() ? "" : c.preferred.front());
}

TEST(SystemLanguage, FollowsTheUsersLanguageVariables) {
  // LANGUAGE is a colon-separated list in order of preference. Here Spanish leads, so System
  // resolves to Spanish, while the explicit En setting ignores the variable.
  const ScopedEnv language("LANGUAGE", "es_MX:en");
  EXPECT_EQ(language::system_language(), Lang::Es);
  EXPECT_EQ(language::resolve(UiLanguage::System), Lang::Es);
  EXPECT_EQ(language::resolve(UiLanguage::En), Lang::En);
  // Set while the first guard is still alive; locals end in reverse order, so this one is undone
  // first. Portuguese leads the list now, which makes System English even with "es" behind it.
  const ScopedEnv other("LANGUAGE", "pt_BR:es");
  EXPECT_EQ(language::resolve(UiLanguage::System), Lang::En);
  EXPECT_EQ(language::resolve(UiLanguage::Es), Lang::Es);
}

class LanguageSwitch : public ::testing::Test {
 protected:
  LanguageSwitch() {
    // EXPECT and not ASSERT: the ASSERT macros return from the function on failure, which a
    // constructor doesn't allow.
    EXPECT_TRUE(windows::open_home(fixture_.app()));
    const engine::JobInfo job = fixture_.open_file_job("notes.md");
    // The label has to be registered before its window is built, and the job is attached after
    // that. The job's file name, notes.md, is what the window title is later made from.
    fixture_.state().windows.lock()->insert("job-1", {});
    windows::build_job_window(fixture_.app(), "job-1");
    fixture_.give_job("job-1", job.job);
    for (const auto& window : fixture_.shell().windows.all()) (void)window->set_title("stale");
  }

  // Payloads of the language event sent to one window, in the order sent. Other events are
  // skipped, so the size of the result counts the language announcements alone.
  std::vector<std::string> received(const std::string& label) {
    std::vector<std::string> payloads;
    for (const auto& emitted : fixture_.shell().windows.fake(label)->emitted())
      if (emitted.event == "app://language-changed") payloads.push_back(emitted.payload);
    return payloads;
  }
  std::string title(const std::string& label) { return fixture_.shell().windows.fake(label)->title(); }
  // The file lies in the fixture's own folder, so whether it exists tells if apply_language wrote
  // the settings.
  std::filesystem::path settings_file() const { return fixture_.folder() / "settings.json"; }

  // The order of these three members matters: the variable and the language are set before the app
  // is built, and as members are destroyed in reverse, they are put back after the app is gone.
  const ScopedEnv system_{"LANGUAGE", "en_GB"};
  const LanguageInUse english_{Lang::En};
  testing::AppFixture fixture_;
};

TEST_F(LanguageSwitch, ChoosingSpanishRelabelsTheMenuRetitlesTheWindowsAndTellsEveryWindow) {
  const auto view = language::apply_language(fixture_.app(), UiLanguage::Es);
  ASSERT_TRUE(view) << view.error().code;
  // The fields are the setting, the language it resolves to, whether a choice was made, the
  // system's language and the pseudo flag. The system's language stays English here because the
  // fixture sets LANGUAGE to en_GB.
  EXPECT_EQ(*view, (LanguageView{UiLanguage::Es, Lang::Es, true, Lang::En, false}));
  EXPECT_EQ(language::current(), Lang::Es);
  EXPECT_EQ(fixture_.state().jobs->lang(), Lang::Es);

  const engine::settings::Settings stored = fixture_.state().settings->get();
  EXPECT_EQ(stored.ui_language, UiLanguage::Es);
  EXPECT_TRUE(stored.language_chosen);
  EXPECT_TRUE(std::filesystem::exists(settings_file()));

  // Stops the test if no menu was installed, since front() below needs at least one.
  ASSERT_EQ(fixture_.shell().menu.installs(), 1);
  EXPECT_EQ(fixture_.shell().menu.menus().front().label, "Archivo");
  // The home window has no document, so its title is built from nullopt; the job window's title
  // carries the file name.
  EXPECT_EQ(title("home"), windows::title(Lang::Es, std::nullopt));
  EXPECT_EQ(title("job-1"), windows::title(Lang::Es, std::string_view("notes.md")));

  const std::string payload = R"({"setting":"Es","lang":"es","chosen":true,"system":"en","pseudo":false})";
  EXPECT_EQ(received("home"), std::vector<std::string>{payload});
  EXPECT_EQ(received("job-1"), std::vector<std::string>{payload});
}

TEST_F(LanguageSwitch, TheSameChoiceAgainWritesNothingAndChangesNothingButStillTellsEveryWindow) {
  ASSERT_TRUE(language::apply_language(fixture_.app(), UiLanguage::Es));
  // With the file from the first call removed, a second write would show as the file coming back.
  std::filesystem::remove(settings_file());
  for (const auto& window : fixture_.shell().windows.all()) (void)window->set_title("stale");

  const auto again = language::apply_language(fixture_.app(), UiLanguage::Es);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, (LanguageView{UiLanguage::Es, Lang::Es, true, Lang::En, false}));
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  // The one install and the one earlier event per window come from the first call. The second call
  // adds an event to each window but no install.
  EXPECT_EQ(fixture_.shell().menu.installs(), 1);
  EXPECT_EQ(title("home"), "stale");
  EXPECT_EQ(received("home").size(), 2u);
  EXPECT_EQ(received("job-1").size(), 2u);
}

TEST_F(LanguageSwitch, SystemOnASpanishSystemKeepsSpanishWithoutRebuildingTheMenu) {
  // Hides the fixture's en_GB until the end of this test, so that System resolves to Spanish.
  const ScopedEnv spanish("LANGUAGE", "es_MX");
  ASSERT_TRUE(language::apply_language(fixture_.app(), UiLanguage::Es));
  // The setting changes from Es to System but the language stays Spanish. So the new setting is
  // stored and a second event goes out, while the menu, whose labels would be the same, is not
  // installed again.
  const auto system = language::apply_language(fixture_.app(), UiLanguage::System);
  ASSERT_TRUE(system);
  EXPECT_EQ(*system, (LanguageView{UiLanguage::System, Lang::Es, true, Lang::Es, false}));
  EXPECT_EQ(fixture_.state().settings->get().ui_language, UiLanguage::System);
  EXPECT_EQ(fixture_.shell().menu.installs(), 1);
  EXPECT_EQ(received("home").size(), 2u);
}

TEST_F(LanguageSwitch, AnUnwritableSettingsFileGivesItsErrorInTheOldLanguageAndChangesNothing) {
  // A folder where the file should be: no rename replaces it, whoever runs
  // the test.
  std::filesystem::create_directories(settings_file() / "in-the-way");
  const auto failed = language::apply_language(fixture_.app(), UiLanguage::Es);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "settings.write");
  // rfind with position 0 matches only at the start, so this is a prefix test; the cause after the
  // colon is left open. The English text shows that the language had not been switched when the
  // message was made.
  EXPECT_EQ(failed.error().message.rfind("Your settings could not be saved: ", 0), 0u) << failed.error().message;
  EXPECT_EQ(language::current(), Lang::En);
  // The settings in memory keep the old value too, so they don't run ahead of what is on disk.
  EXPECT_EQ(fixture_.state().settings->get().ui_language, UiLanguage::System);
  EXPECT_EQ(fixture_.shell().menu.installs(), 0);
  EXPECT_EQ(title("job-1"), "stale");
  EXPECT_TRUE(received("home").empty());
  EXPECT_TRUE(received("job-1").empty());
}

TEST_F(LanguageSwitch, AFailingMenuRebuildStillRetitlesAndTellsEveryWindow) {
  fixture_.shell().menu.fail(true);
  // The capture has to exist before the call, or the warning would be logged unseen.
  const engine::test::LogCapture log;
  const auto view = language::apply_language(fixture_.app(), UiLanguage::Es);
  // A menu that can't be installed doesn't fail the choice: the caller gets a normal view, and the
  // failure shows up in the log alone.
  ASSERT_TRUE(view);
  EXPECT_EQ(view->lang, Lang::Es);
  EXPECT_EQ(title("job-1"), windows::title(Lang::Es, std::string_view("notes.md")));
  EXPECT_EQ(received("home").size(), 1u);
  EXPECT_EQ(received("job-1").size(), 1u);
  const std::string warning = "warning [pilvar_desktop_lib::language] couldn't rebuild the menu: the menu can't be installed";
  const auto lines = log.lines();
  // Searches for the one line instead of comparing the whole log, so other lines may be logged
  // around it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), warning), lines.end());
}

}  // namespace language_test
}  // namespace pilvar::desktop
