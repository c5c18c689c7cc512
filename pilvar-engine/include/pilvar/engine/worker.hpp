#pragma once
// The state the job manager shares with its render threads, and the render
// threads themselves: each takes a job's id from the queue, renders the
// job's shown document at its newest revision outside the lock, stores the
// outcome when its revision is still the newest and reports it.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/render/dispatch.hpp"
#include "pilvar/render/preview.hpp"
#include "pilvar/render/reduce_lru.hpp"
#include "pilvar/render/settings.hpp"

namespace pilvar::engine {

// How a revision becomes a PDF: the render bridge's, unless the manager is
// given another (the tests' renders that wait or count).
using RenderFn = std::function<selvo::utils::Expected<render::Rendered, render::EngineError>(
    const render::worker::RevisionRequest&, emit::image::reduce::ReduceCache&, const render::RenderSettings&)>;

// A render of the render bridge made before its job existed, from sources
// and options equal to a request's: its PDF opened for previews, and
// pictures of its first pages painted already.
struct MadeAhead {
  struct Picture {
    std::uint32_t page = 0;
    // Snapped, as the preview asks.
    std::uint32_t width = 0;
    render::preview::Png png;
  };
  render::Rendered rendered;
  std::shared_ptr<const render::preview::PdfRaster> raster;
  std::vector<Picture> pictures;
};

// Asked with every request before it is rendered: the render made ahead for
// exactly that request, if any. It may wait for one still being made.
using AheadFn = std::function<std::optional<MadeAhead>(const render::worker::RevisionRequest&)>;

// How a job manager starts.
struct ManagerConfig {
  // Render threads wanted; 0 counts as 1.
  std::size_t workers = 1;
  // Bytes of preview pictures kept for all jobs together.
  std::uint64_t preview_budget = render::preview::kPreviewCacheBudget;
  core::Lang lang = core::Lang::En;
  // Fixed for every render the manager makes.
  render::RenderSettings settings;
  // Empty for the render bridge's render.
  RenderFn render;
  // Empty when nothing is rendered ahead.
  AheadFn ahead;
  // How the guard over a job's inputs asks the file system; a test counts
  // the calls and where they happen.
  output::IdentityOf identity = output::stat_identity;

  // What the program starts with: half the processors the system reports
  // (at least one, and one when it can't tell) and the full preview budget.
  static ManagerConfig standard(core::Lang lang);
};

namespace worker {

// Guarded by `Shared::mutex`.
struct JobTable {
  // Render requests; an id may stand here more than once, the slot's
  // `queued` mark says which entry leads to work.
  std::deque<JobId> queue;
  std::unordered_map<JobId, slot::Slot> slots;
  // The id the next new job gets.
  std::uint32_t next_id = 1;
  bool stopping = false;
  // Render threads that have not left their loop yet.
  std::size_t live = 0;
  // The manager's language; a new job takes it as its own.
  core::Lang lang = core::Lang::En;
};

class Shared final {
 public:
  Shared(std::shared_ptr<EventSink> sink, const ManagerConfig& config);
  Shared(const Shared&) = delete;
  Shared& operator=(const Shared&) = delete;

  // With `mutex` held: puts the job at the back of the queue and wakes one
  // idle worker. The slot's `queued` mark, not this, avoids duplicates.
  void enqueue(JobId job);

  const std::shared_ptr<EventSink> sink;
  const render::RenderSettings settings;
  const RenderFn render;
  const AheadFn ahead;
  const output::IdentityOf identity;

  // Guards `jobs`. Never held while the preview cache's own lock is taken.
  std::mutex mutex;
  JobTable jobs;
  // Idle workers wait here; one signal per queued id.
  std::condition_variable wake;
  // Broadcast after every finished render, on every close and at shutdown,
  // and when a render thread ends.
  std::condition_variable done;
  // Raised when the manager stops: the evaluations running on its threads
  // end at their next check.
  std::atomic<bool> cancel{false};

  // Locked inside; never while `mutex` is held.
  render::preview::PreviewCache previews;
  render::ReduceLru reduce;
};

// An outcome that left a job's slot, with the document and revision whose
// preview pages go with it.
struct Discarded {
  DocKey doc;
  Rev rev = 0;
  slot::Outcome outcome;
};

// With `Shared::mutex` held: stores the outcome of the rendered document
// when its revision is still the job's newest, and trims the slot's
// outcomes to those of the current revision, at most `kMaxOutcomes`, giving
// up the lowest documents first but never the rendered or the shown one.
// What leaves the slot goes to `discard`; false when nothing was stored.
bool store_outcome(slot::Slot& slot, DocKey rendered, slot::Outcome outcome, std::vector<Discarded>& discard);

// Which cached preview pages to forget: one document at one revision, or
// at every revision, or (none) every page of the job.
struct PagesOf {
  DocKey doc;
  std::optional<Rev> rev;
};

// Removes the job's cached preview pages that `which` names. Takes only the
// cache's lock: never call it with `Shared::mutex` held.
void forget_pages(Shared& shared, JobId job, std::optional<PagesOf> which);

// Gives back what a closed job held once its slot is gone: every memoised
// result of the typesetter (the other jobs' too, whose next render computes
// afresh: the memo is keyed by content, not by job, and an idle program
// would keep the closed job's layout for good), and the allocator's free
// memory to the system. Never with `Shared::mutex` held: it waits for
// lookups of running renders to leave what it frees.
void release_closed_job();

// Starts the render thread `index` ("pilvar-render-<index>", 32 MiB of
// stack), detached, on its own reference to the shared state.
std::error_code spawn(const std::shared_ptr<Shared>& shared, std::size_t index);

// How many memoised rounds the typesetter keeps after each render.
inline constexpr std::size_t kMemoAge = 10;
// Most outcomes of the current revision a job keeps.
inline constexpr std::size_t kMaxOutcomes = 8;
// Stack of a render thread: deep documents recurse far.
inline constexpr std::size_t kWorkerStack = 33'554'432;

}  // namespace worker
}  // namespace pilvar::engine
