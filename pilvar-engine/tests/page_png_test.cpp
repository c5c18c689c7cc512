// Preview pictures of rendered revisions through the job manager: snapped
// widths, one shared buffer per cached picture, the answers for revisions,
// jobs and pages that are not there, eviction within the budget, and the
// pages of replaced revisions and closed jobs leaving the cache.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "pilvar/render/dispatch.hpp"
#include "support/job_fixtures.hpp"
#include "support/render_fixtures.hpp"

namespace pilvar::engine {
namespace page_png_test {

using render::preview::NotFound;
using render::preview::NotRendered;
using render::fixtures::png_size;
using testing::Running;

// A rendered one-file job.
JobId rendered_job(Running& running, const char* name = "page.md") {
  const JobId job = running.manager().register_job(testing::slot_of({testing::markdown(name)})).job;
  const auto event = running.sink().outcome_of(job, 1);
  EXPECT_TRUE(event && std::holds_alternative<RenderedEvent>(*event));
  return job;
}

TEST(PagePng, WidthsSnapAndCachedPicturesAreShared) {
  Running running(1);
  const JobId job = rendered_job(running);
  struct Case {
    std::uint32_t asked;
    std::uint32_t width;
  };
  for (const Case& c : {Case{0, 400}, Case{401, 800}, Case{1200, 1200}, Case{5000, 2400}}) {
    const auto png = running.manager().page_png(job, 1, 1, 0, c.asked);
    ASSERT_TRUE(png) << c.asked;
    EXPECT_EQ(png_size(**png).first, c.width) << c.asked;
  }
  const auto first = running.manager().page_png(job, 1, 1, 0, 300);
  const auto again = running.manager().page_png(job, 1, 1, 0, 350);
  ASSERT_TRUE(first && again);
  EXPECT_EQ(first->get(), again->get());
}

TEST(PagePng, ARenderMadeAheadIsTheJobsWithItsPictures) {
  // A marker, not a picture: served as it is, never painted again.
  const render::preview::Png marker = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{7, 7});
  std::atomic<int> asked{0};
  std::atomic<bool> hand_over{true};
  ManagerConfig config = testing::config_of(1);
  config.ahead = [&](const render::worker::RevisionRequest& request) -> std::optional<MadeAhead> {
    ++asked;
    if (!hand_over) return std::nullopt;
    emit::image::reduce::NoCache cache;
    auto rendered = render::worker::render_revision(request, cache, testing::quiet_settings());
    if (!rendered) return std::nullopt;
    MadeAhead made;
    made.raster = std::make_shared<const render::preview::PdfRaster>(
        render::preview::PdfRaster::of_pages(rendered->pdf, rendered->pages));
    made.rendered = std::move(*rendered);
    made.rendered.rev = 99;
    made.pictures.push_back({0, 800, marker});
    return made;
  };
  Running running(config);
  const JobId job = rendered_job(running);
  EXPECT_EQ(asked.load(), 1);
  const auto output = testing::stored_output(running.manager(), job, DocKey::file(1));
  ASSERT_TRUE(output);
  // Stored as the revision the job asked for.
  EXPECT_EQ(output->rendered.rev, 1u);
  const auto ahead = running.manager().page_png(job, 1, 1, 0, 700);
  ASSERT_TRUE(ahead);
  EXPECT_EQ(ahead->get(), marker.get());
  // Other widths are painted from the raster made ahead.
  const auto painted = running.manager().page_png(job, 1, 1, 0, 400);
  ASSERT_TRUE(painted);
  EXPECT_EQ(png_size(**painted).first, 400u);

  // Nothing made ahead: the job renders as always.
  hand_over = false;
  const JobId other = rendered_job(running, "other.md");
  EXPECT_EQ(asked.load(), 2);
  const auto own = running.manager().page_png(other, 1, 1, 0, 800);
  ASSERT_TRUE(own);
  EXPECT_EQ(png_size(**own).first, 800u);
}

TEST(PagePng, WhatIsNotThere) {
  Running running(1);
  const JobId job = rendered_job(running);
  const auto output = testing::stored_output(running.manager(), job, DocKey::file(1));
  ASSERT_TRUE(output);
  const auto pages = static_cast<std::uint32_t>(output->opened.pages);
  struct Case {
    const char* what;
    JobId job;
    std::uint32_t doc;
    Rev rev;
    std::uint32_t page;
    std::variant<NotRendered, NotFound> error;
  };
  const Case cases[] = {
      {"a newer revision", job, 1, 2, 0, NotRendered{2}},
      {"an older revision", job, 1, 0, 0, NotRendered{0}},
      {"a document that never rendered", job, MERGED_DOC, 1, 0, NotRendered{1}},
      {"no such job", job + 1, 1, 1, 0, NotFound{}},
      {"past the last page", job, 1, 1, pages, NotFound{}},
  };
  for (const Case& c : cases) {
    const auto png = running.manager().page_png(c.job, c.doc, c.rev, c.page, 400);
    ASSERT_FALSE(png) << c.what;
    if (const auto* expected = std::get_if<NotRendered>(&c.error)) {
      ASSERT_TRUE(std::holds_alternative<NotRendered>(png.error())) << c.what;
      EXPECT_EQ(std::get<NotRendered>(png.error()).rev, expected->rev) << c.what;
    } else {
      EXPECT_TRUE(std::holds_alternative<NotFound>(png.error())) << c.what;
    }
  }
}

TEST(PagePng, TheCacheKeepsWithinItsBudget) {
  // The sizes of two pictures, measured with room to spare.
  std::size_t small = 0;
  std::size_t large = 0;
  {
    Running measuring(1);
    const JobId job = rendered_job(measuring);
    small = (*measuring.manager().page_png(job, 1, 1, 0, 400))->size();
    large = (*measuring.manager().page_png(job, 1, 1, 0, 800))->size();
  }
  ASSERT_GT(large, small);
  // Room for the larger picture, not for both.
  Running running(1, large + small / 2);
  const JobId job = rendered_job(running);
  JobManager& manager = running.manager();
  const auto a = manager.page_png(job, 1, 1, 0, 400);
  ASSERT_TRUE(a);
  EXPECT_EQ(manager.page_png(job, 1, 1, 0, 400)->get(), a->get());
  const auto b = manager.page_png(job, 1, 1, 0, 800);
  ASSERT_TRUE(b);
  EXPECT_EQ(manager.page_png(job, 1, 1, 0, 800)->get(), b->get());
  // The small picture was evicted to make room: it is painted again.
  const auto again = manager.page_png(job, 1, 1, 0, 400);
  ASSERT_TRUE(again);
  EXPECT_NE(again->get(), a->get());
  EXPECT_EQ(**again, **a);

  // A picture larger than the budget is answered but not kept.
  Running tiny(1, small / 2);
  const JobId other = rendered_job(tiny);
  const auto once = tiny.manager().page_png(other, 1, 1, 0, 400);
  const auto twice = tiny.manager().page_png(other, 1, 1, 0, 400);
  ASSERT_TRUE(once && twice);
  EXPECT_NE(once->get(), twice->get());
}

TEST(PagePng, PagesOfClosedJobsAndReplacedRevisionsLeaveTheCache) {
  Running running(1);
  JobManager& manager = running.manager();
  const JobId job = rendered_job(running);
  ASSERT_TRUE(manager.page_png(job, 1, 1, 0, 400));

  // A new revision replaces the outcome of revision 1, and its pictures go:
  // a cached picture would still be answered.
  core::ConvertOptions larger;
  larger.body_size_pt = 13;
  ASSERT_TRUE(manager.set_options(job, larger));
  ASSERT_TRUE(running.sink().outcome_of(job, 2));
  const auto old = manager.page_png(job, 1, 1, 0, 400);
  ASSERT_FALSE(old);
  EXPECT_TRUE(std::holds_alternative<NotRendered>(old.error()));

  ASSERT_TRUE(manager.page_png(job, 1, 2, 0, 400));
  const JobId kept = rendered_job(running, "kept.md");
  const auto kept_png = manager.page_png(kept, 1, 1, 0, 400);
  ASSERT_TRUE(kept_png);
  manager.close(job);
  const auto closed = manager.page_png(job, 1, 2, 0, 400);
  ASSERT_FALSE(closed);
  EXPECT_TRUE(std::holds_alternative<NotFound>(closed.error()));
  // Another job's pictures stay.
  EXPECT_EQ(manager.page_png(kept, 1, 1, 0, 400)->get(), kept_png->get());
}

}  // namespace page_png_test
}  // namespace pilvar::engine
