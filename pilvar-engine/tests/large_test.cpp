// Large inputs wait for an answer: which files are held and when they go,
// the question the page asks, and the answers Make PDF and Skip.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/engine/job.hpp"
#include "support/entries.hpp"
#include "support/fake_render.hpp"

namespace pilvar::engine {
namespace large_test {

using testing::FakeRunning;

// The bytes come from memory and the test writes no file; the loader gets the bare name along with
// them.
LoadedEntry entry_of(const std::string& name, const std::string& bytes) {
  return {name, render::prepare::load_bytes(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()))};
}

// Plain text of exactly `bytes` bytes, loaded once per size.
LoadedEntry big_text(const std::string& name, std::size_t bytes) {
  // The key is the size alone and the map lives as long as the process, so tests run together
  // share one load of each size.
  static std::map<std::size_t, render::prepare::Loaded> loaded;
  if (const auto found = loaded.find(bytes); found != loaded.end()) {
    render::prepare::Loaded copy = found->second;
    // A cached load still carries the name it was first made under: 21,000,000 bytes may be loaded
    // as big.txt and asked for again as a.txt. Only the origin is replaced, so names passed here
    // should keep to one file type.
    copy.origin = render::prepare::FileOrigin{name};
    return {name, std::move(copy)};
  }
  std::string text;
  text.reserve(bytes);
  const std::string line = "A line of plain text that repeats and repeats.\n";
  while (text.size() + line.size() <= bytes) text += line;
  // The line is 47 bytes long, so 25,000,000 bytes take 531,914 whole lines, 24,999,958 bytes, and
  // 42 x's fill the rest.
  text.append(bytes - text.size(), 'x');
  LoadedEntry made = entry_of(name, text);
  // A failed load is returned but not kept, so the map holds only usable results.
  if (made.result) loaded.emplace(bytes, *made.result);
  return made;
}

LoadedEntry table_of(const std::string& name, std::size_t rows) {
  // The header is a record too.
  std::string csv = "name,value\n";
  // Counting from 1 leaves room for the header: 150,000 rows are the header and 149,999 lines of
  // data.
  for (std::size_t i = 1; i < rows; ++i) csv += "r" + std::to_string(i) + "," + std::to_string(i) + "\n";
  return entry_of(name, csv);
}

// A JSON array of about `bytes` bytes: large for its Readable view only.
slot::Slot job_of(std::vector<LoadedEntry> entries, const core::ConvertOptions& options = {}) {
  slot::Slot slot = slot::Slot::create(std::move(entries), options, false, core::Lang::En);
  // This one bump puts the job at revision 1, which is why the first change of options below
  // answers with revision 2.
  slot.bump();
  return slot;
}

TEST(LargeQuestion, WhatThePageAsks) {
  std::vector<LoadedEntry> one;
  one.push_back(big_text("big.txt", 25'000'000));
  slot::Slot text = job_of(std::move(one));
  // Ids follow the order of the entries, from 1. With its only file held the job has nothing to
  // queue.
  ASSERT_EQ(text.held, (std::vector<ids::FileId>{1}));
  EXPECT_FALSE(text.queued);
  std::optional<LargeQuestion> question = LargeQuestion::of(text);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->files, 1u);
  // 25,000,000 bytes are 23.84 times 1024 squared, so the page shows 24 MB and not 25.
  EXPECT_EQ(question->size, "24 MB");
  EXPECT_FALSE(question->rows);
  EXPECT_GT(question->pages, 1000u);

  std::vector<LoadedEntry> rows;
  rows.push_back(table_of("rows.csv", 150'000));
  slot::Slot table = job_of(std::move(rows));
  question = LargeQuestion::of(table);
  ASSERT_TRUE(question);
  // The count includes the header, as table_of does.
  EXPECT_EQ(question->rows, 150'000u);
  // Only the 11 characters up to the first comma are compared, so the page estimate is not pinned.
  EXPECT_EQ(question->to_json().dump().substr(0, 11), R"({"files":1,)");

  std::vector<LoadedEntry> both;
  both.push_back(table_of("rows.csv", 150'000));
  both.push_back(big_text("big.txt", 25'000'000));
  slot::Slot two = job_of(std::move(both));
  question = LargeQuestion::of(two);
  ASSERT_TRUE(question);
  EXPECT_EQ(question->files, 2u);
  // A row count is given for a single table; with a second file held it is left out, even though
  // one of the two is a table.
  EXPECT_FALSE(question->rows);

  EXPECT_FALSE(LargeQuestion::of(testing::made({"small.md"})));
}

TEST(LargeQuestion, AJobWithHeldFilesRendersNothingUntilItIsAnswered) {
  FakeRunning running;
  JobManager& manager = running.manager();
  std::vector<LoadedEntry> entries;
  entries.push_back(big_text("big.txt", 25'000'000));
  const JobInfo opened = manager.register_job(job_of(std::move(entries)));
  ASSERT_TRUE(opened.large);
  auto info = manager.info(opened.job);
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->large);
  // Starting from true makes the check fail if with_slot never runs the callback.
  bool queued = true;
  manager.with_slot(opened.job, [&](const slot::Slot& slot) { queued = slot.queued; });
  EXPECT_FALSE(queued);
  // Options can still change, and the answer to them carries the question.
  core::ConvertOptions options;
  options.body_size_pt = 12;
  const auto set = manager.apply_options(opened.job, options);
  ASSERT_TRUE(set);
  EXPECT_EQ(set->rev, 2u);
  ASSERT_TRUE(set->info);
  EXPECT_TRUE(set->info->large);
  // The change made revision 2, yet no render was asked for while the file is held.
  EXPECT_TRUE(running.render().requests().empty());

  info = manager.answer_large(opened.job, true);
  ASSERT_TRUE(info);
  EXPECT_FALSE(info->large);
  // Accepting releases the file under the current revision instead of making a new one, so the
  // render reports as revision 2.
  EXPECT_EQ(info->rev, 2u);
  ASSERT_TRUE(running.sink().outcome_of(opened.job, 2));
  // Nothing held: the answer only repeats the information.
  info = manager.answer_large(opened.job, false);
  ASSERT_TRUE(info);
  // A Skip that comes after Make PDF doesn't drop the file already accepted.
  EXPECT_EQ(info->files[0].status, FileStatus::Ready);
  EXPECT_EQ(manager.answer_large(99, true).error().code(), "engine.no_job");
}

TEST(LargeQuestion, ReadableDataViewsHoldLargeDataFiles) {
  FakeRunning running;
  JobManager& manager = running.manager();
  std::vector<LoadedEntry> entries;
  // Under the size that holds any file, but with more values than a
  // Readable view sets at once.
  std::string values = "[";
  // With the closing 0 this makes 250,001 values in only 500,003 bytes, far below the size of the
  // text file added next.
  for (int i = 0; i < 250'000; ++i) values += "0,";
  entries.push_back(entry_of("data.json", values + "0]"));
  entries.push_back(big_text("big.txt", 21'000'000));
  const JobInfo opened = manager.register_job(job_of(std::move(entries)));
  const auto held = [&] {
    std::vector<ids::FileId> out;
    manager.with_slot(opened.job, [&](const slot::Slot& slot) { out = slot.held; });
    return out;
  };
  EXPECT_EQ(held(), (std::vector<ids::FileId>{2}));
  core::ConvertOptions readable;
  readable.data_view = core::DataView::Readable;
  ASSERT_TRUE(manager.set_options(opened.job, readable));
  // The order counts: the data file, id 1, is held later and so stands after id 2.
  EXPECT_EQ(held(), (std::vector<ids::FileId>{2, 1}));
  // Back to code: the data file goes, the file large of its own stays.
  ASSERT_TRUE(manager.set_options(opened.job, {}));
  EXPECT_EQ(held(), (std::vector<ids::FileId>{2}));
  ASSERT_TRUE(manager.set_options(opened.job, readable));
  // One answer covers both held files, and it is remembered through the changes of options that
  // follow.
  ASSERT_TRUE(manager.answer_large(opened.job, true));
  EXPECT_TRUE(held().empty());
  // Answered files are not held again for their Readable view.
  ASSERT_TRUE(manager.set_options(opened.job, {}));
  ASSERT_TRUE(manager.set_options(opened.job, readable));
  EXPECT_TRUE(held().empty());
}

TEST(LargeQuestion, SkipInSeparateAndInMerge) {
  for (const JobMode mode : {JobMode::Separate, JobMode::Merge}) {
    FakeRunning running;
    JobManager& manager = running.manager();
    std::vector<LoadedEntry> entries;
    entries.push_back(big_text("a.txt", 21'000'000));
    entries.push_back(entry_of("b.md", "# B\n"));
    // The slot is built by hand because job_of would bump it before the mode is set and the output
    // planned for that mode.
    slot::Slot slot = slot::Slot::create(std::move(entries), {}, false, core::Lang::En);
    slot.mode = mode;
    slot.plan_output();
    slot.bump();
    // A held file can still be the selected one.
    ASSERT_EQ(slot.selected, 1u);
    const JobId job = manager.register_job(std::move(slot)).job;
    const auto info = manager.answer_large(job, false);
    ASSERT_TRUE(info);
    // Skipping a.txt changes what the merged document contains, so Merge moves to revision 2. In
    // Separate the PDF of b.md is the same without it, and revision 1 stays.
    EXPECT_EQ(info->rev, mode == JobMode::Merge ? 2u : 1u);
    EXPECT_FALSE(info->large);
    // The selection moves off the declined file to the one that still converts.
    EXPECT_EQ(info->selected, 2u);
    const FileView& declined = info->files[0];
    EXPECT_EQ(declined.status, FileStatus::Skipped);
    ASSERT_TRUE(declined.reason);
    EXPECT_EQ(declined.reason->code, "engine.large_declined");
    EXPECT_EQ(declined.kind, core::SourceKind::Text);
    EXPECT_FALSE(declined.converts);
    // The merged name no longer comes from a.txt once it is skipped, but from the first file left.
    if (mode == JobMode::Merge) EXPECT_EQ(info->output.name_input, "b");
    ASSERT_TRUE(running.sink().outcome_of(job, info->rev));
  }
}

}  // namespace large_test
}  // namespace pilvar::engine
