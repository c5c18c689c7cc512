// Options of a job through the page's options command: the same options
// change nothing, other options make a new revision that renders, options
// that can't be used and jobs that aren't open are refused.

#include <gtest/gtest.h>

#include "pilvar/engine/job.hpp"
#include "support/job_fixtures.hpp"

namespace pilvar::engine {
namespace options_test {

using testing::Running;

TEST(ApplyOptions, OnlyAChangeMakesANewRevision) {
  Running running(1);
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(testing::slot_of({testing::markdown("options.md")})).job;
  ASSERT_TRUE(running.sink().outcome_of(job, 1));

  const auto same = manager.apply_options(job, core::ConvertOptions{});
  ASSERT_TRUE(same);
  EXPECT_EQ(same->rev, 1u);
  manager.with_slot(job, [](const slot::Slot& slot) {
    EXPECT_EQ(slot.rev, 1u);
    EXPECT_FALSE(slot.queued);
    EXPECT_FALSE(slot.rendering);
  });

  core::ConvertOptions changed;
  changed.page_numbers = core::AutoToggle::Off;
  const auto set = manager.apply_options(job, changed);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->rev, 2u);
  const auto event = running.sink().outcome_of(job, 2);
  ASSERT_TRUE(event);
  EXPECT_TRUE(std::holds_alternative<RenderedEvent>(*event));
  manager.with_slot(job, [&](const slot::Slot& slot) { EXPECT_EQ(slot.options, changed); });
  // The same options again: still revision 2.
  const auto again = manager.apply_options(job, changed);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->rev, 2u);
}

TEST(ApplyOptions, Refusals) {
  Running running(1);
  JobManager& manager = running.manager();
  slot::Slot made = testing::slot_of({testing::markdown("refused.md")});
  made.selected.reset();
  const JobId job = manager.register_job(std::move(made)).job;

  core::ConvertOptions tiny;
  tiny.body_size_pt = 2;
  struct Case {
    const char* what;
    JobId job;
    core::ConvertOptions options;
    const char* code;
  };
  const Case cases[] = {
      {"a body size below the range", job, tiny, "engine.options"},
      {"no such job", job + 1, core::ConvertOptions{}, "engine.no_job"},
      // Unusable options are refused before the job is looked up.
      {"unusable options for no job", job + 1, tiny, "engine.options"},
  };
  for (const Case& c : cases) {
    const auto set = running.manager().apply_options(c.job, c.options);
    ASSERT_FALSE(set) << c.what;
    EXPECT_EQ(set.error().code(), c.code) << c.what;
  }
  manager.with_slot(job, [](const slot::Slot& slot) {
    EXPECT_EQ(slot.rev, 1u);
    EXPECT_EQ(slot.options, core::ConvertOptions{});
  });
}

}  // namespace options_test
}  // namespace pilvar::engine
