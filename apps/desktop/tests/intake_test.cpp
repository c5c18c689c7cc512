/*
 * Takes file selections from gather events, drops or the queue to a window's record, and checks
 * the job, the error and the announcements that result. Most tests feed Started, First and More
 * straight to the handler, so each step is over when the call returns. Those that call
 * intake::start have a gather thread at work and must wait for it. Records live in the state's
 * locked windows table and exist before their windows, which are built when the loop is drained.
 */
#include "pilvar/desktop/intake.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app_fixture.hpp"
#include "support/scratch.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/gather.hpp"
#include "pilvar/desktop/scan_progress.hpp"
#include "pilvar/desktop/state.hpp"
#include "pilvar/desktop/window_events.hpp"
#include "pilvar/desktop/windows.hpp"
#include "pilvar/engine/intake/queue.hpp"

namespace pilvar::desktop {
namespace intake_test {

using engine::intake::GatherEvent;

TEST(Scans, CancelReachesEveryRunningScanOfTheWindowOnly) {
  intake::Scans scans;
  const auto first = scans.start("job-1");
  const auto second = scans.start("job-1");
  const auto other = scans.start("job-2");
  scans.cancel("job-1");
  // No scan runs for this label, so the call must change nothing.
  scans.cancel("home");
  EXPECT_TRUE(first->load());
  EXPECT_TRUE(second->load());
  EXPECT_FALSE(other->load());
  // Cancelling only raises the flags; a scan counts as running until finish is called for it.
  EXPECT_EQ(scans.running("job-1"), 2u);

  scans.finish("job-1", first);
  EXPECT_EQ(scans.running("job-1"), 1u);
  scans.finish("job-1", second);
  // Finishing the same scan twice must leave the count at 0.
  scans.finish("job-1", second);
  EXPECT_EQ(scans.running("job-1"), 0u);
  // A scan started after the cancel runs on.
  EXPECT_FALSE(scans.start("job-1")->load());
}

class Intake : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& name) {
    const std::filesystem::path path = fixture_.folder() / name;
    // The temporary stream closes at the end of this statement, so the file is completely written
    // before its path is handed out.
    std::ofstream(path) << "# " << name << "\n";
    return path;
  }
  windows::Slot slot(const std::string& label) {
    // The record is copied under the lock, so callers never hold a pointer into the table. An
    // unknown label fails the test but yields an empty Slot, which lets the remaining checks run.
    auto table = fixture_.state().windows.lock();
    const windows::Slot* found = table->find(label);
    EXPECT_NE(found, nullptr) << label;
    return found ? *found : windows::Slot{};
  }
  std::vector<std::string> job_files(const std::string& label) {
    std::vector<std::string> names;
    const auto job = slot(label).job;
    // No job and a job that can't be looked up both give an empty list.
    if (!job) return names;
    auto info = fixture_.state().jobs->info(*job);
    if (!info) return names;
    for (const auto& file : info->files) names.push_back(file.name);
    return names;
  }
  // The "window" of each "intake://job-created" the window heard.
  std::vector<std::string> created(const std::string& receiver) {
    std::vector<std::string> windows;
    // A window that isn't built yet gives an empty list, just like one that heard nothing, so
    // tests drain the loop before relying on this.
    if (auto window = fixture_.shell().windows.fake(receiver))
      for (const auto& emitted : window->emitted())
        if (emitted.event == "intake://job-created")
          windows.push_back(nlohmann::json::parse(emitted.payload).at("window").get<std::string>());
    return windows;
  }
  // Waits until the window's first open is attached, checking `check`
  // meanwhile; false after a minute.
  template <class Check>
  bool wait_attached(const std::string& label, Check check) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      check();
      {
        // The lock covers only this look and is released before the sleep, so that the opening
        // thread can update the record. The pointer is valid only within this block.
        auto table = fixture_.state().windows.lock();
        const windows::Slot* found = table->find(label);
        // Not opening isn't enough, since a record may have neither a job nor an error yet.
        if (found != nullptr && !found->opening && (found->job || found->error)) return true;
      }
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // These overloads stand in for the gather thread. The number in each event names the selection,
  // which ties later parts to the window its Started event opened.
  void handle(GatherEvent::Started event) { gather::handle(fixture_.app(), {event}); }
  void handle(GatherEvent::First event) { gather::handle(fixture_.app(), {std::move(event)}); }
  void handle(GatherEvent::More event) { gather::handle(fixture_.app(), {std::move(event)}); }

  testing::AppFixture fixture_;
};

TEST_F(Intake, ASelectionOpensOneJobWindowAndTellsEveryWindowOnce) {
  ASSERT_TRUE(windows::open_home(fixture_.app()));
  handle(GatherEvent::Started{1});
  EXPECT_TRUE(slot("job-1").opening);
  EXPECT_TRUE(intake::is_pending(fixture_.app()));
  // Builds the window for "job-1"; without it nobody would be there to hear the announcement
  // checked below.
  fixture_.shell().loop.drain();

  handle(GatherEvent::First{1, {file("a.md"), file("b.md")}});
  EXPECT_EQ(job_files("job-1"), (std::vector<std::string>{"a.md", "b.md"}));
  EXPECT_FALSE(slot("job-1").opening);
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
  EXPECT_EQ(created("job-1"), std::vector<std::string>{"job-1"});
  // The home window is told too, and the payload names the job's window, not the receiver.
  EXPECT_EQ(created("home"), std::vector<std::string>{"job-1"});

  const IntakeView view = intake::current_view(fixture_.app(), "job-1");
  EXPECT_EQ(view.window, "job-1");
  ASSERT_TRUE(view.job);
  EXPECT_EQ(view.job->files.size(), 2u);
  EXPECT_FALSE(view.error);
  EXPECT_FALSE(view.opening);
}

TEST_F(Intake, AnInputSetAsideIsLoggedAsTheWindowShowsIt) {
  ASSERT_TRUE(windows::open_home(fixture_.app()));
  const engine::test::LogCapture log;
  handle(GatherEvent::Started{1});
  // Not a PDF inside: the job shows it as a Skipped row.
  handle(GatherEvent::First{1, {file("a.md"), file("broken.pdf")}});
  // The file helper writes plain text whatever the extension, so broken.pdf is no PDF. It still
  // appears among the job's files, next to the warning.
  EXPECT_EQ(job_files("job-1"), (std::vector<std::string>{"a.md", "broken.pdf"}));
  std::vector<std::string> skipped;
  for (const std::string& line : log.lines())
    if (line.starts_with("warning [pilvar_desktop_lib::intake] skipped ")) skipped.push_back(line);
  ASSERT_EQ(skipped.size(), 1u) << ::testing::PrintToString(log.lines());
  EXPECT_TRUE(skipped[0].starts_with("warning [pilvar_desktop_lib::intake] skipped broken.pdf: engine.")) << skipped[0];
}

TEST_F(Intake, APartThatArrivesWhileTheWindowsJobOpensWaitsAndJoinsIt) {
  // The record is marked opening from the selection's start until its
  // first open is attached; a part handed out in that time waits.
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  // More comes before First here, which puts the part into the record's queue.
  handle(GatherEvent::More{1, {file("later.md")}});
  EXPECT_EQ(slot("job-1").queued.size(), 1u);
  EXPECT_TRUE(created("job-1").empty());

  handle(GatherEvent::First{1, {file("first.md")}});
  // The first paths lead although the queued part arrived earlier.
  EXPECT_EQ(job_files("job-1"), (std::vector<std::string>{"first.md", "later.md"}));
  EXPECT_TRUE(slot("job-1").queued.empty());
  // Queued files join as part of the same open, so there is a single announcement.
  EXPECT_EQ(created("job-1"), std::vector<std::string>{"job-1"});
}

TEST_F(Intake, PartsQueuedBehindAFailedOpenBecomeTheWindowsJob) {
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  handle(GatherEvent::More{1, {file("kept.md")}});
  // The missing path makes this open fail. The queued part is then opened in its place, so the
  // window ends up with a job and no error, and hears of it once.
  handle(GatherEvent::First{1, {fixture_.folder() / "missing.md"}});
  EXPECT_EQ(job_files("job-1"), std::vector<std::string>{"kept.md"});
  EXPECT_FALSE(slot("job-1").error);
  EXPECT_FALSE(slot("job-1").opening);
  EXPECT_EQ(created("job-1"), std::vector<std::string>{"job-1"});
}

TEST_F(Intake, AWindowHasAtMostOneOpenInFlight) {
  // The record is put in by hand, without a window or a selection, so that route can be tested
  // alone.
  fixture_.state().windows.lock()->insert("job-1", {});
  Paths first{file("a.md")};
  // An Open answer marks the record as opening and leaves the paths with the caller, who must now
  // open them.
  EXPECT_EQ(intake::route(fixture_.app(), "job-1", first).kind, intake::Route::Kind::Open);
  EXPECT_TRUE(slot("job-1").opening);
  Paths second{file("b.md")};
  EXPECT_EQ(intake::route(fixture_.app(), "job-1", second).kind, intake::Route::Kind::Queued);
  // A Queued answer has taken the paths into the record, so the caller has nothing left to open.
  EXPECT_TRUE(second.empty());
  EXPECT_EQ(slot("job-1").queued, std::vector<std::filesystem::path>{fixture_.folder() / "b.md"});

  // Finishes the open that route granted and brings in the queued b.md as well.
  gather::open_selection(fixture_.app(), "job-1", first);
  EXPECT_EQ(job_files("job-1"), (std::vector<std::string>{"a.md", "b.md"}));
  Paths third{file("c.md")};
  const intake::Route routed = intake::route(fixture_.app(), "job-1", third);
  EXPECT_EQ(routed.kind, intake::Route::Kind::AddToJob);
  // Once a job is attached, route returns its id and the caller adds the files to that job.
  EXPECT_EQ(routed.job, slot("job-1").job);
}

TEST_F(Intake, AFailedOpenIsTheWindowsErrorAndTheNextPartOpensAgain) {
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  handle(GatherEvent::First{1, {fixture_.folder() / "missing.md"}});
  const IntakeView failed = intake::current_view(fixture_.app(), "job-1");
  ASSERT_TRUE(failed.error);
  EXPECT_FALSE(failed.job);
  // A failed open is announced like a successful one, which is how the window learns that its view
  // has changed.
  EXPECT_EQ(created("job-1"), std::vector<std::string>{"job-1"});

  // With an error and no job, the next part starts a new open, and its success clears the error.
  handle(GatherEvent::More{1, {file("found.md")}});
  EXPECT_EQ(job_files("job-1"), std::vector<std::string>{"found.md"});
  EXPECT_FALSE(intake::current_view(fixture_.app(), "job-1").error);
}

TEST_F(Intake, APartForAClosedWindowOpensANewJobWindow) {
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  handle(GatherEvent::First{1, {file("a.md")}});
  fixture_.shell().windows.destroy("job-1");
  // The test delivers the Destroyed event itself, after removing the window from the fake shell.
  window_events::on_window_event(fixture_.app(), {shell::WindowEvent::Kind::Destroyed, "job-1", {}});

  handle(GatherEvent::More{1, {file("b.md")}});
  // The selection already had its job when the window closed, so its later part gets a window of
  // its own under the next label.
  EXPECT_EQ(job_files("job-2"), std::vector<std::string>{"b.md"});
  EXPECT_FALSE(slot("job-2").opening);
  fixture_.shell().loop.drain();
  EXPECT_NE(fixture_.shell().windows.fake("job-2"), nullptr);
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
}

TEST_F(Intake, ASelectionWhoseWindowClosedBeforeItsJobWasThereIsNotOpened) {
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  fixture_.shell().windows.destroy("job-1");
  window_events::on_window_event(fixture_.app(), {shell::WindowEvent::Kind::Destroyed, "job-1", {}});

  // Neither its first paths nor a later part bring a window back.
  handle(GatherEvent::First{1, {file("a.md")}});
  handle(GatherEvent::More{1, {file("b.md")}});
  fixture_.shell().loop.drain();
  EXPECT_TRUE(fixture_.shell().windows.all().empty());
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
  {
    auto table = fixture_.state().windows.lock();
    // The record must be gone too, not just the window, or a later part could still find it.
    EXPECT_TRUE(table->slots.empty());
  }

  // The next selection opens as usual.
  handle(GatherEvent::Started{2});
  fixture_.shell().loop.drain();
  handle(GatherEvent::First{2, {file("c.md")}});
  // Label numbers aren't reused: "job-1" is free again, yet the new window is "job-2".
  EXPECT_EQ(job_files("job-2"), std::vector<std::string>{"c.md"});
}

TEST_F(Intake, AWindowClosedWhileItsJobOpensTakesNoLaterPartOfItsSelection) {
  handle(GatherEvent::Started{1});
  fixture_.shell().loop.drain();
  // Closed while its first files are opened: the open's attach lets the job go.
  {
    auto table = fixture_.state().windows.lock();
    ASSERT_TRUE(table->find("job-1")->opening);
  }
  fixture_.shell().windows.destroy("job-1");
  window_events::on_window_event(fixture_.app(), {shell::WindowEvent::Kind::Destroyed, "job-1", {}});
  // Plays the end of the open that was under way. With the record gone there is nothing to attach
  // to, so the result is false.
  EXPECT_FALSE(windows::attach_job(fixture_.app(), "job-1", windows::Opened(selvo::utils::unexpected(
                                                                 error::AppError::internal("gone", core::Lang::En)))));
  // Unlike a window closed after its job was attached, this one gets no replacement for later
  // parts of the selection.
  handle(GatherEvent::More{1, {file("b.md")}});
  fixture_.shell().loop.drain();
  EXPECT_TRUE(fixture_.shell().windows.all().empty());
}

TEST_F(Intake, FilesDroppedOnAWindowOpenItsJobOrJoinIt) {
  ASSERT_TRUE(windows::open_home(fixture_.app()));
  const auto drop = [&](std::vector<std::filesystem::path> paths) {
    window_events::on_window_event(fixture_.app(),
                                   {shell::WindowEvent::Kind::FilesDropped, "home", std::move(paths)});
  };
  drop({file("a.md")});
  EXPECT_EQ(job_files("home"), std::vector<std::string>{"a.md"});
  drop({file("b.md")});
  EXPECT_EQ(job_files("home"), (std::vector<std::string>{"a.md", "b.md"}));
  // Joining files to an existing job is announced as well, so two drops give two events.
  EXPECT_EQ(created("home"), (std::vector<std::string>{"home", "home"}));
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
}

TEST_F(Intake, IsPendingFromTheHandOverUntilTheJobIsAttached) {
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
  ASSERT_TRUE(intake::start(fixture_.app()));
  // Returns before the gather thread has handled the paths. The check in the wait below runs on
  // every poll, so it would catch a gap between the hand-over and the attach.
  intake::submit(fixture_.app(), {file("a.md")});
  // The window is being built until the main thread builds it, so it stays
  // pending after the attach too.
  ASSERT_TRUE(wait_attached("job-1", [&] { EXPECT_TRUE(intake::is_pending(fixture_.app())); }));
  EXPECT_TRUE(intake::is_pending(fixture_.app()));
  fixture_.shell().loop.drain();
  // The gather thread records that its selection is over right after
  // handing it out.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (intake::is_pending(fixture_.app()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
  EXPECT_EQ(job_files("job-1"), std::vector<std::string>{"a.md"});
}

TEST_F(Intake, PathsSentBeforeTheSetupWaitForTheStateAndOpenAsOneJob) {
  ASSERT_TRUE(intake::start_early({file("a.md")}));
  // Past the settle interval the selection is over, yet nothing is handed
  // over before the state takes the queue.
  std::this_thread::sleep_for(2 * engine::intake::kGatherQuiet);
  EXPECT_EQ(fixture_.state().windows.lock()->find("job-1"), nullptr);
  ASSERT_TRUE(intake::start(fixture_.app()));
  // The loop needn't be drained here, because the job is attached to the record and not to the
  // built window.
  ASSERT_TRUE(wait_attached("job-1", [] {}));
  EXPECT_EQ(job_files("job-1"), std::vector<std::string>{"a.md"});
}

TEST_F(Intake, PathsBeforeTheQueueStartsAreDropped) {
  // Nothing has called intake::start, so no queue exists to take the paths and nothing becomes
  // pending.
  intake::submit(fixture_.app(), {file("a.md")});
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
}

TEST_F(Intake, TheViewOfAWindowWithoutARecordIsEmpty) {
  const IntakeView view = intake::current_view(fixture_.app(), "job-9");
  EXPECT_EQ(view.window, "job-9");
  EXPECT_FALSE(view.job);
  EXPECT_FALSE(view.error);
  EXPECT_FALSE(view.opening);
}

TEST_F(Intake, ASecondLaunchWithoutFilesBringsAWindowForward) {
  ASSERT_TRUE(intake::start(fixture_.app()));
  // The program name and the option are not files, so no selection starts. With no window open
  // yet, the home window is opened.
  intake::forwarded(fixture_.app(), {"pilvar", "--verbose"}, fixture_.folder());
  EXPECT_FALSE(intake::is_pending(fixture_.app()));
  fixture_.shell().loop.drain();
  ASSERT_EQ(fixture_.shell().windows.all().size(), 1u);
  EXPECT_EQ(fixture_.shell().windows.all().front()->label(), "home");

  file("a.md");
  // The relative name is resolved against the folder passed along, the one where the second launch
  // ran.
  intake::forwarded(fixture_.app(), {"pilvar", "a.md"}, fixture_.folder());
  EXPECT_TRUE(intake::is_pending(fixture_.app()));
  ASSERT_TRUE(wait_attached("job-1", [] {}));
  EXPECT_EQ(job_files("job-1"), std::vector<std::string>{"a.md"});
}

}  // namespace intake_test
}  // namespace pilvar::desktop
