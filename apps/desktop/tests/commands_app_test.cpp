// The direct commands of the job view, the application, the settings and
// the language, called as the page calls them.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "command_fixture.hpp"
#include "pilvar/desktop/language.hpp"
#include "support/scratch.hpp"
#include "pilvar/desktop/events.hpp"

namespace pilvar::desktop {
namespace commands_app_test {

using Json = nlohmann::json;

// Calls the commands by name with a JSON payload and reads back parsed JSON: ok() expects an
// answer, refused() a rejection. Both speak for the window "home" unless a third argument names
// another caller. A test then compares the answer with what the command left behind in the window
// table, the fake shell, the clipboard or the captured log. Rejections come in two forms: a plain
// string when an argument can't be read, and an object with a code when the command itself fails.
// The interface language outlives a test, so one that switches it has to put English back.
class Commands : public ::testing::Test, public testing::CommandFixture {
 protected:
  Commands() { open_window("home"); }
};

// The target is spelled out below, so the test holds only for a Linux build on x86_64.
TEST_F(Commands, AppInfoNamesTheRealTargetInCamelCase) {
  const Json info = ok("app_info");
  EXPECT_EQ(info["engine"]["targetOs"], "linux");
  EXPECT_EQ(info["engine"]["targetArch"], "x86_64");
  EXPECT_EQ(info["osName"], "linux");
  EXPECT_EQ(info["canKeepRunning"], true);
  EXPECT_FALSE(info["appVersion"].get<std::string>().empty());
}

TEST_F(Commands, JobViewCommandsAnswerTheJobOrItsEngineError) {
  const engine::JobInfo job = open_file_job("a.md");
  // job_args joins the job's id with members given as raw JSON, so the file's id is kept as text
  // and spliced in without quotes.
  const std::string file = std::to_string(job.files.at(0).id);
  EXPECT_EQ(ok("job_info", job_args(job.job))["job"], job.job);
  // Setting options answers a small object with a revision number, not the whole job as the
  // commands below do; its info is null here.
  const Json set = ok("job_set_options", job_args(job.job, R"("options":{})"));
  EXPECT_TRUE(set["rev"].is_number());
  EXPECT_TRUE(set["info"].is_null());
  EXPECT_EQ(ok("job_select_file", job_args(job.job, R"("file":)" + file))["job"], job.job);
  EXPECT_EQ(ok("job_reorder", job_args(job.job, R"("order":[)" + file + "]"))["job"], job.job);
  EXPECT_EQ(ok("job_sort_by_name", job_args(job.job))["job"], job.job);
  EXPECT_EQ(ok("job_answer_large", job_args(job.job, R"("render":true)"))["job"], job.job);
  // These four are well formed but don't suit this job: it came from a single file, so it has no
  // folder to mirror, no file 999, no pasted text and nothing to separate.
  EXPECT_EQ(refused("job_set_mirror", job_args(job.job, R"("mirror":true)"))["code"], "engine.not_a_folder_job");
  EXPECT_EQ(refused("job_remove_file", job_args(job.job, R"("file":999)"))["code"], "engine.no_file");
  EXPECT_EQ(refused("job_paste_text", job_args(job.job))["code"], "engine.not_pasted");
  EXPECT_EQ(refused("job_set_mode", job_args(job.job, R"("mode":"Separate")"))["code"], "engine.mode");
  // An id well past the one just handed out, so that no job can have it.
  const Json unknown = refused("job_info", job_args(job.job + 100));
  EXPECT_EQ(unknown["code"], "engine.no_job");
  EXPECT_EQ(unknown["message"], "This document is no longer open.");
}

TEST_F(Commands, TwoFilesCanBeReorderedRenamedAndSentBackToTheirFolders) {
  scratch_file("b.md", "# B\n");
  const engine::JobInfo job = open_files({"a.md", "b.md"});
  const std::string first = std::to_string(job.files.at(0).id);
  const std::string second = std::to_string(job.files.at(1).id);
  EXPECT_EQ(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")"))["mode"], "Separate");
  // The order lists the file ids as they should stand afterwards: [first, second] becomes [second,
  // first].
  const Json reordered = ok("job_reorder", job_args(job.job, R"("order":[)" + second + "," + first + "]"));
  // The id is a JSON number while second is text, so dump() is used to compare them as text.
  EXPECT_EQ(reordered["files"][0]["id"].dump(), second);
  const Json renamed = ok("job_set_file_output_name", job_args(job.job, R"("file":)" + first + R"(,"name":"First")"));
  // The renamed file is looked up at index 1 because the reorder above moved it there. The name
  // was given without an extension and comes back with .pdf added.
  EXPECT_EQ(renamed["files"][1]["output_name"], "First.pdf");
  EXPECT_EQ(ok("job_use_source_folders", job_args(job.job))["job"], job.job);
  EXPECT_EQ(ok("job_remove_file", job_args(job.job, R"("file":)" + first))["files"].size(), 1u);
}

TEST_F(Commands, ClosingAJobEmptiesTheWindowThatShowedIt) {
  const engine::JobInfo job = open_file_job();
  // Opening a job through the fixture doesn't show it in a window; this ties it to home, which is
  // what job_close has to undo.
  give_job("home", job.job);
  EXPECT_TRUE(ok("job_close", job_args(job.job)).is_null());
  // Tasks queued on the loop have to run before the window is looked at, or it may still show the
  // closed job.
  shell().loop.drain();
  EXPECT_FALSE(state().windows.lock()->find("home")->job);
  EXPECT_EQ(shell().windows.fake("home")->title(), "Pilvar");
  EXPECT_EQ(refused("job_info", job_args(job.job))["code"], "engine.no_job");
  // A job no window shows, and one that is not open: both answer null.
  EXPECT_TRUE(ok("job_close", job_args(job.job)).is_null());
}

TEST_F(Commands, ClosingAWindowAsksFirstWhenPastedTextWasEdited) {
  const engine::JobInfo job = open_paste_job("first words");
  give_job("home", job.job);
  // The edit goes straight to the job manager, past the commands. Without it the paste counts as
  // unedited and there is nothing to ask about.
  ASSERT_TRUE(state().jobs->update_text(job.job, "edited words"));
  // The question alone must leave the window as it is, hence the check for zero close requests.
  EXPECT_EQ(ok("window_close", R"({"discard":false})"), "AskDiscard");
  EXPECT_EQ(shell().windows.fake("home")->close_requests(), 0);
  EXPECT_EQ(ok("window_close", R"({"discard":true})"), "Closed");
  EXPECT_EQ(shell().windows.fake("home")->close_requests(), 1);
  // The approval is kept in the window's slot. The fake window only counts the request and stays
  // in the table, so the slot can still be read here.
  EXPECT_TRUE(state().windows.lock()->find("home")->close_approved);
  // A window the shell no longer has is closed already.
  EXPECT_EQ(ok("window_close", R"({"discard":false})", "job-9"), "Closed");
}

TEST_F(Commands, TheSplashIsHomesOnceARun) {
  // Another window asks first and is turned down without using up the splash: home still gets it
  // next, and only once.
  EXPECT_EQ(ok("take_splash", "{}", "job-1"), false);
  EXPECT_EQ(ok("take_splash"), true);
  EXPECT_EQ(ok("take_splash"), false);
}

TEST_F(Commands, OptionsAreCheckedInTheUnitTheyAreTypedIn) {
  EXPECT_EQ(ok("options_check", R"({"options":{},"unit":"Mm"})"), Json::array());
  // The unit is read either as a bare name or as an object with that name as its single key and
  // null as its value. Two keys at once, or a name that isn't a unit, are refused below.
  EXPECT_EQ(ok("options_check", R"({"options":{},"unit":{"Inch":null}})"), Json::array());
  // A value out of bounds isn't a refusal here: the check succeeds and lists the issue. The same
  // 40 is refused when it is saved as a default.
  const Json issues = ok("options_check", R"({"options":{"body_size_pt":40},"unit":"Mm"})");
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0]["code"], "body_size");
  EXPECT_TRUE(refused("options_check", R"({"options":{},"unit":{"Mm":null,"Inch":null}})").is_string());
  EXPECT_TRUE(refused("options_check", R"({"options":{},"unit":"Pt"})").is_string());
}

TEST_F(Commands, SettingsAreReadStoredAndTheirNoticeDismissed) {
  const Json view = ok("settings_get");
  EXPECT_TRUE(view.contains("settings"));
  EXPECT_TRUE(view["notice"].is_null());
  EXPECT_TRUE(view.contains("region_page_size"));
  const Json stored = ok("settings_set", R"({"settings":{"keep_running":true,"schema_version":7}})");
  EXPECT_EQ(stored["keep_running"], true);
  // The version sent was 7 and the one kept is 1: the caller can't choose the schema version.
  EXPECT_EQ(stored["schema_version"], 1);
  EXPECT_EQ(ok("settings_get")["settings"]["keep_running"], true);
  EXPECT_EQ(ok("settings_save_defaults", R"({"options":{"title":"Kept out"}})")["keep_running"], true);
  // Only the first 52 characters are compared, which end inside the argument's name; the reader's
  // reason after it is left free.
  EXPECT_EQ(refused("settings_set", R"({"settings":{"after_save":"Explode"}})").get<std::string>().substr(0, 52),
            "command settings_set can't read its argument `settin");
  // A top-level key the settings don't have is ignored; one inside the
  // options is refused.
  EXPECT_EQ(ok("settings_set", R"({"settings":{"keep_running":false,"added_later":1}})")["keep_running"], false);
  EXPECT_TRUE(refused("settings_set", R"({"settings":{"defaults":{"added_later":1}}})").is_string());
  // This value can be read but not accepted, so the refusal is an error object with a code, unlike
  // the plain string above.
  EXPECT_EQ(refused("settings_save_defaults", R"({"options":{"body_size_pt":40}})")["code"], "engine.options");
  EXPECT_TRUE(ok("settings_dismiss_notice").is_null());
}

TEST_F(Commands, SettingsThatCantBeWrittenAreRefusedAndLogged) {
  // The settings file's place is taken by a folder: no write can land.
  std::filesystem::create_directories(folder() / "settings.json" / "taken");
  // The capture has to be in place before the command runs, or the warning would be missed.
  const engine::test::LogCapture log;
  const Json refusal = refused("settings_set", R"({"settings":{"keep_running":true}})");
  EXPECT_EQ(refusal["kind"], "io") << refusal.dump();
  // Asserted, since back() on an empty list is undefined.
  ASSERT_FALSE(log.lines().empty());
  // Only the start is compared, because the reason that follows is the system's own.
  EXPECT_TRUE(log.lines().back().starts_with("warning [pilvar_desktop_lib::settings] couldn't store the settings: "))
      << log.lines().back();
}

TEST_F(Commands, TheLastRunsCrashIsShownUntilDismissed) {
  EXPECT_EQ(ok("crash_last"), false);
  // Dismissing with no crash to show is accepted and changes nothing.
  EXPECT_TRUE(ok("crash_dismiss").is_null());
  EXPECT_EQ(ok("crash_last"), false);
}

TEST_F(Commands, DiagnosticsGoToTheClipboard) {
  EXPECT_TRUE(ok("diagnostics_copy").is_null());
  ASSERT_EQ(clipboard().written.size(), 1u);
  EXPECT_NE(clipboard().written[0].find("linux"), std::string::npos);
  // The web view names its version, which the fake shell gives.
  EXPECT_NE(clipboard().written[0].find(" 2.40.5\n"), std::string::npos) << clipboard().written[0];
  // From here the clipboard refuses to be written, so the same command fails at its last step.
  clipboard().failure = "no display";
  const Json failed = refused("diagnostics_copy");
  EXPECT_EQ(failed["code"], "diagnostics.copy_failed");
  EXPECT_EQ(failed["kind"], "io");
}

TEST_F(Commands, TheLogsFolderIsMadeAndOpened) {
  // The logs folder is looked up under XDG_STATE_HOME, so pointing it at the scratch folder keeps
  // the test out of the user's own files.
  const std::filesystem::path state_home = folder() / "state";
  ::setenv("XDG_STATE_HOME", state_home.c_str(), 1);
  EXPECT_TRUE(ok("diagnostics_open_logs").is_null());
  EXPECT_TRUE(std::filesystem::is_directory(state_home / "com.pilvar.app"));
  ASSERT_EQ(shell().opener.opened().size(), 1u);
  EXPECT_EQ(shell().opener.opened()[0], state_home / "com.pilvar.app");
  shell().opener.fail_with("no file manager");
  const engine::test::LogCapture log;
  // The sentence is composed during the call, so the language has to be switched before it. It is
  // switched back at once, ahead of the checks.
  language::set_current(core::Lang::Es);
  const Json failed = refused("diagnostics_open_logs");
  language::set_current(core::Lang::En);
  ::unsetenv("XDG_STATE_HOME");
  const std::string dir = (state_home / "com.pilvar.app").string();
  EXPECT_EQ(failed["code"], "diagnostics.open_logs");
  // The sentence is the program's own, in the interface language, with the
  // folder to copy; the system's words stay in the detail and the log.
  EXPECT_EQ(failed["detail"], "no file manager");
  EXPECT_EQ(failed["message"], "No se pudo abrir la carpeta de registros: " + dir);
  EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning [pilvar_desktop_lib::diagnostics] couldn't open the logs folder " +
                                                  dir + ": no file manager"}));
}

TEST_F(Commands, TheWebsiteAndTheLicences) {
  EXPECT_TRUE(ok("about_open_website").is_null());
  ASSERT_EQ(shell().opener.uris().size(), 1u);
  // Only the eight characters of the scheme are compared, which leaves the address free to change.
  EXPECT_EQ(shell().opener.uris()[0].string().substr(0, 8), "https://");
  EXPECT_EQ(ok("about_licences").get<std::string>().substr(0, 17), "# Licence notices");
  shell().opener.fail_with("no browser");
  EXPECT_EQ(refused("about_open_website")["code"], "about.website");
}

TEST_F(Commands, TheRightClickSettingsAreThePrograms) {
  EXPECT_TRUE(ok("right_click_open_settings").is_null());
  // The command answers null; its effect is a single event sent to home's page.
  const auto sent = shell().windows.fake("home")->emitted();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event, events::kAppOpenSettings);
}

TEST_F(Commands, TheLanguageSwitchesForEveryLaterError) {
  const Json spanish = ok("language_set", R"({"setting":"Es"})");
  EXPECT_EQ(spanish["lang"], "es");
  EXPECT_EQ(spanish["chosen"], true);
  const Json error = refused("job_info", job_args(4000));
  // The language in use is the whole program's: English again for the tests after this one.
  EXPECT_EQ(ok("language_set", R"({"setting":"En"})")["lang"], "en");
  // The error was made while Spanish was in use and keeps its words, although the language is
  // English again by now.
  EXPECT_EQ(error["message"], "Este documento ya no está abierto.");
  // Every error also carries its sentence in the other language, with English first in the list.
  EXPECT_EQ(error["texts"][0]["message"], "This document is no longer open.");
  EXPECT_EQ(ok("language_get")["setting"], "En");
  // An unknown language fails while the argument is read, so the refusal is a plain string and the
  // setting stays.
  EXPECT_TRUE(refused("language_set", R"({"setting":"Fr"})").is_string());
}

TEST_F(Commands, IntakeAndLanguageViews) {
  const Json intake = ok("intake_current");
  EXPECT_EQ(intake["window"], "home");
  EXPECT_TRUE(intake["job"].is_null());
  EXPECT_EQ(intake["opening"], false);
  EXPECT_TRUE(ok("intake_cancel_scan").is_null());
  const Json language = ok("language_get");
  EXPECT_EQ(language["setting"], "System");
  // With the setting at System nothing in this test decides the language, so either one passes.
  EXPECT_TRUE(language["lang"] == "en" || language["lang"] == "es");
  EXPECT_TRUE(ok("right_click_status").contains("mechanism"));
}

}  // namespace commands_app_test
}  // namespace pilvar::desktop
