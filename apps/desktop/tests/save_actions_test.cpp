/*
 * Checks what follows a save: whether the window closes, whether the PDF opens, and which error
 * the caller gets when there is no PDF to show. Most tests start from `saved_job`, which renders a
 * file job, ties it to the window "job-1" and saves it. The setting is then changed and the action
 * run against the fake shell, whose opener and dialogs record what they were asked.
 */
#include "pilvar/desktop/save_actions.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.hpp"
#include "pilvar/desktop/state.hpp"
#include "support/scratch.hpp"

namespace pilvar::desktop {
namespace save_actions_test {

using engine::settings::AfterSave;

class SaveActions : public ::testing::Test {
 protected:
  // A job of one file that has been saved once, in the window "job-1".
  engine::JobId saved_job() {
    // The helpers of this fixture that return a value use EXPECT, since gtest's ASSERT macros work
    // only in functions returning void.
    const engine::JobInfo job = fixture_.open_file_job("notes.md");
    // This adds only the state's record of the window; a test that needs the shell's window as
    // well has to build it.
    fixture_.state().windows.lock()->insert("job-1", {});
    fixture_.give_job("job-1", job.job);
    const auto saved = fixture_.state().jobs->save_when_rendered(job.job, std::nullopt);
    EXPECT_TRUE(saved);
    return job.job;
  }
  void set_after_save(AfterSave value) {
    auto settings = fixture_.state().settings->get();
    settings.after_save = value;
    ASSERT_TRUE(fixture_.state().settings->set(settings));
  }
  std::filesystem::path saved_pdf(engine::JobId job) {
    // The result has two layers: the lookup itself can fail, and a known job may have no saved
    // file. Both become an empty path here.
    auto path = fixture_.state().jobs->last_saved(job);
    return path && *path ? **path : std::filesystem::path();
  }

  testing::AppFixture fixture_;
};

TEST_F(SaveActions, AfterSaveFollowsItsSetting) {
  const engine::JobId job = saved_job();
  // Without this check an empty path could be compared with the opener's list further down and
  // hide a save that never happened.
  ASSERT_FALSE(saved_pdf(job).empty());

  set_after_save(AfterSave::ShowConfirmation);
  // The returned bool says whether the window should close: false for ShowConfirmation, true for
  // CloseWindow.
  EXPECT_FALSE(save_actions::after_save(fixture_.app(), "job-1", job));
  set_after_save(AfterSave::CloseWindow);
  EXPECT_TRUE(save_actions::after_save(fixture_.app(), "job-1", job));
  // Neither of the two settings so far may have touched the opener, so the single path expected
  // below comes from OpenPdfAndClose alone.
  EXPECT_TRUE(fixture_.shell().opener.opened().empty());

  set_after_save(AfterSave::OpenPdfAndClose);
  EXPECT_TRUE(save_actions::after_save(fixture_.app(), "job-1", job));
  EXPECT_EQ(fixture_.shell().opener.opened(), std::vector<std::filesystem::path>{saved_pdf(job)});
}

TEST_F(SaveActions, APdfThatCantBeOpenedKeepsTheWindowOpen) {
  const engine::JobId job = saved_job();
  set_after_save(AfterSave::OpenPdfAndClose);
  fixture_.shell().opener.fail_with("no such file");
  const engine::test::LogCapture log;
  // `after_save` has no error to return, so a failed open shows up as false and one logged
  // warning. `open_pdf` below hands the same failure back to its caller instead.
  EXPECT_FALSE(save_actions::after_save(fixture_.app(), "job-1", job));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.lines()[0].starts_with("warning [pilvar_desktop_lib::save_actions] couldn't open /"));
  EXPECT_TRUE(log.lines()[0].ends_with("notes.pdf: no such file")) << log.lines()[0];

  const auto failed = save_actions::open_pdf(fixture_.app(), job);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "shell.open_failed");
  EXPECT_EQ(failed.error().detail, "no such file");
}

TEST_F(SaveActions, NothingSavedYetIsTheCallersCode) {
  const engine::JobInfo job = fixture_.open_file_job("notes.md");
  const auto open = save_actions::open_pdf(fixture_.app(), job.job);
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().code, "shell.open_failed");
  EXPECT_EQ(open.error().detail, "nothing has been saved yet");
  // The caller passes the code for the action it was attempting, so the same missing file is
  // reported as a failed reveal here and a failed open above.
  const auto reveal = save_actions::saved_path(fixture_.app(), job.job, error::ShellCode::RevealFailed);
  ASSERT_FALSE(reveal);
  EXPECT_EQ(reveal.error().code, "shell.reveal_failed");
  EXPECT_EQ(reveal.error().detail, "nothing has been saved yet");
  // No job was opened under this id; an unknown job is an error as well, not an empty path.
  EXPECT_FALSE(save_actions::saved_path(fixture_.app(), 999, error::ShellCode::RevealFailed));
}

TEST_F(SaveActions, TheSaveResultCarriesTheJobsOutputAndFiles) {
  const engine::JobId job = saved_job();
  // A second save of the same job, made only to have a real outcome to pass on.
  auto outcome = fixture_.state().jobs->save(job);
  ASSERT_TRUE(outcome);
  const auto result = save_actions::save_result(fixture_.app(), job, *outcome, true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->close_window);
  EXPECT_EQ(result->files.size(), 1u);
  EXPECT_EQ(result->output, *fixture_.state().jobs->output(job));
  // A valid outcome is not enough: the output and files are looked up by job, so an unknown id
  // fails.
  EXPECT_FALSE(save_actions::save_result(fixture_.app(), 999, *outcome, false));
}

TEST_F(SaveActions, TheFolderDialogSitsOverTheJobsWindowAndStartsInAnExistingFolder) {
  const engine::JobId job = saved_job();
  // The dialog's parent has to exist in the shell, not just in the state's table.
  windows::build_job_window(fixture_.app(), "job-1");
  const std::filesystem::path start = fixture_.folder() / "out";
  std::filesystem::create_directories(start);

  fixture_.shell().dialogs.answer_folder(start);
  EXPECT_EQ(dialog::pick_folder(fixture_.app(), job, start), start);
  // With the folder gone, the dialog must still be shown, but without a start folder:
  // `asked[1].start` is empty.
  std::filesystem::remove(start);
  EXPECT_EQ(dialog::pick_folder(fixture_.app(), job, start), std::nullopt);
  // A job without a window gets a dialog of its own.
  const engine::JobInfo lone = fixture_.open_file_job("lone.md");
  EXPECT_EQ(dialog::pick_folder(fixture_.app(), lone.job, start), std::nullopt);

  const auto asked = fixture_.shell().dialogs.asked();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[0].parent, "job-1");
  EXPECT_EQ(asked[0].start, start);
  EXPECT_EQ(asked[1].parent, "job-1");
  EXPECT_EQ(asked[1].start, std::filesystem::path());
  // An empty parent stands for a dialog that belongs to no window.
  EXPECT_EQ(asked[2].parent, "");
}

}  // namespace save_actions_test
}  // namespace pilvar::desktop
