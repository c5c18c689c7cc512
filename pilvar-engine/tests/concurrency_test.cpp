// Jobs on render workers whose render the test holds and lets go: revisions
// that overtake a render in flight, closing a job while it renders, and the
// outcomes a job keeps while its files are shown one after another.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace concurrency_test {

using testing::Event;
using testing::FakeRunning;
using testing::FakeSink;

std::vector<Event> events_of(const FakeSink& sink, JobId job) {
  std::vector<Event> out;
  for (const Event& event : sink.events()) {
    if (FakeSink::job_of(event) == job) out.push_back(event);
  }
  return out;
}

core::ConvertOptions sized(double points) {
  core::ConvertOptions options;
  options.body_size_pt = points;
  return options;
}

// Registers a job of one Markdown file and raises its revision to `rev`
// before it is shown to the workers.
slot::Slot slot_at(Rev rev) {
  slot::Slot slot = testing::slot_of({testing::markdown("one.md")});
  while (slot.rev < rev) slot.bump();
  return slot;
}

TEST(Concurrency, RevisionsThatOvertakeARenderGiveOneEventForTheNewest) {
  FakeRunning running;
  running.render().hold();
  const JobId job = running.manager().register_job(slot_at(5)).job;
  ASSERT_TRUE(running.render().wait_started(1));
  ASSERT_EQ(*running.manager().set_options(job, sized(12)), 6u);
  ASSERT_EQ(*running.manager().set_options(job, sized(13)), 7u);
  running.render().release();

  ASSERT_TRUE(running.sink().outcome_of(job, 7));
  const std::vector<testing::Request> renders = running.render().requests();
  ASSERT_EQ(renders.size(), 2u);
  EXPECT_EQ(renders[0].rev, 5u);
  EXPECT_EQ(renders[1].rev, 7u);
  const std::vector<Event> events = events_of(running.sink(), job);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(FakeSink::rev_of(events.front()), 7u);
  const auto stored = testing::stored_output(running.manager(), job, DocKey::file(1));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->rev(), 7u);
}

std::vector<FileStatus> statuses(const selvo::utils::Expected<JobInfo, render::EngineError>& info) {
  std::vector<FileStatus> out;
  if (info)
    for (const FileView& file : info->files) out.push_back(file.status);
  return out;
}

// A row tells where its file's newest revision is, not which render is in
// flight: a render of an older revision leaves the row of a file that is no
// longer shown Ready, and the shown file, whose render waits for it, says
// Rendering.
TEST(Concurrency, ARowShowsTheStateOfItsNewestRevision) {
  FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  const JobId job =
      manager.register_job(testing::slot_of({testing::markdown("a.md"), testing::markdown("b.md")}, JobMode::Separate))
          .job;
  ASSERT_TRUE(running.render().wait_started(1));
  using enum FileStatus;
  EXPECT_EQ(statuses(manager.info(job)), (std::vector{Rendering, Ready}));
  // The newer revision of a.md renders once the older one is done.
  ASSERT_EQ(*manager.set_options(job, sized(12)), 2u);
  EXPECT_EQ(statuses(manager.info(job)), (std::vector{Rendering, Ready}));
  // b.md shown: its revision is next, and a.md's is not rendered until it
  // is shown again.
  EXPECT_EQ(statuses(manager.select_file(job, 2)), (std::vector{Ready, Rendering}));
  EXPECT_EQ(statuses(manager.info(job)), (std::vector{Ready, Rendering}));
  running.render().release();
  ASSERT_TRUE(running.sink().outcome_of(job, 2));
  EXPECT_EQ(statuses(manager.info(job)), (std::vector{Ready, Ready}));
}

TEST(Concurrency, AJobClosedWhileItRendersSendsNothingAndKeepsNoPages) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(testing::slot_of({testing::markdown("closed.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(job, 1));
  // A preview page of revision 1 in the cache, then revision 2 in flight.
  ASSERT_TRUE(manager.page_png(job, 1, 1, 0, 400));
  running.render().hold();
  ASSERT_TRUE(manager.set_options(job, sized(12)));
  ASSERT_TRUE(running.render().wait_started(2));
  manager.close(job);
  running.render().release();

  // One worker: the next job's event comes after the closed job's render.
  const JobId next = manager.register_job(testing::slot_of({testing::markdown("next.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(next, 1));
  EXPECT_EQ(events_of(running.sink(), job).size(), 1u);
  EXPECT_FALSE(manager.with_slot(job, [](const slot::Slot&) {}));
  EXPECT_FALSE(manager.info(job));
  const auto page = manager.page_png(job, 1, 1, 0, 400);
  ASSERT_FALSE(page);
  EXPECT_TRUE(std::holds_alternative<render::preview::NotFound>(page.error()));
}

TEST(Concurrency, StoppingCancelsTheRendersInFlightAndWaitsForEveryWorker) {
  FakeRunning running(3);
  JobManager& manager = running.manager();
  running.render().hold_cancellable();
  std::vector<JobId> jobs;
  for (const char* name : {"a.md", "b.md", "c.md"})
    jobs.push_back(manager.register_job(testing::slot_of({testing::markdown(name)})).job);
  ASSERT_TRUE(running.render().wait_started(3));
  EXPECT_TRUE(manager.stop(testing::kPatience));
  // Nothing renders or reports after the stop.
  const JobId late = manager.register_job(testing::slot_of({testing::markdown("late.md")})).job;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(running.render().requests().size(), 3u);
  for (const JobId job : jobs) EXPECT_TRUE(events_of(running.sink(), job).empty());
  EXPECT_TRUE(events_of(running.sink(), late).empty());
}

TEST(Concurrency, StoppingWaitsOnlyAsLongAsItIsToldForARenderThatDoesNotLook) {
  FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  manager.register_job(testing::slot_of({testing::markdown("stuck.md")}));
  ASSERT_TRUE(running.render().wait_started(1));
  EXPECT_FALSE(manager.stop(std::chrono::milliseconds(50)));
  running.render().release();
  EXPECT_TRUE(manager.stop(testing::kPatience));
}

TEST(Concurrency, NineDocumentsShownInTurnKeepAtMostEightOutcomes) {
  FakeRunning running;
  JobManager& manager = running.manager();
  std::vector<SharedLoaded> sources;
  for (int i = 1; i <= 9; ++i) sources.push_back(testing::markdown("file" + std::to_string(i) + ".md"));
  const JobId job = manager.register_job(testing::slot_of(sources, JobMode::Separate)).job;
  ASSERT_TRUE(running.sink().outcome_of(job, 1));
  const auto kept = [&] {
    std::vector<ids::FileId> out;
    manager.with_slot(job, [&](const slot::Slot& slot) {
      for (const auto& [doc, outcome] : slot.outcomes) out.push_back(doc.file_id());
    });
    return out;
  };
  const auto renders_of = [&](ids::FileId file) {
    std::size_t n = 0;
    for (const Event& event : running.sink().events()) {
      const auto* rendered = std::get_if<RenderedEvent>(&event);
      n += rendered != nullptr && rendered->job == job && rendered->doc == file ? 1 : 0;
    }
    return n;
  };
  // Selects the file and waits until its own document is stored again.
  const auto shown = [&](ids::FileId file) {
    const std::size_t before = renders_of(file);
    const auto info = manager.select_file(job, file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rev, 1u);
    const auto until = std::chrono::steady_clock::now() + testing::kPatience;
    while (renders_of(file) == before) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << file;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  for (ids::FileId file = 2; file <= 8; ++file) shown(file);
  EXPECT_EQ(kept(), (std::vector<ids::FileId>{1, 2, 3, 4, 5, 6, 7, 8}));
  shown(9);
  EXPECT_EQ(kept(), (std::vector<ids::FileId>{2, 3, 4, 5, 6, 7, 8, 9}));
  shown(1);
  EXPECT_EQ(kept(), (std::vector<ids::FileId>{1, 3, 4, 5, 6, 7, 8, 9}));
  // Every document rendered once, file 1 twice.
  EXPECT_EQ(running.render().requests().size(), 10u);
}

TEST(Concurrency, AskingForInformationQueuesARenderOnce) {
  FakeRunning running;
  JobManager& manager = running.manager();
  running.render().hold();
  // A job that blocks the only worker, then one that has never rendered.
  const JobId busy = manager.register_job(testing::slot_of({testing::markdown("busy.md")})).job;
  ASSERT_TRUE(running.render().wait_started(1));
  slot::Slot waiting = testing::slot_of({testing::markdown("waiting.md")});
  waiting.queued = false;
  const JobId job = manager.register_job(std::move(waiting)).job;
  bool queued = true;
  manager.with_slot(job, [&](const slot::Slot& slot) { queued = slot.queued; });
  ASSERT_FALSE(queued);
  ASSERT_TRUE(manager.info(job));
  ASSERT_TRUE(manager.info(job));
  running.render().release();
  ASSERT_TRUE(running.sink().outcome_of(job, 1));
  ASSERT_TRUE(running.sink().outcome_of(busy, 1));
  EXPECT_EQ(running.render().requests().size(), 2u);
  const auto info = manager.info(job);
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->rendered);
  EXPECT_EQ(info->rendered->rev, 1u);
}

// The guard over a job's inputs asks the file system for every input and
// every planned output; it does so with the job table free. Each question
// it asks sends another thread to read the table, which can't finish while
// the asking thread holds the table's lock.
TEST(Concurrency, TheInputGuardAsksTheFileSystemWithTheTableFree) {
  std::atomic<JobManager*> manager{nullptr};
  std::atomic<int> asked{0};
  std::atomic<int> under_lock{0};
  std::atomic<int> readers{0};
  // Enough checked questions to cover the inputs and outputs of every
  // operation below; the rest are only counted.
  constexpr int kChecked = 64;
  FakeRunning running(1, [&](ManagerConfig& config) {
    config.identity = [&](const std::filesystem::path& path) -> std::optional<output::FileIdentity> {
      // Every path a file of its own, so that outputs are asked about too.
      const output::FileIdentity identity{1, std::hash<std::string>{}(path.native())};
      JobManager* const table = manager.load();
      // One question found under the lock is enough.
      if (++asked > kChecked || table == nullptr || under_lock.load() > 0) return identity;
      auto done = std::make_shared<std::promise<void>>();
      std::future<void> read = done->get_future();
      ++readers;
      std::thread([table, done, &readers] {
        static_cast<void>(table->last_saved(1));
        done->set_value();
        --readers;
      }).detach();
      // The reader takes the lock at once unless the asking thread holds it;
      // render workers hold it only for moments.
      if (read.wait_for(std::chrono::seconds(5)) != std::future_status::ready) ++under_lock;
      return identity;
    };
  });
  manager = &running.manager();
  std::vector<SharedLoaded> sources;
  for (int i = 0; i < 8; ++i) sources.push_back(testing::markdown("part " + std::to_string(i) + ".md"));
  const JobId job = running.manager().register_job(testing::slot_of(sources, JobMode::Separate)).job;
  ASSERT_TRUE(running.manager().info(job));
  ASSERT_TRUE(running.manager().select_file(job, 2));
  ASSERT_TRUE(running.manager().set_mode(job, JobMode::Merge));
  EXPECT_GE(asked.load(), 3 * 16);
  EXPECT_EQ(under_lock.load(), 0);
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (readers.load() > 0 && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  manager = nullptr;
}

}  // namespace concurrency_test
}  // namespace pilvar::engine
