// Jobs rendered by real render workers: checked PDFs and their events, the
// merged document, failures that leave the job usable, only the newest
// revision stored and reported, closing and shutting down while work is
// queued or in flight, the interface language, and the same bytes whatever
// the number of workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/job_fixtures.hpp"

namespace pilvar::engine {
namespace job_test {

using testing::Event;
using testing::FakeSink;
using testing::Running;

// Waits until a worker has taken the job and renders it; false when the
// render was over before it was seen.
bool wait_rendering(JobManager& manager, JobId job) {
  const auto until = std::chrono::steady_clock::now() + testing::kPatience;
  while (std::chrono::steady_clock::now() < until) {
    bool rendering = false;
    bool over = false;
    manager.with_slot(job, [&](const slot::Slot& slot) {
      rendering = slot.rendering.has_value();
      over = !slot.outcomes.empty();
    });
    if (rendering) return true;
    if (over) return false;
    std::this_thread::yield();
  }
  return false;
}

std::vector<Event> events_of(const FakeSink& sink, JobId job) {
  std::vector<Event> out;
  for (const Event& event : sink.events()) {
    if (FakeSink::job_of(event) == job) out.push_back(event);
  }
  return out;
}

TEST(JobManager, RendersAJobToACheckedPdf) {
  Running running(2);
  const JobId job = running.manager().register_job(testing::slot_of({testing::markdown("notes.md")})).job;
  EXPECT_EQ(job, 1u);
  const auto event = running.sink().outcome_of(job, 1);
  ASSERT_TRUE(event);
  const auto* rendered = std::get_if<RenderedEvent>(&*event);
  ASSERT_NE(rendered, nullptr) << std::get<RenderFailedEvent>(*event).error.code;
  EXPECT_EQ(rendered->doc, 1u);
  EXPECT_FALSE(rendered->pages.empty());
  EXPECT_EQ(rendered->source.kind, core::SourceKind::Markdown);
  EXPECT_EQ(rendered->title, "notes.md");

  const auto output = testing::stored_output(running.manager(), job, DocKey::file(1));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->rev(), 1u);
  EXPECT_EQ(output->opened.pages, rendered->pages.size());
  const render::fixtures::Tool check = testing::qpdf_check(*output->rendered.pdf, "engine_notes");
  EXPECT_EQ(check.status, 0) << check.output;

  bool idle = false;
  running.manager().with_slot(job, [&](const slot::Slot& slot) { idle = !slot.queued && !slot.rendering; });
  EXPECT_TRUE(idle);
}

TEST(JobManager, TheMergedDocumentIsNumberZero) {
  Running running(1);
  const JobId job = running.manager().register_job(
      testing::slot_of({testing::loaded("a.txt", "First file.\n"), testing::markdown("b.md")}, JobMode::Merge)).job;
  const auto event = running.sink().outcome_of(job, 1);
  ASSERT_TRUE(event);
  ASSERT_TRUE(std::holds_alternative<RenderedEvent>(*event));
  EXPECT_EQ(std::get<RenderedEvent>(*event).doc, MERGED_DOC);
  EXPECT_TRUE(testing::stored_output(running.manager(), job, DocKey::merged()));
}

TEST(JobManager, AFailedRenderIsReportedAndTheNextRevisionRenders) {
  Running running(1);
  // A PDF the program made, added to a merge that must be archival: added
  // PDFs can't be checked against the standard.
  const JobId first = running.manager().register_job(testing::slot_of({testing::markdown("made.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(first, 1));
  const auto made = testing::stored_output(running.manager(), first, DocKey::file(1));
  ASSERT_TRUE(made);
  const std::string bytes(made->rendered.pdf->begin(), made->rendered.pdf->end());

  core::ConvertOptions archival;
  archival.pdf_a = true;
  const JobId job = running.manager().register_job(
      testing::slot_of({testing::markdown("text.md"), testing::loaded("added.pdf", bytes)}, JobMode::Merge, archival)).job;
  const auto event = running.sink().outcome_of(job, 1);
  ASSERT_TRUE(event);
  const auto* failed = std::get_if<RenderFailedEvent>(&*event);
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->doc, MERGED_DOC);
  EXPECT_EQ(failed->error.code, "engine.standard_embedded_pdf");
  EXPECT_TRUE(failed->error.turn_off.pdf_a);
  EXPECT_FALSE(testing::stored_output(running.manager(), job, DocKey::merged()));

  const auto rev = running.manager().set_options(job, core::ConvertOptions{});
  ASSERT_TRUE(rev);
  EXPECT_EQ(*rev, 2u);
  const auto next = running.sink().outcome_of(job, 2);
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::holds_alternative<RenderedEvent>(*next));
}

// Long enough that the test sees the render in flight.
SharedLoaded long_markdown() { return testing::markdown("long.md", 400); }

core::ConvertOptions sized(double points) {
  core::ConvertOptions options;
  options.body_size_pt = points;
  return options;
}

TEST(JobManager, OnlyTheNewestRevisionIsStoredAndReported) {
  Running running(1);
  JobManager& manager = running.manager();
  // Revisions 2 and 3 are asked while revision 1 renders: 1 is thrown away
  // without an event, 2 never renders, and 3 renders next.
  JobId job = 0;
  bool overtaken = false;
  for (int attempt = 0; attempt < 5 && !overtaken; ++attempt) {
    job = manager.register_job(testing::slot_of({long_markdown()})).job;
    if (!wait_rendering(manager, job)) continue;
    ASSERT_TRUE(manager.set_options(job, sized(12)));
    ASSERT_TRUE(manager.set_options(job, sized(13)));
    // Stored before the first change: the render was not overtaken.
    overtaken = !testing::stored_output(manager, job, DocKey::file(1));
  }
  ASSERT_TRUE(overtaken) << "no render was seen in flight";
  const auto event = running.sink().outcome_of(job, 3);
  ASSERT_TRUE(event);
  ASSERT_TRUE(std::holds_alternative<RenderedEvent>(*event));
  const std::vector<Event> events = events_of(running.sink(), job);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(FakeSink::rev_of(events.front()), 3u);
  const auto output = testing::stored_output(manager, job, DocKey::file(1));
  ASSERT_TRUE(output);
  EXPECT_EQ(output->rev(), 3u);
}

TEST(JobManager, AJobClosedWhileItRendersLeavesNothing) {
  Running running(1);
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(testing::slot_of({long_markdown()})).job;
  const bool in_flight = wait_rendering(manager, job);
  manager.close(job);
  EXPECT_FALSE(manager.with_slot(job, [](const slot::Slot&) {}));
  // One worker: the next job's event comes after the closed job's render.
  const JobId next = manager.register_job(testing::slot_of({testing::markdown("next.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(next, 1));
  if (in_flight) EXPECT_TRUE(events_of(running.sink(), job).empty());
  // Closing again, or an id that was never open, changes nothing.
  manager.close(job);
  manager.close(9999);
  EXPECT_TRUE(manager.with_slot(next, [](const slot::Slot&) {}));
}

TEST(JobManager, AQueuedJobWithHeldFilesRendersNothing) {
  Running running(1);
  JobManager& manager = running.manager();
  slot::Slot made = testing::slot_of({testing::markdown("held.md")});
  ASSERT_TRUE(made.queued);
  made.held.push_back(1);
  const JobId held = manager.register_job(std::move(made)).job;
  // One worker: the next job's event comes after the held job was looked at.
  const JobId next = manager.register_job(testing::slot_of({testing::markdown("free.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(next, 1));
  EXPECT_TRUE(events_of(running.sink(), held).empty());
  manager.with_slot(held, [](const slot::Slot& slot) {
    EXPECT_FALSE(slot.queued);
    EXPECT_FALSE(slot.rendering);
    EXPECT_TRUE(slot.outcomes.empty());
  });
}

TEST(JobManager, ShutdownEndsTheWorkersWithWorkQueued) {
  Running running(2);
  std::vector<JobId> jobs;
  for (int i = 0; i < 6; ++i) {
    jobs.push_back(running.manager().register_job(testing::slot_of({long_markdown()})).job);
  }
  ASSERT_TRUE(running.stop());
  // At most the renders in flight when the manager stopped were reported.
  EXPECT_LE(running.sink().events().size(), 2u);
}

// This process's threads, by their ids.
std::set<std::string> thread_ids() {
  std::set<std::string> ids;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    ids.insert(task.path().filename().string());
  }
  return ids;
}

// The names of this process's render threads not among `before`, sorted. A
// thread a library starts from a render thread takes that thread's name
// and may stay for the rest of the process, so threads that were there
// before a manager started are left out.
std::vector<std::string> render_threads(const std::set<std::string>& before) {
  std::vector<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (before.contains(task.path().filename().string())) continue;
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with("pilvar-render-")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(JobManager, RenderThreadsAreNamedByTheirNumber) {
  struct Case {
    std::size_t workers;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {0, {"pilvar-render-0"}},
      {3, {"pilvar-render-0", "pilvar-render-1", "pilvar-render-2"}},
  };
  for (const Case& c : cases) {
    const std::set<std::string> before = thread_ids();
    Running running(c.workers);
    // A new thread is named just after it starts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (render_threads(before) != c.names && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(render_threads(before), c.names) << c.workers;
    const JobId job = running.manager().register_job(testing::slot_of({testing::markdown("one.md")})).job;
    EXPECT_TRUE(running.sink().outcome_of(job, 1)) << c.workers;
  }
}

TEST(ManagerConfig, TheProgramStartsWithHalfTheProcessors) {
  const ManagerConfig config = ManagerConfig::standard(core::Lang::Es);
  EXPECT_EQ(config.workers, std::max(1U, std::thread::hardware_concurrency() / 2));
  EXPECT_EQ(config.preview_budget, 268'435'456u);
  EXPECT_EQ(config.lang, core::Lang::Es);
}

TEST(JobManager, ALanguageChangeRelabelsAndQueuesEveryJob) {
  Running running(1);
  JobManager& manager = running.manager();
  const JobId shown = manager.register_job(testing::slot_of({testing::markdown("a.md")})).job;
  slot::Slot empty = testing::slot_of({testing::markdown("b.md")});
  empty.selected.reset();
  const JobId nothing = manager.register_job(std::move(empty)).job;
  ASSERT_TRUE(running.sink().outcome_of(shown, 1));

  EXPECT_TRUE(manager.set_lang(core::Lang::En).empty());
  EXPECT_EQ(manager.lang(), core::Lang::En);
  std::vector<JobId> relabelled = manager.set_lang(core::Lang::Es);
  std::sort(relabelled.begin(), relabelled.end());
  EXPECT_EQ(relabelled, (std::vector<JobId>{shown, nothing}));
  EXPECT_EQ(manager.lang(), core::Lang::Es);
  ASSERT_TRUE(running.sink().outcome_of(shown, 2));
  manager.with_slot(nothing, [](const slot::Slot& slot) {
    EXPECT_EQ(slot.lang, core::Lang::Es);
    EXPECT_FALSE(slot.queued);
  });
  // A job made in the old language takes the manager's when it is registered.
  const JobId late = manager.register_job(testing::slot_of({testing::markdown("c.md")})).job;
  manager.with_slot(late, [](const slot::Slot& slot) { EXPECT_EQ(slot.lang, core::Lang::Es); });
  EXPECT_TRUE(running.sink().outcome_of(late, 2));
}

// The PDF bytes of every job, rendered by `workers` threads at once.
std::vector<std::vector<std::uint8_t>> rendered_with(std::size_t workers) {
  Running running(workers);
  std::vector<JobId> jobs;
  for (const char* name : {"same.md", "same.md", "same.md", "same.md"}) {
    jobs.push_back(running.manager().register_job(testing::slot_of({testing::markdown(name, 30)})).job);
  }
  std::vector<std::vector<std::uint8_t>> out;
  for (const JobId job : jobs) {
    EXPECT_TRUE(running.sink().outcome_of(job, 1));
    const auto output = testing::stored_output(running.manager(), job, DocKey::file(1));
    out.push_back(output ? *output->rendered.pdf : std::vector<std::uint8_t>{});
  }
  return out;
}

TEST(JobManager, TheSameJobGivesTheSameBytesWhateverTheWorkers) {
  const auto one = rendered_with(1);
  const auto four = rendered_with(4);
  ASSERT_FALSE(one.front().empty());
  for (const auto& pdf : one) EXPECT_EQ(pdf, one.front());
  for (const auto& pdf : four) EXPECT_EQ(pdf, one.front());
}

}  // namespace job_test
}  // namespace pilvar::engine
