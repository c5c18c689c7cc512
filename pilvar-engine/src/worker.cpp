#include "pilvar/engine/worker.hpp"

#include <pthread.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pilvar/render/dispatch.hpp"
#include "selvo/eval/cancel.hpp"
#include "selvo/utils/heap.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::engine::worker {
namespace {

// What a worker takes out of the table to render without the lock.
struct Work {
  JobId job = 0;
  DocKey doc = DocKey::merged();
  render::worker::RevisionRequest request;
};

// The sources of the document, or none when they are not there any more.
bool fill_sources(const slot::Slot& slot, DocKey doc, render::worker::RevisionRequest& request) {
  if (!doc.is_merged()) {
    const JobFile* entry = slot.file(doc.file_id());
    if (entry == nullptr || !entry->loaded()) return false;
    request.docs = *entry->loaded();
    return true;
  }
  std::vector<render::worker::SharedLoaded> parts;
  const bool one_tree = slot.one_tree();
  for (const JobFile& entry : slot.files) {
    if (const SharedLoaded* source = entry.loaded()) {
      parts.push_back(*source);
      if (slot.folder) request.folders.push_back(slot.folder_segments(entry, one_tree));
    }
  }
  if (parts.empty()) return false;
  request.docs = std::move(parts);
  request.merge_name = slot.target.name;
  return true;
}

// Takes queued ids until one leads to work; none when the queue ran dry.
std::optional<Work> take_work(JobTable& jobs) {
  while (!jobs.queue.empty()) {
    if (jobs.slots.empty()) {
      jobs.queue.clear();
      return std::nullopt;
    }
    const JobId id = jobs.queue.front();
    jobs.queue.pop_front();
    const auto found = jobs.slots.find(id);
    if (found == jobs.slots.end()) continue;
    slot::Slot& slot = found->second;
    if (!slot.held.empty()) {
      slot.queued = false;
      continue;
    }
    if (!slot.queued || slot.rendering) continue;
    slot.queued = false;
    const std::optional<DocKey> shown = slot.shown_doc();
    if (!shown) continue;
    if (const slot::Outcome* stored = slot.outcome(*shown); stored != nullptr && stored->rev() >= slot.rev) continue;
    Work work{id, *shown, {}};
    work.request.options = slot.options;
    work.request.rev = slot.rev;
    work.request.lang = slot.lang;
    if (!fill_sources(slot, *shown, work.request)) continue;
    slot.rendering = slot::Rendering{*shown, slot.rev};
    return work;
  }
  return std::nullopt;
}

render::EngineError unreadable_pdf(const render::RenderError& why) {
  render::ConvertError error;
  error.render = render::RenderError::plain("unreadable PDF: " + why.message);
  return render::EngineError::of_convert(std::move(error));
}

slot::Outcome ready_outcome(const Work& work, render::Rendered rendered,
                            std::shared_ptr<const render::preview::PdfRaster> raster) {
  auto output = std::make_shared<RevOutput>();
  output->opened.rev = work.request.rev;
  output->opened.pages = raster->page_count();
  output->opened.raster = std::move(raster);
  output->rendered = std::move(rendered);
  return slot::Outcome{slot::Outcome::Ready{std::move(output)}};
}

// The render's outcome: the output with its PDF opened for previews, or the
// failure's view in the request's language. A render made ahead for the
// request is taken as it is, its pictures into `pictures`.
slot::Outcome render_outcome(Shared& shared, const Work& work, std::vector<MadeAhead::Picture>& pictures) {
  const core::Lang lang = work.request.lang;
  if (shared.ahead) {
    if (std::optional<MadeAhead> made = shared.ahead(work.request); made && made->raster) {
      pictures = std::move(made->pictures);
      made->rendered.rev = work.request.rev;
      return ready_outcome(work, std::move(made->rendered), std::move(made->raster));
    }
  }
  auto rendered = shared.render ? shared.render(work.request, shared.reduce, shared.settings)
                                : render::worker::render_revision(work.request, shared.reduce, shared.settings);
  if (rendered) {
    // Our own export's PDF is not read back: its pages are the sizes they
    // were laid out at. A stand-in render's bytes are read as any PDF.
    auto raster = shared.render ? render::preview::PdfRaster::open(rendered->pdf)
                                : decltype(render::preview::PdfRaster::open(rendered->pdf))(
                                      render::preview::PdfRaster::of_pages(rendered->pdf, rendered->pages));
    if (raster) {
      return ready_outcome(work, std::move(*rendered),
                           std::make_shared<const render::preview::PdfRaster>(std::move(*raster)));
    }
    return slot::Outcome{slot::Outcome::Failed{ErrorView::of(unreadable_pdf(raster.error()), lang), work.request.rev}};
  }
  return slot::Outcome{slot::Outcome::Failed{ErrorView::of(rendered.error(), lang), work.request.rev}};
}

}  // namespace

bool store_outcome(slot::Slot& slot, DocKey rendered, slot::Outcome outcome, std::vector<Discarded>& discard) {
  const std::optional<DocKey> now_shown = slot.shown_doc();
  if (outcome.rev() != slot.rev) {
    const Rev rev = outcome.rev();
    discard.push_back({rendered, rev, std::move(outcome)});
    return false;
  }
  if (const auto place = slot.outcomes.find(rendered); place != slot.outcomes.end()) {
    discard.push_back({rendered, place->second.rev(), std::move(place->second)});
    place->second = std::move(outcome);
  } else {
    slot.outcomes.emplace(rendered, std::move(outcome));
  }
  const auto kept = [&](DocKey doc) { return doc == rendered || doc == now_shown; };
  std::size_t stale = 0;
  std::vector<DocKey> others;
  for (const auto& [doc, stored] : slot.outcomes) {
    if (kept(doc)) continue;
    if (stored.rev() < slot.rev) {
      ++stale;
    } else {
      others.push_back(doc);  // the map's order is the documents' order
    }
  }
  const std::size_t counted = slot.outcomes.size() - stale;
  const std::size_t surplus = counted > kMaxOutcomes ? std::min(counted - kMaxOutcomes, others.size()) : 0;
  others.erase(others.begin() + static_cast<std::ptrdiff_t>(surplus), others.end());
  for (auto entry = slot.outcomes.begin(); entry != slot.outcomes.end();) {
    const bool is_stale = !kept(entry->first) && entry->second.rev() < slot.rev;
    const bool removed = std::find(others.begin(), others.end(), entry->first) != others.end();
    if (is_stale || removed) {
      const Rev rev = entry->second.rev();
      discard.push_back({entry->first, rev, std::move(entry->second)});
      entry = slot.outcomes.erase(entry);
    } else {
      ++entry;
    }
  }
  return true;
}

namespace {

void send(EventSink& sink, events::OutcomeEvent event) {
  if (auto* rendered = std::get_if<RenderedEvent>(&event)) {
    sink.rendered(std::move(*rendered));
  } else {
    sink.render_failed(std::move(std::get<RenderFailedEvent>(event)));
  }
}

// Pictures painted ahead go into the cache before the page hears of the
// revision. A revision stored over this one meanwhile forgot its pages
// before these came: they are forgotten again once in.
void keep_pictures(Shared& shared, const Work& work, const std::vector<MadeAhead::Picture>& pictures) {
  const std::uint32_t doc = work.doc.number();
  for (const MadeAhead::Picture& picture : pictures) {
    shared.previews.store({work.job, doc, work.request.rev, picture.page, picture.width}, picture.png);
  }
  bool current = false;
  {
    const std::lock_guard lock(shared.mutex);
    const auto found = shared.jobs.slots.find(work.job);
    if (found != shared.jobs.slots.end()) {
      const slot::Outcome* stored = found->second.outcome(work.doc);
      current = stored != nullptr && stored->ready() != nullptr && stored->rev() == work.request.rev;
    }
  }
  if (!current) forget_pages(shared, work.job, PagesOf{work.doc, work.request.rev});
}

void run(const std::shared_ptr<Shared>& shared) {
  for (;;) {
    std::optional<Work> work;
    {
      std::unique_lock lock(shared->mutex);
      while (!shared->jobs.stopping && !(work = take_work(shared->jobs))) shared->wake.wait(lock);
      if (!work) return;
    }

    std::optional<slot::Outcome> rendered;
    std::vector<MadeAhead::Picture> pictures;
    try {
      const selvo::eval::CancelScope cancellable(&shared->cancel);
      rendered.emplace(render_outcome(*shared, *work, pictures));
    } catch (const selvo::eval::Cancelled&) {
      // Only a stopping manager raises the flag: nobody wants the outcome.
      return;
    }
    slot::Outcome outcome = std::move(*rendered);
    std::shared_ptr<const render::preview::PdfRaster> raster;
    if (const std::shared_ptr<const RevOutput>* ready = outcome.ready()) raster = (*ready)->opened.raster;
    selvo::utils::evict(kMemoAge);
    events::OutcomeEvent event = events::outcome_event(work->job, work->doc, outcome, work->request.lang);

    std::vector<Discarded> discard;
    bool stored = false;
    bool closed = false;
    {
      const std::lock_guard lock(shared->mutex);
      const auto found = shared->jobs.slots.find(work->job);
      closed = found == shared->jobs.slots.end();
      // A job closed meanwhile drops the outcome and the event, after the
      // lock is released.
      if (!closed) {
        slot::Slot& slot = found->second;
        slot.rendering.reset();
        stored = store_outcome(slot, work->doc, std::move(outcome), discard);
        if (slot.catch_up()) shared->enqueue(work->job);
      }
      shared->done.notify_all();
    }
    for (const Discarded& entry : discard) forget_pages(*shared, work->job, PagesOf{entry.doc, entry.rev});
    discard.clear();
    if (stored && !pictures.empty()) keep_pictures(*shared, *work, pictures);
    if (stored) send(*shared->sink, std::move(event));
    // While the event goes to the page, which then asks for the pages it
    // shows.
    if (stored && raster) raster->open_ahead();
    if (closed) {
      // The close found the render running and could not give back what it
      // was making.
      { const slot::Outcome dropped = std::move(outcome); }
      release_closed_job();
    }
  }
}

void* thread_main(void* arg) {
  // The thread's own reference, released when the loop ends.
  const std::unique_ptr<std::shared_ptr<Shared>> shared(static_cast<std::shared_ptr<Shared>*>(arg));
  run(*shared);
  {
    const std::lock_guard lock((*shared)->mutex);
    --(*shared)->jobs.live;
  }
  (*shared)->done.notify_all();
  return nullptr;
}

}  // namespace

Shared::Shared(std::shared_ptr<EventSink> sink, const ManagerConfig& config)
    : sink(std::move(sink)),
      settings(config.settings),
      render(config.render),
      ahead(config.ahead),
      identity(config.identity ? config.identity : output::IdentityOf(output::stat_identity)),
      previews(config.preview_budget) {
  jobs.lang = config.lang;
}

void forget_pages(Shared& shared, JobId job, std::optional<PagesOf> which) {
  for (const render::preview::PageKey& key : shared.previews.keys()) {
    if (key.job != job) continue;
    if (which && (key.doc != which->doc.number() || (which->rev && key.rev != *which->rev))) continue;
    shared.previews.remove(key);
  }
}

void release_closed_job() {
  // The first round drops every result and retires it; the second frees
  // what the first retired, once no lookup can still hold it.
  selvo::utils::evict(0);
  selvo::utils::evict(0);
  selvo::utils::release_free_memory();
}

void Shared::enqueue(JobId job) {
  jobs.queue.push_back(job);
  wake.notify_one();
}

std::error_code spawn(const std::shared_ptr<Shared>& shared, std::size_t index) {
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr); error != 0) return {error, std::generic_category()};
  int error = pthread_attr_setstacksize(&attr, kWorkerStack);
  if (error == 0) error = pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread{};
  auto* arg = new std::shared_ptr<Shared>(shared);
  if (error == 0) {
    {
      const std::lock_guard lock(shared->mutex);
      ++shared->jobs.live;
    }
    error = pthread_create(&thread, &attr, thread_main, arg);
    if (error != 0) {
      const std::lock_guard lock(shared->mutex);
      --shared->jobs.live;
    }
  }
  pthread_attr_destroy(&attr);
  if (error != 0) {
    delete arg;
    return {error, std::generic_category()};
  }
  // Names are cut at 15 bytes by the system; a name that does not fit is
  // only cosmetic.
  const std::string name = "pilvar-render-" + std::to_string(index);
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  return {};
}

}  // namespace pilvar::engine::worker
