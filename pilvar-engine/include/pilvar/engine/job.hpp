#pragma once
// The job manager: every open job, rendered on a small pool of render
// threads. Each operation changes a job under one lock, raises its revision
// or makes the catch-up request, and queues it when its shown document needs
// rendering.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/clipboard.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/events.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/info.hpp"
#include "pilvar/engine/intake/scan.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/settings.hpp"
#include "pilvar/engine/save/flow.hpp"
#include "pilvar/engine/slot.hpp"
#include "pilvar/engine/worker.hpp"
#include "pilvar/render/engine_error.hpp"
#include "pilvar/render/preview.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::engine {

// The answer to an options change: the job's revision afterwards, and the
// job's information while files wait for the large-input question.
struct OptionsSet {
  Rev rev = 0;
  std::optional<JobInfo> info;
};

// What Paste in a paste job did: the clipboard's content replaced the job's
// (with the job's information), or the text was edited and the page must
// ask before replacing it; then nothing was read.
struct PasteResult {
  struct Replaced {
    JobInfo job;
  };
  struct ConfirmReplace {};
  std::variant<Replaced, ConfirmReplace> value;

  // {"status": "Replaced", "job": ...} or {"status": "ConfirmReplace"}.
  nlohmann::ordered_json to_json() const;
};

// The answer to an edit of a paste job's text: the revision that renders it
// and the Output section, whose name follows the first heading.
struct TextUpdate {
  Rev rev = 0;
  OutputView output;

  nlohmann::ordered_json to_json() const;
};

// Reads what a paste takes from the clipboard, without any lock of the
// manager: `clipboard::paste_source` or `clipboard::paste_image_source`.
using PasteReader = std::function<selvo::utils::Expected<clipboard::PastedContent, render::EngineError>()>;

class JobManager final {
 public:
  // Starts the render threads; the system's error when one can't start.
  static selvo::utils::Expected<JobManager, std::error_code> create(std::shared_ptr<EventSink> sink,
                                                                   const ManagerConfig& config);

  JobManager(JobManager&&) noexcept = default;
  JobManager& operator=(JobManager&&) = delete;
  JobManager(const JobManager&) = delete;
  JobManager& operator=(const JobManager&) = delete;
  // Asks the workers to stop: waiting ones end at once, rendering ones after
  // storing and reporting their render.
  ~JobManager();

  // The end of the run: no render starts any more, the evaluations running
  // are cancelled at their next check, and the call waits until every render
  // thread has ended, at most `patience`. False when some thread was still
  // running then (a render stuck where it does not look at the flag).
  bool stop(std::chrono::milliseconds patience);

  // Puts a finished slot into the table under the next id, in the manager's
  // language, and queues it when its maker's revision asked for a render.
  JobInfo register_job(slot::Slot slot);

  // The job's information; queues the render of its shown document when
  // that has no outcome of the current revision.
  selvo::utils::Expected<JobInfo, render::EngineError> info(JobId job);

  // The edits of the file list and the mode. Each answers with the job's
  // information; a refused edit leaves the job unchanged.
  selvo::utils::Expected<JobInfo, render::EngineError> remove_file(JobId job, ids::FileId file);
  selvo::utils::Expected<JobInfo, render::EngineError> select_file(JobId job, ids::FileId file);
  selvo::utils::Expected<JobInfo, render::EngineError> sort_by_name(JobId job);
  selvo::utils::Expected<JobInfo, render::EngineError> reorder(JobId job, const std::vector<ids::FileId>& order);
  // Each PDF of a Separate job goes next to its original.
  selvo::utils::Expected<JobInfo, render::EngineError> use_source_folders(JobId job);
  selvo::utils::Expected<JobInfo, render::EngineError> set_file_output_name(JobId job, ids::FileId file,
                                                                           std::string_view name);
  selvo::utils::Expected<JobInfo, render::EngineError> set_mode(JobId job, JobMode mode);
  // Removes the cached preview pages of the file's own document.
  void forget_file_pages(JobId job, ids::FileId file);

  // The answer to the large-input question: true for "Make PDF", false for
  // "Skip".
  selvo::utils::Expected<JobInfo, render::EngineError> answer_large(JobId job, bool render);

  // The job's Output section, and the operations that change it.
  selvo::utils::Expected<OutputView, render::EngineError> output(JobId job);
  // Where the folder dialog starts.
  selvo::utils::Expected<std::filesystem::path, render::EngineError> output_folder(JobId job);
  selvo::utils::Expected<OutputView, render::EngineError> set_output_name(JobId job, std::string_view typed);
  selvo::utils::Expected<OutputView, render::EngineError> set_output_folder(JobId job,
                                                                          const std::filesystem::path& folder);
  // Whether saving to `path` would replace one of the job's own inputs,
  // whatever the spelling of the path.
  selvo::utils::Expected<bool, render::EngineError> writes_over_input(JobId job, const std::filesystem::path& path);
  // The PDF the job saved last, for Open PDF and Show in Folder.
  selvo::utils::Expected<std::optional<std::filesystem::path>, render::EngineError> last_saved(JobId job);

  // A new job of the paths: files, and folders scanned with the default
  // scan (which makes it a folder job). Scans and loads on the caller's
  // thread without the table's lock, reporting through `reporter`.
  selvo::utils::Expected<JobInfo, render::EngineError> open_intake(const std::vector<std::filesystem::path>& paths,
                                                                  const core::ConvertOptions& options,
                                                                  bool keep_original_extension,
                                                                  ScanReporter& reporter);
  // Adds the paths to the job; files it holds already change nothing.
  selvo::utils::Expected<JobInfo, render::EngineError> add_intake(JobId job,
                                                                 const std::vector<std::filesystem::path>& paths,
                                                                 ScanReporter& reporter);
  // Rescans a folder job's roots with new options: found files join, files
  // no longer found leave, the others keep their ids, names and outcomes.
  // Of two rescans running at once, the one started last applies.
  selvo::utils::Expected<JobInfo, render::EngineError> set_scan(JobId job, const core::ScanOptions& options,
                                                               ScanReporter& reporter);
  // Separate PDFs into the mirrored folder trees; on clears the chosen folder.
  selvo::utils::Expected<JobInfo, render::EngineError> set_mirror(JobId job, bool mirror);

  // A new paste job of the content, its PDF going to `paste_folder`. Loads
  // the content on the caller's thread without the table's lock.
  selvo::utils::Expected<JobInfo, render::EngineError> open_paste(const clipboard::PastedContent& content,
                                                                 const settings::JobStart& start,
                                                                 const std::filesystem::path& paste_folder);
  // Pastes into a paste job: reads and loads with `read` outside the lock,
  // unless the text was edited and `replace_edits` is false.
  selvo::utils::Expected<PasteResult, render::EngineError> paste_into(JobId job, bool replace_edits,
                                                                     const PasteReader& read);
  // Puts a loaded paste into the job: it is the pasted and the saved text.
  selvo::utils::Expected<JobInfo, render::EngineError> apply_paste(JobId job, SharedLoaded source, bool image_too);
  // The paste job's text as it is now; empty for an image.
  selvo::utils::Expected<std::string, render::EngineError> paste_text(JobId job);
  // The person edited the text: normalised without the lock, rendered as a
  // new revision when it changed.
  selvo::utils::Expected<TextUpdate, render::EngineError> update_text(JobId job, std::string_view text);
  // The text differs from the text last saved; false for any other job.
  bool has_unsaved_edits(JobId job) const;
  bool is_paste(JobId job) const;
  // After a save: the folder of a paste job's last saved PDF, which the
  // next paste job saves to.
  std::optional<std::filesystem::path> paste_folder_saved(JobId job) const;
  // Saves the job: a Separate job as a batch, any other once the revision
  // in view has rendered.
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> save(JobId job);
  // Waits until the revision requested now has rendered, then saves it;
  // the decision answers an earlier question. Ends with an error when the
  // document can no longer render: the job closed, a file is held for the
  // large-input question, a batch took the job, the shown document changed
  // or is gone.
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> save_when_rendered(
      JobId job, std::optional<save::flow::SaveDecision> decision);
  // The one-PDF save again with the answer to its question, refused as
  // `save` refuses: while a batch runs or waits ("engine.busy"), while files
  // wait for the large-input question ("engine.held"), and for a Separate
  // job, which saves as a batch ("engine.mode").
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> save_with(JobId job,
                                                                                save::flow::SaveDecision decision);
  // The answer to the question a batch waits on.
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> save_answer(JobId job,
                                                                                  batch::BatchAnswer answer);
  // "Choose Folder…" for a batch's unwritable folder: the current file, or
  // every file still to come, goes to `folder` (into mirrored trees there
  // when the job mirrors).
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> save_use_folder(
      JobId job, const std::filesystem::path& folder, bool apply_to_all);
  // Cancels the job's batch: a waiting batch finishes now ("Finished"); a
  // running one after its current file (none here).
  selvo::utils::Expected<std::optional<save::flow::SaveOutcome>, render::EngineError> save_cancel(JobId job);
  // The text of the job's last batch save for the clipboard.
  selvo::utils::Expected<std::string, render::EngineError> summary_text(JobId job);

  // Closes a job; an id that names no open job changes nothing. What the
  // job held goes back to the system (`worker::release_closed_job`), now or,
  // for a render or a page painting it still, when that ends.
  void close(JobId job);

  core::Lang lang() const;
  // Relabels every job whose language differs; answers their ids.
  std::vector<JobId> set_lang(core::Lang lang);

  // Validates and stores the options; the job's revision afterwards, a new
  // one with a render queued only when they changed.
  selvo::utils::Expected<Rev, render::EngineError> set_options(JobId job, const core::ConvertOptions& options);
  // The options command of the page.
  selvo::utils::Expected<OptionsSet, render::EngineError> apply_options(JobId job,
                                                                       const core::ConvertOptions& options);

  // The PNG of a page of a rendered revision at the snapped width, from the
  // cache or painted without any lock held.
  selvo::utils::Expected<render::preview::Png, render::preview::PreviewError> page_png(JobId job, std::uint32_t doc,
                                                                                     Rev rev, std::uint32_t page,
                                                                                     std::uint32_t width);

  // Removes cached preview pages of the job: of one document's revision, or
  // all of them. Takes only the cache's lock.
  void forget_pages(JobId job, std::optional<worker::PagesOf> which);

  // Runs `read` on the job's slot with the table locked; false when no job
  // has that id.
  template <class Read>
  bool with_slot(JobId job, Read&& read) const {
    const std::lock_guard lock(shared_->mutex);
    const auto found = shared_->jobs.slots.find(job);
    if (found == shared_->jobs.slots.end()) return false;
    read(found->second);
    return true;
  }

 private:
  explicit JobManager(std::shared_ptr<worker::Shared> shared) : shared_(std::move(shared)) {}

  // With the table locked: the job's slot, or null.
  slot::Slot* find(JobId job);
  // The end of every operation that answers with the job's information:
  // the output view made without the lock from `source`, taken under it,
  // then the job found again.
  selvo::utils::Expected<JobInfo, render::EngineError> finish(JobId job, const OutputSource& source);
  // Locks the table, finds the job and runs `change` on its slot (an error
  // refuses the edit; true asks for the job to be queued); answers what the
  // job's Output section is computed from.
  template <class Change>
  selvo::utils::Expected<OutputSource, render::EngineError> change(JobId job, Change&& change);
  // `change`, then the finish.
  template <class Change>
  selvo::utils::Expected<JobInfo, render::EngineError> edit(JobId job, Change&& change);

  // The opened PDF of the document's stored rendered outcome, if any; sets
  // `job_found` when the job is open.
  std::optional<std::shared_ptr<const render::preview::RevOutput>> opened_output(JobId job, std::uint32_t doc,
                                                                                 bool& job_found) const;

  // What a paused batch resumes with: the answer (none saves from the first
  // attempt) and the PDF kept with the question.
  struct Resume {
    std::optional<save::flow::SaveDecision> decision;
    slot::PdfBytes pdf;
  };
  // Saves the batch's items from its cursor until they run out, a cancel
  // is seen or a question pauses it.
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> run_batch(JobId job,
                                                                                std::optional<Resume> resume);
  // Renders one item of a batch on a joined thread of its own.
  selvo::utils::Expected<slot::PdfBytes, ErrorView> render_for_batch(const batch::BatchItem& item,
                                                                     const core::ConvertOptions& options, Rev rev,
                                                                     core::Lang lang);
  // Records how the current item ended, advances the cursor and reports it.
  selvo::utils::Expected<void, render::EngineError> record_batch_result(JobId job, const batch::BatchItem& item,
                                                                        FileOutcome outcome);
  // Stores the question in the batch and answers it with the batch's place.
  selvo::utils::Expected<save::flow::SaveOutcome, render::EngineError> pause_batch(
      JobId job, const batch::BatchItem& item, save::flow::NeedsDecision question, slot::PdfBytes pdf,
      const std::optional<std::filesystem::path>& home);

  std::shared_ptr<worker::Shared> shared_;
};

}  // namespace pilvar::engine
