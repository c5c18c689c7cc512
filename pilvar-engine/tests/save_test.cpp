// Saving one PDF through the job manager: the save waits for the revision
// in view, refuses to write over one of the job's inputs, records what it
// wrote, and ends its wait with an error whenever the document it waits for
// can no longer render.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/entries.hpp"
#include "support/fake_render.hpp"
#include "support/scratch.hpp"

namespace pilvar::engine {
namespace save_test {

namespace fs = std::filesystem;
using save::flow::SaveOutcome;
using Saving = std::future<selvo::utils::Expected<SaveOutcome, render::EngineError>>;

std::string folder_of(const test::ScratchFolder& scratch) { return scratch.path().string() + "/"; }

// A save started on another thread, once it waits for the job's render.
Saving save_later(JobManager& manager, JobId job) {
  Saving saving = std::async(std::launch::async, [&manager, job] { return manager.save(job); });
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  bool waiting = false;
  while (!waiting && std::chrono::steady_clock::now() < until) {
    manager.with_slot(job, [&](const slot::Slot& slot) { waiting = slot.waiting_saves > 0; });
    if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(waiting);
  return saving;
}

TEST(Save, WaitsForTheRevisionInViewThenSavesIt) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  const JobId job = manager.register_job(testing::made({"notes.md"}, folder_of(scratch))).job;
  ASSERT_TRUE(running.render().wait_started(1));
  Saving saving = save_later(manager, job);
  // The render is held: the save can't have written anything.
  EXPECT_FALSE(fs::exists(scratch / "notes.pdf"));
  running.render().release();
  auto saved = saving.get();
  ASSERT_TRUE(saved) << saved.error().code();
  const auto* outcome = std::get_if<save::flow::Saved>(&saved->value);
  ASSERT_NE(outcome, nullptr);
  EXPECT_EQ(outcome->file_name, "notes.pdf");
  const auto pdf = testing::tiny_pdf();
  EXPECT_EQ(test::read_text(scratch / "notes.pdf"), std::string(pdf->begin(), pdf->end()));
  auto last = manager.last_saved(job);
  ASSERT_TRUE(last);
  EXPECT_EQ(*last, scratch / "notes.pdf");
  // Saved again, the name is taken now: the page is asked.
  auto again = manager.save(job);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::get<save::flow::NeedsDecision>(again->value).kind, save::flow::DecisionKind::Collision);
  auto kept = manager.save_when_rendered(job, save::flow::SaveDecision::KeepBoth);
  ASSERT_TRUE(kept);
  EXPECT_EQ(std::get<save::flow::Saved>(kept->value).file_name, "notes (1).pdf");
  EXPECT_EQ(manager.last_saved(job).value(), scratch / "notes (1).pdf");
  // The row names the PDF as it was saved, until the job changes.
  const auto row_name = [&] {
    auto info = manager.info(job);
    return info && info->files.size() == 1 ? info->files.front().output_name : std::string("?");
  };
  EXPECT_EQ(row_name(), "notes (1).pdf");
  core::ConvertOptions larger;
  larger.body_size_pt = 14;
  ASSERT_TRUE(manager.set_options(job, larger));
  EXPECT_EQ(row_name(), "notes.pdf");
}

TEST(Save, RefusesToWriteOverOneOfTheJobsInputs) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  slot::Slot slot = testing::made({"notes.md", "report.pdf"}, folder_of(scratch));
  ASSERT_EQ(slot.mode, JobMode::Merge);
  const JobId job = manager.register_job(std::move(slot)).job;
  ASSERT_TRUE(manager.set_output_name(job, "Report"));
  auto saved = manager.save(job);
  ASSERT_TRUE(saved) << saved.error().code();
  const auto* failed = std::get_if<save::flow::Failed>(&saved->value);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->error.code, "engine.output_is_input");
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

TEST(Save, TheAnswerToAQuestionIsRefusedWhereTheSaveItselfWouldBe) {
  const test::ScratchFolder scratch;
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(testing::made({"a.md", "b.md"}, folder_of(scratch))).job;
  ASSERT_TRUE(manager.set_mode(job, JobMode::Separate));
  // A Separate job saves as a batch; a one-PDF answer would write beside it.
  auto refused = manager.save_with(job, save::flow::SaveDecision::Replace);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), "engine.mode");
  EXPECT_TRUE(fs::is_empty(scratch.path()));
  EXPECT_EQ(manager.save_with(job + 1, save::flow::SaveDecision::Replace).error().code(), "engine.no_job");

  ASSERT_TRUE(manager.set_mode(job, JobMode::Merge));
  auto saved = manager.save_with(job, save::flow::SaveDecision::KeepBoth);
  ASSERT_TRUE(saved) << saved.error().code();
  EXPECT_NE(std::get_if<save::flow::Saved>(&saved->value), nullptr);
}

TEST(Save, ClosingTheJobEndsAWaitingSave) {
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  const JobId job = manager.register_job(testing::made({"notes.md"})).job;
  ASSERT_TRUE(running.render().wait_started(1));
  Saving saving = save_later(manager, job);
  manager.close(job);
  auto saved = saving.get();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code(), "engine.no_job");
  EXPECT_EQ(manager.save(job).error().code(), "engine.no_job");
}

// A Readable view of a JSON file of more values than such a view sets at
// once is large, though the file is not: the options that ask for it hold
// the file.
LoadedEntry big_json(const std::string& name) {
  std::string json = "[";
  for (int i = 0; i < 250'000; ++i) json += "0,";
  json += "0]";
  return {name, render::prepare::load_bytes(name, std::vector<std::uint8_t>(json.begin(), json.end()))};
}

// A job whose render is held, the change made while its save waits, and
// the error the save ends with.
struct Hang {
  const char* name;
  std::function<slot::Slot()> job;
  std::function<void(JobManager&, JobId)> change;
  const char* code;
};

class SaveHang : public ::testing::TestWithParam<Hang> {};

TEST_P(SaveHang, TheWaitEndsWithTheMatchingError) {
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  const JobId job = manager.register_job(GetParam().job()).job;
  ASSERT_TRUE(running.render().wait_started(1));
  Saving saving = save_later(manager, job);
  GetParam().change(manager, job);
  auto saved = saving.get();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code(), GetParam().code);
}

slot::Slot merged(const std::vector<std::string>& names) {
  slot::Slot slot = testing::made(names);
  slot.mode = JobMode::Merge;
  return slot;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveHang,
    ::testing::Values(
        Hang{"HeldForTheLargeInputQuestion",
             [] {
               std::vector<LoadedEntry> entries;
               entries.push_back(big_json("data.json"));
               slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
               slot.bump();
               return slot;
             },
             [](JobManager& manager, JobId job) {
               core::ConvertOptions readable;
               readable.data_view = core::DataView::Readable;
               ASSERT_TRUE(manager.set_options(job, readable));
             },
             "engine.held"},
        Hang{"ModeChanged", [] { return merged({"a.md", "b.md"}); },
             [](JobManager& manager, JobId job) { ASSERT_TRUE(manager.set_mode(job, JobMode::Separate)); },
             "engine.cancelled"},
        Hang{"MergedFilesRemoved", [] { return merged({"a.md", "b.bad", "c.pdf"}); },
             [](JobManager& manager, JobId job) { ASSERT_TRUE(manager.remove_file(job, 1)); }, "engine.not_rendered"}),
    [](const ::testing::TestParamInfo<Hang>& info) { return std::string(info.param.name); });

// The real render bridge: the preview's PDF of one file and the batch's own
// render of the other are saved, and both pass the PDF checker.
TEST(Save, ABatchThroughTheRealRenderWritesCheckedPdfs) {
  const test::ScratchFolder scratch;
  testing::Running running(1);
  JobManager& manager = running.manager();
  std::vector<LoadedEntry> entries;
  for (const char* name : {"first.md", "second.md"}) {
    const std::string path = (scratch / name).string();
    const std::string text = std::string("# ") + name + "\n\nA paragraph with *emphasis*.\n";
    entries.push_back({path, render::prepare::load_bytes(path, std::vector<std::uint8_t>(text.begin(), text.end()))});
  }
  slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
  ASSERT_EQ(slot.mode, JobMode::Separate);
  slot.bump();
  const JobInfo info = manager.register_job(std::move(slot));
  ASSERT_TRUE(running.sink().outcome_of(info.job, info.rev));
  auto saved = manager.save(info.job);
  ASSERT_TRUE(saved) << saved.error().code();
  const BatchSummary& summary = std::get<save::flow::Finished>(saved->value).summary;
  EXPECT_EQ(summary.saved, 2u);
  for (const char* pdf : {"first.pdf", "second.pdf"}) {
    const render::fixtures::Tool check = render::fixtures::run("qpdf --check '" + (scratch / pdf).string() + "'");
    EXPECT_EQ(check.status, 0) << pdf << ": " << check.output;
  }
}

}  // namespace save_test
}  // namespace pilvar::engine
