// What a closed job held goes back: a table job opened, rendered and shown
// (its first pages painted), then closed, again and again, leaves the heap
// where it stood after a first small job, and the process's threads and
// descriptors where they were. The heap is counted in bytes allocated and
// not yet freed, as the C library's allocator or the sanitizer's counts
// them, so the check is a bound on memory that holds at any speed.

#include <dirent.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#if defined(__SANITIZE_ADDRESS__)
#define JOB_RELEASE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define JOB_RELEASE_TEST_ASAN 1
#endif
#endif
#if defined(JOB_RELEASE_TEST_ASAN)
#include <sanitizer/allocator_interface.h>
#else
#include <malloc.h>
#endif

#include "pilvar/engine/job.hpp"
#include "support/job_fixtures.hpp"

namespace pilvar::engine {
namespace job_release_test {

constexpr std::size_t kMiB = 1024 * 1024;

std::size_t heap_in_use() {
#if defined(JOB_RELEASE_TEST_ASAN)
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// The entries of a folder of /proc/self.
std::size_t entries_of(const char* folder) {
  std::size_t count = 0;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ++count;
    closedir(dir);
  }
  return count;
}

// `rows` records under a header; `seed` changes every value, so that no
// job's layout can be reused for the next.
std::string table(int rows, int seed) {
  std::string text = "id,name,city,amount\n";
  for (int row = 0; row < rows; ++row)
    text += std::to_string(seed * 100000 + row) + ",Name " + std::to_string((row * 7 + seed) % 977) + ",City " +
            std::to_string((row * 13 + seed) % 61) + "," + std::to_string((row * 31 + seed) % 100000) + ".25\n";
  return text;
}

// Opens a job of the table, waits for its render, paints its first pages
// as a window shows them, and closes it; the heap in use while it was open.
std::size_t open_show_close(testing::Running& running, const std::string& text) {
  JobManager& manager = running.manager();
  const JobInfo info = manager.register_job(testing::slot_of({testing::loaded("rows.csv", text)}));
  const auto outcome = running.sink().outcome_of(info.job, info.rev);
  EXPECT_TRUE(outcome);
  const auto* rendered = outcome ? std::get_if<RenderedEvent>(&*outcome) : nullptr;
  EXPECT_NE(rendered, nullptr);
  if (rendered != nullptr) {
    for (std::uint32_t page = 0; page < 3 && page < rendered->pages.size(); ++page)
      EXPECT_TRUE(manager.page_png(info.job, rendered->doc, rendered->rev, page, 800)) << page;
  }
  const std::size_t open = heap_in_use();
  manager.close(info.job);
  return open;
}

TEST(JobRelease, ClosedJobsGiveBackTheirMemoryThreadsAndDescriptors) {
  // Two threads lay out and export, so that the first job meets every
  // thread that keeps something for its life.
  const tbb::global_control threads_used(tbb::global_control::max_allowed_parallelism, 2);
  testing::Running running(1);
  // What a first render makes once for every later one (fonts, templates,
  // the threads and what each keeps for its life, such as its compressors)
  // is made by a first job.
  (void)open_show_close(running, table(5000, 0));
  const std::size_t base = heap_in_use();
  const std::size_t threads = entries_of("/proc/self/task");
  const std::size_t descriptors = entries_of("/proc/self/fd");
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE("job " + std::to_string(round));
    const std::size_t open = open_show_close(running, table(5000, round));
    const std::size_t closed = heap_in_use();
    const std::size_t held = open > base ? open - base : 0;
    // The job held megabytes of its own while it was open.
    EXPECT_GT(held, 8 * kMiB);
    const std::size_t kept = closed > base ? closed - base : 0;
    EXPECT_LT(kept, 6 * kMiB) << "open: " << held / kMiB << " MiB above the start, closed: " << kept / kMiB
                              << " MiB";
    // At most as many: threads of the suite's earlier tests may still be
    // ending.
    EXPECT_LE(entries_of("/proc/self/task"), threads);
    EXPECT_LE(entries_of("/proc/self/fd"), descriptors);
  }
}

}  // namespace job_release_test
}  // namespace pilvar::engine
