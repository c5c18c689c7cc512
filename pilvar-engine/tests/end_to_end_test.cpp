// A job of real files through the real render bridge: Markdown, a table and
// an image combined into one checked PDF, then each rendered as its own
// document once the job saves them separately.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/engine/job.hpp"
#include "support/entries.hpp"
#include "support/job_fixtures.hpp"

namespace pilvar::engine {
namespace end_to_end_test {

// Loads bytes from memory as if they were a file in the fixture folder. The folder and the name
// are joined as they are, with no separator added. A load that fails stays in the entry's result
// for the caller to check.
LoadedEntry entry_of(const std::string& name, const std::string& bytes) {
  const std::string path = std::string(testing::kFolder) + name;
  return {path, render::prepare::load_bytes(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))};
}

TEST(EndToEnd, MergeThenSeparate) {
  testing::Running running(2);
  JobManager& manager = running.manager();
  std::vector<LoadedEntry> entries;
  entries.push_back(entry_of("1 notes.md", "# Notes\n\nA paragraph with *emphasis* and a list:\n\n- one\n- two\n"));
  entries.push_back(entry_of("2 sales.csv", "region,amount\nnorth,12\nsouth,30\n"));
  entries.push_back(entry_of("3 dot.png", testing::png_bytes()));
  // This has to come before the entries are moved into the slot, after which the vector no longer
  // holds them.
  for (const LoadedEntry& entry : entries) ASSERT_TRUE(entry.result) << entry.path;
  slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
  ASSERT_EQ(slot.mode, JobMode::Separate);
  slot.bump();
  const JobId job = manager.register_job(std::move(slot)).job;

  auto info = manager.set_mode(job, JobMode::Merge);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->doc, MERGED_DOC);
  // The name takes the first file without its extension and counts the others: three files give
  // "and 2 more".
  EXPECT_EQ(info->output.file_name, "1 notes and 2 more.pdf");
  const auto merged = running.sink().outcome_of(job, info->rev);
  ASSERT_TRUE(merged);
  const auto* rendered = std::get_if<RenderedEvent>(&*merged);
  // The streamed text is evaluated only when the assertion fails. With a RenderedEvent in the
  // variant, std::get for the failure type would throw.
  ASSERT_NE(rendered, nullptr) << std::get<RenderFailedEvent>(*merged).error.detail.value_or("");
  EXPECT_EQ(rendered->doc, MERGED_DOC);
  // Each source needs at least one page, and the layout may add more.
  EXPECT_GE(rendered->pages.size(), 3u);
  const auto output = testing::stored_output(manager, job, DocKey::merged());
  ASSERT_TRUE(output);
  const render::fixtures::Tool check = testing::qpdf_check(*output->rendered.pdf, "engine_end_to_end_merged");
  EXPECT_EQ(check.status, 0) << check.output;

  info = manager.set_mode(job, JobMode::Separate);
  ASSERT_TRUE(info);
  // Selecting a file must not start a new revision, so this one value has to match every info and
  // event in the loop.
  const Rev rev = info->rev;
  const std::vector<core::SourceKind> kinds = {core::SourceKind::Markdown, core::SourceKind::Table,
                                               core::SourceKind::Image};
  for (ids::FileId file = 1; file <= 3; ++file) {
    info = manager.select_file(job, file);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rev, rev);
    // Job, document and revision are all compared, so an event from the merged PDF or from a file
    // selected earlier can't end the wait.
    ASSERT_TRUE(running.sink().wait_for([&](const testing::Event& event) {
      const auto* done = std::get_if<RenderedEvent>(&event);
      return done != nullptr && done->job == job && done->doc == file && done->rev == rev;
    })) << file;
    const auto own = testing::stored_output(manager, job, DocKey::file(file));
    ASSERT_TRUE(own) << file;
    // File ids start at 1 and the vector at 0: file 2 is checked against kinds[1], the table.
    EXPECT_EQ(own->rendered.source.kind, kinds[file - 1]) << file;
    const render::fixtures::Tool each =
        testing::qpdf_check(*own->rendered.pdf, "engine_end_to_end_" + std::to_string(file));
    EXPECT_EQ(each.status, 0) << file << each.output;
  }
  info = manager.info(job);
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->rendered);
  // File 3 was selected last, so it is the one the job reports as rendered.
  EXPECT_EQ(info->rendered->doc, 3u);
  for (const FileView& row : info->files) EXPECT_EQ(row.status, FileStatus::Ready) << row.name;
  EXPECT_EQ(info->files[1].output_name, "2 sales.pdf");
}

}  // namespace end_to_end_test
}  // namespace pilvar::engine
