// Where a job's PDF goes: typed names, the Output section of each mode, the
// free name Keep Both takes, and the guard that keeps an output off the
// job's own inputs however the path is spelled.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/core/naming.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/job.hpp"
#include "pilvar/engine/slot.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace output_test {

namespace fs = std::filesystem;

// A fresh folder of the test's own.
fs::path fresh_folder(const std::string& name) {
  // The process id keeps test programs running at the same time out of each other's folders, and
  // the name does the same for tests within one program.
  const fs::path folder = fs::path(::testing::TempDir()) / ("output_test_" + name + "_" + std::to_string(::getpid()));
  // Ids are reused, so a folder left by an earlier run is emptied first; a missing one is no
  // error.
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// The temporary stream closes at the end of the statement, so the file is on disk before the next
// line looks for it.
void touch(const fs::path& path) { std::ofstream(path) << "x"; }

TEST(FreeName, CountsOnFromTheStem) {
  struct Case {
    const char* what;
    std::vector<std::string> present;  // "name" a file, "name>target" a link
    std::string name;
    std::string free;
  };
  // Numbers are tried from 1 upwards: with report.pdf and report (1).pdf present, the first free
  // name is report (2).pdf. The dangling link needs a lookup that doesn't follow links, since
  // following it would find nothing and call the name free.
  const std::vector<Case> cases = {
      {"nothing there", {}, "report.pdf", "report.pdf"},
      {"taken twice", {"report.pdf", "report (1).pdf"}, "report.pdf", "report (2).pdf"},
      {"a dangling link counts as taken", {"report.pdf>missing.pdf"}, "report.pdf", "report (1).pdf"},
      {"a folder counts as taken", {"report.pdf/"}, "report.pdf", "report (1).pdf"},
      {"only the last extension splits", {"notes.md.pdf"}, "notes.md.pdf", "notes.md (1).pdf"},
      {"a leading dot is no extension", {".pdf"}, ".pdf", ".pdf (1)"},
      {"no extension", {"README"}, "README", "README (1)"},
  };
  int n = 0;
  for (const Case& c : cases) {
    // Each case gets a folder of its own, so files from one case can't take names in the next.
    const fs::path folder = fresh_folder("free" + std::to_string(n++));
    for (const std::string& entry : c.present) {
      if (const std::size_t arrow = entry.find('>'); arrow != std::string::npos) {
        // The target comes first and the link second. Nothing is created at the target, which
        // leaves the link dangling.
        fs::create_symlink(folder / entry.substr(arrow + 1), folder / entry.substr(0, arrow));
      } else if (entry.ends_with('/')) {
        // A trailing slash in the list stands for a folder; the slash is cut off before the folder
        // is made.
        fs::create_directory(folder / entry.substr(0, entry.size() - 1));
      } else {
        touch(folder / entry);
      }
    }
    EXPECT_EQ(free_name(folder, c.name), folder / c.free) << c.what;
  }
}

TEST(FreeName, ClipsALongStemBeforeTheNumber) {
  const fs::path folder = fresh_folder("long");
  // 200 characters are exactly the limit, so this stem is kept whole and the number is added after
  // it.
  const std::string stem(200, 'a');
  touch(folder / (stem + ".pdf"));
  EXPECT_EQ(free_name(folder, stem + ".pdf"), folder / (stem + " (1).pdf"));
  // Over the limit of characters the stem is cut to it, on a character.
  const std::string longer = std::string(199, 'b') + "\xc3\xa9\xc3\xa9";
  touch(folder / (longer + ".pdf"));
  // The stem is 199 b's and two accented letters of two bytes each: 201 characters in 203 bytes.
  // Cut to 200 characters it keeps one whole accented letter, 201 bytes. A cut at 200 bytes would
  // split that letter.
  EXPECT_EQ(free_name(folder, longer + ".pdf"), folder / (std::string(199, 'b') + "\xc3\xa9 (1).pdf"));
}

TEST(OutputTarget, TypedNamesKeepWhatTheFieldShows) {
  OutputTarget target = OutputTarget::for_input("/home/ana/notes.md", false);
  EXPECT_EQ(target.folder, fs::path("/home/ana"));
  EXPECT_EQ(target.name, "notes");
  EXPECT_EQ(target.name_input, "notes");
  // With true the input's extension stays in the name, so the PDF would be notes.md.pdf.
  EXPECT_EQ(OutputTarget::for_input("/home/ana/notes.md", true).name, "notes.md");

  target.set_typed("a/b");
  EXPECT_EQ(target.name_input, "ab");
  EXPECT_EQ(target.name, "ab");
  // The slash is taken out of the field as well, and the block reason tells the page why the text
  // changed.
  EXPECT_EQ(target.blocked, BlockReason::InvalidChar);
  target.set_typed("Plan.  ");
  // The field keeps the dot and spaces as typed, so they don't vanish while the user is still
  // writing; only the name to save is trimmed.
  EXPECT_EQ(target.name_input, "Plan.  ");
  EXPECT_EQ(target.name, "Plan");
  // Each typed text is judged afresh, so the block left by the slash is gone.
  EXPECT_FALSE(target.blocked);
  EXPECT_EQ(target.folder, fs::path("/home/ana"));
  // A typed ".pdf" is saved once; a typed path is no hidden name.
  target.set_typed("Report.PDF");
  EXPECT_EQ(target.name, "Report");
  EXPECT_EQ(target.name_input, "Report.PDF");
  target.set_typed("../../x");
  // Slashes are dropped, not used to pick the last part, as "ab" shows above. The dots left in
  // front go too, so the name can't climb out of the folder.
  EXPECT_EQ(target.name, "x");
  EXPECT_EQ(target.blocked, BlockReason::InvalidChar);
}

TEST(OutputView, OneTargetAndTheSeparateLine) {
  const fs::path folder = fresh_folder("view");
  OutputTarget target;
  target.folder = folder;
  target.name = "notes";
  target.name_input = "notes";
  // Without a home folder the path is written in full.
  OutputView view = OutputView::of(target, std::nullopt);
  EXPECT_EQ(view.file_name, "notes.pdf");
  EXPECT_EQ(view.path, (folder / "notes.pdf").string());
  EXPECT_EQ(view.folder_name, folder.filename().string());
  EXPECT_FALSE(view.exists);
  EXPECT_FALSE(view.separate);
  // The link points to a file that isn't there. The name is taken all the same, so the lookup must
  // see the link itself.
  fs::create_symlink(folder / "gone.pdf", folder / "notes.pdf");
  EXPECT_TRUE(OutputView::of(target, std::nullopt).exists);
  // A name that is not UTF-8 is looked up as it is, not as its text.
  OutputTarget raw = target;
  // A lone e9 byte is not valid UTF-8. A lookup by the repaired display text would miss the file
  // made below, and the second check would fail.
  raw.name = "caf\xe9";
  EXPECT_FALSE(OutputView::of(raw, std::nullopt).exists);
  touch(folder / "caf\xe9.pdf");
  EXPECT_TRUE(OutputView::of(raw, std::nullopt).exists);
  // The home folder is written "~".
  EXPECT_EQ(OutputView::of(target, folder.parent_path()).path, "~/" + folder.filename().string() + "/notes.pdf");

  OutputSource separate{OutputSource::Separate{folder, std::nullopt, std::nullopt, 5'000'000'000ULL}, {}};
  view = separate.view();
  // In Separate there is no single target, so its fields are empty and the page reads the separate
  // line instead.
  EXPECT_EQ(view.path, "");
  EXPECT_EQ(view.file_name, "");
  EXPECT_EQ(view.name_input, "");
  EXPECT_FALSE(view.blocked);
  EXPECT_FALSE(view.exists);
  ASSERT_TRUE(view.separate);
  // The count is held at the largest 32-bit value. Plain truncation would turn 5,000,000,000 into
  // 705,032,704.
  EXPECT_EQ(view.separate->count, 4'294'967'295u);
  EXPECT_EQ(view.separate->folder_name, folder.filename().string());
  // The separate line reads the user's home folder itself, and the scratch
  // folder may lie under it.
  const std::string shown_folder = core::naming::paths::display_path(folder, output::home_folder());
  EXPECT_EQ(view.separate->folder, shown_folder);
  EXPECT_FALSE(view.separate->mirror);
  EXPECT_FALSE(view.separate->mirror_name);
  // The whole text is compared, so the order of the keys is pinned too: name_input comes before
  // blocked, which sorted keys would reverse. The folder is pasted in as it is, so its path must
  // hold nothing that JSON escapes.
  EXPECT_EQ(view.to_json().dump(),
            R"({"name_input":"","blocked":null,"file_name":"","folder":"","folder_name":"","path":"","exists":false,"over_input":false,)"
            R"("separate":{"count":4294967295,"folder":")" +
                shown_folder + R"(","folder_name":")" + folder.filename().string() +
                R"(","mirror":null,"mirror_name":null}})");
}

// Builds a job's file without reading the disk; the path need not exist, and only the fields set
// here are filled.
JobFile file_at(const fs::path& path, ids::FileId id, core::SourceKind kind = core::SourceKind::Markdown) {
  render::prepare::Loaded loaded;
  loaded.kind = kind;
  loaded.origin = render::prepare::FileOrigin{path.string()};
  JobFile entry;
  entry.id = id;
  entry.path = path.string();
  // The source is shared as const, so kind and origin have to be set before it is moved in.
  entry.source = std::make_shared<const render::prepare::Loaded>(std::move(loaded));
  return entry;
}

TEST(TakenNames, KnowAnInputHoweverItIsSpelled) {
  const fs::path folder = fresh_folder("taken");
  fs::create_directory(folder / "real");
  touch(folder / "real" / "report.pdf");
  fs::create_directory_symlink(folder / "real", folder / "linked");
  // A hard link is the same file under an unrelated name. No comparison of paths can tell, only
  // the identity of the file.
  fs::create_hard_link(folder / "real" / "report.pdf", folder / "real" / "other.pdf");
  const output::TakenNames taken({file_at(folder / "real" / "report.pdf", 1)});
  struct Case {
    fs::path path;
    bool taken;
  };
  // REPORT.PDF counts as taken even where the file system tells case apart and no such file
  // exists. The last two show the limits: sharing a folder with an input, directly or through a
  // link, doesn't make a name taken.
  const std::vector<Case> cases = {
      {folder / "real" / "report.pdf", true},
      {folder / "real" / "REPORT.PDF", true},
      {folder / "linked" / "report.pdf", true},
      {folder / "real" / "." / "report.pdf", true},
      {folder / "linked" / ".." / "real" / "report.pdf", true},
      {folder / "real" / "other.pdf", true},
      {folder / "real" / "report (1).pdf", false},
      {folder / "linked" / "new.pdf", false},
  };
  for (const Case& c : cases) EXPECT_EQ(taken.contains(c.path), c.taken) << c.path;
}

TEST(OutputPlan, NeverLandsOnAnInput) {
  const fs::path folder = fresh_folder("plan");
  fs::create_directory(folder / "real");
  touch(folder / "real" / "report.md");
  touch(folder / "real" / "report.pdf");
  fs::create_directory_symlink(folder / "real", folder / "linked");
  struct Case {
    const char* what;
    fs::path pdf;  // the added PDF's path as the job holds it
    std::optional<std::string> typed;
    std::string stem;
  };
  const std::vector<Case> cases = {
      {"the same spelling", folder / "real" / "report.pdf", std::nullopt, "report.md"},
      {"another case", folder / "real" / "Report.PDF", std::nullopt, "report.md"},
      {"through a linked folder", folder / "linked" / "report.pdf", std::nullopt, "report.md"},
      {"a typed name stays", folder / "real" / "report.pdf", "report", "report"},
  };
  for (const Case& c : cases) {
    // Filling the slot by hand lets a case give the PDF a path that isn't on disk in that
    // spelling, such as Report.PDF.
    slot::Slot slot;
    slot.mode = JobMode::Separate;
    slot.files.push_back(file_at(folder / "real" / "report.md", 1));
    slot.files.back().typed_name = c.typed;
    slot.files.push_back(file_at(c.pdf, 2, core::SourceKind::Pdf));
    const std::vector<slot::PlannedOutput> plan = slot.output_plan(std::nullopt);
    // The added PDF gets no output of its own; it is there only as an input to stay clear of.
    ASSERT_EQ(plan.size(), 1u) << c.what;
    EXPECT_EQ(plan[0].file, 1u) << c.what;
    EXPECT_EQ(plan[0].plan.folder, folder / "real") << c.what;
    // report.md would become report.pdf, which is the second input, so the stem keeps its
    // extension and the output is report.md.pdf. A typed stem is left as the user wrote it.
    EXPECT_EQ(plan[0].plan.stem, c.stem) << c.what;
  }
}

TEST(TakenNames, ASaveIsToldWhenItWouldReplaceAnInput) {
  const fs::path folder = fresh_folder("over");
  touch(folder / "notes.md");
  // The link stands beside the folder, not in it, so the same notes.md is reached by two different
  // paths.
  fs::create_directory_symlink(folder, folder.string() + "_linked");
  testing::FakeRunning running;
  std::vector<LoadedEntry> entries;
  entries.push_back({(folder / "notes.md").string(), render::prepare::load((folder / "notes.md").string())});
  const JobId job = running.manager().register_job(slot::Slot::create(std::move(entries), {}, false, core::Lang::En)).job;
  // The answer is either a yes or no or an error, so it is dereferenced here; an unknown job gives
  // the error checked below.
  EXPECT_TRUE(*running.manager().writes_over_input(job, fs::path(folder.string() + "_linked") / "notes.md"));
  EXPECT_TRUE(*running.manager().writes_over_input(job, folder / "NOTES.md"));
  EXPECT_FALSE(*running.manager().writes_over_input(job, folder / "notes.pdf"));
  EXPECT_EQ(running.manager().writes_over_input(99, folder).error().code(), "engine.no_job");
  // Clearing the folder wouldn't reach this link, and one left behind would make creating it fail
  // if the same name came up again. Only the link is removed, not the folder it points to.
  fs::remove(folder.string() + "_linked");
}

// The Output section says a name is taken, and whether it is taken by one
// of the job's own inputs, which Save refuses instead of asking.
TEST(OutputView, ANameTakenByAnInputIsToldApart) {
  const fs::path folder = fresh_folder("view_input");
  // This input is read from disk by the real loader, so it needs the bytes of a real PDF and not
  // the single letter touch writes.
  const auto pdf = testing::tiny_pdf();
  std::ofstream(folder / "a.pdf", std::ios::binary).write(reinterpret_cast<const char*>(pdf->data()),
                                                          static_cast<std::streamsize>(pdf->size()));
  touch(folder / "b.md");
  touch(folder / "other.pdf");
  testing::FakeRunning running;
  JobManager& manager = running.manager();
  std::vector<LoadedEntry> entries;
  for (const char* name : {"a.pdf", "b.md"})
    entries.push_back({(folder / name).string(), render::prepare::load((folder / name).string())});
  const JobId job = manager.register_job(slot::Slot::create(std::move(entries), {}, false, core::Lang::En)).job;
  // A typed name needs a single output, which Merge gives this job.
  ASSERT_TRUE(manager.set_mode(job, JobMode::Merge));
  struct Case {
    const char* typed;
    bool exists;
    bool over_input;
  };
  // "a" hits the input a.pdf and sets both flags, while "other" hits a file that is no input, so
  // only exists is set. "A" expects a file system that tells case apart: there is no A.pdf on
  // disk, so neither flag is set, although TakenNames ignores case.
  const Case cases[] = {{"a", true, true}, {"A", false, false}, {"other", true, false}, {"new", false, false}};
  for (const Case& c : cases) {
    const auto view = manager.set_output_name(job, c.typed);
    ASSERT_TRUE(view) << c.typed;
    EXPECT_EQ(view->exists, c.exists) << c.typed;
    EXPECT_EQ(view->over_input, c.over_input) << c.typed;
  }
}

}  // namespace output_test
}  // namespace pilvar::engine
