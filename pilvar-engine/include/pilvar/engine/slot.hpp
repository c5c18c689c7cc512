#pragma once
// One open job: what drives its rendering (options, files, mode, selection,
// revisions, the render in flight, the queue mark) and the last stored
// result of each of its documents.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/engine/batch.hpp"
#include "pilvar/engine/docs.hpp"
#include "pilvar/engine/error_view.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/ids.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/paste.hpp"
#include "pilvar/engine/save/flow.hpp"
#include "pilvar/render/convert.hpp"
#include "pilvar/render/preview.hpp"

namespace pilvar::engine {

// A rendered revision, shared by the slot, the previews, saving and events:
// the render result and its PDF opened once for the previews.
struct RevOutput {
  render::Rendered rendered;
  // The revision, the page count and the opened PDF that previews paint from.
  render::preview::RevOutput opened;

  Rev rev() const { return opened.rev; }
};

namespace slot {

struct Outcome {
  struct Ready {
    std::shared_ptr<const RevOutput> output;
  };
  struct Failed {
    ErrorView view;
    Rev rev = 0;
  };
  std::variant<Ready, Failed> value;

  Rev rev() const;
  // The rendered output of a ready outcome, else null.
  const std::shared_ptr<const RevOutput>* ready() const;
};

// The render in flight for a job.
struct Rendering {
  DocKey doc;
  Rev rev = 0;
};

using PdfBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The question a paused batch waits on, with the PDF of its file.
struct BatchQuestion {
  save::flow::DecisionKind kind = save::flow::DecisionKind::Collision;
  PdfBytes pdf;
};

// A batch save that runs or waits for an answer; while a job has one, its
// list, output and options stay put.
struct BatchState {
  // Every file renders with the options of the batch's start.
  core::ConvertOptions options;
  std::vector<batch::BatchItem> items;
  // In the order they were reached.
  std::vector<FileResult> results;
  // The next item to handle.
  std::size_t cursor = 0;
  std::optional<BatchQuestion> question;
  // Shared with the running call, read between files.
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
  Rev rev = 0;
  core::Lang lang = core::Lang::En;
  // The answer later collisions take without asking.
  std::optional<batch::BatchChoice> apply_all;
};

// Where one file's PDF goes in Separate mode.
struct PlannedOutput {
  ids::FileId file = 0;
  core::naming::plan::OutputPlan plan;
};

// What a Separate job's output plan is made from, copied out of the slot
// with the job table locked; `plan_outputs` makes the plan from it without
// the lock, since the guard over the inputs asks the file system.
struct PlanRequest {
  // The files that convert, in list order.
  std::vector<core::naming::plan::PlanInput> items;
  std::vector<ids::FileId> files;
  // The path of every input, for the guard.
  std::vector<std::string> inputs;
  bool keep_original_extension = false;
  std::optional<std::filesystem::path> folder;

  bool operator==(const PlanRequest& other) const;
};

// The Separate output of each requested file; a PDF that would land on one
// of the job's inputs takes the input's whole name as its stem
// ("report.md.pdf" beside "report.pdf"). Asks the file system through
// `identity`.
std::vector<PlannedOutput> plan_outputs(const PlanRequest& request,
                                        const output::IdentityOf& identity = output::stat_identity);
// Times a caller makes the plan without the lock and finds the slot changed
// meanwhile before it makes the plan with the lock held, so that a stream of
// edits can't keep it from answering.
inline constexpr int kPlanAttempts = 3;

// A revision raised, and whether the caller must queue the job.
struct Bumped {
  Rev rev = 0;
  bool must = false;
};

class Slot final {
 public:
  static constexpr Rev kMaxRev = 4'294'967'295U;

  // The latest requested options.
  core::ConvertOptions options;
  std::vector<JobFile> files;
  JobMode mode = JobMode::Single;
  std::optional<ids::FileId> selected;
  // The latest requested revision.
  Rev rev = 0;
  std::optional<Rendering> rendering;
  // The job's id stands in the queue and a worker will act on it.
  bool queued = false;
  // The last stored result of each document, at most 8.
  std::map<DocKey, Outcome> outcomes;
  // Files waiting for the large-input question; nothing renders meanwhile.
  std::vector<ids::FileId> held;
  core::Lang lang = core::Lang::En;

  // The id the next added file gets; ids are never reused.
  ids::FileId next_file_id = 1;
  // Output stems keep the source's extension ("notes.md.pdf").
  bool keep_original_extension = false;
  // The person put the files in an order; added files don't re-sort it.
  bool hand_ordered = false;

  // The one PDF of a Single or Merge job.
  OutputTarget target;
  // The folder chosen for a Separate job; none puts each PDF next to its input.
  std::optional<std::filesystem::path> separate_folder;
  // The person typed the job's output name, or chose its folder: re-planning
  // keeps them.
  bool name_typed = false;
  bool folder_chosen = false;
  // The PDF the job saved last.
  std::optional<std::filesystem::path> last_saved;
  // The name a Single job's one PDF was saved under ("guide (1).pdf" after
  // Keep Both), which its row shows in place of the planned one until the
  // job changes; cleared by `bump`.
  std::optional<std::string> saved_as;
  std::optional<BatchState> batch;
  // Saves waiting for the job's render.
  std::uint32_t waiting_saves = 0;
  // How each file of the last finished batch ended; cleared by `bump`.
  std::map<ids::FileId, FileOutcome> batch_results;
  // A job given folders remembers them here.
  std::optional<FolderState> folder;
  // A job made from the clipboard; its target is the paste folder and the
  // paste title.
  std::optional<PasteRecord> paste;

  // A new job's slot (without the job table's lock): the entries as files in
  // their sorted order, its mode, the default selection and its output.
  // The caller sets the options and raises the revision before registering.
  static Slot create(std::vector<LoadedEntry> entries, const core::ConvertOptions& options,
                     bool keep_original_extension, core::Lang lang);
  // Appends the entries as files, numbered on, holding large ones.
  void add_loaded(std::vector<LoadedEntry> entries);
  // Sorts the list: in natural order of the files' names, or for a folder
  // job its loose files first, then each root folder as a tree, a folder's
  // files before its subfolders.
  void sort_files();
  // Gives the files the map names their places, re-sorts the list unless it
  // was ordered by hand, and repairs the selection.
  void place_files(const Places& places);
  // The job is one folder and nothing else: its rows' labels leave out the
  // root's name. Reads every file, so a pass over the list asks it once.
  bool one_tree() const;
  // The job's one root folder, when it is a job of one folder (`one_tree`)
  // whose root ends in a normal name.
  std::optional<std::filesystem::path> one_folder() const;
  // Where such a job's merged PDF goes: the root's parent folder, and the
  // root's name as the stem.
  std::optional<std::pair<std::filesystem::path, std::string>> one_folder_output() const;
  // The folder names the list shows the file under; empty outside folders.
  std::vector<std::string> folder_segments(const JobFile& file, bool one_tree) const;
  // The file's mirrored output folder, when the job mirrors and the file
  // has one.
  std::optional<std::filesystem::path> mirrored_folder(const JobFile& file) const;
  // Plans the target of a Single or Merge job again after its list or mode
  // changed, keeping a typed name and a chosen folder where they hold.
  void plan_output();
  // What the Separate output of every file that converts, in list order,
  // into `folder` when one is given, is planned from.
  PlanRequest plan_request(const std::optional<std::filesystem::path>& folder) const;
  // That plan, made at once: never over one of the job's inputs. It asks
  // the file system, so the job table's callers use `plan_request` and
  // `plan_outputs` with the lock let go in between.
  std::vector<PlannedOutput> output_plan(const std::optional<std::filesystem::path>& folder) const {
    return plan_outputs(plan_request(folder));
  }
  // Brings the held list up to date with the Readable view of data files.
  void hold_large_data();
  // A batch save runs or waits for an answer.
  bool busy() const { return batch.has_value(); }
  // Takes the batch out of the job: items it did not reach are not saved;
  // the results, in list order, stay as `batch_results`.
  BatchSummary finish_batch();

  // Called with the job table locked after any change to the job's inputs:
  // a new revision, and whether the job must be queued.
  Bumped bump();
  // The catch-up render request: marks the job queued and answers true when
  // its shown document lacks an outcome of the current revision and nothing
  // holds it back (held files, a render in flight, a queue entry).
  bool catch_up();
  // The document the job shows and renders now.
  std::optional<DocKey> shown_doc() const;
  // Changes the job's language; answers whether the job must be queued.
  bool relabel(core::Lang lang);
  // Replaces a pasted job's content, and the output name follows its paste
  // title unless one was typed; the caller bumps afterwards.
  void set_pasted(SharedLoaded source);
  // A paste job's PDF is named after its paste title until a name is typed.
  void name_after_paste();

  // The file with this id, or null.
  const JobFile* file(ids::FileId id) const;
  JobFile* file(ids::FileId id);
  // The first file that loaded and is not a PDF, else the first that
  // loaded, else none.
  std::optional<ids::FileId> default_selection() const;
  // The outcome stored for the document, or null.
  const Outcome* outcome(DocKey doc) const;
};

}  // namespace slot
}  // namespace pilvar::engine
