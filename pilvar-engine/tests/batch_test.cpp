// Batch saves of Separate jobs through the job manager: progress before and
// after each file, questions that pause the batch and the answers that
// resume it, another folder for mirrored trees, cancelling, and the summary
// the batch leaves behind.

#include <gtest/gtest.h>

#include <pthread.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/entries.hpp"
#include "support/fake_render.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine {
namespace batch_test {

namespace fs = std::filesystem;
using save::flow::SaveOutcome;
using Result = selvo::utils::Expected<SaveOutcome, render::EngineError>;

std::string folder_of(const test::ScratchFolder& scratch) { return scratch.path().string() + "/"; }

// A Separate job of the files in the scratch folder, its first render done.
JobId separate_job(testing::FakeRunning& running, const test::ScratchFolder& scratch,
                   const std::vector<std::string>& names) {
  slot::Slot slot = testing::made(names, folder_of(scratch));
  slot.mode = JobMode::Separate;
  const JobInfo info = running.manager().register_job(std::move(slot));
  // Tests below rely on this render being finished: the batch reuses it for the first file, and
  // their counts of render requests include it.
  EXPECT_TRUE(running.sink().outcome_of(info.job, info.rev));
  return info.job;
}

// The reference points into `result`, which must outlive it. A batch that paused with a question
// holds another alternative, so std::get throws and the test fails there.
const BatchSummary& summary_of(const Result& result) {
  EXPECT_TRUE(result) << result.error().code();
  return std::get<save::flow::Finished>(result->value).summary;
}

// The counterpart for a paused batch: it throws when the batch finished instead. The same lifetime
// rule holds, so a temporary result may be used only within the one expression.
const save::flow::NeedsDecision& question_of(const Result& result) {
  EXPECT_TRUE(result) << result.error().code();
  return std::get<save::flow::NeedsDecision>(result->value);
}

// Keeps the save steps in the order the sink recorded them and drops the render events that the
// workers send in between.
std::vector<SaveProgressEvent> progress(const testing::FakeSink& sink) {
  std::vector<SaveProgressEvent> seen;
  for (const testing::Event& event : sink.events()) {
    if (const auto* step = std::get_if<SaveProgressEvent>(&event)) seen.push_back(*step);
  }
  return seen;
}

// Reads the rows as the page would get them, in list order, so a test can compare all of them at
// once.
std::vector<std::string> statuses(JobManager& manager, JobId job) {
  std::vector<std::string> seen;
  const auto info = manager.info(job);
  for (const FileView& file : info->files) seen.emplace_back(to_string(file.status));
  return seen;
}

// Mixes three files that convert with one that does not and one that is already a PDF, then checks
// the summary, the events, the text and how a change to the job clears the results.
TEST(BatchSave, SavesEachFileThatConvertsAndSummarisesTheRest) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = separate_job(running, scratch, {"a.md", "b.md", "c.md", "d.bad", "e.pdf"});
  const Result result = manager.save(job);
  const BatchSummary& summary = summary_of(result);
  EXPECT_EQ(summary.saved, 3u);
  EXPECT_EQ(summary.skipped, 2u);
  EXPECT_EQ(summary.failed + summary.not_saved, 0u);
  EXPECT_FALSE(summary.cancelled);
  std::vector<std::string> names;
  for (const FileResult& file : summary.files) names.push_back(file.name);
  // Skipped files keep their place in the list, so an index into the summary is also an index into
  // the job's files.
  EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "c.md", "d.bad", "e.pdf"}));
  // A file the batch passes over by itself carries a reason, unlike one the user chose to skip.
  EXPECT_EQ(std::get<FileOutcome::Skipped>(summary.files[4].outcome.value).reason->code, "engine.already_pdf");
  for (const char* pdf : {"a.pdf", "b.pdf", "c.pdf"}) EXPECT_TRUE(fs::exists(scratch / pdf)) << pdf;

  // One event before and one after each saved file.
  const std::vector<SaveProgressEvent> steps = progress(running.sink());
  ASSERT_EQ(steps.size(), 6u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const bool before = i % 2 == 0;
    // The total counts only the files to be converted, so the two skipped ones are not in it.
    EXPECT_EQ(steps[i].total, 3u);
    // For i = 2, the event before b.md, done is 3 / 2 = 1 and the id is 2 / 2 + 1 = 2. For i = 3,
    // the event after it, done is 4 / 2 = 2 and the id is still 2.
    EXPECT_EQ(steps[i].done, (i + 1) / 2);
    EXPECT_EQ(steps[i].current.has_value(), before);
    ASSERT_TRUE(steps[i].file);
    EXPECT_EQ(steps[i].file->id, i / 2 + 1);
    EXPECT_EQ(steps[i].file->status, before ? FileStatus::Rendering : FileStatus::Saved);
    EXPECT_EQ(steps[i].file->output_name, std::string(1, static_cast<char>('a' + i / 2)) + ".pdf");
  }
  // The preview of a.md was the batch's revision: only b and c rendered again.
  EXPECT_EQ(running.render().requests().size(), 3u);
  // After a batch this is the first PDF of the list, although b.pdf and c.pdf were saved after it.
  EXPECT_EQ(manager.last_saved(job).value(), scratch / "a.pdf");

  const std::string text = manager.summary_text(job).value();
  EXPECT_TRUE(text.starts_with("3 saved \u00b7 2 skipped\n\nSaved\n  a.md \u2192 ")) << text;
  EXPECT_NE(text.find("\n\nSkipped\n  d.bad \u2014 "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("e.pdf \u2014 This is already a PDF. Combine it with other files to make one PDF.\n"))
      << text;

  // The rows keep the results until the job changes.
  EXPECT_EQ(statuses(manager, job), (std::vector<std::string>{"Saved", "Saved", "Saved", "Skipped", "Skipped"}));
  // A new option changes what the PDFs would look like, so the earlier results no longer describe
  // the job.
  core::ConvertOptions options;
  options.body_size_pt = 12;
  ASSERT_TRUE(manager.set_options(job, options));
  // With the results gone every group is empty, and just the closing newline of the text is left.
  EXPECT_EQ(manager.summary_text(job).value(), "\n");
  // With no question waiting, an answer is an error, while a cancel succeeds with an empty
  // optional.
  EXPECT_EQ(manager.save_answer(job, {}).error().code(), "engine.not_asking");
  EXPECT_FALSE(manager.save_cancel(job).value());
}

TEST(BatchSave, CancelWhileRunningCompletesTheCurrentFile) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = separate_job(running, scratch, {"a.md", "b.md", "c.md"});
  // Holding starts only after the first render is done; held earlier, it would block the very
  // render that separate_job waits for.
  running.render().hold();
  // The save does not return while b.md is held, so it runs on a thread of its own and leaves this
  // one free to cancel.
  std::future<Result> saving = std::async(std::launch::async, [&] { return manager.save(job); });
  // a.md's preview is used; b.md renders and is held there.
  ASSERT_TRUE(running.render().wait_started(2));
  // A running batch refuses a second save as well as a change of mode.
  EXPECT_EQ(manager.save(job).error().code(), "engine.busy");
  EXPECT_EQ(manager.set_mode(job, JobMode::Merge).error().code(), "engine.busy");
  const auto cancelled = manager.save_cancel(job);
  ASSERT_TRUE(cancelled);
  // The empty optional says the batch has not ended yet: the summary goes to the caller of save,
  // once the file in hand is done.
  EXPECT_FALSE(*cancelled);
  // This has to come before get(), which would otherwise wait for a render that nobody lets go.
  running.render().release();
  const Result result = saving.get();
  const BatchSummary& summary = summary_of(result);
  EXPECT_TRUE(summary.cancelled);
  // The cancel arrived during b.md, which is still completed: a.md and b.md are saved and c.md is
  // never started.
  EXPECT_EQ(summary.saved, 2u);
  EXPECT_EQ(summary.not_saved, 1u);
  EXPECT_TRUE(std::holds_alternative<FileOutcome::NotSaved>(summary.files[2].outcome.value));
  EXPECT_FALSE(fs::exists(scratch / "c.pdf"));
  EXPECT_TRUE(manager.summary_text(job).value().ends_with("\n\nNot saved\n  c.md\n"));
}

TEST(BatchSave, CancelWhileAQuestionWaitsFinishesAtOnce) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  // An existing PDF under the first file's output name makes the batch stop before it has saved
  // anything.
  test::write_text(scratch / "a.pdf", "old");
  const JobId job = separate_job(running, scratch, {"a.md", "b.md", "c.md"});
  const Result asked = manager.save(job);
  const save::flow::NeedsDecision& question = question_of(asked);
  EXPECT_EQ(question.kind, save::flow::DecisionKind::Collision);
  ASSERT_TRUE(question.batch);
  EXPECT_EQ(question.batch->done, 0u);
  EXPECT_EQ(question.batch->total, 3u);
  // The file being asked about is in neither count: of 3 files, 0 are done and 2 come after a.md.
  EXPECT_EQ(question.batch->remaining, 2u);
  // While the question waits, a.md is shown as Ready and not as Rendering.
  EXPECT_EQ(statuses(manager, job), (std::vector<std::string>{"Ready", "Ready", "Ready"}));
  const auto cancelled = manager.save_cancel(job);
  // No file is in progress here, so the cancel ends the batch itself and returns the finished
  // outcome, where a cancel during a render returns an empty optional.
  ASSERT_TRUE(cancelled && *cancelled);
  const BatchSummary& summary = std::get<save::flow::Finished>((*cancelled)->value).summary;
  EXPECT_TRUE(summary.cancelled);
  // The file in question counts as not saved too, which makes 3 and not 2.
  EXPECT_EQ(summary.not_saved, 3u);
  EXPECT_FALSE(manager.info(job)->busy);
  EXPECT_EQ(test::read_text(scratch / "a.pdf"), "old");
}

TEST(BatchSave, ReplaceForAllReplacesLaterCollisionsWithoutAsking) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  for (const char* pdf : {"a.pdf", "b.pdf", "c.pdf"}) test::write_text(scratch / pdf, "old");
  const JobId job = separate_job(running, scratch, {"a.md", "b.md", "c.md"});
  ASSERT_EQ(question_of(manager.save(job)).kind, save::flow::DecisionKind::Collision);
  // The second member makes the choice hold for the rest of the batch, so this one call also
  // settles b.pdf and c.pdf and returns a finished batch.
  const Result result = manager.save_answer(job, {batch::BatchChoice::Replace, true});
  EXPECT_EQ(summary_of(result).saved, 3u);
  for (const char* pdf : {"a.pdf", "b.pdf", "c.pdf"}) {
    // The files were written as "old", so a PDF header proves that they were replaced.
    EXPECT_TRUE(test::read_text(scratch / pdf).starts_with("%PDF")) << pdf;
  }
  EXPECT_FALSE(fs::exists(scratch / "a (1).pdf"));
}

TEST(BatchSave, SkipForAllSkipsLaterCollisions) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  // Only a.pdf and c.pdf exist, so b.md must still be saved although the skip holds for all: the
  // choice applies to collisions, not to files.
  for (const char* pdf : {"a.pdf", "c.pdf"}) test::write_text(scratch / pdf, "old");
  const JobId job = separate_job(running, scratch, {"a.md", "b.md", "c.md"});
  ASSERT_EQ(question_of(manager.save(job)).kind, save::flow::DecisionKind::Collision);
  const Result result = manager.save_answer(job, {batch::BatchChoice::Skip, true});
  const BatchSummary& summary = summary_of(result);
  EXPECT_EQ(summary.saved, 1u);
  EXPECT_EQ(summary.skipped, 2u);
  // c.md was never asked about, yet it is recorded just like a skip the user chose for that file:
  // without a reason, which the text words as "You chose Skip."
  EXPECT_FALSE(std::get<FileOutcome::Skipped>(summary.files[2].outcome.value).reason);
  EXPECT_EQ(test::read_text(scratch / "c.pdf"), "old");
  EXPECT_TRUE(manager.summary_text(job).value().ends_with("\n\nSkipped\n  a.md \u2014 You chose Skip.\n  c.md \u2014 "
                                                          "You chose Skip.\n"));
}

TEST(BatchSave, KeepBothForOneFileAsksAgainForTheNext) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  for (const char* pdf : {"a.pdf", "b.pdf"}) test::write_text(scratch / pdf, "old");
  const JobId job = separate_job(running, scratch, {"a.md", "b.md"});
  // The question already names the free file name that keeping both would use.
  ASSERT_EQ(question_of(manager.save(job)).keep_both_name, "a (1).pdf");
  // With false the answer settles a.md alone, so the collision of b.md comes back as a new
  // question.
  const Result next = manager.save_answer(job, {batch::BatchChoice::KeepBoth, false});
  const save::flow::NeedsDecision& question = question_of(next);
  EXPECT_EQ(question.file_name, "b.pdf");
  EXPECT_EQ(question.batch->done, 1u);
  // Of 2 files, a.md is done and b.md is the one in question, which leaves 0 after it.
  EXPECT_EQ(question.batch->remaining, 0u);
  EXPECT_TRUE(fs::exists(scratch / "a (1).pdf"));
  EXPECT_EQ(statuses(manager, job), (std::vector<std::string>{"Saved", "Ready"}));
  // The saved row shows the name its PDF went under.
  const auto shown = manager.info(job);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->files[0].output_name, "a (1).pdf");
  EXPECT_EQ(shown->files[1].output_name, "b.pdf");
  EXPECT_EQ(summary_of(manager.save_answer(job, {batch::BatchChoice::Replace, false})).saved, 2u);
  // Keeping both left the old file alone, and the later Replace was for b.pdf only.
  EXPECT_EQ(test::read_text(scratch / "a.pdf"), "old");
}

TEST(BatchSave, ZeroItemsFinishAtOnce) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  // Both files are PDFs already, so a Separate job has nothing to convert.
  slot::Slot slot = testing::made({"a.pdf", "b.pdf"}, folder_of(scratch));
  slot.mode = JobMode::Separate;
  // Registered directly, because separate_job also expects a first render to arrive.
  const JobId job = manager.register_job(std::move(slot)).job;
  const Result result = manager.save(job);
  EXPECT_EQ(summary_of(result).skipped, 2u);
  // Progress belongs to converted files, so a batch that only skips sends none.
  EXPECT_TRUE(progress(running.sink()).empty());
}

TEST(BatchSave, AnotherFolderForAllRebuildsTheMirroredTreesThere) {
  const test::ScratchFolder scratch;
  fs::create_directories(scratch / "Notes" / "2026" / "june");
  test::write_text(scratch / "Notes" / "top.md", "# Top\n");
  test::write_text(scratch / "Notes" / "2026" / "june" / "plan.md", "# Plan\n");
  // A file stands where the mirrored tree should be made.
  test::write_text(scratch / "Notes (PDF)", "");
  // The new target lies beside Notes and not inside it, so the scan of Notes does not meet it.
  fs::create_directory(scratch / "out");
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  ScanReporter reporter;
  const auto opened = manager.open_intake({scratch / "Notes"}, {}, false, reporter);
  ASSERT_TRUE(opened) << opened.error().code();
  const JobId job = opened->job;
  core::ScanOptions deep;
  // plan.md lies two folders down, so the scan must go into subfolders for the job to have both
  // files.
  deep.subfolders = true;
  const auto scanned = manager.set_scan(job, deep, reporter);
  ASSERT_TRUE(scanned) << scanned.error().code();
  ASSERT_EQ(scanned->files.size(), 2u);
  // The mode is set only where the scan left the job in another one; the batch and its questions
  // need Separate.
  if (scanned->mode != JobMode::Separate) {
    const auto set = manager.set_mode(job, JobMode::Separate);
    ASSERT_TRUE(set) << set.error().code();
  }
  ASSERT_TRUE(manager.set_mirror(job, true));

  const Result asked = manager.save(job);
  const save::flow::NeedsDecision& question = question_of(asked);
  EXPECT_EQ(question.kind, save::flow::DecisionKind::Unwritable);
  // The mirrored folder isn't there: the question names the nearest folder that is.
  EXPECT_EQ(question.folder_name, scratch.path().filename().string());

  // The folder is given for all files, so one answer moves both PDFs. The tree keeps its shape
  // below it: the "Notes (PDF)" root first, then 2026/june for plan.md.
  const Result result = manager.save_use_folder(job, scratch / "out", true);
  EXPECT_EQ(summary_of(result).saved, 2u);
  EXPECT_TRUE(fs::exists(scratch / "out" / "Notes (PDF)" / "top.pdf"));
  EXPECT_TRUE(fs::exists(scratch / "out" / "Notes (PDF)" / "2026" / "june" / "plan.pdf"));
  // Starts empty, so the comparison below also fails if the callback is never run.
  std::optional<fs::path> base;
  manager.with_slot(job, [&](const slot::Slot& slot) { base = slot.folder->mirror_base; });
  // A folder chosen for all stays with the job as its mirror base, beyond the batch that asked.
  EXPECT_EQ(base, scratch / "out");
  EXPECT_EQ(manager.save_use_folder(job, scratch / "out", true).error().code(), "engine.not_asking");
}

TEST(BatchSave, AnotherFolderForOneFileMovesOnlyThatFile) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  fs::create_directory(scratch / "out");
  const JobId job = separate_job(running, scratch, {"a.md", "b.md"});
  // Setting a folder that does not exist is accepted; it comes up as a question when the batch is
  // about to write there.
  ASSERT_TRUE(manager.set_output_folder(job, scratch / "missing"));
  ASSERT_EQ(question_of(manager.save(job)).kind, save::flow::DecisionKind::Unwritable);
  const Result next = manager.save_use_folder(job, scratch / "out", false);
  EXPECT_TRUE(fs::exists(scratch / "out" / "a.pdf"));
  // a.md went to the other folder, but b.md still has the missing one, so the batch asks again for
  // the same cause.
  EXPECT_EQ(question_of(next).file_name, "b.pdf");
  EXPECT_EQ(question_of(next).kind, save::flow::DecisionKind::Unwritable);
  // Ends the paused batch, and the value is set because no render was running.
  EXPECT_TRUE(manager.save_cancel(job).value());
}

// Renders on the batch's own thread fail: b.md with a fault, c.md with an
// error; the preview renders of the workers succeed.
selvo::utils::Expected<render::Rendered, render::EngineError> failing_batch_render(
    const render::worker::RevisionRequest& request, emit::image::reduce::ReduceCache&, const render::RenderSettings&) {
  // Linux limits a thread name to 16 bytes with its terminator, so the buffer holds any name
  // whole.
  std::array<char, 16> name{};
  pthread_getname_np(pthread_self(), name.data(), name.size());
  // A Separate job's request holds a single document; for a merged one this std::get would throw.
  const std::string file = std::get<render::worker::SharedLoaded>(request.docs)->display_name(request.lang);
  // The same function serves the workers and the batch, and the thread's name is all that tells
  // them apart.
  if (std::string(name.data()) == "pilvar-batch") {
    // One file throws and the other returns an error, so both ways for a render to fail are
    // covered.
    if (file == "b.md") throw std::runtime_error("a fault in the batch's render");
    return selvo::utils::unexpected(render::EngineError::of_render("made to fail", std::nullopt));
  }
  render::Rendered rendered;
  // With a render function configured, the worker opens these bytes as a PDF for its previews, so
  // they must be readable.
  rendered.pdf = testing::tiny_pdf();
  rendered.pages = {{200, 100}};
  rendered.rev = request.rev;
  return rendered;
}

TEST(BatchSave, AFailedRenderFailsOnlyItsFile) {
  const test::ScratchFolder scratch;
  const auto sink = std::make_shared<testing::FakeSink>();
  ManagerConfig config = testing::config_of(1);
  config.render = failing_batch_render;
  {
    // The manager lives in this block only, so it is destroyed before the wait at the end of the
    // test.
    auto made = JobManager::create(sink, config);
    ASSERT_TRUE(made);
    JobManager& manager = *made;
    slot::Slot slot = testing::made({"a.md", "b.md", "c.md"}, folder_of(scratch));
    slot.mode = JobMode::Separate;
    const JobInfo info = manager.register_job(std::move(slot));
    // The preview of a.md must be ready before the save. The batch then takes it over; rendered on
    // the batch's thread, a.md would fail as well.
    ASSERT_TRUE(sink->outcome_of(info.job, info.rev));
    const Result result = manager.save(info.job);
    const BatchSummary& summary = summary_of(result);
    EXPECT_EQ(summary.saved, 1u);
    ASSERT_EQ(summary.failed, 2u);
    const ErrorView& fault = std::get<FileOutcome::Failed>(summary.files[1].outcome.value).error;
    EXPECT_EQ(fault.code, "engine.render");
    // The exception does not leave save: it becomes an ordinary error of b.md, and the batch goes
    // on to c.md.
    EXPECT_TRUE(fault.detail.value_or("").ends_with("the batch render thread stopped")) << *fault.detail;
    const ErrorView& failed = std::get<FileOutcome::Failed>(summary.files[2].outcome.value).error;
    EXPECT_TRUE(failed.detail.value_or("").ends_with("made to fail")) << *failed.detail;
    EXPECT_EQ(statuses(manager, info.job), (std::vector<std::string>{"Saved", "Failed", "Failed"}));
  }
  // The render threads hold the sink until they end.
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  // The workers are detached and cannot be joined, so the count is polled until this test's own
  // reference is the last. The deadline keeps a stuck thread from hanging the test.
  while (sink.use_count() > 1 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace batch_test
}  // namespace pilvar::engine
