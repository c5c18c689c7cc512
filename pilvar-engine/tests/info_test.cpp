// What the page reads of a job: the document shown, the kind and the title,
// each row's status and reason, the shown document's last outcome and the
// members of the record as the page receives them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/engine/info.hpp"
#include "pilvar/engine/slot.hpp"
#include "support/entries.hpp"

namespace pilvar::engine {
namespace info_test {

using testing::made;

// The code of of_unknown, "engine.unknown", is what the rows' reasons are compared with further
// down. The revision decides whether the failure counts for a row: with the slot at 4, a failure
// at 4 shows and one at 3 doesn't.
slot::Outcome failed_at(Rev rev) {
  return slot::Outcome{slot::Outcome::Failed{ErrorView::of(render::EngineError::of_unknown(), core::Lang::En), rev}};
}

// The revision goes into opened.rev and comes back as info.rendered->rev. The title is a marker,
// so a test can tell that the page got this very output.
slot::Outcome ready_at(Rev rev) {
  auto output = std::make_shared<RevOutput>();
  output->opened.rev = rev;
  output->rendered.title = "shown";
  return slot::Outcome{slot::Outcome::Ready{std::move(output)}};
}

// One row of the table below, filled by position, so the order of the fields matters. The vectors
// statuses and converts need one entry for each name, because the checks index both by the file's
// position.
struct Case {
  const char* what;
  std::vector<std::string> names;  // ids from 1 in this order once sorted
  JobMode mode;
  std::optional<ids::FileId> selected;
  std::uint32_t doc;
  core::SourceKind kind;
  // The code of the reason why the shown document has no output of its own, or nothing when it can
  // be converted.
  std::optional<std::string> skipped;
  std::vector<FileStatus> statuses;
  std::vector<bool> converts;
};

TEST(JobInfo, ShownDocumentKindAndRows) {
  using enum FileStatus;
  // The first two rows differ just in the mode: the selected PDF is skipped on its own as already
  // a PDF, but is an ordinary part of the merged document. In the third row one file loads, so
  // nothing is merged: doc stays the selected id 1, while the kind and the skip code describe the
  // PDF.
  const std::vector<Case> cases = {
      {"a selected PDF outside Merge", {"a.md", "b.pdf"}, JobMode::Separate, 2, 2, core::SourceKind::Pdf,
       "engine.already_pdf", {Ready, Skipped}, {true, false}},
      {"the same PDF in Merge", {"a.md", "b.pdf"}, JobMode::Merge, 2, MERGED_DOC, core::SourceKind::Pdf,
       std::nullopt, {Ready, Ready}, {true, true}},
      {"a Merge job whose only loaded file is a PDF", {"a.bad", "b.pdf"}, JobMode::Merge, 1, 1,
       core::SourceKind::Pdf, "engine.already_pdf", {Skipped, Ready}, {false, true}},
      {"a selected failed file, nothing loaded", {"a.bad", "b.bad"}, JobMode::Separate, 1, 1,
       core::SourceKind::Markdown, "engine.unknown", {Skipped, Skipped}, {false, false}},
      {"a refused PDF keeps its kind", {"a.locked.pdf", "b.md"}, JobMode::Separate, 1, 1, core::SourceKind::Pdf,
       "engine.pdf_protected", {Skipped, Ready}, {false, true}},
      // The job is queued: the shown file's newest revision is the next
      // to render.
      {"a selected image", {"a.png", "b.md"}, JobMode::Separate, 1, 1, core::SourceKind::Image, std::nullopt,
       {Rendering, Ready}, {true, true}},
      {"no selection", {"a.md", "b.png"}, JobMode::Separate, std::nullopt, MERGED_DOC, core::SourceKind::Markdown,
       std::nullopt, {Ready, Ready}, {true, true}},
  };
  for (const Case& c : cases) {
    slot::Slot slot = made(c.names);
    slot.mode = c.mode;
    slot.selected = c.selected;
    const JobInfo info = info::info_of(7, slot, {});
    EXPECT_EQ(info.job, 7u) << c.what;
    EXPECT_EQ(info.doc, c.doc) << c.what;
    EXPECT_EQ(info.kind, c.kind) << c.what;
    // Automatic page numbers depend on the shown kind alone: they are on for Markdown and PDF and
    // off for an image.
    EXPECT_EQ(info.auto_page_numbers, c.kind != core::SourceKind::Image) << c.what;
    EXPECT_EQ(info.skipped ? std::optional(info.skipped->code) : std::nullopt, c.skipped) << c.what;
    // This has to stop the test on a mismatch, since the loop below indexes the expected vectors
    // by the actual number of files.
    ASSERT_EQ(info.files.size(), c.statuses.size()) << c.what;
    for (std::size_t i = 0; i < info.files.size(); ++i) {
      EXPECT_EQ(info.files[i].status, c.statuses[i]) << c.what << " " << i;
      EXPECT_EQ(info.files[i].converts, c.converts[i]) << c.what << " " << i;
      // A reason is present exactly when the row is skipped, so the page can rely on either one to
      // find the other.
      EXPECT_EQ(info.files[i].reason.has_value(), c.statuses[i] == Skipped) << c.what << " " << i;
    }
    // With no selection the name falls back to the first file: value_or(1) - 1 gives index 0,
    // "a.md", even though the document shown is the merged one.
    EXPECT_EQ(info.file_name, c.names[c.selected.value_or(1) - 1]) << c.what;
  }
}

TEST(JobInfo, FileRowsAndOutcomes) {
  slot::Slot slot = made({"a.md", "b.md", "c.md", "d.pdf", "e.bad"});
  slot.mode = JobMode::Separate;
  slot.selected = 1;
  // The newest revision is 4, so the outcomes stored at 3 below count as older.
  slot.rev = 4;
  slot.outcomes.emplace(DocKey::file(1), ready_at(3));  // stale, still shown
  slot.outcomes.emplace(DocKey::file(2), failed_at(4));
  slot.outcomes.emplace(DocKey::file(3), failed_at(3));  // older: not the row's
  // File 3 is being rendered at revision 4, which is why its row reads Rendering and not Failed
  // from its older outcome.
  slot.rendering = slot::Rendering{DocKey::file(3), 4};
  // A typed name replaces the stem taken from the file: the output becomes "First.pdf" instead of
  // "a.pdf", and the row is marked as renamed.
  slot.files[0].typed_name = "First";
  const JobInfo info = info::info_of(1, slot, {});
  ASSERT_TRUE(info.rendered);
  EXPECT_EQ(info.rendered->rev, 3u);
  EXPECT_EQ(info.rendered->title, "shown");
  // Failures of other documents stay in their rows. File 2 has failed at this point, but file 1 is
  // the one shown.
  EXPECT_FALSE(info.failed);
  // The shown file's newest revision renders once the render in flight is
  // done.
  const std::vector<FileStatus> statuses = {FileStatus::Rendering, FileStatus::Failed, FileStatus::Rendering,
                                            FileStatus::Skipped, FileStatus::Skipped};
  // Skipped rows have an empty output name, because no file comes out of them.
  const std::vector<std::string> outputs = {"First.pdf", "b.pdf", "c.pdf", "", ""};
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(info.files[i].status, statuses[i]) << i;
    EXPECT_EQ(info.files[i].output_name, outputs[i]) << i;
  }
  EXPECT_TRUE(info.files[0].renamed);
  EXPECT_EQ(info.files[1].reason->code, "engine.unknown");
  EXPECT_EQ(info.files[3].pages, 1u);
  EXPECT_EQ(info.files[3].kind, core::SourceKind::Pdf);
  // The kind is empty for a file that didn't load. This differs from the job's own kind, which
  // falls back to Markdown in the table above.
  EXPECT_FALSE(info.files[4].kind);
  EXPECT_EQ(info.files[0].kind, core::SourceKind::Markdown);

  // Changing the selection alone switches the shown outcome; the outcomes in the slot stay as they
  // were.
  slot.selected = 2;
  const JobInfo failed = info::info_of(1, slot, {});
  EXPECT_FALSE(failed.rendered);
  ASSERT_TRUE(failed.failed);
  EXPECT_EQ(failed.failed->doc, 2u);
}

TEST(JobInfo, DataFilesOfferTheirReadableView) {
  std::vector<LoadedEntry> entries;
  for (const char* name : {"a.json", "b.jsonl", "c.xml", "d.py", "e.md"}) {
    // The first, second and fourth file get the same JSON text. Json, JsonLines and no format at
    // all are then expected, so the name must decide, not the content.
    const std::string text = std::string(name).ends_with(".xml") ? "<a/>" : "{\"a\": 1}";
    entries.push_back({name, render::prepare::load_bytes(name, std::vector<std::uint8_t>(text.begin(), text.end()))});
  }
  const slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
  const JobInfo info = info::info_of(1, slot, {});
  const std::vector<std::optional<core::DataFormat>> data = {core::DataFormat::Json, core::DataFormat::JsonLines,
                                                             core::DataFormat::Xml, std::nullopt, std::nullopt};
  for (std::size_t i = 0; i < data.size(); ++i) EXPECT_EQ(info.files[i].data, data[i]) << i;
}

TEST(JobInfo, TheMembersInTheirOrder) {
  slot::Slot slot = made({"a.md"});
  // The ordered type is needed here: a plain nlohmann::json sorts its keys by name and would hide
  // the order under test.
  const nlohmann::ordered_json json = info::info_of(3, slot, {}).to_json();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  // The whole list is compared, so adding, renaming or moving a member fails here until the list
  // is changed with it.
  EXPECT_EQ(keys, (std::vector<std::string>{"job", "mode", "files", "selected", "doc", "file_name", "kind", "options",
                                            "rev", "output", "auto_page_numbers", "rendered", "failed", "skipped",
                                            "busy", "paste", "large", "scan"}));
  EXPECT_EQ(json["mode"], "Single");
  EXPECT_EQ(json["kind"], "Markdown");
  keys.clear();
  for (const auto& [key, value] : json["files"][0].items()) keys.push_back(key);
  // The keys data and reason are there even for a Markdown file that wasn't skipped, so the page
  // finds the same members in each row.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "folder", "kind", "pages", "data", "converts",
                                            "output_name", "renamed", "status", "reason"}));
  EXPECT_EQ(json["files"][0]["status"], "Rendering");  // its first revision is queued
  EXPECT_EQ(json["files"][0]["output_name"], "a.pdf");
}

}  // namespace info_test
}  // namespace pilvar::engine
