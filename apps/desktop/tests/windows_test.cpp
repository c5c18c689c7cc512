/*
 * Checks how windows are recorded, built, placed, titled and given their jobs. A job window opens
 * in steps: new_job_slot makes the record and counts it as being built, open_job_window queues the
 * build, and draining the loop runs it. attach_job then puts the job or the failure into the
 * record, whether or not the window exists yet. The tests look at both the fake windows and the
 * table, which can disagree: destroying a fake window leaves its record in place. Placement and
 * titles are plain functions and need no fixture.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/windows.hpp"

namespace pilvar::desktop {
namespace windows_test {
using shell::Monitor;
using shell::Point;
using shell::Size;

class Windows : public ::testing::Test, public testing::AppFixture {
 protected:
  // A job window for a selection, built as the main thread would build it.
  std::string open_job_window(std::uint32_t selection = 1) {
    // The slot comes first because the build is asked for by its label; without drain() the window
    // would not exist on return.
    auto label = windows::new_job_slot(app(), selection);
    windows::open_job_window(app(), label);
    shell().loop.drain();
    return label;
  }
  // Copies the table field by field so that the lock is gone when a test looks at it. A field
  // added to Windows needs a line here, or tests read its default value.
  windows::Windows table() {
    auto table = state().windows.lock();
    windows::Windows copy;
    copy.focused = table->focused;
    copy.last_selection = table->last_selection;
    copy.building = table->building;
    copy.next_job_number = table->next_job_number;
    copy.slots = table->slots;
    return copy;
  }
};

TEST_F(Windows, JobLabelsCountOnAndAreNeverReused) {
  EXPECT_EQ(open_job_window(1), "job-1");
  EXPECT_EQ(open_job_window(2), "job-2");
  // Takes away the window only; the record is removed by hand below. The next label is still
  // job-3, as it comes from the counter and not from the number of slots.
  shell().windows.destroy("job-1");
  {
    auto removed = state().windows.lock()->remove("job-1");
    EXPECT_TRUE(removed);
  }
  EXPECT_EQ(open_job_window(3), "job-3");
  const auto now = table();
  // Holds the last number given out: 3 after job-3, despite its name.
  EXPECT_EQ(now.next_job_number, 3u);
  EXPECT_EQ(now.building, 0u);
  ASSERT_TRUE(now.last_selection);
  EXPECT_EQ(now.last_selection->label, "job-3");
  EXPECT_EQ(now.last_selection->number, 3u);
  // The window is built but no job was attached, so `opening` is still set while `building` is
  // back to 0.
  EXPECT_TRUE(now.slots.at("job-3").opening);
  EXPECT_FALSE(now.slots.count("job-1"));
}

TEST_F(Windows, AJobSlotExistsBeforeItsWindowIsBuilt) {
  const auto label = windows::new_job_slot(app(), 7);
  // Counted from the moment the slot is made, before any build is queued.
  EXPECT_EQ(table().building, 1u);
  EXPECT_EQ(shell().windows.fake(label), nullptr);
  shell().loop.drain();  // nothing queued yet
  windows::open_job_window(app(), label);
  shell().loop.drain();
  ASSERT_NE(shell().windows.fake(label), nullptr);
  const auto& config = shell().windows.fake(label)->config();
  EXPECT_EQ(config.title, "Pilvar");
  EXPECT_EQ(config.page, "index.html");
  EXPECT_EQ(config.width, 1100);
  EXPECT_EQ(config.height, 760);
  EXPECT_EQ(config.min_width, 900);
  EXPECT_EQ(config.min_height, 600);
  EXPECT_EQ(table().building, 0u);
  EXPECT_EQ(shell().windows.fake(label)->focus_requests(), 1);
}

TEST_F(Windows, BuildingAJobWindowClearsTheQuitAndSplashFlagsButHomeKeepsTheSplash) {
  state().quit_requested = true;
  // Opening Home also withdraws a pending quit, but it leaves the splash for later.
  ASSERT_TRUE(windows::open_home(app()));
  EXPECT_FALSE(state().quit_requested);
  EXPECT_TRUE(state().splash_pending);
  state().quit_requested = true;
  open_job_window();
  EXPECT_FALSE(state().quit_requested);
  // Nothing is left to take, because building the job window cleared the flag.
  EXPECT_FALSE(take_splash(state()));
}

TEST_F(Windows, TheSplashIsTakenOnce) {
  // Taking the splash reads the flag and clears it in one go, so only the first caller gets true.
  EXPECT_TRUE(take_splash(state()));
  EXPECT_FALSE(take_splash(state()));
}

TEST_F(Windows, AnUntouchedHomeClosesWhenAJobWindowOpens) {
  ASSERT_TRUE(windows::open_home(app()));
  open_job_window();
  // Home is asked to close, which the fake window counts.
  EXPECT_EQ(shell().windows.fake("home")->close_requests(), 1);
}

TEST_F(Windows, AHomeWithAJobOrBusyOrOpeningStays) {
  for (int which = 0; which < 3; ++which) {
    // Opening Home again gives it a new record, so the state set in the last pass doesn't carry
    // over.
    ASSERT_TRUE(windows::open_home(app()));
    {
      auto table = state().windows.lock();
      auto& home = table->slots.at("home");
      // No job 99 was opened; an id in the record is enough to keep Home.
      if (which == 0) home.job = 99;
      if (which == 1) home.busy = true;
      if (which == 2) home.opening = true;
    }
    // Compared with the count before, so requests from earlier passes don't matter.
    const int before = shell().windows.fake("home")->close_requests();
    open_job_window();
    EXPECT_EQ(shell().windows.fake("home")->close_requests(), before) << which;
  }
}

TEST_F(Windows, AWindowThatCannotBeBuiltLosesItsRecordAndTheProgramExitsWithoutWindows) {
  const auto label = windows::new_job_slot(app(), 1);
  // Only arms the failure; it strikes when drain() runs the queued build.
  shell().windows.fail_next_build();
  windows::open_job_window(app(), label);
  shell().loop.drain();
  EXPECT_FALSE(table().slots.count(label));
  EXPECT_EQ(table().building, 0u);
  // No window is left and keep-running is off, so the program ends, with code 0.
  EXPECT_EQ(shell().loop.exit_code(), 0);
}

TEST_F(Windows, AFailedBuildWithAWindowOpenDoesNotExit) {
  ASSERT_TRUE(windows::open_home(app()));
  const auto label = windows::new_job_slot(app(), 1);
  // Armed after Home is open, or Home's own build would be the one to fail.
  shell().windows.fail_next_build();
  windows::open_job_window(app(), label);
  shell().loop.drain();
  EXPECT_FALSE(shell().loop.exit_code());
}

TEST_F(Windows, AFailedBuildWithKeepRunningStays) {
  set_keep_running(true);
  const auto label = windows::new_job_slot(app(), 1);
  shell().windows.fail_next_build();
  windows::open_job_window(app(), label);
  shell().loop.drain();
  EXPECT_FALSE(shell().loop.exit_code());
}

TEST_F(Windows, ANewJobWindowGoesNextToTheFocusedOne) {
  ASSERT_TRUE(windows::open_home(app()));
  // At scale 1 the new window moves by 32 each way: 100 + 32 = 132 and 80 + 32 = 112. It ends at
  // 1232 and 872, inside the 1920 by 1080 work area.
  shell().windows.fake("home")->place({100, 80}, {1100, 760}, {{{0, 0}, {1920, 1080}}, 1.0});
  state().windows.lock()->set_focused("home");
  const auto label = open_job_window();
  auto position = shell().windows.fake(label)->outer_position();
  ASSERT_TRUE(position);
  EXPECT_EQ(position->x, 132);
  EXPECT_EQ(position->y, 112);
}

// `previous` is the corner of the window to go next to, `monitor` its work area and scale, and
// `size` that of the new window.
struct PlaceCase {
  Point previous;
  Monitor monitor;
  Size size;
  Point expected;
};

TEST(Placement, OffsetByScaleOrTheWorkAreasCorner) {
  const PlaceCase cases[] = {
      {{100, 80}, {{{0, 0}, {1920, 1080}}, 1.0}, {1100, 760}, {132, 112}},
      // 32 × 1.25 = 40; 32 × 1.5 = 48; 32 × 1.2 = 38.4 → 38; halves away from zero: 32 × 1.015625 = 32.5 → 33.
      {{100, 80}, {{{0, 0}, {3840, 2160}}, 1.25}, {1100, 760}, {140, 120}},
      {{100, 80}, {{{0, 0}, {3840, 2160}}, 1.5}, {1100, 760}, {148, 128}},
      {{100, 80}, {{{0, 0}, {3840, 2160}}, 1.2}, {1100, 760}, {138, 118}},
      {{100, 80}, {{{0, 0}, {3840, 2160}}, 1.015625}, {1100, 760}, {133, 113}},
      // Exactly touching the right and bottom edges still fits.
      {{788, 288}, {{{0, 0}, {1920, 1080}}, 1.0}, {1100, 760}, {820, 320}},
      // One pixel over goes to the corner of the work area, which need not
      // start at 0 (a panel on the left or top).
      {{789, 288}, {{{0, 27}, {1920, 1053}}, 1.0}, {1100, 760}, {0, 27}},
      {{100, 80}, {{{70, 27}, {1850, 1053}}, 1.0}, {1100, 760}, {132, 112}},
      {{20, 10}, {{{70, 27}, {1850, 1053}}, 1.0}, {1100, 760}, {70, 27}},
      // Sums saturate instead of wrapping round to a position that fits.
      {{2147483600, 2147483600}, {{{0, 0}, {1920, 1080}}, 1.0}, {10, 10}, {0, 0}},
      // A second monitor to the left has negative coordinates.
      {{-1900, 100}, {{{-1920, 0}, {1920, 1080}}, 1.0}, {1100, 760}, {-1868, 132}},
  };
  // To trace the edge rows: 788 + 32 + 1100 = 1920 just fits, while 789 gives 1921 and falls back
  // to the corner. From 20, the offset gives 52, which lies left of a work area starting at 70, so
  // the corner is used there too. On the left monitor, -1900 + 32 = -1868 ends at -768, short of
  // its right edge at 0.
  for (const auto& c : cases) {
    const auto placed = windows::place_next_to(c.previous, c.monitor, c.size);
    EXPECT_EQ(placed.x, c.expected.x) << c.previous.x << "," << c.previous.y << " scale " << c.monitor.scale_factor;
    EXPECT_EQ(placed.y, c.expected.y) << c.previous.x << "," << c.previous.y << " scale " << c.monitor.scale_factor;
  }
}

TEST_F(Windows, FocusIsRecordedOnlyForWindowsWithARecordAndClearedWithIt) {
  // The lock is held for the whole test, so only the table's own methods are called here.
  auto table = state().windows.lock();
  table->set_focused("job-9");
  EXPECT_FALSE(table->focused);
  table->insert("job-9", {});
  table->set_focused("job-9");
  EXPECT_EQ(table->focused, "job-9");
  // Removing a label that has no record must not disturb another window's focus.
  table->remove("job-8");
  EXPECT_EQ(table->focused, "job-9");
  EXPECT_TRUE(table->remove("job-9"));
  EXPECT_FALSE(table->focused);
}

TEST_F(Windows, OpeningHomeAgainReplacesItsRecord) {
  ASSERT_TRUE(windows::open_home(app()));
  state().windows.lock()->slots.at("home").job = 4;
  ASSERT_TRUE(windows::open_home(app()));
  EXPECT_FALSE(table().slots.at("home").job);
}

TEST_F(Windows, TheMenuTargetIsTheFocusedWindowElseTheRememberedOne) {
  // With no window open there is no target.
  EXPECT_FALSE(windows::target_label(app()));
  ASSERT_TRUE(windows::open_home(app()));
  const auto label = open_job_window();
  state().windows.lock()->set_focused("home");
  EXPECT_EQ(windows::target_label(app()), "home");
  // The table still remembers Home, but a window that really has the focus wins over it.
  shell().windows.fake(label)->set_focused(true);
  EXPECT_EQ(windows::target_label(app()), label);
}

TEST_F(Windows, RevealBringsAnotherWindowWhenTheFocusedIsGoneAndOpensHomeWhenNoneIs) {
  const auto label = open_job_window();
  state().windows.lock()->insert("job-0", {});
  state().windows.lock()->set_focused("job-0");  // a record whose window is gone
  // Building the window already asked for focus once, so the check is for one more.
  const int before = shell().windows.fake(label)->focus_requests();
  windows::reveal(app());
  EXPECT_EQ(shell().windows.fake(label)->focus_requests(), before + 1);
  // The records of both job windows stay behind. Home must open all the same, because reveal goes
  // by windows that exist.
  shell().windows.destroy(label);
  windows::reveal(app());
  EXPECT_NE(shell().windows.fake("home"), nullptr);
}

TEST_F(Windows, AttachingAJobRetitlesAndClosesTheJobItReplaces) {
  const auto label = open_job_window();
  const auto first = open_file_job("report.md");
  auto attached = windows::attach_job(app(), label, first);
  ASSERT_TRUE(attached);
  EXPECT_EQ(shell().windows.fake(label)->title(), "report.md — Pilvar");
  EXPECT_FALSE(table().slots.at(label).opening);
  EXPECT_EQ(table().slots.at(label).job, first.job);

  const auto second = open_file_job("other.md");
  ASSERT_TRUE(windows::attach_job(app(), label, second));
  // The window now holds the second job, and the first was closed with the swap.
  EXPECT_FALSE(state().jobs->info(first.job));
  EXPECT_TRUE(state().jobs->info(second.job));

  // Without a file name the title falls back to the bare program name.
  windows::set_title(app(), label, std::nullopt);
  EXPECT_EQ(shell().windows.fake(label)->title(), "Pilvar");
}

// The open runs on the gather thread and the window is built on the main
// loop: a job that opened before its window existed titles it once built.
TEST_F(Windows, AJobThatOpenedBeforeItsWindowTitlesItOnceBuilt) {
  const auto label = windows::new_job_slot(app(), 1);
  ASSERT_TRUE(windows::attach_job(app(), label, open_file_job("report.md")));
  ASSERT_EQ(shell().windows.fake(label), nullptr);
  // Called directly instead of through the loop. The title has to come from the job attached
  // earlier, since there was no window to name then.
  windows::build_job_window(app(), label);
  ASSERT_NE(shell().windows.fake(label), nullptr);
  EXPECT_EQ(shell().windows.fake(label)->title(), "report.md — Pilvar");
}

TEST_F(Windows, AFailedOpenIsKeptInTheRecord) {
  const auto label = windows::new_job_slot(app(), 1);
  auto failure = error::AppError::internal("the disk went away", pilvar::core::Lang::En);
  // The failure goes two ways: back to the caller, and into the record, where the window can find
  // it.
  auto attached = windows::attach_job(app(), label, selvo::utils::unexpected(failure));
  ASSERT_FALSE(attached);
  // Copied by value, because table() returns a temporary.
  const auto slot = table().slots.at(label);
  EXPECT_FALSE(slot.opening);
  ASSERT_TRUE(slot.error);
  EXPECT_EQ(*slot.error, failure);
}

TEST_F(Windows, AJobForAWindowClosedWhileItOpenedIsClosed) {
  // Makes job-1 to job-4, then drops only the last, so the job is offered to a label that was once
  // valid.
  for (int i = 0; i < 4; ++i) windows::new_job_slot(app(), 1);
  state().windows.lock()->remove("job-4");
  const auto job = open_file_job();
  auto attached = windows::attach_job(app(), "job-4", job);
  ASSERT_FALSE(attached);
  EXPECT_EQ(attached.error().detail, "internal error: job-4 closed while opening");
  // No window is left to own the job, so attach_job must close it or it would stay open.
  EXPECT_FALSE(state().jobs->info(job.job));
}

TEST(Titles, HomeAndJobInBothLanguages) {
  using pilvar::core::Lang;
  // The language makes no difference to either form, with or without a file name.
  EXPECT_EQ(windows::title(Lang::En, std::nullopt), "Pilvar");
  EXPECT_EQ(windows::title(Lang::Es, std::nullopt), "Pilvar");
  EXPECT_EQ(windows::title(Lang::En, "report.md"), "report.md — Pilvar");
  EXPECT_EQ(windows::title(Lang::Es, "informe.md"), "informe.md — Pilvar");
}

}  // namespace windows_test
}  // namespace pilvar::desktop
