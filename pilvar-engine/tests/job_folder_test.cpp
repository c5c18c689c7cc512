// Paths into jobs on real folders: opening and adding paths (files, folders,
// repeats, limits, failures), folder jobs' tree order and labels, rescans
// with other options (and a rescan overtaken by a later one), and mirrored
// Separate outputs.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/fake_render.hpp"
#include "support/scratch_folder.hpp"

namespace pilvar::engine {
namespace job_folder_test {

namespace fs = std::filesystem;
using pilvar::test::ScratchFolder;

using Info = selvo::utils::Expected<JobInfo, render::EngineError>;

// The rows as "label/name", or the name alone for a row without a label.
std::vector<std::string> rows_of(const JobInfo& info) {
  std::vector<std::string> rows;
  for (const FileView& file : info.files) rows.push_back(file.folder ? *file.folder + "/" + file.name : file.name);
  return rows;
}

core::ScanOptions with_subfolders(bool on = true) {
  core::ScanOptions scan;
  scan.subfolders = on;
  return scan;
}

class JobFolder : public ::testing::Test {
 protected:
  JobManager& manager() { return running_.manager(); }

  Info open(const std::vector<fs::path>& paths) {
    ScanReporter reporter;
    return manager().open_intake(paths, {}, false, reporter);
  }
  Info add(JobId job, const std::vector<fs::path>& paths) {
    ScanReporter reporter;
    return manager().add_intake(job, paths, reporter);
  }
  Info rescan(JobId job, const core::ScanOptions& scan) {
    ScanReporter reporter;
    return manager().set_scan(job, scan, reporter);
  }

  ScratchFolder scratch_;
  testing::FakeRunning running_;
};

TEST_F(JobFolder, OpeningRefusesWhatGivesNoJob) {
  scratch_.file("empty/picture.xyz");
  scratch_.file("notes.md", "# Notes\n");
  const fs::path empty = scratch_.path() / "empty";

  auto nothing = open({empty});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().code(), "engine.folder_nothing");
  EXPECT_EQ(nothing.error().detail, "empty");

  // A folder with nothing to convert beside a file that converts: a folder
  // job of that one file.
  auto with_file = open({empty, scratch_.path() / "notes.md"});
  ASSERT_TRUE(with_file) << with_file.error().code();
  EXPECT_EQ(rows_of(*with_file), (std::vector<std::string>{"notes.md"}));
  EXPECT_TRUE(with_file->scan);

  auto missing = open({scratch_.path() / "missing.md"});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), "engine.read");

  std::vector<fs::path> flood(kMaxJobFiles + 1, empty);
  auto too_many = open(flood);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error().code(), "engine.too_many_files");

  auto none = open({});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code(), "engine.no_files");
}

TEST_F(JobFolder, OpeningTakesEachPathOnceAndKeepsFailedFiles) {
  scratch_.file("a.md", "# A\n");
  const fs::path a = scratch_.path() / "a.md";
  auto once = open({a, fs::path(scratch_.path().string() + "//a.md")});
  ASSERT_TRUE(once);
  EXPECT_EQ(once->files.size(), 1u);
  EXPECT_FALSE(once->scan);

  auto with_failed = open({a, scratch_.path() / "missing.md"});
  ASSERT_TRUE(with_failed);
  ASSERT_EQ(with_failed->files.size(), 2u);
  EXPECT_EQ(with_failed->files[1].status, FileStatus::Skipped);
}

TEST_F(JobFolder, AddingFilesFoldersAndRepeats) {
  scratch_.file("one.md", "# One\n");
  scratch_.file("two.md", "# Two\n");
  scratch_.file("docs/inner.md", "# Inner\n");
  auto opened = open({scratch_.path() / "one.md"});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;
  ASSERT_TRUE(manager().set_output_name(job, "Typed"));

  // A file the job holds changes nothing.
  auto again = add(job, {scratch_.path() / "one.md"});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->files.size(), 1u);
  EXPECT_EQ(again->mode, JobMode::Single);

  // A second file: the typed name stays with the first file, and the job
  // picks its mode for several files.
  auto second = add(job, {scratch_.path() / "two.md"});
  ASSERT_TRUE(second);
  EXPECT_EQ(second->mode, JobMode::Separate);
  ASSERT_EQ(second->files.size(), 2u);
  EXPECT_TRUE(second->files[0].renamed);
  EXPECT_EQ(second->files[0].output_name, "Typed.pdf");

  // A folder makes it a folder job; loose files stay first.
  auto folder = add(job, {scratch_.path() / "docs"});
  ASSERT_TRUE(folder);
  ASSERT_TRUE(folder->scan);
  EXPECT_EQ(rows_of(*folder), (std::vector<std::string>{"one.md", "two.md", "docs/inner.md"}));
}

TEST_F(JobFolder, AddingCountsAgainstTheJobsLimit) {
  scratch_.file("real.md", "# Real\n");
  std::vector<fs::path> paths{scratch_.path() / "real.md"};
  // Missing files still become rows (failed), so they count.
  for (std::uint32_t i = 1; i < kMaxJobFiles - 10; ++i) paths.push_back(scratch_.path() / ("m" + std::to_string(i)));
  auto opened = open(paths);
  ASSERT_TRUE(opened) << opened.error().code();
  ASSERT_EQ(opened->files.size(), kMaxJobFiles - 10);
  const JobId job = opened->job;

  std::vector<fs::path> eleven;
  for (int i = 0; i < 11; ++i) eleven.push_back(scratch_.path() / ("extra" + std::to_string(i)));
  auto over = add(job, eleven);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code(), "engine.too_many_files");
  eleven.pop_back();
  auto fits = add(job, eleven);
  ASSERT_TRUE(fits);
  EXPECT_EQ(fits->files.size(), kMaxJobFiles);
}

TEST_F(JobFolder, TreeOrderAndLabels) {
  scratch_.file("Notes/b.md", "# B\n");
  scratch_.file("Notes/a10.md", "# A10\n");
  scratch_.file("Notes/a9.md", "# A9\n");
  scratch_.file("Notes/2026/june/plan.md", "# Plan\n");
  scratch_.file("Notes/2026/intro.md", "# Intro\n");
  scratch_.file("loose.md", "# Loose\n");
  const fs::path notes = scratch_.path() / "Notes";
  auto opened = open({notes});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;
  EXPECT_EQ(rows_of(*opened), (std::vector<std::string>{"a9.md", "a10.md", "b.md"}));

  auto deep = rescan(job, with_subfolders());
  ASSERT_TRUE(deep) << deep.error().code();
  // One root and no loose file: labels are the folders below the root.
  EXPECT_EQ(rows_of(*deep), (std::vector<std::string>{"a9.md", "a10.md", "b.md", "2026/intro.md", "2026/june/plan.md"}));

  // A loose file puts the root's name in front of every folder file's label.
  auto mixed = add(job, {scratch_.path() / "loose.md"});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(rows_of(*mixed), (std::vector<std::string>{"loose.md", "Notes/a9.md", "Notes/a10.md", "Notes/b.md",
                                                       "Notes/2026/intro.md", "Notes/2026/june/plan.md"}));
}

// A Merge job of one folder is the folder's: its PDF goes beside the
// folder under the folder's name, never inside it, so a later scan never
// finds it as an input; the job is known by the folder's name.
TEST_F(JobFolder, AMergedFolderIsSavedBesideItUnderItsName) {
  scratch_.file("Notes/a.md", "# A\n");
  scratch_.file("Notes/b.md", "# B\n");
  auto opened = open({scratch_.path() / "Notes"});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;
  EXPECT_EQ(opened->file_name, "Notes");
  auto merged = manager().set_mode(job, JobMode::Merge);
  ASSERT_TRUE(merged);
  EXPECT_EQ(merged->output.file_name, "Notes.pdf");
  EXPECT_EQ(manager().output_folder(job).value(), scratch_.path());
  EXPECT_EQ(merged->file_name, "Notes");

  auto saved = manager().save(job);
  ASSERT_TRUE(saved) << saved.error().code();
  ASSERT_TRUE(std::holds_alternative<save::flow::Saved>(saved->value));
  EXPECT_TRUE(fs::exists(scratch_.path() / "Notes.pdf"));
  EXPECT_FALSE(fs::exists(scratch_.path() / "Notes" / "Notes.pdf"));
  core::ScanOptions pdfs_too = with_subfolders();
  auto again = rescan(job, pdfs_too);
  ASSERT_TRUE(again);
  EXPECT_EQ(rows_of(*again), (std::vector<std::string>{"a.md", "b.md"}));

  // A loose file added makes it a job of more than the folder.
  scratch_.file("loose.md", "# Loose\n");
  auto mixed = add(job, {scratch_.path() / "loose.md"});
  ASSERT_TRUE(mixed);
  EXPECT_NE(mixed->file_name, "Notes");
  EXPECT_NE(mixed->output.file_name, "Notes.pdf");
}

// A folder whose files all sit in subfolders opens with Include subfolders
// on; a folder with nothing to convert at any depth still refuses.
TEST_F(JobFolder, AFolderOfSubfoldersOpensWithSubfoldersIncluded) {
  scratch_.file("Deep/2026/june/plan.md", "# Plan\n");
  scratch_.file("Deep/2025/notes.md", "# Notes\n");
  scratch_.file("Deep/readme.xyz");
  auto opened = open({scratch_.path() / "Deep"});
  ASSERT_TRUE(opened) << opened.error().code();
  ASSERT_TRUE(opened->scan);
  EXPECT_TRUE(opened->scan->options.subfolders);
  EXPECT_EQ(rows_of(*opened), (std::vector<std::string>{"2025/notes.md", "2026/june/plan.md"}));

  scratch_.file("Flat/top.md", "# Top\n");
  scratch_.file("Flat/sub/below.md", "# Below\n");
  auto flat = open({scratch_.path() / "Flat"});
  ASSERT_TRUE(flat);
  EXPECT_FALSE(flat->scan->options.subfolders);
  EXPECT_EQ(rows_of(*flat), (std::vector<std::string>{"top.md"}));

  // Nothing to convert at any depth: the message names the folders, and
  // offers no switch that Home doesn't have.
  scratch_.file("Nothing/sub/picture.xyz");
  scratch_.folder("Bare");
  auto nothing = open({scratch_.path() / "Nothing", scratch_.path() / "Bare"});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().code(), "engine.folder_nothing");
  const ErrorView view = ErrorView::of(nothing.error(), core::Lang::En);
  EXPECT_EQ(view.message, "There are no files Pilvar can convert in Nothing, Bare, subfolders included.");
  EXPECT_FALSE(view.hint);
}

TEST_F(JobFolder, TwoRootsOfOneNameInterleave) {
  scratch_.file("x/Same/b.md", "# B\n");
  scratch_.file("y/Same/a.md", "# A\n");
  scratch_.file("y/Same/c.md", "# C\n");
  auto opened = open({scratch_.path() / "x" / "Same", scratch_.path() / "y" / "Same"});
  ASSERT_TRUE(opened);
  EXPECT_EQ(rows_of(*opened), (std::vector<std::string>{"Same/a.md", "Same/b.md", "Same/c.md"}));
}

TEST_F(JobFolder, RescansKeepFilesAndTheirStateAndDropWhatIsGone) {
  scratch_.file("Notes/keep.md", "# Keep\n");
  scratch_.file("Notes/data.csv", "a,b\n1,2\n");
  scratch_.file("Notes/sub/deeper.md", "# Deeper\n");
  scratch_.file("loose.csv", "c,d\n3,4\n");
  auto opened = open({scratch_.path() / "Notes", scratch_.path() / "loose.csv"});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;
  const ids::FileId keep = opened->files[1].id;
  ASSERT_EQ(rows_of(*opened), (std::vector<std::string>{"loose.csv", "Notes/data.csv", "Notes/keep.md"}));
  ASSERT_TRUE(manager().set_file_output_name(job, opened->files[2].id, "Kept name"));

  auto deep = rescan(job, with_subfolders());
  ASSERT_TRUE(deep);
  EXPECT_EQ(rows_of(*deep), (std::vector<std::string>{"loose.csv", "Notes/data.csv", "Notes/keep.md", "Notes/sub/deeper.md"}));
  EXPECT_EQ(deep->files[1].id, keep);
  EXPECT_TRUE(deep->files[2].renamed);
  ASSERT_TRUE(deep->scan);
  EXPECT_TRUE(deep->scan->options.subfolders);

  // Unticking tables drops the folder's table; the loose one stays.
  core::ScanOptions no_tables = with_subfolders();
  std::erase(no_tables.kinds, core::SourceKind::Table);
  auto fewer = rescan(job, no_tables);
  ASSERT_TRUE(fewer);
  EXPECT_EQ(rows_of(*fewer), (std::vector<std::string>{"loose.csv", "Notes/keep.md", "Notes/sub/deeper.md"}));

  // Nothing found, but the loose file stays.
  core::ScanOptions nothing;
  nothing.kinds = {core::SourceKind::Image};
  auto only_loose = rescan(job, nothing);
  ASSERT_TRUE(only_loose) << only_loose.error().code();
  EXPECT_EQ(rows_of(*only_loose), (std::vector<std::string>{"loose.csv"}));
  EXPECT_EQ(only_loose->mode, JobMode::Single);
}

TEST_F(JobFolder, RescanRefusalsChangeNothing) {
  scratch_.file("a.md", "# A\n");
  scratch_.file("Notes/b.md", "# B\n");
  auto loose = open({scratch_.path() / "a.md"});
  ASSERT_TRUE(loose);
  auto not_folder = rescan(loose->job, with_subfolders());
  ASSERT_FALSE(not_folder);
  EXPECT_EQ(not_folder.error().code(), "engine.not_a_folder_job");

  auto folder = open({scratch_.path() / "Notes"});
  ASSERT_TRUE(folder);
  core::ScanOptions images;
  images.kinds = {core::SourceKind::Image};
  auto empty = rescan(folder->job, images);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code(), "engine.folder_empty");
  auto info = manager().info(folder->job);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->files.size(), 1u);
  EXPECT_FALSE(info->scan->options.subfolders);
}

TEST_F(JobFolder, ARescanOvertakenByALaterOneChangesNothing) {
  scratch_.file("Notes/a.md", "# A\n");
  scratch_.file("Notes/sub/b.md", "# B\n");
  auto opened = open({scratch_.path() / "Notes"});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;

  // While rescan A scans, rescan B starts and is cancelled.
  bool started_b = false;
  ScanReporter a;
  a.sink = [&](const IntakeProgress&) {
    if (started_b) return;
    started_b = true;
    ScanReporter b;
    auto cancel = std::make_shared<std::atomic<bool>>(true);
    b.cancel = cancel;
    auto cancelled = manager().set_scan(job, core::ScanOptions{}, b);
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code(), "engine.cancelled");
  };
  auto overtaken = manager().set_scan(job, with_subfolders(), a);
  ASSERT_TRUE(started_b);
  ASSERT_TRUE(overtaken);
  EXPECT_EQ(rows_of(*overtaken), (std::vector<std::string>{"a.md"}));
  EXPECT_FALSE(overtaken->scan->options.subfolders);
}

TEST_F(JobFolder, MirroredOutputs) {
  scratch_.file("Notes/2026/june/plan.md", "# Plan\n");
  scratch_.file("Notes/top.md", "# Top\n");
  scratch_.file("loose.md", "# Loose\n");
  const fs::path notes = scratch_.path() / "Notes";
  auto opened = open({notes});
  ASSERT_TRUE(opened);
  const JobId job = opened->job;
  ASSERT_TRUE(rescan(job, with_subfolders()));
  ASSERT_TRUE(add(job, {scratch_.path() / "loose.md"}));
  ASSERT_TRUE(manager().set_mode(job, JobMode::Separate));
  ASSERT_TRUE(manager().set_output_folder(job, scratch_.path() / "chosen"));

  auto mirrored = manager().set_mirror(job, true);
  ASSERT_TRUE(mirrored);
  ASSERT_TRUE(mirrored->output.separate);
  EXPECT_EQ(mirrored->output.separate->mirror, true);
  EXPECT_FALSE(mirrored->output.separate->folder);
  EXPECT_EQ(mirrored->output.separate->mirror_name, "Notes (PDF)");

  const auto folders = [&] {
    std::vector<std::string> out;
    manager().with_slot(job, [&](const slot::Slot& slot) {
      for (const auto& planned : slot.output_plan(std::nullopt)) {
        out.push_back(fs::relative(planned.plan.folder, scratch_.path()).string() + "/" + planned.plan.stem);
      }
    });
    return out;
  };
  EXPECT_EQ(folders(), (std::vector<std::string>{"./loose", "Notes (PDF)/top", "Notes (PDF)/2026/june/plan"}));

  // Choosing a folder turns Mirror off again.
  auto chosen = manager().set_output_folder(job, scratch_.path() / "chosen");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->separate->mirror, false);
}

TEST(MirrorFolders, ABaseFolderAndARootWithoutParent) {
  slot::Slot slot;
  slot.folder = FolderState{{"/Volumes/Data/Notes", "/"}, {}, std::nullopt, 0, true};
  JobFile in_tree;
  in_tree.path = "/Volumes/Data/Notes/2026/june/plan.md";
  in_tree.place = TreePlace{0, {"2026", "june"}};
  EXPECT_EQ(slot.mirrored_folder(in_tree), fs::path("/Volumes/Data/Notes (PDF)/2026/june"));
  slot.folder->mirror_base = "/Volumes/Backup";
  EXPECT_EQ(slot.mirrored_folder(in_tree), fs::path("/Volumes/Backup/Notes (PDF)/2026/june"));

  JobFile under_root;
  under_root.path = "/plan.md";
  under_root.place = TreePlace{1, {}};
  slot.folder->mirror_base.reset();
  EXPECT_FALSE(slot.mirrored_folder(under_root));
  JobFile loose;
  loose.path = "/elsewhere/loose.md";
  EXPECT_FALSE(slot.mirrored_folder(loose));
  slot.folder->mirror = false;
  EXPECT_FALSE(slot.mirrored_folder(in_tree));
}

}  // namespace job_folder_test
}  // namespace pilvar::engine
