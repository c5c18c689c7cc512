// The render made while a selection settles: taken only by a request for the
// same file with the same bytes, options and language, byte for byte the
// render the job would have made, waited for while it is made, dropped by a
// request it does not fit.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pilvar/desktop/render_ahead.hpp"
#include "pilvar/render/preview.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::desktop {
namespace render_ahead_test {

using render::worker::RevisionRequest;

// The time limit given to stop(). It is long so that a slow machine doesn't fail a test.
constexpr std::chrono::seconds kPatience{60};

// Two renders of the same file have to be equal byte for byte, so the date is fixed and nothing
// may differ from one run to the next.
render::RenderSettings fixed_settings() {
  render::RenderSettings settings;
  settings.deterministic = true;
  settings.fixed_date = render::FixedDate{2024, 5, 1};
  return settings;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// anything reads it. An existing file is replaced, and binary mode keeps the line ends as given.
void write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The request a job opened now would make for the file.
RevisionRequest request_for(const std::filesystem::path& path, const core::ConvertOptions& options = {},
                            core::Lang lang = core::Lang::En) {
  // Reads the file at the time of the call. The request carries what was loaded, so a later write
  // to the path doesn't change a request already made.
  auto loaded = render::prepare::load(path.native());
  EXPECT_TRUE(loaded.has_value());
  RevisionRequest request;
  request.options = options;
  request.docs = std::make_shared<const render::prepare::Loaded>(std::move(*loaded));
  request.lang = lang;
  request.rev = 3;
  return request;
}

TEST(RenderAhead, TheRenderTakenIsTheJobsOwnByteForByte) {
  pilvar::test::ScratchFolder scratch;
  const auto path = scratch / "note.md";
  write(path, "# A note\n\nSome text that fits on one page.\n");
  RenderAhead ahead(fixed_settings());
  ahead.start(path, {}, core::Lang::En);
  const RevisionRequest request = request_for(path);
  auto made = ahead.take(request);
  ASSERT_TRUE(made.has_value());

  emit::image::reduce::NoCache cache;
  // The reference: the same request rendered directly, with the same fixed settings and no image
  // cache.
  auto direct = render::worker::render_revision(request, cache, fixed_settings());
  ASSERT_TRUE(direct.has_value());
  // Both pointers are checked before they are followed in the comparison.
  ASSERT_TRUE(made->rendered.pdf && direct->pdf);
  EXPECT_EQ(*made->rendered.pdf, *direct->pdf);
  EXPECT_EQ(made->rendered.pages.size(), direct->pages.size());
  ASSERT_TRUE(made->raster);
  EXPECT_EQ(made->raster->page_count(), direct->pages.size());

  // Page 1's picture, as the preview would paint it.
  ASSERT_EQ(made->pictures.size(), 1u);
  EXPECT_EQ(made->pictures[0].page, 0u);
  // The width is rounded by the preview's own function, so the picture has a width that a preview
  // request can end up with.
  EXPECT_EQ(made->pictures[0].width, render::preview::snap_width(kAheadPictureWidth));
  auto painted = render::preview::PdfRaster::of_pages(direct->pdf, direct->pages).render_png(0, made->pictures[0].width);
  ASSERT_TRUE(painted.has_value());
  EXPECT_EQ(*made->pictures[0].png, *painted);

  // Taken once.
  EXPECT_FALSE(ahead.take(request).has_value());
}

TEST(RenderAhead, ARequestForAnotherFileLeavesIt) {
  pilvar::test::ScratchFolder scratch;
  const auto path = scratch / "note.md";
  const auto other = scratch / "other.md";
  write(path, "# A note\n");
  write(other, "# Another note\n");
  RenderAhead ahead(fixed_settings());
  ahead.start(path, {}, core::Lang::En);
  // Another file's request gets nothing but doesn't use up or drop the render; the request for the
  // right file still gets it afterwards.
  EXPECT_FALSE(ahead.take(request_for(other)).has_value());
  EXPECT_TRUE(ahead.take(request_for(path)).has_value());
}

TEST(RenderAhead, AFolderOrAMissingPathStartsNothing) {
  pilvar::test::ScratchFolder scratch;
  std::atomic<int> renders{0};
  // Counts its calls and returns an error, as no call is expected. The counter is declared before
  // the RenderAhead, so it outlives the function that refers to it.
  RenderAhead ahead([&](const RevisionRequest&) -> selvo::utils::Expected<render::Rendered, render::EngineError> {
    ++renders;
    return selvo::utils::unexpected(render::EngineError::of_no_files());
  });
  ahead.start(scratch.path(), {}, core::Lang::En);
  ahead.start(scratch / "missing.md", {}, core::Lang::En);
  // Stopping first lets any work under way end, so the count read below is final.
  EXPECT_TRUE(ahead.stop(kPatience));
  EXPECT_EQ(renders.load(), 0);
}

// A render that waits until the test lets it go, counted.
class HeldRender {
 public:
  // The returned function keeps a pointer to this object, so the HeldRender must outlive the
  // RenderAhead that calls it; the tests declare it first for that reason.
  RenderAhead::Render render() {
    return [this](const RevisionRequest& request) {
      {
        // The lock covers the count and the wait, and wait() gives the mutex up while it sleeps,
        // so release() and renders() can get in. The block ends before the real render, which
        // therefore runs without the lock.
        std::unique_lock lock(mutex_);
        ++renders_;
        started_.notify_all();
        released_.wait(lock, [&] { return released; });
      }
      emit::image::reduce::NoCache cache;
      return render::worker::render_revision(request, cache, fixed_settings());
    };
  }
  void wait_started() {
    std::unique_lock lock(mutex_);
    // The condition looks at the count, so a render that started before this call is noticed too
    // and the wait ends at once.
    started_.wait(lock, [&] { return renders_ > 0; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    // Stays true from here on: a render that begins after the release doesn't wait.
    released = true;
    released_.notify_all();
  }
  int renders() {
    const std::lock_guard lock(mutex_);
    return renders_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable started_;
  std::condition_variable released_;
  bool released = false;
  int renders_ = 0;
};

TEST(RenderAhead, ARequestItDoesNotFitGetsNothing) {
  core::ConvertOptions other_options;
  other_options.title_from_filename = true;
  struct Case {
    const char* name;
    core::ConvertOptions options;
    core::Lang lang;
    // The file as the job read it, after the render ahead read it.
    const char* changed_to;
  };
  // The last case changes one letter, "page" to "pagE", and keeps the length, so comparing sizes
  // would miss it; the bytes themselves have to be compared.
  const Case cases[] = {
      {"other options", other_options, core::Lang::En, nullptr},
      {"another language", {}, core::Lang::Es, nullptr},
      {"the file changed", {}, core::Lang::En, "# A note\n\nOther text.\n"},
      {"the same length, other bytes", {}, core::Lang::En, "# A note\n\nSome text that fits on one pagE.\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    pilvar::test::ScratchFolder scratch;
    const auto path = scratch / "note.md";
    write(path, "# A note\n\nSome text that fits on one page.\n");
    HeldRender held;
    RenderAhead ahead(held.render());
    ahead.start(path, {}, core::Lang::En);
    // Read and rendering.
    held.wait_started();
    // Made before the file is changed, so it fits the render under way. It is used below to show
    // that the mismatched request has dropped that render.
    const RevisionRequest unchanged = request_for(path);
    if (test.changed_to) write(path, test.changed_to);
    const RevisionRequest request = request_for(path, test.options, test.lang);
    // Let go before take() is called, because a take that waited for a held render would never
    // return.
    held.release();
    EXPECT_FALSE(ahead.take(request).has_value());
    // Dropped, not kept for a later request.
    EXPECT_FALSE(ahead.take(unchanged).has_value());
    // The held render ends before the test's render does.
    EXPECT_TRUE(ahead.stop(kPatience));
  }
}

TEST(RenderAhead, ARequestWaitsForTheRenderUnderWay) {
  pilvar::test::ScratchFolder scratch;
  const auto path = scratch / "note.md";
  write(path, "# A note\n");
  HeldRender held;
  RenderAhead ahead(held.render());
  ahead.start(path, {}, core::Lang::En);
  held.wait_started();
  // A second arrival while it renders starts no second render.
  ahead.start(path, {}, core::Lang::En);
  // The pause gives take() time to start waiting while the render is still held. If take() comes
  // later, the result is the same, so the test doesn't fail on timing.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held.release();
  });
  // EXPECT and not ASSERT: returning here would destroy a thread that was not joined, which ends
  // the whole program.
  EXPECT_TRUE(ahead.take(request_for(path)).has_value());
  release.join();
  EXPECT_TRUE(ahead.stop(kPatience));
  // One render for two starts: the second start joined the one under way.
  EXPECT_EQ(held.renders(), 1);
}

TEST(RenderAhead, ADroppedRenderIsNotTaken) {
  pilvar::test::ScratchFolder scratch;
  const auto path = scratch / "note.md";
  write(path, "# A note\n");
  HeldRender held;
  RenderAhead ahead(held.render());
  ahead.start(path, {}, core::Lang::En);
  held.wait_started();
  // Dropped while the render is held, so it can't have finished yet.
  ahead.drop();
  held.release();
  // Waits until the released render has ended, so the take below can't miss it just by being
  // early: a finished render must stay dropped too.
  EXPECT_TRUE(ahead.stop(kPatience));
  EXPECT_FALSE(ahead.take(request_for(path)).has_value());
}

}  // namespace render_ahead_test
}  // namespace pilvar::desktop
