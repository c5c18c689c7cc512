// The batch save of a Separate job: it runs on the caller's thread, takes
// the job table's lock only for short steps, renders on a joined thread of
// its own and keeps its state in the job while a question waits.

#include <pthread.h>

#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "pilvar/core/naming.hpp"
#include "pilvar/core/scan.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/render/dispatch.hpp"
#include "saturate.hpp"
#include "selvo/utils/memo.hpp"

namespace pilvar::engine {
namespace {

using selvo::utils::unexpected;
using save::flow::SaveOutcome;

// The row a progress event carries; none when the file left the list.
std::optional<FileView> progress_view(const slot::Slot& slot, ids::FileId id, std::string output_name) {
  const JobFile* file = slot.file(id);
  if (file == nullptr) return std::nullopt;
  return FileView::of(slot, *file, std::move(output_name), slot.one_tree());
}

// What the batch's render thread is given and gives back.
struct BatchRender {
  worker::Shared* shared = nullptr;
  const render::worker::RevisionRequest* request = nullptr;
  std::optional<selvo::utils::Expected<render::Rendered, render::EngineError>> result;
  bool faulted = false;
};

void* batch_render_main(void* arg) {
  auto* work = static_cast<BatchRender*>(arg);
  // Named by itself, so the name holds from its first step.
  pthread_setname_np(pthread_self(), "pilvar-batch");
  // An exception that left a thread's start function would end the whole program, so it is caught
  // and handed back as `faulted`. One thrown by the eviction drops the finished result too.
  try {
    work->result.emplace(work->shared->render
                             ? work->shared->render(*work->request, work->shared->reduce, work->shared->settings)
                             : render::worker::render_revision(*work->request, work->shared->reduce,
                                                               work->shared->settings));
    selvo::utils::evict(worker::kMemoAge);
  } catch (...) {
    work->result.reset();
    work->faulted = true;
  }
  return nullptr;
}

// The nearest folder of `folder` and its ancestors that exists.
std::filesystem::path nearest_existing(const std::filesystem::path& folder) {
  // With /a/b/c where just /a exists, the loop tries c, then b, and returns /a. A folder that
  // can't be looked at counts as not there, because the error_code overload doesn't throw. When
  // nothing is found, the folder comes back as given.
  for (std::filesystem::path at = folder; !at.empty(); at = at.parent_path()) {
    std::error_code error;
    if (std::filesystem::is_directory(at, error)) return at;
    // The root is its own parent, so without this the loop would never end.
    if (at == at.parent_path()) break;
  }
  return folder;
}

}  // namespace

// Renders one item on a new thread and waits for it, with the lock not held. `request` and `work`
// live on this stack and the thread uses them by pointer, so the function mustn't return before
// the join.
selvo::utils::Expected<slot::PdfBytes, ErrorView> JobManager::render_for_batch(const batch::BatchItem& item,
                                                                                const core::ConvertOptions& options,
                                                                                Rev rev, core::Lang lang) {
  render::worker::RevisionRequest request;
  request.options = options;
  request.docs = item.source;
  request.rev = rev;
  request.lang = lang;
  BatchRender work{shared_.get(), &request, std::nullopt, false};
  pthread_attr_t attr;
  // pthread calls return their error code instead of setting errno, so it is carried in `error`,
  // and the thread is joined only if it was created. The attributes give it its own stack size.
  int error = pthread_attr_init(&attr);
  if (error == 0) {
    error = pthread_attr_setstacksize(&attr, worker::kWorkerStack);
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attr, batch_render_main, &work);
    pthread_attr_destroy(&attr);
    if (error == 0) pthread_join(thread, nullptr);
  }
  if (error != 0) {
    return unexpected(ErrorView::of(render::EngineError::of_render(std::strerror(error), std::nullopt), lang));
  }
  // The result has two layers: the optional says whether the thread delivered anything, the
  // Expected inside it whether the render worked.
  if (work.faulted || !work.result) {
    return unexpected(ErrorView::of(render::EngineError::of_render("the batch render thread stopped", std::nullopt), lang));
  }
  if (!*work.result) return unexpected(ErrorView::of(work.result->error(), lang));
  return std::move(work.result->value().pdf);
}

// Stores the outcome and moves the cursor under one lock, so that the two stay in step:
// finish_batch counts items from the cursor on as not saved. The event is built from the moved
// cursor, so the third of 5 files reports 3 done.
selvo::utils::Expected<void, render::EngineError> JobManager::record_batch_result(JobId job,
                                                                                  const batch::BatchItem& item,
                                                                                  FileOutcome outcome) {
  SaveProgressEvent event;
  event.job = job;
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (!slot->batch) return unexpected(render::EngineError::of_not_asking());
    slot::BatchState& batch = *slot->batch;
    batch.results.push_back({item.name, item.id, std::move(outcome)});
    ++batch.cursor;
    // The item's stem is its planned one: the job can't change while the
    // batch runs, and another folder keeps it. Planning the whole job again
    // for every file would look at every input under the lock.
    event.file = progress_view(*slot, item.id, item.target.name + ".pdf");
    event.done = saturate_u32(batch.cursor);
    event.total = saturate_u32(batch.items.size());
  }
  // Sent after the lock is released, so the sink's own work doesn't keep other users of the job
  // table waiting.
  shared_->sink->save_progress(std::move(event));
  return {};
}

// Parks the batch at its current item: the question's kind and the PDF already made stay in the
// job, and the cursor doesn't move. The answer comes through save_answer or save_use_folder;
// save_cancel ends the batch instead.
selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::pause_batch(
    JobId job, const batch::BatchItem& item, save::flow::NeedsDecision question, slot::PdfBytes pdf,
    const std::optional<std::filesystem::path>& home) {
  if (question.kind == save::flow::DecisionKind::Unwritable && item.mirrored) {
    // The mirrored folder may not exist yet: name the folder the person can
    // look at.
    const std::filesystem::path near = nearest_existing(item.target.folder);
    question.folder = core::naming::paths::display_path(near, home);
    question.folder_name = core::naming::paths::folder_name(near, home);
  }
  const std::lock_guard lock(shared_->mutex);
  slot::Slot* slot = find(job);
  if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
  if (!slot->batch) return unexpected(render::EngineError::of_not_asking());
  slot::BatchState& batch = *slot->batch;
  batch.question = slot::BatchQuestion{question.kind, std::move(pdf)};
  const std::size_t items = batch.items.size();
  // Files done, files in total and files after this one: 5 items with the cursor at 1 give 1, 5
  // and 3. The comparison keeps the unsigned subtraction from wrapping.
  question.batch = save::flow::BatchAsk{saturate_u32(batch.cursor), saturate_u32(items),
                                        saturate_u32(items > batch.cursor + 1 ? items - batch.cursor - 1 : 0)};
  return SaveOutcome{std::move(question)};
}

// Each pass handles the item at the cursor: copy what it needs under the lock, get the PDF, save
// it, record the outcome. A pass ends by recording, which moves the cursor, by setting `resume` to
// try the same item again with a decision, or by returning.
selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::run_batch(JobId job,
                                                                              std::optional<Resume> resume) {
  const std::optional<std::filesystem::path> home = output::home_folder();
  // The inputs can't change while the batch holds the job: their names and
  // identities are read once per call, not once per file.
  std::optional<output::TakenNames> taken;
  for (;;) {
    batch::BatchItem item;
    slot::PdfBytes found;
    core::ConvertOptions options;
    Rev rev = 0;
    core::Lang lang = core::Lang::En;
    std::optional<batch::BatchChoice> apply_all;
    SaveProgressEvent before;
    before.job = job;
    std::vector<JobFile> inputs;
    {
      const std::lock_guard lock(shared_->mutex);
      slot::Slot* slot = find(job);
      if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
      if (!slot->batch) return unexpected(render::EngineError::of_not_asking());
      slot::BatchState& batch = *slot->batch;
      // An answered file is saved even after a cancel; the batch ends after it.
      if ((!resume && batch.cancel->load()) || batch.cursor >= batch.items.size()) {
        return SaveOutcome{save::flow::Finished{slot->finish_batch()}};
      }
      item = batch.items[batch.cursor];
      if (!resume) {
        // The preview of the batch's very revision is the same PDF.
        const slot::Outcome* stored = slot->outcome(DocKey::file(item.id));
        const std::shared_ptr<const RevOutput>* ready = stored != nullptr ? stored->ready() : nullptr;
        // A stored preview is taken only if its revision equals the batch's; otherwise `found`
        // stays empty and the item is rendered.
        if (ready != nullptr && (*ready)->rev() == batch.rev) found = (*ready)->rendered.pdf;
      }
      options = batch.options;
      rev = batch.rev;
      lang = batch.lang;
      apply_all = batch.apply_all;
      before.current = item.id;
      before.done = saturate_u32(batch.cursor);
      before.total = saturate_u32(batch.items.size());
      before.file = progress_view(*slot, item.id, item.target.name + ".pdf");
      if (!taken) inputs = slot->files;
    }
    if (!taken) taken.emplace(inputs, shared_->identity);
    shared_->sink->save_progress(std::move(before));

    slot::PdfBytes pdf;
    std::optional<save::flow::SaveDecision> decision;
    // An answered item brings its PDF along and isn't rendered again. Clearing `resume` makes the
    // next pass an ordinary one, which looks at the cancel flag.
    if (resume) {
      decision = resume->decision;
      pdf = std::move(resume->pdf);
      resume.reset();
    } else if (found) {
      pdf = std::move(found);
    } else {
      auto rendered = render_for_batch(item, options, rev, lang);
      // A failed render is the outcome of this file, not of the batch: it is recorded and the loop
      // goes on.
      if (!rendered) {
        SELVO_CHECK(record_batch_result(job, item, {FileOutcome::Failed{std::move(rendered.error())}}));
        continue;
      }
      pdf = std::move(*rendered);
    }
    // Mirrored folders are made as their files come up. With a decision in hand, this was already
    // tried in the pass that raised the question.
    if (!decision && item.mirrored) {
      // A folder that can't be made shows up as an unwritable folder below.
      std::error_code ignored;
      std::filesystem::create_directories(item.target.folder, ignored);
    }
    // The render ran without the lock and may have taken long; a job removed meanwhile ends the
    // run here, before the PDF is written.
    if (!with_slot(job, [](const slot::Slot&) {})) return unexpected(render::EngineError::of_no_job());
    // The target is one of the job's own inputs, so saving could overwrite a source. The test
    // comes before save_pdf for answered items too, so a Replace doesn't get past it.
    if (taken->contains(save::flow::target_path(item.target))) {
      SELVO_CHECK(record_batch_result(
          job, item, {FileOutcome::Failed{ErrorView::of(render::EngineError::of_output_is_input(), lang)}}));
      continue;
    }
    save::flow::Flowed flowed = save::flow::save_pdf(save::flow::as_bytes(*pdf), item.target, decision, home, lang);
    if (auto* saved = std::get_if<save::flow::Saved>(&flowed.outcome.value)) {
      {
        const std::lock_guard lock(shared_->mutex);
        slot::Slot* slot = find(job);
        // The first file the batch saved.
        if (slot != nullptr && !slot->last_saved) slot->last_saved = flowed.written;
      }
      SELVO_CHECK(
          record_batch_result(job, item, {std::move(*saved)}));
    } else if (auto* failed = std::get_if<save::flow::Failed>(&flowed.outcome.value)) {
      SELVO_CHECK(record_batch_result(job, item, {FileOutcome::Failed{std::move(failed->error)}}));
    } else {
      save::flow::NeedsDecision& question = std::get<save::flow::NeedsDecision>(flowed.outcome.value);
      // An earlier apply-to-all choice answers a collision without asking. The `!decision` test
      // prevents an endless loop: if a file saved under that choice still asks, the batch pauses
      // instead of setting the same `resume` again.
      if (!decision && question.kind == save::flow::DecisionKind::Collision && apply_all) {
        if (*apply_all == batch::BatchChoice::Skip) {
          SELVO_CHECK(record_batch_result(job, item, {FileOutcome::Skipped{std::nullopt}}));
        } else {
          // The cursor stays, so the next pass takes this item again with the decision and the PDF
          // at hand.
          resume = Resume{*apply_all == batch::BatchChoice::Replace ? save::flow::SaveDecision::Replace
                                                                    : save::flow::SaveDecision::KeepBoth,
                          std::move(pdf)};
        }
        continue;
      }
      return pause_batch(job, item, std::move(question), std::move(pdf), home);
    }
  }
}

// Answers the waiting question and runs the batch on. The question is taken out under the lock, so
// a second answer to it gets the not-asking error.
selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::save_answer(JobId job,
                                                                                batch::BatchAnswer answer) {
  std::optional<Resume> resume;
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (!slot->batch || !slot->batch->question || slot->batch->cursor >= slot->batch->items.size()) {
      return unexpected(render::EngineError::of_not_asking());
    }
    slot::BatchState& batch = *slot->batch;
    slot::BatchQuestion question = std::move(*batch.question);
    batch.question.reset();
    // The choice is kept for later files just for collisions; an answer about an unwritable folder
    // counts for this one file.
    if (answer.apply_to_all && question.kind == save::flow::DecisionKind::Collision) batch.apply_all = answer.choice;
    // Recorded directly, because record_batch_result takes the lock that is already held here.
    // `resume` stays empty, so run_batch goes on with the next item, or finishes if a cancel was
    // asked for.
    if (answer.choice == batch::BatchChoice::Skip) {
      const batch::BatchItem& item = batch.items[batch.cursor];
      batch.results.push_back({item.name, item.id, {FileOutcome::Skipped{std::nullopt}}});
      ++batch.cursor;
    } else {
      resume = Resume{answer.choice == batch::BatchChoice::Replace ? save::flow::SaveDecision::Replace
                                                                   : save::flow::SaveDecision::KeepBoth,
                      std::move(question.pdf)};
    }
  }
  return run_batch(job, std::move(resume));
}

// Moves the waiting file, or it and the ones after it, to another folder and runs the batch on. It
// takes a plan request under the lock, plans without it, then locks again, repeats the checks and
// applies the plan.
selvo::utils::Expected<SaveOutcome, render::EngineError> JobManager::save_use_folder(JobId job,
                                                                                    const std::filesystem::path& folder,
                                                                                    bool apply_to_all) {
  Resume resume;
  const auto waiting = [](const slot::Slot& slot) {
    return slot.batch && slot.batch->question && slot.batch->cursor < slot.batch->items.size();
  };
  // The new plan asks the file system, so it is made without the lock; the
  // waiting batch holds the job, so nothing it is made from changes
  // meanwhile but the mirror base this answer sets.
  slot::PlanRequest request;
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    if (!waiting(*slot)) return unexpected(render::EngineError::of_not_asking());
    const bool mirrors = slot->folder && slot->folder->mirror;
    if (mirrors && apply_to_all) {
      // The request must see the new mirror base, but the job mustn't keep it yet: it is swapped
      // in and the old base put back under one lock. The second block sets it for good.
      const std::optional<std::filesystem::path> base = std::exchange(slot->folder->mirror_base, folder);
      request = slot->plan_request(slot->separate_folder);
      slot->folder->mirror_base = base;
    } else {
      request = slot->plan_request(mirrors ? slot->separate_folder : folder);
    }
  }
  std::vector<slot::PlannedOutput> plan = slot::plan_outputs(request, shared_->identity);
  {
    const std::lock_guard lock(shared_->mutex);
    slot::Slot* slot = find(job);
    if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
    // Checked before anything changes, so that a refused answer leaves the
    // job as it was.
    if (!waiting(*slot)) return unexpected(render::EngineError::of_not_asking());
    const bool mirrors = slot->folder && slot->folder->mirror;
    if (mirrors && apply_to_all) slot->folder->mirror_base = folder;
    std::map<ids::FileId, std::filesystem::path> mirrored;
    if (mirrors) {
      for (const JobFile& file : slot->files) {
        // A file with no place, with a root index past the list or with no mirror folder gets no
        // entry; it goes to `folder` itself.
        if (!file.place || file.place->root >= slot->folder->roots.size()) continue;
        const std::vector<std::filesystem::path> segments(file.place->segments.begin(), file.place->segments.end());
        if (auto dir = core::scan::mirror_dir(slot->folder->roots[file.place->root], segments, folder, slot->lang)) {
          mirrored.emplace(file.id, std::move(*dir));
        }
      }
    }
    std::map<ids::FileId, core::naming::plan::OutputPlan> planned;
    for (slot::PlannedOutput& entry : plan) {
      if (mirrors && !mirrored.contains(entry.file)) entry.plan.folder = folder;
      planned.insert_or_assign(entry.file, std::move(entry.plan));
    }
    slot::BatchState& batch = *slot->batch;
    resume.pdf = std::move(batch.question->pdf);
    batch.question.reset();
    // `mirrored` is worked out anew for the new target: run_batch reads it to decide whether to
    // create the folder, pause_batch to name the nearest one that exists.
    const auto retarget = [&](batch::BatchItem& item, const std::filesystem::path& to) {
      item.target.folder = to;
      item.target.blocked.reset();
      item.mirrored = mirrored.contains(item.id);
    };
    if (apply_to_all) {
      // Items before the cursor have their results and keep their targets. With 5 items and the
      // cursor at 2, items 2, 3 and 4 move and take the stems of the new plan; one without a plan
      // stays as it was.
      for (std::size_t i = batch.cursor; i < batch.items.size(); ++i) {
        batch::BatchItem& item = batch.items[i];
        const auto found = planned.find(item.id);
        if (found == planned.end()) continue;
        retarget(item, found->second.folder);
        item.target.name = found->second.stem;
        item.target.name_input = found->second.stem;
      }
    } else {
      // A single file keeps its planned stem; just its folder changes.
      batch::BatchItem& item = batch.items[batch.cursor];
      const auto found = mirrored.find(item.id);
      retarget(item, found != mirrored.end() ? found->second : folder);
    }
  }
  return run_batch(job, std::move(resume));
}

// The flag is set before finish_batch, which reads it for the summary. With 5 items and a question
// at cursor 2, items 2 to 4, the asked one included, are reported as not saved. An empty answer
// means that there is no batch, or that run_batch will return the summary of the running one.
selvo::utils::Expected<std::optional<SaveOutcome>, render::EngineError> JobManager::save_cancel(JobId job) {
  const std::lock_guard lock(shared_->mutex);
  slot::Slot* slot = find(job);
  if (slot == nullptr) return unexpected(render::EngineError::of_no_job());
  if (!slot->batch) return std::optional<SaveOutcome>();
  slot->batch->cancel->store(true);
  // A waiting batch ends now; a running one when its current file is done.
  if (!slot->batch->question) return std::optional<SaveOutcome>();
  return std::optional<SaveOutcome>(SaveOutcome{save::flow::Finished{slot->finish_batch()}});
}

}  // namespace pilvar::engine
