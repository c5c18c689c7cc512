/*
 * Renders a file on a thread of its own before a job asks for it, and gives the result to the job
 * whose request matches. start puts an entry in the shared state and starts the thread, run fills
 * the entry, and take waits for it, compares it with the request and moves the result out. One
 * mutex guards the entry, the count of running threads and their handles. Dropping an entry only
 * sets its cancel flag: the thread holds its own pointers and ends by itself, and until then start
 * does nothing.
 */
#include "pilvar/desktop/render_ahead.hpp"

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <variant>

#include "pilvar/desktop/threads.hpp"
#include "pilvar/engine/logging.hpp"
#include "pilvar/render/preview.hpp"
#include "selvo/eval/cancel.hpp"

namespace pilvar::desktop {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kAheadLog = "pilvar_desktop_lib::render_ahead";
// Within the system's 15 characters.
constexpr const char* kAheadThread = "pilvar-ahead";

// Equal pointers, two nulls among them, settle it without reading the bytes; otherwise the
// contents decide, so two separate loads of one unchanged file still match.
bool same_bytes(const emit::SharedBytes& a, const emit::SharedBytes& b) {
  if (a == b) return true;
  if (!a || !b) return false;
  return *a == *b;
}

bool same_raw(const std::optional<render::prepare::RawText>& a, const std::optional<render::prepare::RawText>& b) {
  if (!a || !b) return !a && !b;
  return a->encoding == b->encoding && a->how == b->how && a->replaced == b->replaced && same_bytes(a->bytes, b->bytes);
}

bool read_by_own_loader(const render::prepare::Loaded& source) {
  return source.image || source.pdf || source.notebook || source.book;
}

}  // namespace

// Decides whether a result made from one load may stand for the other. A picture, PDF, notebook or
// book never matches, and neither does a source without a path. The contents are compared as well
// as the path, so a file edited between the two loads is refused.
bool same_source(const render::prepare::Loaded& a, const render::prepare::Loaded& b) {
  if (read_by_own_loader(a) || read_by_own_loader(b)) return false;
  const std::string* path_a = a.path();
  const std::string* path_b = b.path();
  if (path_a == nullptr || path_b == nullptr || *path_a != *path_b) return false;
  return a.kind == b.kind && a.large == b.large && a.color_codes == b.color_codes && a.rows == b.rows &&
         a.values == b.values && a.removed == b.removed && a.text == b.text && same_raw(a.raw, b.raw);
}

// One render ahead, shared by the thread that makes it and the shared state. The path, options and
// language are set before the thread starts and don't change after that, so the thread reads them
// without the mutex. The cancel flag is atomic because it is read during the render without the
// mutex.
struct RenderAhead::Entry {
  std::string path;
  core::ConvertOptions options;
  core::Lang lang = core::Lang::En;
  std::atomic<bool> cancel{false};
  // Guarded by `Shared::mutex`.
  bool done = false;
  Clock::time_point finished{};
  std::shared_ptr<const render::prepare::Loaded> loaded;
  std::optional<engine::MadeAhead> made;
};

struct RenderAhead::Shared {
  Shared(Render render, std::function<void()> warm_up) : render(std::move(render)), warm_up(std::move(warm_up)) {}

  const Render render;
  // Run instead for a file that is not rendered ahead (a picture, an added
  // PDF, a book), so that its job's render finds everything loaded.
  const std::function<void()> warm_up;
  std::mutex mutex;
  // Broadcast when a render ends.
  std::condition_variable ended;
  // The render under way or made; none once taken or dropped.
  std::shared_ptr<Entry> entry;
  // Threads still running, a dropped render's among them.
  std::size_t running = 0;
  // Threads started and not joined yet; those whose render ended are joined
  // at the next start and at the stop.
  std::vector<pthread_t> threads;

  // With `mutex` held.
  void forget() {
    // The flag is set before the pointer goes: the thread may still be rendering with its own
    // pointer to this entry, and the flag is how it learns that the result is no longer wanted.
    if (entry) entry->cancel.store(true);
    entry.reset();
  }
};

RenderAhead::RenderAhead(render::RenderSettings settings)
    : shared_(std::make_shared<Shared>(
          [settings](const render::worker::RevisionRequest& request) {
            emit::image::reduce::NoCache cache;
            return render::worker::render_revision(request, cache, settings);
          },
          [settings] { render::convert::warm_up(settings); })) {}

RenderAhead::RenderAhead(Render render) : shared_(std::make_shared<Shared>(std::move(render), nullptr)) {}

RenderAhead::~RenderAhead() {
  std::vector<pthread_t> threads;
  {
    const std::lock_guard lock(shared_->mutex);
    shared_->forget();
    // The handles are taken out under the mutex and detached below, so the destructor never waits
    // for a render.
    threads = std::exchange(shared_->threads, {});
  }
  // A thread still rendering ends on its own, holding what it uses.
  for (const pthread_t thread : threads) pthread_detach(thread);
}

void RenderAhead::start(const std::filesystem::path& path, const core::ConvertOptions& options, core::Lang lang) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return;
  auto entry = std::make_shared<Entry>();
  entry->path = path.native();
  entry->options = options;
  entry->lang = lang;
  std::vector<pthread_t> ended;
  {
    const std::lock_guard lock(shared_->mutex);
    // One render at a time: the program's own renders come first.
    if (shared_->running > 0) return;
    shared_->forget();
    shared_->entry = entry;
    // Counted before the thread exists, because run takes one off at its end and could finish
    // before this function goes on. A failed start takes it off again below.
    ++shared_->running;
    ended = std::exchange(shared_->threads, {});
  }
  // With no thread running, these have all passed the end of run's work, so the joins are short.
  // They are made without the mutex, which such a thread may still be about to release.
  for (const pthread_t thread : ended) pthread_join(thread, nullptr);
  auto started = threads::start_joinable(
      kAheadThread, [shared = shared_, entry] { run(shared, entry); }, engine::worker::kWorkerStack);
  const std::lock_guard lock(shared_->mutex);
  if (started) {
    shared_->threads.push_back(*started);
    return;
  }
  engine::logging::warn(kAheadLog, "the render ahead can't start: " + started.error().message());
  // The mutex was free while the thread was being started, so the entry may have been dropped
  // meanwhile; only this call's own entry is cleared.
  if (shared_->entry == entry) shared_->entry.reset();
  --shared_->running;
  shared_->ended.notify_all();
}

void RenderAhead::run(const std::shared_ptr<Shared>& shared, const std::shared_ptr<Entry>& entry) {
  std::shared_ptr<const render::prepare::Loaded> source;
  std::optional<engine::MadeAhead> made;
  try {
    auto loaded = render::prepare::load(entry->path);
    // source stays empty for a failed load and for the kinds that same_source never accepts, since
    // their result could not be taken. The warm-up runs for these instead.
    if (loaded && !read_by_own_loader(*loaded)) source = std::make_shared<const render::prepare::Loaded>(std::move(*loaded));
    if (!source && shared->warm_up && !entry->cancel.load()) shared->warm_up();
    if (source && !entry->cancel.load()) {
      // Lets the evaluator see the entry's flag while the scope lasts; a cancelled evaluation
      // arrives below as Cancelled.
      const selvo::eval::CancelScope cancellable(&entry->cancel);
      render::worker::RevisionRequest request;
      request.options = entry->options;
      request.docs = source;
      request.lang = entry->lang;
      auto rendered = shared->render(request);
      if (rendered && rendered->pdf) {
        engine::MadeAhead ahead;
        ahead.raster = std::make_shared<const render::preview::PdfRaster>(
            render::preview::PdfRaster::of_pages(rendered->pdf, rendered->pages));
        // The first page's picture is an extra: without it the render still counts as made. The
        // flag is read again here to save that work for a dropped entry.
        if (ahead.raster->page_count() > 0 && !entry->cancel.load()) {
          const std::uint32_t width = render::preview::snap_width(kAheadPictureWidth);
          if (auto png = ahead.raster->render_png(0, width))
            ahead.pictures.push_back({0, width, std::make_shared<const std::vector<std::uint8_t>>(std::move(*png))});
        }
        // Moved only now, since the raster above is built from the PDF and the pages in rendered.
        ahead.rendered = std::move(*rendered);
        made = std::move(ahead);
      }
    }
  } catch (const selvo::eval::Cancelled&) {
    made.reset();
  } catch (const std::exception& fault) {
    // The job's own render meets the same fault and reports it.
    engine::logging::warn(kAheadLog, std::string("the render ahead stopped: ") + fault.what());
    made.reset();
  }
  // Reached after success, failure and cancellation alike. take and stop wait for the flag and the
  // count set here, so an exit that skipped this part would leave them waiting.
  const std::lock_guard lock(shared->mutex);
  entry->done = true;
  entry->finished = Clock::now();
  if (entry->cancel.load() || !made) {
    if (shared->entry == entry) shared->entry.reset();
  } else {
    entry->loaded = std::move(source);
    entry->made = std::move(made);
  }
  --shared->running;
  shared->ended.notify_all();
}

// Gives the result at most once, and only for a request with a single loaded document that has a
// path. It can block: a matching render still under way is waited for. Nothing is returned when
// the result is too old, was made with other options or another language, or came from different
// contents.
std::optional<engine::MadeAhead> RenderAhead::take(const render::worker::RevisionRequest& request) {
  const auto* one = std::get_if<render::worker::SharedLoaded>(&request.docs);
  if (one == nullptr || !*one) return std::nullopt;
  const render::prepare::Loaded& wanted = **one;
  const std::string* path = wanted.path();
  if (path == nullptr) return std::nullopt;

  std::unique_lock lock(shared_->mutex);
  const std::shared_ptr<Entry> entry = shared_->entry;
  if (!entry) return std::nullopt;
  if (entry->done && Clock::now() - entry->finished > kAheadKeep) {
    shared_->forget();
    return std::nullopt;
  }
  // A request for another file leaves the entry in place for its own job, whereas other options or
  // another language for the same file drop it.
  if (*path != entry->path) return std::nullopt;
  if (request.options != entry->options || request.lang != entry->lang) {
    shared_->forget();
    return std::nullopt;
  }
  // Started earlier than this request could start it again.
  shared_->ended.wait(lock, [&] { return entry->done; });
  // The wait gives up the mutex, so the entry may have been dropped in the meantime. The local
  // pointer keeps it readable either way.
  if (shared_->entry == entry) shared_->entry.reset();
  if (!entry->made || !entry->loaded || !same_source(*entry->loaded, wanted)) return std::nullopt;
  std::optional<engine::MadeAhead> made = std::move(entry->made);
  entry->made.reset();
  return made;
}

void RenderAhead::drop() {
  const std::lock_guard lock(shared_->mutex);
  shared_->forget();
}

// Cancels the render and waits up to patience for the threads to end. On false the handles stay in
// the shared state, so a later stop can still join them, or the destructor detaches them.
bool RenderAhead::stop(std::chrono::milliseconds patience) {
  std::vector<pthread_t> ended;
  {
    std::unique_lock lock(shared_->mutex);
    shared_->forget();
    if (!shared_->ended.wait_for(lock, patience, [&] { return shared_->running == 0; })) return false;
    ended = std::exchange(shared_->threads, {});
  }
  // Their renders ended: joined, their thread-local data is gone too.
  for (const pthread_t thread : ended) pthread_join(thread, nullptr);
  return true;
}

}  // namespace pilvar::desktop
