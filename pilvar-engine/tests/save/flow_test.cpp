// The save flow on real folders: questions before a taken name or an
// unwritable folder, the answers Replace and Keep Both, and write failures
// that leave the old file whole and report their code.

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "pilvar/engine/save/flow.hpp"
#include "pilvar/engine/save/probe.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine::save {
namespace flow_test {

namespace fs = std::filesystem;
using flow::DecisionKind;
using flow::SaveDecision;
using test::read_text;
using test::ScratchFolder;
using test::write_text;

// Names are given without an extension: "report" is saved as report.pdf.
OutputTarget target_in(const fs::path& folder, const std::string& name) {
  OutputTarget target;
  target.folder = folder;
  target.name = name;
  target.name_input = name;
  return target;
}

// Names in the folder other than those a test made.
std::vector<std::string> leftovers(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The leading dot catches the writer's temporaries and the probe's files alike, as both have
    // hidden names.
    if (name.starts_with(".")) names.push_back(name);
  }
  return names;
}

// Throws when the outcome is not a question, which fails the test. The reference points into
// `flowed`, so that object has to outlive it.
const flow::NeedsDecision& question_of(const flow::Flowed& flowed) {
  return std::get<flow::NeedsDecision>(flowed.outcome.value);
}

TEST(SaveFlow, AFreeNameIsWrittenAndShownFromHome) {
  const ScratchFolder folder;
  // The scratch folder is also passed as the home folder, so the shown path shortens to
  // "~/report.pdf" while `written` keeps the full one.
  const flow::Flowed flowed =
      flow::save_pdf("%PDF new", target_in(folder.path(), "report"), std::nullopt, folder.path(), core::Lang::En);
  const auto& saved = std::get<flow::Saved>(flowed.outcome.value);
  EXPECT_EQ(saved.file_name, "report.pdf");
  EXPECT_EQ(saved.path, "~/report.pdf");
  EXPECT_EQ(flowed.written, folder / "report.pdf");
  EXPECT_EQ(read_text(folder / "report.pdf"), "%PDF new");
  EXPECT_TRUE(leftovers(folder.path()).empty());
  // The exact text is compared, so a renamed, added or reordered field fails here.
  EXPECT_EQ(flowed.outcome.to_json().dump(), R"({"status":"Saved","file_name":"report.pdf","path":"~/report.pdf"})");
}

TEST(SaveFlow, ATakenNameAsksThenReplaceOrKeepBoth) {
  const ScratchFolder folder;
  write_text(folder / "report.pdf", "old");
  const OutputTarget target = target_in(folder.path(), "report");
  // With no answer given, a taken name must end in a question and leave the disk as it was.
  const flow::Flowed first = flow::save_pdf("new", target, std::nullopt, std::nullopt, core::Lang::En);
  const flow::NeedsDecision& question = question_of(first);
  EXPECT_EQ(question.kind, DecisionKind::Collision);
  EXPECT_EQ(question.file_name, "report.pdf");
  EXPECT_EQ(question.keep_both_name, "report (1).pdf");
  EXPECT_FALSE(first.written);
  EXPECT_EQ(read_text(folder / "report.pdf"), "old");
  const nlohmann::ordered_json json = first.outcome.to_json();
  EXPECT_EQ(json["status"], "NeedsDecision");
  EXPECT_EQ(json["kind"], "Collision");
  // `json` is const, and indexing it requires the key to exist: a question about one PDF has to
  // carry "batch" as null, not leave it out.
  EXPECT_TRUE(json["batch"].is_null());

  // The answer comes with the same target as the question. Keep Both goes first, while report.pdf
  // still holds "old", so the check that it left that file alone means something.
  const flow::Flowed kept = flow::save_pdf("kept", target, SaveDecision::KeepBoth, std::nullopt, core::Lang::En);
  EXPECT_EQ(std::get<flow::Saved>(kept.outcome.value).file_name, "report (1).pdf");
  EXPECT_EQ(read_text(folder / "report (1).pdf"), "kept");
  EXPECT_EQ(read_text(folder / "report.pdf"), "old");

  // Replace acts on the name asked for, even though "report (1).pdf" now exists as well.
  const flow::Flowed replaced = flow::save_pdf("new", target, SaveDecision::Replace, std::nullopt, core::Lang::En);
  EXPECT_EQ(std::get<flow::Saved>(replaced.outcome.value).file_name, "report.pdf");
  EXPECT_EQ(read_text(folder / "report.pdf"), "new");
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

TEST(SaveFlow, ADanglingLinkIsATakenName) {
  const ScratchFolder folder;
  // The link report.pdf points to a file that isn't there. A check that follows links would call
  // the name free, so the link itself has to count.
  fs::create_symlink(folder / "gone", folder / "report.pdf");
  const flow::Flowed flowed =
      flow::save_pdf("new", target_in(folder.path(), "report"), std::nullopt, std::nullopt, core::Lang::En);
  EXPECT_EQ(question_of(flowed).kind, DecisionKind::Collision);
}

// Root writes into read-only folders, so the folder is made unusable in a
// way every user meets: a file stands where the folder should be.
TEST(SaveFlow, AFolderThatCantTakeFilesAsksUnwritable) {
  const ScratchFolder folder;
  write_text(folder / "not a folder", "");
  const OutputTarget target = target_in(folder / "not a folder", "report");
  const flow::Flowed flowed = flow::save_pdf("new", target, std::nullopt, std::nullopt, core::Lang::En);
  const flow::NeedsDecision& question = question_of(flowed);
  EXPECT_EQ(question.kind, DecisionKind::Unwritable);
  EXPECT_EQ(question.folder_name, "not a folder");
  // No second name is offered, since any name in this folder would meet the same refusal.
  EXPECT_FALSE(question.keep_both_name);
  // The answer Replace reaches the writer, which asks the same.
  const flow::Flowed again = flow::save_pdf("new", target, SaveDecision::Replace, std::nullopt, core::Lang::En);
  EXPECT_EQ(question_of(again).kind, DecisionKind::Unwritable);
  // Something stands where the folder goes: it is there, but takes nothing.
  EXPECT_FALSE(question.missing);
}

// A folder moved or deleted since it was chosen is asked about as missing,
// not as one that refuses new files, whichever step finds it gone.
TEST(SaveFlow, AFolderThatVanishedIsAskedAboutAsMissing) {
  const ScratchFolder folder;
  const OutputTarget target = target_in(folder / "gone", "report");
  // No answer, Replace and Keep Both must all lead to the same question, though they may find the
  // folder gone at different steps.
  for (const std::optional<SaveDecision> decision : {std::optional<SaveDecision>(), std::optional(SaveDecision::Replace),
                                                     std::optional(SaveDecision::KeepBoth)}) {
    const flow::Flowed flowed = flow::save_pdf("new", target, decision, std::nullopt, core::Lang::En);
    const flow::NeedsDecision& question = question_of(flowed);
    EXPECT_EQ(question.kind, DecisionKind::Unwritable);
    EXPECT_TRUE(question.missing);
    EXPECT_EQ(flowed.outcome.to_json()["missing"], true);
  }
  // Shows that no save created the missing folder in order to write into it.
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

// Counts the opens refused by the lambda below, which captures nothing and so needs a variable
// outside the test.
int refused_probes = 0;

TEST(SaveFlow, ARefusedProbeAsksUnwritableAndLeavesNothing) {
  const ScratchFolder folder;
  atomic::SystemCalls calls = atomic::system_calls();
  // Creating anything is refused, as in a read-only folder.
  calls.open = [](const char*, int, mode_t) {
    ++refused_probes;
    errno = EACCES;
    return -1;
  };
  // Reset here, so a repeated run in the same process counts from zero.
  refused_probes = 0;
  const flow::Flowed flowed =
      flow::save_pdf("new", target_in(folder.path(), "report"), std::nullopt, std::nullopt, core::Lang::En, calls);
  EXPECT_EQ(question_of(flowed).kind, DecisionKind::Unwritable);
  // One refused open means the save stopped at the probe: a writer that went on to create its
  // temporary would have raised the count to 2.
  EXPECT_EQ(refused_probes, 1);
  EXPECT_TRUE(fs::is_empty(folder.path()));
}

TEST(SaveFlow, TheProbeLeavesNoFileBehind) {
  const ScratchFolder folder;
  ASSERT_TRUE(probe::probe_writable(folder.path()));
  EXPECT_TRUE(fs::is_empty(folder.path()));
  // A folder that isn't there gives the system's own error back, distinct from a refusal such as
  // EACCES.
  const auto refused = probe::probe_writable(folder / "missing");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), std::errc::no_such_file_or_directory);
}

TEST(SaveFlow, AProbeThatCantBeRemovedIsLoggedAndStillPasses) {
  const ScratchFolder folder;
  const test::LogCapture log;
  atomic::SystemCalls calls = atomic::system_calls();
  // Refuses without removing anything, so the probe's file really stays until the scratch folder
  // goes.
  calls.unlink = [](const char*) {
    errno = EBUSY;
    return -1;
  };
  // Creating the file already proved that the folder takes new ones, so a failed cleanup is logged
  // and doesn't stop a save.
  EXPECT_TRUE(probe::probe_writable(folder.path(), calls));
  // Has to stop the test when nothing was logged, as back() on an empty list is undefined.
  ASSERT_FALSE(log.lines().empty());
  EXPECT_TRUE(log.lines().back().starts_with("warning [pilvar_engine::save::probe] couldn't remove the save probe: "));
}

// A write that fails with `write_error` after the probe passed.
struct WriteFault {
  int error;
  const char* code;
};

// Set from the parameter before each save and read by the write lambda, which captures nothing.
int write_error = 0;

class SaveWriteFault : public testing::TestWithParam<WriteFault> {};

TEST_P(SaveWriteFault, LeavesTheOldFileAndReportsItsCode) {
  const ScratchFolder folder;
  write_text(folder / "report.pdf", "old");
  write_error = GetParam().error;
  atomic::SystemCalls calls = atomic::system_calls();
  // Only write is replaced. Creating and removing files stay real, so a temporary can exist when
  // the write fails, and the check for leftovers tests its removal.
  calls.write = [](int, const void*, std::size_t) -> ssize_t {
    errno = write_error;
    return -1;
  };
  // Replace is answered in advance, because report.pdf is taken and without an answer the save
  // would end in a question before writing.
  const flow::Flowed flowed = flow::save_pdf(std::string(5000, 'n'), target_in(folder.path(), "report"),
                                             SaveDecision::Replace, std::nullopt, core::Lang::En, calls);
  const auto* failed = std::get_if<flow::Failed>(&flowed.outcome.value);
  // Stops here for any other outcome, as the next line reads through the pointer.
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error.code, GetParam().code);
  EXPECT_FALSE(flowed.written);
  EXPECT_EQ(read_text(folder / "report.pdf"), "old");
  EXPECT_TRUE(leftovers(folder.path()).empty());
}

// A full disk, a used-up quota and a file over the size limit share one code; an input/output
// error gets the general one.
INSTANTIATE_TEST_SUITE_P(Errors, SaveWriteFault,
                         testing::Values(WriteFault{ENOSPC, "save.disk_full"}, WriteFault{EDQUOT, "save.disk_full"},
                                         WriteFault{EFBIG, "save.disk_full"}, WriteFault{EIO, "save.failed"}));

TEST(SaveFlow, KeepBothTakesTheNextFreeNumber) {
  const ScratchFolder folder;
  write_text(folder / "report.pdf", "0");
  write_text(folder / "report (1).pdf", "1");
  // The plain name and number 1 are both taken, so counting up stops at 2.
  const flow::Flowed flowed = flow::save_pdf("2", target_in(folder.path(), "report"), SaveDecision::KeepBoth,
                                             std::nullopt, core::Lang::En);
  EXPECT_EQ(flowed.written, folder / "report (2).pdf");
  EXPECT_EQ(read_text(folder / "report (2).pdf"), "2");
}

// Whether a save step is one the after-save action follows.
struct AfterSaveCase {
  // Becomes the end of the test's name through the lambda at the end of the table, so it must be
  // unique and hold just letters, digits or underscores.
  const char* name;
  flow::SaveOutcome outcome;
  bool completed;
};

// The four counts have the same type, so swapping two arguments compiles without complaint and
// changes the case being tested.
flow::SaveOutcome batch_of(std::uint32_t saved, std::uint32_t failed, std::uint32_t skipped, std::uint32_t not_saved,
                           bool cancelled) {
  BatchSummary summary;
  summary.saved = saved;
  summary.failed = failed;
  summary.skipped = skipped;
  summary.not_saved = not_saved;
  summary.cancelled = cancelled;
  return {flow::Finished{summary}};
}

class AfterSave : public testing::TestWithParam<AfterSaveCase> {};

TEST_P(AfterSave, FollowsOnlyASaveThatDidWhatItWasAsked) {
  EXPECT_EQ(flow::completed(GetParam().outcome), GetParam().completed);
}

// A batch counts as completed when at least one PDF was saved, none failed or was left unsaved,
// and it wasn't cancelled. Skipped files don't spoil it: 3 saved and 2 skipped pass, while 4
// skipped and none saved do not. A question or a failure is not a completed save.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, AfterSave,
    testing::Values(AfterSaveCase{"OnePdf", {flow::Saved{"a.pdf", "~/a.pdf"}}, true},
                    AfterSaveCase{"AQuestion", {flow::NeedsDecision{}}, false},
                    AfterSaveCase{"AFailure", {flow::Failed{}}, false},
                    AfterSaveCase{"AllSaved", batch_of(3, 0, 0, 0, false), true},
                    AfterSaveCase{"SavedAndSkipped", batch_of(3, 0, 2, 0, false), true},
                    AfterSaveCase{"AllSkipped", batch_of(0, 0, 4, 0, false), false},
                    AfterSaveCase{"Empty", batch_of(0, 0, 0, 0, false), false},
                    AfterSaveCase{"OneFailed", batch_of(3, 1, 0, 0, false), false},
                    AfterSaveCase{"LeftUnsaved", batch_of(2, 0, 0, 1, false), false},
                    AfterSaveCase{"CancelledAfterSaving", batch_of(2, 0, 0, 0, true), false},
                    AfterSaveCase{"CancelledAtOnce", batch_of(0, 0, 0, 3, true), false}),
    [](const testing::TestParamInfo<AfterSaveCase>& info) { return std::string(info.param.name); });

}  // namespace flow_test
}  // namespace pilvar::engine::save
