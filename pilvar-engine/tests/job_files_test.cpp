// A job's list and mode: new jobs from loaded files, the mode they start in,
// and the edits of the page with the revisions they make and the errors
// that refuse them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/entries.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace job_files_test {

using testing::FakeRunning;

using testing::entry;
using testing::made;

// A new job of the named files combined into one PDF.
slot::Slot merged(const std::vector<std::string>& names) {
  // The mode is assigned straight to the slot, without the manager, so the target still has to be
  // planned for it. Calling plan_output before the mode is set would plan for the mode the slot
  // was made in. For a.md and b.md the planned name is "a and 1 more".
  slot::Slot slot = made(names);
  slot.mode = JobMode::Merge;
  slot.plan_output();
  return slot;
}

// Gives the ids in row order, so a comparison with a list checks the order of the rows as well as
// which files are there.
std::vector<ids::FileId> ids_of(const JobInfo& info) {
  std::vector<ids::FileId> out;
  for (const FileView& file : info.files) out.push_back(file.id);
  return out;
}

// Each case goes through Slot::create itself, so the mode, selection and name are those a job has
// before it is registered.
TEST(Slot, NewJobsTakeTheirModeSelectionAndOutput) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    JobMode mode;
    std::optional<ids::FileId> selected;
    std::string output;  // the target's stem outside Separate mode
  };
  // Ids follow the order the names are given in, but the selection is the first loaded file after
  // sorting. With b.md as 1 and a.md as 2, a.md sorts first, so 2 is selected.
  const std::vector<Case> cases = {
      {"one file", {"notes.md"}, JobMode::Single, 1, "notes"},
      {"two Markdown files", {"b.md", "a.md"}, JobMode::Separate, 2, ""},
      {"three images", {"c.png", "a.png", "b.png"}, JobMode::Merge, 2, "job_files_test"},
      {"Markdown with a PDF", {"report.pdf", "intro.md"}, JobMode::Merge, 2, "intro and 1 more"},
      {"an image with a file of no known kind", {"a.png", "b.bad"}, JobMode::Separate, 1, ""},
      {"a refused PDF is still a PDF", {"a.md", "z.locked.pdf"}, JobMode::Merge, 1, "a"},
      {"only a PDF", {"only.pdf"}, JobMode::Single, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<LoadedEntry> entries;
    // The ending of a name decides what its entry stands for: ".bad" is a file of no known kind,
    // ".locked.pdf" a PDF that is refused but keeps its kind.
    for (const std::string& name : c.names) entries.push_back(entry(name));
    const slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
    EXPECT_EQ(slot.mode, c.mode) << c.what;
    EXPECT_EQ(slot.selected, c.selected) << c.what;
    EXPECT_EQ(slot.target.name, c.output) << c.what;
    // A slot starts at revision 0, and registering it makes revision 1, which is why the tests of
    // registered jobs count from 1.
    EXPECT_EQ(slot.rev, 0u) << c.what;
    // Ids start at 1, so three files take 1 to 3 and the next one added would get 4.
    EXPECT_EQ(slot.next_file_id, c.names.size() + 1) << c.what;
  }
}

// Numbers inside names compare by value: file2 comes before file10, which plain text order would
// put first. Ids stay with their files through the sort, so file10.md, given first, is still 1 in
// the last row.
TEST(Slot, FilesAreNumberedInOrderAndSortedByName) {
  const slot::Slot slot = made({"file10.md", "file2.md", "file1.md"});
  ASSERT_EQ(slot.files.size(), 3u);
  EXPECT_EQ(slot.files[0].name, "file1.md");
  EXPECT_EQ(slot.files[0].id, 3u);
  EXPECT_EQ(slot.files[1].name, "file2.md");
  EXPECT_EQ(slot.files[2].name, "file10.md");
  EXPECT_EQ(slot.files[2].id, 1u);
  // Files that fail to load stay as rows in their sorted place. The kind tells them apart: none
  // for b.bad, Pdf for the locked one.
  const slot::Slot failed = made({"a.md", "b.bad", "c.locked.pdf"});
  EXPECT_EQ(failed.files[1].name, "b.bad");
  EXPECT_FALSE(failed.files[1].known_kind);
  EXPECT_EQ(failed.files[2].known_kind, core::SourceKind::Pdf);
}

TEST(JobFiles, RemovingFiles) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(merged({"a.md", "b.md"})).job;
  ASSERT_TRUE(manager.set_output_name(job, "Typed"));
  // Going from two files to one turns the Merge job into a Single one and plans its name afresh
  // from a.md. The typed name belonged to the combined PDF and doesn't carry over.
  auto info = manager.remove_file(job, 2);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->mode, JobMode::Single);
  EXPECT_EQ(info->output.name_input, "a");
  // The last file can't be removed, so a job is never emptied this way. The refusal has its own
  // code, engine.no_files, unlike the engine.no_file of an id the job doesn't hold.
  EXPECT_EQ(manager.remove_file(job, 1).error().code(), "engine.no_files");
  EXPECT_EQ(manager.remove_file(job, 2).error().code(), "engine.no_file");
  EXPECT_EQ(manager.select_file(job, 2).error().code(), "engine.no_file");
  EXPECT_EQ(manager.remove_file(99, 1).error().code(), "engine.no_job");
}

// Removing the selected file looks for a loaded file after it first, then before it, and passes
// over failed ones. The names are already in sorted order, so the id of each file is the digit in
// its name.
TEST(JobFiles, TheSelectionMovesToALoadedNeighbour) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::optional<ids::FileId> after;
  };
  // With 3 removed, the first case skips the failed 4 and selects 5. In the second both 4 and 5
  // failed, so the search turns back and takes 2, the nearest, rather than 1.
  const std::vector<Case> cases = {
      {"the next loaded file", {"1.md", "2.md", "3.md", "4.bad", "5.md"}, 5},
      {"the nearest loaded before", {"1.md", "2.md", "3.md", "4.bad", "5.bad"}, 2},
      {"none loaded", {"1.bad", "2.bad", "3.md", "4.bad", "5.bad"}, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeRunning running;
    const JobId job = running.manager().register_job(made(c.names)).job;
    ASSERT_TRUE(running.manager().select_file(job, 3));
    const auto info = running.manager().remove_file(job, 3);
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->selected, c.after) << c.what;
    // Four rows remain in each case, so the failed files are still listed even when none of them
    // can be selected.
    EXPECT_EQ(ids_of(*info).size(), 4u) << c.what;
  }
}

// The order of the list changes the content of a combined PDF but not that of separate ones, so
// the same edits are run in both modes and differ just in the revision they reach.
TEST(JobFiles, OnlyMergeJobsMakeARevisionForTheirList) {
  for (const JobMode mode : {JobMode::Separate, JobMode::Merge}) {
    FakeRunning running;
    JobManager& manager = running.manager();
    slot::Slot slot = made({"c.md", "a.md", "b.md"});
    // Set before registering, so that the first revision is already of this mode and set_mode adds
    // none of its own.
    slot.mode = mode;
    const JobId job = manager.register_job(std::move(slot)).job;
    // What one real change of order adds to the revision. A Merge job goes from 1 to 2 with the
    // reorder and to 3 with the sort; a Separate job stays at 1.
    const Rev moved = mode == JobMode::Merge ? 1 : 0;
    // The same order: marked as ordered by hand, no new revision.
    auto info = manager.reorder(job, {2, 3, 1});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rev, 1u);
    EXPECT_EQ(ids_of(*info), (std::vector<ids::FileId>{2, 3, 1}));
    // c.md is 1, a.md 2 and b.md 3, so the sorted list is 2, 3, 1 and this order is a real move.
    info = manager.reorder(job, {1, 2, 3});
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rev, 1u + moved);
    EXPECT_EQ(ids_of(*info), (std::vector<ids::FileId>{1, 2, 3}));
    bool hand_ordered = false;
    // The flag is read from the slot itself. It starts as false here, so the check below also
    // fails if the callback doesn't run.
    manager.with_slot(job, [&](const slot::Slot& s) { hand_ordered = s.hand_ordered; });
    EXPECT_TRUE(hand_ordered);
    info = manager.sort_by_name(job);
    ASSERT_TRUE(info);
    EXPECT_EQ(ids_of(*info), (std::vector<ids::FileId>{2, 3, 1}));
    EXPECT_EQ(info->rev, 1u + 2 * moved);
    manager.with_slot(job, [&](const slot::Slot& s) { hand_ordered = s.hand_ordered; });
    EXPECT_FALSE(hand_ordered);
    // Selecting never makes a revision.
    info = manager.select_file(job, 1);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rev, 1u + 2 * moved);
  }
}

TEST(JobFiles, ReorderRefusesAWrongList) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(made({"a.md", "b.md", "c.md"})).job;
  // A valid order names each file of the job exactly once. These are too short, too long, of the
  // right length with 2 repeated, of the right length with an unknown 7, and empty.
  const std::vector<std::vector<ids::FileId>> wrong = {{1, 2}, {1, 2, 3, 4}, {1, 2, 2}, {1, 2, 7}, {}};
  for (const auto& order : wrong) {
    const auto refused = manager.reorder(job, order);
    ASSERT_FALSE(refused) << order.size();
    EXPECT_EQ(refused.error().code(), "engine.no_file");
  }
  // A refused order leaves no trace: the rows stay in place and the list doesn't count as ordered
  // by hand.
  const auto info = manager.info(job);
  ASSERT_TRUE(info);
  EXPECT_EQ(ids_of(*info), (std::vector<ids::FileId>{1, 2, 3}));
  bool hand_ordered = true;
  manager.with_slot(job, [&](const slot::Slot& s) { hand_ordered = s.hand_ordered; });
  EXPECT_FALSE(hand_ordered);
}

TEST(JobFiles, TypedFileNames) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(made({"a.md", "b.md"})).job;
  struct Case {
    std::string typed;
    bool renamed;
    std::string output;
  };
  // The cases run in turn on one job, so their order matters. Spaces around a name are trimmed,
  // and the slash and colon are dropped. A name with nothing left in it goes back to the planned
  // one, and "Chapter one" is typed again so that the empty name has something to undo.
  const std::vector<Case> cases = {
      {"  Chapter one ", true, "Chapter one.pdf"},
      {"x/y:z", true, "xyz.pdf"},
      {"   ", false, "a.pdf"},
      {"Chapter one", true, "Chapter one.pdf"},
      {"", false, "a.pdf"},
  };
  for (const Case& c : cases) {
    const auto info = manager.set_file_output_name(job, 1, c.typed);
    ASSERT_TRUE(info) << c.typed;
    // A file's output name isn't part of what is rendered, so the revision stays at 1 through all
    // the cases.
    EXPECT_EQ(info->rev, 1u) << c.typed;
    EXPECT_EQ(info->files[0].renamed, c.renamed) << c.typed;
    EXPECT_EQ(info->files[0].output_name, c.output) << c.typed;
  }
  EXPECT_EQ(manager.set_file_output_name(job, 9, "x").error().code(), "engine.no_file");
}

TEST(JobFiles, ModeChanges) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId one = manager.register_job(made({"a.md"})).job;
  // The mode has to fit the number of files: one file can't be merged, and two can't be Single.
  // Asking for the mode the job already has is accepted and makes no revision.
  EXPECT_EQ(manager.set_mode(one, JobMode::Merge).error().code(), "engine.mode");
  auto info = manager.set_mode(one, JobMode::Single);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rev, 1u);

  const JobId job = manager.register_job(made({"a.md", "b.md"})).job;
  EXPECT_EQ(manager.set_mode(job, JobMode::Single).error().code(), "engine.mode");
  info = manager.set_mode(job, JobMode::Separate);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->rev, 1u);
  ASSERT_TRUE(manager.set_output_folder(job, "/somewhere/else"));
  info = manager.set_mode(job, JobMode::Merge);
  ASSERT_TRUE(info);
  // One step for the change of mode alone; choosing the folder just before added none.
  EXPECT_EQ(info->rev, 2u);
  EXPECT_EQ(info->doc, MERGED_DOC);
  EXPECT_EQ(info->output.name_input, "a and 1 more");
  ASSERT_TRUE(manager.set_output_name(job, "Both"));
  ASSERT_TRUE(manager.set_output_folder(job, "/chosen"));
  // Back to Separate and to Merge again: the typed name and the chosen
  // folder are forgotten.
  ASSERT_TRUE(manager.set_mode(job, JobMode::Separate));
  info = manager.set_mode(job, JobMode::Merge);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->output.name_input, "a and 1 more");
  // The folder of the source files, neither the one chosen in Separate mode nor the one chosen in
  // Merge mode.
  EXPECT_EQ(info->output.folder, "/nowhere/job_files_test");
}

TEST(JobOutput, NamesAndFolders) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId job = manager.register_job(merged({"a.md", "b.md"})).job;
  auto view = manager.set_output_name(job, "a and 1 more");
  ASSERT_TRUE(view);
  EXPECT_EQ(manager.info(job)->rev, 1u);  // the same name: no revision
  view = manager.set_output_name(job, "a/b");
  ASSERT_TRUE(view);
  // The slash is taken out of the name but still reported, so the page can say why the text was
  // not accepted as typed. Going from "a and 1 more" to "ab" is a change of name and makes
  // revision 2.
  EXPECT_EQ(view->name_input, "ab");
  EXPECT_EQ(view->blocked, BlockReason::InvalidChar);
  EXPECT_EQ(manager.info(job)->rev, 2u);
  // The name is the same as the one already kept, but the text has no refused character this time,
  // so the block is lifted.
  view = manager.set_output_name(job, "ab");
  ASSERT_TRUE(view);
  EXPECT_FALSE(view->blocked);
  // Sorting keeps the typed name; the folder follows the first file.
  auto info = manager.sort_by_name(job);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->output.file_name, "ab.pdf");
  EXPECT_EQ(*manager.output_folder(job), std::filesystem::path("/nowhere/job_files_test"));
  ASSERT_TRUE(manager.set_output_folder(job, "/chosen"));
  EXPECT_EQ(*manager.output_folder(job), std::filesystem::path("/chosen"));

  const JobId single = manager.register_job(made({"notes.md"})).job;
  ASSERT_TRUE(manager.set_output_name(single, "Renamed"));
  // Unlike the merged job above, a Single job makes no revision when its output is renamed.
  EXPECT_EQ(manager.info(single)->rev, 1u);

  slot::Slot pdfs = made({"a.pdf", "b.pdf"});
  pdfs.mode = JobMode::Separate;
  const JobId separate = manager.register_job(std::move(pdfs)).job;
  // Separate outputs have no one folder until one is chosen, so the path is empty rather than an
  // error.
  EXPECT_EQ(*manager.output_folder(separate), std::filesystem::path());
  view = manager.output(separate);
  ASSERT_TRUE(view);
  ASSERT_TRUE(view->separate);
  // Neither PDF counts as an output to make.
  EXPECT_EQ(view->separate->count, 0u);
  ASSERT_TRUE(manager.set_output_folder(separate, "/out"));
  EXPECT_EQ(*manager.output_folder(separate), std::filesystem::path("/out"));
  info = manager.use_source_folders(separate);
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->output.separate);
  EXPECT_FALSE(info->output.separate->folder);
  // The call succeeds and holds no value, since nothing has been saved from this job; an unknown
  // job would be an error instead.
  EXPECT_EQ(*manager.last_saved(separate), std::nullopt);
  EXPECT_EQ(manager.output(99).error().code(), "engine.no_job");
}

TEST(JobFiles, ALanguageChangeRenamesMergedJobsButKeepsTypedNames) {
  FakeRunning running;
  JobManager& manager = running.manager();
  const JobId named = manager.register_job(merged({"a.md", "b.md"})).job;
  const JobId typed = manager.register_job(merged({"a.md", "b.md"})).job;
  ASSERT_TRUE(manager.set_output_name(typed, "Both"));
  // Both jobs are in the result, also the one whose typed name stays as it is.
  EXPECT_EQ(manager.set_lang(core::Lang::Es).size(), 2u);
  EXPECT_EQ(manager.info(named)->output.name_input, "a y 1 más");
  EXPECT_EQ(manager.info(typed)->output.name_input, "Both");
  // A job made in the old language is renamed as it is registered.
  const JobInfo late = manager.register_job(merged({"c.md", "d.md"}));
  EXPECT_EQ(late.output.name_input, "c y 1 más");
}

TEST(JobFiles, EditsWaitForABatchSave) {
  FakeRunning running;
  JobManager& manager = running.manager();
  slot::Slot slot = made({"a.md", "b.md"});
  // A slot that holds a batch counts as busy, so no real save has to run for the edits to be
  // refused.
  slot.batch.emplace();
  const JobId job = manager.register_job(std::move(slot)).job;
  EXPECT_EQ(manager.remove_file(job, 1).error().code(), "engine.busy");
  EXPECT_EQ(manager.sort_by_name(job).error().code(), "engine.busy");
  EXPECT_EQ(manager.reorder(job, {2, 1}).error().code(), "engine.busy");
  EXPECT_EQ(manager.use_source_folders(job).error().code(), "engine.busy");
  EXPECT_EQ(manager.set_file_output_name(job, 1, "x").error().code(), "engine.busy");
  EXPECT_EQ(manager.set_mode(job, JobMode::Merge).error().code(), "engine.busy");
  EXPECT_EQ(manager.set_output_name(job, "x").error().code(), "engine.busy");
  EXPECT_EQ(manager.set_output_folder(job, "/x").error().code(), "engine.busy");
  core::ConvertOptions other;
  // The options must differ from the job's own, as equal ones are accepted even while it is busy.
  other.body_size_pt = 13;
  EXPECT_EQ(manager.set_options(job, other).error().code(), "engine.busy");
  // Equal options and selecting are still accepted.
  EXPECT_EQ(*manager.set_options(job, {}), 1u);
  const auto info = manager.select_file(job, 2);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->busy);
  EXPECT_EQ(info->selected, 2u);
}

}  // namespace job_files_test
}  // namespace pilvar::engine
