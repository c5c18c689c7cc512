// Saving through the commands with the real job manager into a scratch
// folder: one PDF with its collision question, a batch with apply-to-all and
// its cancel, a save over an input, opening and revealing the saved PDF, and
// a paste that is edited and saved.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "command_fixture.hpp"
#include "pilvar/desktop/language.hpp"
#include "support/scratch.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/windows.hpp"

namespace pilvar::desktop {
namespace commands_save_test {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Takes jobs from opening to a PDF on disk and checks both the JSON answer and the written bytes,
// which this helper reads whole; a file that can't be opened reads as empty. job_save either ends
// the save or stops at NeedsDecision, which job_save_with settles for one PDF and job_save_answer
// for a batch. Dialogs, opener, clipboard and renderer are fakes that a test sets up before the
// call that uses them. Later tests cover picking and adding files, rescanning a folder and the
// right-click entry, whose fixture moves the user's data and configuration folders into the
// scratch folder.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Saves : public ::testing::Test, public testing::CommandFixture {
 protected:
  Saves() { open_window("home"); }

  // The job's current revision rendered, so that a save has its PDF.
  engine::JobInfo rendered(const engine::JobInfo& job) {
    // Blocks until the render that opening the job started has arrived.
    sink().wait_rendered(job.job);
    // The info is handed back as it came, so opening and waiting fit in one expression.
    return job;
  }
};

TEST_F(Saves, OnePdfAndItsCollisionAnsweredBothWays) {
  const engine::JobInfo job = rendered(open_file_job("notes.md"));
  // Nothing is in the way yet, so the save goes through unasked and lands beside the source file.
  const Json saved = ok("job_save", job_args(job.job));
  EXPECT_EQ(saved["outcome"]["status"], "Saved");
  EXPECT_EQ(saved["outcome"]["file_name"], "notes.pdf");
  EXPECT_EQ(saved["close_window"], false);
  // The answer describes the output as it stands after the save, which is why the next save of the
  // same job collides.
  EXPECT_EQ(saved["output"]["exists"], true);
  ASSERT_TRUE(fs::exists(folder() / "notes.pdf"));
  // The bytes are kept to compare with the replaced file further down.
  const std::string first = read(folder() / "notes.pdf");
  EXPECT_EQ(first.substr(0, 5), "%PDF-");

  // The first PDF now holds the name. The save stops with a question and proposes the next free
  // name.
  const Json asked = ok("job_save", job_args(job.job));
  EXPECT_EQ(asked["outcome"]["status"], "NeedsDecision");
  EXPECT_EQ(asked["outcome"]["kind"], "Collision");
  EXPECT_EQ(asked["outcome"]["keep_both_name"], "notes (1).pdf");
  const Json kept = ok("job_save_with", job_args(job.job, R"("decision":"KeepBoth")"));
  EXPECT_EQ(kept["outcome"]["file_name"], "notes (1).pdf");
  EXPECT_TRUE(fs::exists(folder() / "notes (1).pdf"));

  // Back to a single PDF, so that a stray second copy after Replace would be noticed.
  fs::remove(folder() / "notes (1).pdf");
  // Other content is put in place first; otherwise a Replace that wrote nothing would pass the
  // comparison below.
  std::ofstream(folder() / "notes.pdf", std::ios::binary) << "old";
  // The decision is accepted here without a new job_save before it.
  const Json replaced = ok("job_save_with", job_args(job.job, R"("decision":"Replace")"));
  EXPECT_EQ(replaced["outcome"]["status"], "Saved");
  // The job hasn't changed since the first save, so replacing must give the very same bytes.
  EXPECT_EQ(read(folder() / "notes.pdf"), first);
  EXPECT_FALSE(fs::exists(folder() / "notes (1).pdf"));
}

TEST_F(Saves, AJobClosedAfterItsPdfWasWrittenStillHearsItWasSaved) {
  auto settings = state().settings->get();
  // This action opens the PDF before the window closes, which gives the test a point between
  // writing the file and answering the call.
  settings.after_save = engine::settings::AfterSave::OpenPdfAndClose;
  ASSERT_TRUE(state().settings->set(settings));
  const engine::JobInfo job = rendered(open_file_job("notes.md"));
  // The job goes while the saved PDF opens.
  shell().opener.on_open([&] { state().jobs->close(job.job); });
  const Json saved = ok("job_save", job_args(job.job));
  EXPECT_EQ(saved["outcome"]["status"], "Saved");
  EXPECT_EQ(saved["close_window"], true);
  // With the job gone there are no files left to list; the answer has an empty array instead of
  // failing with the unknown job.
  EXPECT_EQ(saved["files"], Json::array());
  EXPECT_TRUE(fs::exists(folder() / "notes.pdf"));
}

TEST_F(Saves, ABatchOfFourAnsweredForAllAtOnce) {
  const engine::JobInfo job = open_files({"a.md", "b.md", "c.md", "d.md"});
  // Separate mode gives each file a PDF of its own and so makes the save a batch.
  ASSERT_TRUE(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")")).is_object());
  // All four names are taken, so without apply-to-all the batch would have to ask four times.
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) std::ofstream(folder() / name) << "old";
  const Json asked = ok("job_save", job_args(job.job));
  ASSERT_EQ(asked["outcome"]["status"], "NeedsDecision") << asked.dump();
  EXPECT_EQ(asked["outcome"]["batch"]["total"], 4);
  // The batch stops at the first file, so of four files three are still to come.
  EXPECT_EQ(asked["outcome"]["batch"]["remaining"], 3);
  // A one-PDF answer can't be given to a batch.
  EXPECT_EQ(refused("job_save_with", job_args(job.job, R"("decision":"Replace")"))["code"], "engine.busy");
  // A batch that waits for an answer still holds the job, so a new save is turned away as well.
  EXPECT_EQ(refused("job_save", job_args(job.job))["code"], "engine.busy");
  // One answer covers the file asked about and the three after it, so the batch runs to its end
  // without another question.
  const Json done = ok("job_save_answer", job_args(job.job, R"("answer":{"choice":"Replace","apply_to_all":true})"));
  ASSERT_EQ(done["outcome"]["status"], "Finished") << done.dump();
  EXPECT_EQ(done["outcome"]["summary"]["saved"], 4);
  EXPECT_EQ(done["files"].size(), 4u);
  for (const char* name : {"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) EXPECT_EQ(read(folder() / name).substr(0, 5), "%PDF-");
  // The batch is over and no question is open, so a further answer has nothing to apply to.
  EXPECT_EQ(refused("job_save_answer", job_args(job.job, R"("answer":{"choice":"Skip","apply_to_all":false})"))["code"],
            "engine.not_asking");
}

TEST_F(Saves, ASecondCallCancelsTheBatchThatWaits) {
  const engine::JobInfo job = open_files({"a.md", "b.md"});
  ASSERT_TRUE(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")")).is_object());
  // Only the first file collides, which stops the batch before anything is written.
  std::ofstream(folder() / "a.pdf") << "old";
  ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "NeedsDecision");
  // While the batch waits, no other call is running that could report its end, so the cancel
  // itself answers with the summary.
  const Json cancelled = ok("job_save_cancel", job_args(job.job));
  ASSERT_EQ(cancelled["outcome"]["status"], "Finished") << cancelled.dump();
  EXPECT_EQ(cancelled["outcome"]["summary"]["cancelled"], true);
  EXPECT_EQ(cancelled["close_window"], false);
  // Cancelling at the question leaves the file it was about untouched.
  EXPECT_EQ(read(folder() / "a.pdf"), "old");
  // No batch now: nothing to cancel.
  EXPECT_TRUE(ok("job_save_cancel", job_args(job.job)).is_null());
}

TEST_F(Saves, ASecondCallCancelsTheBatchThatSaves) {
  // A cancelled batch is no completed save: the window stays.
  auto settings = state().settings->get();
  // With this setting a completed save would close the window, so close_window being false below
  // shows that the cancel made the difference.
  settings.after_save = engine::settings::AfterSave::CloseWindow;
  ASSERT_TRUE(state().settings->set(settings));
  const engine::JobInfo job = open_files({"a.md", "b.md", "c.md"});
  ASSERT_TRUE(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")")).is_object());
  // The render for the view must be over before requests are counted, or it could be taken for the
  // batch's first one.
  sink().wait_rendered(job.job);
  // Held renders start but don't finish, which keeps the batch inside its first file until the
  // cancel has arrived.
  render().hold();
  const std::size_t before = render().requests().size();
  std::optional<shell::CommandAnswer> saving;
  // job_save doesn't return before the batch ends, so it needs a thread of its own. Its answer is
  // read only after the join.
  std::thread first([&] { saving = call("job_save", job_args(job.job)); });
  // One request beyond the count proves that the batch is under way and not still about to start.
  ASSERT_TRUE(render().wait_started(before + 1));
  // The batch renders: the cancel stops it after the file under way, and
  // the call that saves answers with the summary.
  EXPECT_TRUE(ok("job_save_cancel", job_args(job.job)).is_null());
  // Released only after the cancel has been given; the other way round the batch could finish
  // first.
  render().release();
  first.join();
  ASSERT_TRUE(saving && saving->ok) << (saving ? saving->json : "no answer");
  const Json done = Json::parse(saving->json);
  ASSERT_EQ(done["outcome"]["status"], "Finished") << done.dump();
  EXPECT_EQ(done["outcome"]["summary"]["cancelled"], true);
  EXPECT_EQ(done["close_window"], false);
  // What was under way when the cancel came is finished; the rest is not.
  EXPECT_LT(done["outcome"]["summary"]["saved"].get<int>(), 3);
  EXPECT_TRUE(fs::exists(folder() / "a.pdf"));
  EXPECT_FALSE(fs::exists(folder() / "c.pdf"));
}

TEST_F(Saves, ASaveOverOneOfTheInputsIsRefused) {
  scratch_file("report.pdf", "%PDF-1.4\n");
  const engine::JobInfo job = open_files({"notes.md", "report.pdf"});
  // Report.pdf and the input report.pdf differ only in case. The save treats them as the same file
  // even though Linux would keep them apart.
  ASSERT_EQ(ok("job_set_output_name", job_args(job.job, R"("name":"Report")"))["file_name"], "Report.pdf");
  sink().wait_rendered(job.job);
  const engine::test::LogCapture log;
  const Json saved = ok("job_save", job_args(job.job));
  // The command itself succeeds; the failure is part of the outcome, so ok() is right here and not
  // refused().
  EXPECT_EQ(saved["outcome"]["status"], "Failed");
  EXPECT_EQ(saved["outcome"]["error"]["code"], "engine.output_is_input");
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().back().starts_with("warning [pilvar_desktop_lib::save_actions] the save of job " +
                                             std::to_string(job.job) + " failed: engine.output_is_input"))
      << log.lines().back();
  // The input keeps its exact bytes: the check comes before anything is written.
  EXPECT_EQ(read(folder() / "report.pdf"), "%PDF-1.4\n");
}

TEST_F(Saves, TheSavedPdfIsOpenedAndRevealed) {
  const engine::JobInfo job = rendered(open_file_job("notes.md"));
  // Opening needs a saved PDF, not merely a rendered one. The code is that of any failed open; the
  // detail tells the reason.
  const Json unsaved = refused("job_open_pdf", job_args(job.job));
  EXPECT_EQ(unsaved["code"], "shell.open_failed");
  EXPECT_EQ(unsaved["detail"], "nothing has been saved yet");
  EXPECT_EQ(refused("job_reveal_pdf", job_args(job.job))["code"], "shell.reveal_failed");
  ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "Saved");
  EXPECT_TRUE(ok("job_open_pdf", job_args(job.job)).is_null());
  EXPECT_TRUE(ok("job_reveal_pdf", job_args(job.job)).is_null());
  ASSERT_EQ(shell().opener.opened().size(), 1u);
  EXPECT_EQ(fs::path(shell().opener.opened()[0]).filename(), "notes.pdf");
  ASSERT_EQ(shell().opener.revealed().size(), 1u);
  EXPECT_EQ(shell().opener.revealed()[0], folder() / "notes.pdf");
  // The opener now refuses both opening and revealing, while the PDF is still on disk.
  shell().opener.fail_with("no viewer");
  const engine::test::LogCapture log;
  const Json failed = refused("job_reveal_pdf", job_args(job.job));
  EXPECT_EQ(failed["code"], "shell.reveal_failed");
  EXPECT_EQ(failed["detail"], "no viewer");
  const std::string pdf = (folder() / "notes.pdf").string();
  EXPECT_EQ(failed["message"], "The PDF couldn't be shown in its folder: " + pdf);
  // The language is switched for one call only, to show that the message follows it and the detail
  // doesn't.
  language::set_current(core::Lang::Es);
  const Json opening = refused("job_open_pdf", job_args(job.job));
  language::set_current(core::Lang::En);
  EXPECT_EQ(opening["message"], "No se pudo abrir el PDF: " + pdf);
  EXPECT_EQ(opening["detail"], "no viewer");
  // The log has one line for each failure in the order of the calls. Both are in English, though
  // the second call ran under Spanish.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"warning [pilvar_desktop_lib::save_actions] couldn't show " + pdf +
                                          " in its folder: no viewer",
                                      "warning [pilvar_desktop_lib::save_actions] couldn't open " + pdf + ": no viewer"}));
  // An unknown job is reported as such and not as a PDF that couldn't be opened.
  EXPECT_EQ(refused("job_open_pdf", job_args(job.job + 50))["code"], "engine.no_job");
}

// A PDF deleted after it was saved can't be shown in its folder, as it
// can't be opened; one reached through a link is shown where it really is.
TEST_F(Saves, ADeletedPdfIsNotRevealed) {
  fs::create_directories(folder() / "real");
  fs::create_directory_symlink(folder() / "real", folder() / "linked");
  const engine::JobInfo job = rendered(open_file_job("notes.md"));
  // The folder is set on the job manager directly, so no dialog is involved; the job knows it by
  // the link's path.
  ASSERT_TRUE(state().jobs->set_output_folder(job.job, folder() / "linked"));
  ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "Saved");
  EXPECT_TRUE(ok("job_reveal_pdf", job_args(job.job)).is_null());
  ASSERT_EQ(shell().opener.revealed().size(), 1u);
  // The scratch folder may itself be reached through a link, so its path is resolved before the
  // comparison as well.
  EXPECT_EQ(shell().opener.revealed()[0], fs::canonical(folder()) / "real" / "notes.pdf");
  // The file is removed at its real place, which leaves the link and both folders standing.
  fs::remove(folder() / "real" / "notes.pdf");
  const Json gone = refused("job_reveal_pdf", job_args(job.job));
  EXPECT_EQ(gone["code"], "shell.reveal_failed");
  EXPECT_FALSE(gone["detail"].get<std::string>().empty());
  // Still one: the missing file is noticed before the opener is asked to show anything.
  EXPECT_EQ(shell().opener.revealed().size(), 1u);
}

// An after-save action follows only a save that did what it was asked:
// a batch whose files were all skipped, or that was cancelled, closes
// nothing and opens nothing.
TEST_F(Saves, ABatchThatSavedNothingRunsNoAfterSaveAction) {
  // Both rounds share one fixture, so the settings and the opener's record carry over from the
  // first to the second.
  for (const auto action : {engine::settings::AfterSave::CloseWindow, engine::settings::AfterSave::OpenPdfAndClose}) {
    auto settings = state().settings->get();
    settings.after_save = action;
    ASSERT_TRUE(state().settings->set(settings));
    // Both targets are put back to "old" each round, since the round before replaced them.
    std::ofstream(folder() / "a.pdf") << "old";
    std::ofstream(folder() / "b.pdf") << "old";
    const engine::JobInfo job = open_files({"a.md", "b.md"});
    ASSERT_TRUE(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")")).is_object());
    ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "NeedsDecision");
    const Json skipped = ok("job_save_answer", job_args(job.job, R"("answer":{"choice":"Skip","apply_to_all":true})"));
    ASSERT_EQ(skipped["outcome"]["status"], "Finished") << skipped.dump();
    // All files were skipped, so the batch is finished but has saved nothing, and neither action
    // may follow.
    EXPECT_EQ(skipped["outcome"]["summary"]["saved"], 0);
    EXPECT_EQ(skipped["close_window"], false);

    // With a.pdf gone the first file is saved unasked and only b.pdf raises a question.
    fs::remove(folder() / "a.pdf");
    ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "NeedsDecision");
    // Only one question is open, so a single answer without apply-to-all ends the batch. Both PDFs
    // are written this time and the window is told to close.
    const Json cancelled = ok("job_save_answer", job_args(job.job, R"("answer":{"choice":"Replace","apply_to_all":false})"));
    ASSERT_EQ(cancelled["outcome"]["status"], "Finished") << cancelled.dump();
    EXPECT_EQ(cancelled["close_window"], true);
    EXPECT_TRUE(ok("job_close", job_args(job.job)).is_null());
  }
  // The single open belongs to the completed batch under OpenPdfAndClose. CloseWindow opens
  // nothing, and neither skipped batch does.
  EXPECT_EQ(shell().opener.opened().size(), 1u);
}

TEST_F(Saves, TheFolderDialogCancelledChangesNothing) {
  const engine::JobInfo job = open_file_job("notes.md");
  // A dialog given no answer counts as cancelled, and the command then answers null.
  EXPECT_TRUE(ok("job_choose_folder", job_args(job.job, R"("start":"Current")")).is_null());
  fs::create_directories(folder() / "out");
  // An answer serves one dialog only, which is why the same folder has to be given again further
  // down.
  shell().dialogs.answer_folder(folder() / "out");
  const Json chosen = ok("job_choose_folder", job_args(job.job, R"("start":"Documents")"));
  EXPECT_EQ(chosen["folder_name"], "out");
  EXPECT_EQ(refused("job_choose_folder", job_args(job.job + 9, R"("start":"Current")"))["code"], "engine.no_job");
  // A batch's folder question: the dialog comes first, the job is looked at
  // once a folder was chosen.
  EXPECT_TRUE(ok("job_save_choose_folder", job_args(job.job, R"("applyToAll":true)")).is_null());
  shell().dialogs.answer_folder(folder() / "out");
  // A folder was chosen, so the command gets as far as the job and finds no batch waiting there.
  EXPECT_EQ(refused("job_save_choose_folder", job_args(job.job, R"("applyToAll":true)"))["code"], "engine.not_asking");
  // The unknown job of job_choose_folder was refused before any dialog.
  EXPECT_EQ(shell().dialogs.asked().size(), 4u);
}

TEST_F(Saves, APasteIsEditedThenSavedAndItsFolderRemembered) {
  // The value is copied because setenv may invalidate the pointer that getenv returned.
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", folder().c_str(), 1);
  // The paste below is to be saved in Documents under the replaced HOME, so the folder is made
  // before the paste happens.
  fs::create_directories(folder() / "Documents");
  clipboard().held_text = "# Shopping\n\nbread";
  const Json job = ok("clipboard_paste");
  ::setenv("HOME", home.c_str(), 1);
  const engine::JobId id = job["job"];
  // A paste gives the calling window its job and leaves it ready for the next command, no longer
  // busy.
  EXPECT_EQ(state().windows.lock()->find("home")->job, id);
  EXPECT_FALSE(state().windows.lock()->find("home")->busy);
  EXPECT_EQ(ok("job_paste_text", job_args(id)), "# Shopping\n\nbread");
  const Json updated = ok("job_update_text", job_args(id, R"("text":"# Groceries\n\nbread and milk")"));
  EXPECT_TRUE(updated["rev"].is_number());
  // The name follows the text's heading: "# Groceries" becomes Groceries.pdf, in place of a name
  // from the first text.
  EXPECT_EQ(updated["output"]["file_name"], "Groceries.pdf");
  // The page's Paste would replace edited text: it asks first.
  EXPECT_EQ(ok("job_paste", job_args(id, R"("replaceEdits":false)"))["status"], "ConfirmReplace");
  // The edit made a new revision, and the save needs the PDF of that one.
  sink().wait_rendered(id);
  const Json saved = ok("job_save", job_args(id));
  ASSERT_EQ(saved["outcome"]["status"], "Saved") << saved.dump();
  // HOME was already restored before the save, so the folder was settled when the text was pasted.
  EXPECT_TRUE(fs::exists(folder() / "Documents" / "Groceries.pdf"));
  EXPECT_EQ(state().settings->get().last_paste_folder, folder() / "Documents");
  // The same clipboard is pasted again, now with leave to drop the edits, so no question comes
  // back.
  EXPECT_EQ(ok("job_paste", job_args(id, R"("replaceEdits":true)"))["status"], "Replaced");
}

TEST_F(Saves, AnEmptyClipboardIsTheWindowsLastIntakeError) {
  const Json failed = refused("clipboard_paste");
  EXPECT_EQ(failed["code"], "paste.empty");
  // The lock is kept in a variable to the end of the test because home points into the table it
  // guards.
  auto table = state().windows.lock();
  const windows::Slot* home = table->find("home");
  ASSERT_NE(home, nullptr);
  ASSERT_TRUE(home->error);
  EXPECT_EQ(home->error->code, "paste.empty");
  // A failed paste must not leave the window busy or with half a job.
  EXPECT_FALSE(home->busy);
  EXPECT_FALSE(home->job);
}

TEST_F(Saves, TheClipboardsImageReplacesAnUneditedPaste) {
  const engine::JobInfo job = open_paste_job("words");
  clipboard().held_image = engine::testing::small_image();
  // The text was never edited, so the paste is replaced without a question even though
  // replaceEdits is false.
  const Json replaced = ok("job_paste_image", job_args(job.job, R"("replaceEdits":false)"));
  EXPECT_EQ(replaced["status"], "Replaced");
  // The content changes but the job keeps its id, so the window goes on showing the same job.
  EXPECT_EQ(replaced["job"]["job"], job.job);
  // An image paste still counts as pasted: its text is empty, not refused as it would be for a job
  // made from files.
  EXPECT_EQ(ok("job_paste_text", job_args(job.job)), "");
  EXPECT_EQ(refused("job_paste_image", job_args(open_file_job().job, R"("replaceEdits":true)"))["code"],
            "engine.not_pasted");
}

TEST_F(Saves, TheSummaryOfTheLastBatchIsCopied) {
  const engine::JobInfo job = open_files({"a.md", "b.md"});
  ASSERT_TRUE(ok("job_set_mode", job_args(job.job, R"("mode":"Separate")")).is_object());
  // No PDF stands in the way, so the batch runs through in one call and leaves a summary to copy.
  ASSERT_EQ(ok("job_save", job_args(job.job))["outcome"]["status"], "Finished");
  EXPECT_TRUE(ok("job_copy_summary", job_args(job.job)).is_null());
  ASSERT_EQ(clipboard().written.size(), 1u);
  EXPECT_NE(clipboard().written[0].find("a.md"), std::string::npos);
}

}  // namespace commands_save_test
}  // namespace pilvar::desktop

namespace pilvar::desktop {
namespace commands_files_test {

using Json = nlohmann::json;
namespace fs = std::filesystem;

class Files : public ::testing::Test, public testing::CommandFixture {
 protected:
  Files() { open_window("home"); }
};

TEST_F(Files, TheOpenDialogOffersTheSupportedKindsAndNothingWhenCancelled) {
  // A cancelled file dialog gives an empty list, where the folder dialogs answer null.
  EXPECT_EQ(ok("dialog_open_files"), Json::array());
  const auto filters = shell().dialogs.filters();
  ASSERT_EQ(filters.size(), 2u);
  EXPECT_EQ(filters[0].name, "Supported files");
  EXPECT_NE(std::find(filters[0].patterns.begin(), filters[0].patterns.end(), "*.md"), filters[0].patterns.end());
  EXPECT_EQ(filters[1].patterns, std::vector<std::string>{"*"});
  // Neither file exists: the dialog's paths are passed on in their order without being looked at.
  shell().dialogs.answer_files({folder() / "a.md", folder() / "b.txt"});
  EXPECT_EQ(ok("dialog_open_files"), Json::array({(folder() / "a.md").string(), (folder() / "b.txt").string()}));
  EXPECT_FALSE(state().windows.lock()->find("home")->busy);
}

TEST_F(Files, FilesOpenAsTheWindowsJobAndJoinIt) {
  scratch_file("a.md", "# A\n");
  scratch_file("b.md", "# B\n");
  // The path goes into the JSON unescaped, so the scratch folder's name must not contain quotes or
  // backslashes.
  const Json opened = ok("job_open", R"({"paths":[")" + (folder() / "a.md").string() + R"("]})");
  const engine::JobId job = opened["job"];
  EXPECT_EQ(state().windows.lock()->find("home")->job, job);
  const Json added = ok("job_add_files", job_args(job, R"("paths":[")" + (folder() / "b.md").string() + R"("])"));
  EXPECT_EQ(added["files"].size(), 2u);
  // The unknown job is refused even though there is nothing to add.
  EXPECT_EQ(refused("job_add_files", job_args(job + 7, R"("paths":[])"))["code"], "engine.no_job");
}

TEST_F(Files, AFolderRescanReportsToTheCallingWindow) {
  fs::create_directories(folder() / "tree" / "deep");
  // One file at the top and one a level below, so the count tells whether subfolders were read: 1
  // without them, 2 with them.
  scratch_file("tree/a.md", "# A\n");
  scratch_file("tree/deep/b.md", "# B\n");
  const Json opened = ok("job_open", R"({"paths":[")" + (folder() / "tree").string() + R"("]})");
  const engine::JobId job = opened["job"];
  const Json flat = ok("job_set_scan", job_args(job, R"("scan":{"subfolders":false})"));
  EXPECT_EQ(flat["files"].size(), 1u);
  const Json deep = ok("job_set_scan", job_args(job, R"("scan":{"subfolders":true})"));
  EXPECT_EQ(deep["files"].size(), 2u);
  // The progress went to the calling window, naming it.
  bool reported = false;
  for (const auto& sent : shell().windows.fake("home")->emitted()) {
    if (sent.event != "intake://scan-progress") continue;
    reported = true;
    EXPECT_EQ(Json::parse(sent.payload)["window"], "home");
  }
  EXPECT_TRUE(reported);
  // Each scan has to sign off when it ends, the refused and the successful alike; a count left
  // over would keep the window marked as scanning.
  EXPECT_EQ(state().scans.running("home"), 0u);
  EXPECT_EQ(refused("job_set_scan", job_args(job + 3, R"("scan":{})"))["code"], "engine.no_job");
}

}  // namespace commands_files_test
}  // namespace pilvar::desktop

namespace pilvar::desktop {
namespace commands_right_click_test {

using Json = nlohmann::json;

// The user's data and configuration folders inside the scratch folder.
class RightClickCommand : public ::testing::Test, public testing::CommandFixture {
 protected:
  // The variables are redirected before anything is called, so the entry is never written among
  // the user's own files.
  RightClickCommand() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      // Only variables that were set are kept, so that the destructor can tell an unset one from
      // an empty one.
      if (const char* old = std::getenv(name)) saved_.emplace_back(name, old);
    }
    ::setenv("XDG_DATA_HOME", (folder() / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder() / "config").c_str(), 1);
    open_window("home");
  }
  // Both are unset first and then those with an old value are set again, so a variable that didn't
  // exist before doesn't exist afterwards.
  ~RightClickCommand() override {
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(RightClickCommand, TheEntryIsSetAsAskedAndItsRealStateAnswered) {
  const Json on = ok("right_click_set", R"({"enabled":true})");
  EXPECT_EQ(on["enabled"], true);
  EXPECT_EQ(on["ask_consent"], false);
  // Asked again through another command, so the state is read back and not just echoed.
  EXPECT_EQ(ok("right_click_status")["enabled"], true);
  const Json off = ok("right_click_set", R"({"enabled":false})");
  EXPECT_EQ(off["enabled"], false);
  EXPECT_EQ(ok("right_click_status")["enabled"], false);
  // The choice is kept in the settings too, apart from the entry itself.
  EXPECT_EQ(state().settings->get().right_click, engine::settings::RightClick::Disabled);
}

}  // namespace commands_right_click_test
}  // namespace pilvar::desktop
