// Storing a render's outcome in its job's slot: only the newest revision is
// kept, outcomes of older revisions of other documents go, and at most
// eight stay, the lowest documents given up first but never the rendered or
// the shown one.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pilvar/engine/worker.hpp"

namespace pilvar::engine {
namespace store_test {

using worker::Discarded;

slot::Outcome failed_at(Rev rev) { return slot::Outcome{slot::Outcome::Failed{ErrorView{}, rev}}; }

// A Separate job of `count` loaded files at revision `rev`.
slot::Slot separate(ids::FileId count, Rev rev) {
  slot::Slot slot;
  slot.mode = JobMode::Separate;
  slot.rev = rev;
  for (ids::FileId id = 1; id <= count; ++id) {
    JobFile entry;
    entry.id = id;
    entry.source = std::make_shared<const render::prepare::Loaded>();
    slot.files.push_back(std::move(entry));
  }
  return slot;
}

std::vector<ids::FileId> kept_files(const slot::Slot& slot) {
  std::vector<ids::FileId> out;
  for (const auto& [doc, outcome] : slot.outcomes) out.push_back(doc.file_id());
  return out;
}

// Selects and stores each file in turn, as renders after selections do.
void show_and_store(slot::Slot& slot, ids::FileId id, std::vector<Discarded>& discard) {
  slot.selected = id;
  ASSERT_TRUE(worker::store_outcome(slot, DocKey::file(id), failed_at(slot.rev), discard));
}

TEST(StoreOutcome, AtMostEightOutcomesStay) {
  slot::Slot slot = separate(9, 3);
  std::vector<Discarded> discard;
  for (ids::FileId id = 1; id <= 8; ++id) show_and_store(slot, id, discard);
  EXPECT_TRUE(discard.empty());
  show_and_store(slot, 9, discard);
  EXPECT_EQ(kept_files(slot), (std::vector<ids::FileId>{2, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(discard.size(), 1u);
  EXPECT_EQ(discard.front().doc, DocKey::file(1));
  EXPECT_EQ(discard.front().rev, 3u);

  discard.clear();
  show_and_store(slot, 1, discard);
  EXPECT_EQ(kept_files(slot), (std::vector<ids::FileId>{1, 3, 4, 5, 6, 7, 8, 9}));
  ASSERT_EQ(discard.size(), 1u);
  EXPECT_EQ(discard.front().doc, DocKey::file(2));
}

TEST(StoreOutcome, OlderRevisionsOfOtherDocumentsGo) {
  slot::Slot slot = separate(3, 5);
  slot.outcomes.emplace(DocKey::file(1), failed_at(4));
  slot.outcomes.emplace(DocKey::file(2), failed_at(4));
  slot.outcomes.emplace(DocKey::file(3), failed_at(4));
  // File 2 is shown now; file 3 has just rendered.
  slot.selected = 2;
  std::vector<Discarded> discard;
  ASSERT_TRUE(worker::store_outcome(slot, DocKey::file(3), failed_at(5), discard));
  EXPECT_EQ(kept_files(slot), (std::vector<ids::FileId>{2, 3}));
  EXPECT_EQ(slot.outcomes.at(DocKey::file(3)).rev(), 5u);
  // The replaced outcome of file 3 and the stale one of file 1.
  ASSERT_EQ(discard.size(), 2u);
  EXPECT_EQ(discard[0].doc, DocKey::file(3));
  EXPECT_EQ(discard[0].rev, 4u);
  EXPECT_EQ(discard[1].doc, DocKey::file(1));
}

TEST(StoreOutcome, AnOvertakenRevisionIsNotStored) {
  slot::Slot slot = separate(1, 7);
  slot.selected = 1;
  slot.outcomes.emplace(DocKey::file(1), failed_at(4));
  std::vector<Discarded> discard;
  EXPECT_FALSE(worker::store_outcome(slot, DocKey::file(1), failed_at(6), discard));
  EXPECT_EQ(slot.outcomes.at(DocKey::file(1)).rev(), 4u);
  ASSERT_EQ(discard.size(), 1u);
  EXPECT_EQ(discard.front().rev, 6u);
}

}  // namespace store_test
}  // namespace pilvar::engine
