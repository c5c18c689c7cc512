// Paste jobs: opening one from the clipboard, its name and folder, pasting
// again with and without edits (the clipboard left unread when the person
// must be asked), text edits and their revisions, the unsaved state a save
// clears, the image that replaces the text, and the refusals.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/engine/job.hpp"
#include "support/fake_clipboard.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace paste_test {

using testing::FakeClipboard;
using testing::FakeRunning;

// Nothing here creates this folder or writes into it. Tests only compare the job's output folder
// with it, and save() only assigns a path below it.
const std::filesystem::path kFolder = "/pilvar-paste-test/Documents";

// The info is a snapshot taken at opening, and later edits do not touch it. That makes
// pasted.info.rev the baseline from which tests count revisions.
struct Pasted {
  JobId job = 0;
  JobInfo info;
};

// googletest builds a new fixture for each test, so each one starts with its own fake clipboard
// and its own manager. A test fills held_text or held_image first and then calls open(), because
// open() reads the clipboard at once.
class PasteJobs : public ::testing::Test {
 protected:
  // A paste job of the fake clipboard's content.
  Pasted open() {
    auto content = clipboard::paste_source(clipboard_);
    EXPECT_TRUE(content) << content.error().code();
    auto info = running_.manager().open_paste(*content, settings::JobStart{}, kFolder);
    EXPECT_TRUE(info) << info.error().code();
    return {info->job, *info};
  }

  // The clipboard is read when the manager calls the returned function, not when reader() runs.
  // That lets text_reads show whether paste_into touched the clipboard at all. The function
  // captures this, so it must not outlive the fixture.
  PasteReader reader() {
    return [this] { return clipboard::paste_source(clipboard_); };
  }
  // Takes the image even when the clipboard also holds text, where paste_source would pick the
  // text.
  PasteReader image_reader() {
    return [this] { return clipboard::paste_image_source(clipboard_); };
  }

  // Asks the manager afresh, so the flags are those of this moment and not of the opening. The
  // fallback value lets a job without paste state end in a recorded failure instead of an access
  // to an empty optional.
  PasteInfo paste_of(JobId job) {
    auto info = running_.manager().info(job);
    EXPECT_TRUE(info);
    EXPECT_TRUE(info->paste);
    return info->paste.value_or(PasteInfo{});
  }

  // What a save of the job stores once its file is written.
  void save(JobId job) {
    // No file is written: the slot is only put in the state that follows a save. The text marked
    // as saved is the one text_to_save returned, and last_saved is what paste_folder_saved later
    // takes its folder from. A failed ASSERT_TRUE leaves only this lambda, so the two assignments
    // after it are skipped while the calling test goes on.
    running_.manager().with_slot(job, [](slot::Slot& slot) {
      const std::optional<std::string> text = paste::text_to_save(slot);
      ASSERT_TRUE(text);
      paste::mark_saved(slot, *text);
      slot.last_saved = kFolder / "Notes.pdf";
    });
  }

  FakeClipboard clipboard_;
  FakeRunning running_;
};

TEST_F(PasteJobs, TextBecomesAJobNamedAfterItsHeading) {
  // Starts with a UTF-8 byte order mark and uses CRLF line ends, both of which must be gone from
  // paste_text below. The mark sits before the "#", so the heading is found only if the mark is
  // dropped first.
  clipboard_.held_text = "\xEF\xBB\xBF# Meeting notes\r\n\r\n- **Who**: everyone\r\n- *What*: `plans`\r\n\r\n## Next\r\n";
  const Pasted pasted = open();
  const JobInfo& info = pasted.info;
  ASSERT_EQ(info.files.size(), 1u);
  EXPECT_EQ(info.files[0].name, "Pasted text");
  EXPECT_EQ(info.mode, JobMode::Single);
  EXPECT_EQ(info.kind, core::SourceKind::Markdown);
  EXPECT_EQ(info.output.file_name, "Meeting notes.pdf");
  EXPECT_EQ(info.output.folder, kFolder.string());
  ASSERT_TRUE(info.paste);
  // The four flags are, in order, edited, unsaved, image and image_too, the same order as the JSON
  // keys checked at the end of this test.
  EXPECT_EQ(*info.paste, (PasteInfo{false, false, false, false}));
  EXPECT_TRUE(running_.manager().is_paste(pasted.job));
  EXPECT_FALSE(running_.manager().has_unsaved_edits(pasted.job));
  // The normalised text is the pasted text.
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or(""), "# Meeting notes\n\n- **Who**: everyone\n- *What*: `plans`\n\n## Next\n");
  EXPECT_TRUE(running_.sink().outcome_of(pasted.job, info.rev));

  // An ordered_json keeps the order in which keys were inserted, where a plain nlohmann::json
  // would sort them. Comparing the collected keys therefore pins their order as well as their
  // names.
  const nlohmann::ordered_json json = info.to_json()["paste"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"edited", "unsaved", "image", "image_too"}));
}

TEST_F(PasteJobs, TextAndAnImageGiveTextThatTheImageCanReplace) {
  clipboard_.held_text = "Some words";
  clipboard_.held_image = testing::small_image();
  const Pasted pasted = open();
  ASSERT_TRUE(pasted.info.paste);
  EXPECT_TRUE(pasted.info.paste->image_too);
  EXPECT_FALSE(pasted.info.paste->image);
  // The image is noticed, since image_too is set, but its data is not read while the text is the
  // content in use.
  EXPECT_EQ(clipboard_.image_reads, 0);

  // The text has not been edited, so passing false for the confirmation still replaces it without
  // a question.
  const auto replaced = running_.manager().paste_into(pasted.job, false, image_reader());
  ASSERT_TRUE(replaced) << replaced.error().code();
  const auto* job = std::get_if<PasteResult::Replaced>(&replaced->value);
  ASSERT_NE(job, nullptr);
  ASSERT_TRUE(job->job.paste);
  // Now image is set and image_too is cleared: the picture is the content itself, no longer an
  // alternative to the text.
  EXPECT_EQ(*job->job.paste, (PasteInfo{false, false, true, false}));
  EXPECT_EQ(job->job.kind, core::SourceKind::Image);
  EXPECT_GT(job->job.rev, pasted.info.rev);
  EXPECT_TRUE(job->job.output.file_name.starts_with("Pasted image ")) << job->job.output.file_name;
  // The fallback "x" tells two outcomes apart: an error would yield "x", while a paste without
  // text succeeds and yields an empty string.
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or("x"), "");
  // The job is still a paste job, yet it has no text to edit, so update_text answers with the same
  // code as for a job that was never pasted.
  const auto edit = running_.manager().update_text(pasted.job, "text again");
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error().code(), "engine.not_pasted");
  EXPECT_EQ(replaced->to_json()["status"], "Replaced");
  EXPECT_EQ(replaced->to_json()["job"]["job"], pasted.job);
}

TEST_F(PasteJobs, EditedTextIsReplacedOnlyWhenThePersonSaysSo) {
  clipboard_.held_text = "# First\n\nOne.";
  const Pasted pasted = open();
  const auto edited = running_.manager().update_text(pasted.job, "# First\n\nOne, then two.");
  ASSERT_TRUE(edited);
  // One accepted edit raises the revision by exactly one.
  EXPECT_EQ(edited->rev, pasted.info.rev + 1);
  EXPECT_EQ(paste_of(pasted.job), (PasteInfo{true, true, false, false}));
  EXPECT_TRUE(running_.manager().has_unsaved_edits(pasted.job));

  clipboard_.held_text = "# Second\n\nTwo.";
  // Opening has already read the clipboard, so the count is noted here and only a change from it
  // would mean another read.
  const int reads = clipboard_.text_reads;
  const auto asked = running_.manager().paste_into(pasted.job, false, reader());
  ASSERT_TRUE(asked);
  EXPECT_TRUE(std::holds_alternative<PasteResult::ConfirmReplace>(asked->value));
  EXPECT_EQ(asked->to_json(), nlohmann::ordered_json({{"status", "ConfirmReplace"}}));
  // Whether to ask is decided from the state of the job before the reader is called, so an
  // unanswered question costs no clipboard read and leaves the edited text in place.
  EXPECT_EQ(clipboard_.text_reads, reads);
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or(""), "# First\n\nOne, then two.");

  // The same call with the confirmation given. The new text becomes the pasted text that later
  // edits are compared with, so edited and unsaved are both cleared, and the output name is taken
  // from the new heading.
  const auto replaced = running_.manager().paste_into(pasted.job, true, reader());
  ASSERT_TRUE(replaced);
  const auto* job = std::get_if<PasteResult::Replaced>(&replaced->value);
  ASSERT_NE(job, nullptr);
  EXPECT_EQ(*job->job.paste, (PasteInfo{false, false, false, false}));
  EXPECT_EQ(job->job.output.file_name, "Second.pdf");
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or(""), "# Second\n\nTwo.");
}

// Being edited is the result of comparing the current text with the pasted one, not a mark that
// the first edit leaves behind. The revision still counts both changes: from r it goes to r + 1
// for "Other words" and to r + 2 for the way back. With the flags clear, the next paste goes
// through without confirmation.
TEST_F(PasteJobs, EditingBackToThePastedTextNeedsNoQuestion) {
  clipboard_.held_text = "Pasted words";
  const Pasted pasted = open();
  ASSERT_TRUE(running_.manager().update_text(pasted.job, "Other words"));
  const auto back = running_.manager().update_text(pasted.job, "Pasted words");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rev, pasted.info.rev + 2);
  EXPECT_EQ(paste_of(pasted.job), (PasteInfo{false, false, false, false}));

  clipboard_.held_text = "Newer words";
  const auto replaced = running_.manager().paste_into(pasted.job, false, reader());
  ASSERT_TRUE(replaced);
  EXPECT_TRUE(std::holds_alternative<PasteResult::Replaced>(replaced->value));
}

TEST_F(PasteJobs, AnEditThatNormalisesToTheSameTextRendersNothing) {
  clipboard_.held_text = "Line one\nLine two\n";
  const Pasted pasted = open();
  // The first render has to be finished before the requests are counted, or its own request could
  // arrive later and look like one caused by the edit.
  ASSERT_TRUE(running_.sink().outcome_of(pasted.job, pasted.info.rev));
  const std::size_t renders = running_.render().requests().size();
  // The byte order mark and the CRLF line ends vanish in normalising, which leaves exactly the
  // pasted text. The call succeeds and reports the unchanged revision.
  const auto same = running_.manager().update_text(pasted.job, "\xEF\xBB\xBFLine one\r\nLine two\r\n");
  ASSERT_TRUE(same);
  EXPECT_EQ(same->rev, pasted.info.rev);
  // A render that is queued or running might not have reached the fake renderer yet. Checking that
  // the slot is idle first makes the equal request count conclusive.
  bool idle = false;
  running_.manager().with_slot(pasted.job, [&](const slot::Slot& slot) { idle = !slot.queued && !slot.rendering; });
  EXPECT_TRUE(idle);
  EXPECT_EQ(running_.render().requests().size(), renders);
  const nlohmann::ordered_json json = same->to_json();
  EXPECT_EQ(json["rev"], pasted.info.rev);
  EXPECT_EQ(json["output"]["file_name"], same->output.file_name);
}

TEST_F(PasteJobs, TheOutputNameFollowsTheHeadingUntilOneIsTyped) {
  clipboard_.held_text = "# Draft\n\nText.";
  const Pasted pasted = open();
  const auto renamed = running_.manager().update_text(pasted.job, "# Final report\n\nText.");
  ASSERT_TRUE(renamed);
  EXPECT_EQ(renamed->output.file_name, "Final report.pdf");
  EXPECT_EQ(renamed->output.folder, kFolder.string());
  // Once a name is set, it wins over later headings: "# Another" would otherwise give
  // "Another.pdf". The extension is added to the typed name.
  ASSERT_TRUE(running_.manager().set_output_name(pasted.job, "Mine"));
  const auto kept = running_.manager().update_text(pasted.job, "# Another\n\nText.");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->output.file_name, "Mine.pdf");
}

TEST_F(PasteJobs, ASaveClearsUnsavedButNotEdited) {
  clipboard_.held_text = "Before";
  const Pasted pasted = open();
  // Before the first save there is no saved folder to report, even though the job already has an
  // output folder.
  EXPECT_FALSE(running_.manager().paste_folder_saved(pasted.job));
  ASSERT_TRUE(running_.manager().update_text(pasted.job, "After"));
  save(pasted.job);
  // The two flags have different baselines: edited compares with the pasted text "Before", unsaved
  // with the text last saved, "After". Saving moves only the second baseline, so the next edit
  // sets unsaved again.
  EXPECT_EQ(paste_of(pasted.job), (PasteInfo{true, false, false, false}));
  EXPECT_FALSE(running_.manager().has_unsaved_edits(pasted.job));
  EXPECT_EQ(running_.manager().paste_folder_saved(pasted.job), kFolder);
  ASSERT_TRUE(running_.manager().update_text(pasted.job, "After that"));
  EXPECT_TRUE(running_.manager().has_unsaved_edits(pasted.job));
}

TEST_F(PasteJobs, TooMuchEditedTextIsRefused) {
  clipboard_.held_text = "Short";
  const Pasted pasted = open();
  // One byte over the limit is the smallest text that must be refused. The letter takes one byte
  // in UTF-8, so the string length equals the byte count.
  const auto over = running_.manager().update_text(pasted.job, std::string(clipboard::kMaxTextBytes + 1, 'a'));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), "paste.too_large");
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or(""), "Short");
}

TEST_F(PasteJobs, ABatchSaveHoldsPastesAndEdits) {
  clipboard_.held_text = "Text";
  const Pasted pasted = open();
  ASSERT_TRUE(running_.manager().update_text(pasted.job, "Edited"));
  // An engaged batch is all that marks the job as being in a batch save, so no save has to run for
  // this test.
  running_.manager().with_slot(pasted.job, [](slot::Slot& slot) { slot.batch.emplace(); });
  // Edited text would normally lead to ConfirmReplace when replace is false, so the busy answer
  // has to come before that question. With true, the confirmation does not override the batch
  // either.
  for (const bool replace : {false, true}) {
    const auto refused = running_.manager().paste_into(pasted.job, replace, reader());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), "engine.busy");
  }
  const auto edit = running_.manager().update_text(pasted.job, "Edited again");
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error().code(), "engine.busy");
}

TEST_F(PasteJobs, ReadFailuresAndBadContentChangeNothing) {
  clipboard_.held_text = "Text";
  const Pasted pasted = open();
  // With the text gone and no image held, the reader itself fails, and paste_into passes its error
  // on.
  clipboard_.held_text.reset();
  const auto empty = running_.manager().paste_into(pasted.job, false, reader());
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), "paste.empty");
  // This reader succeeds but delivers a bare string, which counts as a path and not as pasted
  // text. Reading worked, so the refusal comes from paste_into looking at the content.
  const auto file = running_.manager().paste_into(pasted.job, false, [] {
    return selvo::utils::Expected<clipboard::PastedContent, render::EngineError>(
        clipboard::PastedContent{std::string("/etc/hostname"), false});
  });
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code(), "engine.not_pasted");
  EXPECT_EQ(running_.manager().paste_text(pasted.job).value_or(""), "Text");
}

TEST_F(PasteJobs, OtherJobsAreNotPasted) {
  const JobId plain = running_.manager().register_job(testing::slot_of({testing::markdown("notes.md")})).job;
  // Two ways of not being a paste job: an ordinary Markdown job, and an id that was never handed
  // out. Calls that return a value tell them apart by error code, while the yes-or-no questions
  // and paste_folder_saved answer both without an error.
  for (const JobId job : {plain, JobId{99}}) {
    const std::string code = job == plain ? "engine.not_pasted" : "engine.no_job";
    EXPECT_EQ(running_.manager().paste_into(job, true, reader()).error().code(), code);
    EXPECT_EQ(running_.manager().paste_text(job).error().code(), code);
    EXPECT_EQ(running_.manager().update_text(job, "x").error().code(), code);
    EXPECT_EQ(running_.manager().apply_paste(job, testing::markdown("a.md"), false).error().code(), code);
    EXPECT_FALSE(running_.manager().is_paste(job));
    EXPECT_FALSE(running_.manager().has_unsaved_edits(job));
    EXPECT_FALSE(running_.manager().paste_folder_saved(job));
  }
  EXPECT_FALSE(running_.manager().info(plain)->paste);
}

// A paste job keeps its single pasted source, so intake is refused with a code of its own instead
// of turning it into a job of several files.
TEST_F(PasteJobs, APasteJobTakesNoFiles) {
  clipboard_.held_text = "Text";
  const Pasted pasted = open();
  ScanReporter reporter;
  const auto added = running_.manager().add_intake(pasted.job, {"/etc/hostname"}, reporter);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().code(), "paste.add_files");
}

TEST_F(PasteJobs, OpeningRefusesBadOptionsAndPaths) {
  settings::JobStart start;
  start.options.tab_width = 0;
  // The content is valid, so only the tab width of 0 can be the cause of the refusal. The second
  // call swaps this round: default options with a path as content.
  const clipboard::PastedContent text{render::prepare::PastedText{"Text", clipboard::now()}, false};
  const auto bad = running_.manager().open_paste(text, start, kFolder);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code(), "engine.options");
  const auto path = running_.manager().open_paste(clipboard::PastedContent{std::string("/etc/hostname"), false},
                                                  settings::JobStart{}, kFolder);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error().code(), "engine.not_pasted");
}

// An image has no heading to take a name from, so its default name is a title in the current
// language and has to change with it.
TEST_F(PasteJobs, ALanguageChangeRenamesTheDefaultName) {
  clipboard_.held_image = testing::small_image();
  const Pasted pasted = open();
  running_.manager().set_lang(core::Lang::Es);
  const auto info = running_.manager().info(pasted.job);
  ASSERT_TRUE(info);
  std::string title;
  // The expected title is taken from the loaded file itself, so the test repeats no translated
  // wording.
  running_.manager().with_slot(pasted.job, [&](const slot::Slot& slot) {
    title = (*slot.files.front().loaded())->paste_title(core::Lang::Es).value_or("");
  });
  EXPECT_EQ(info->output.file_name, title + ".pdf");
  // Without this check the test would also pass if the title were the same in both languages and
  // nothing had been renamed.
  EXPECT_NE(info->output.file_name, pasted.info.output.file_name);
}

}  // namespace paste_test
}  // namespace pilvar::engine
