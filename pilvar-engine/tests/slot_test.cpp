// A job's slot: the order and numbers of its documents, the document it
// shows in each mode, when a new revision or the catch-up request queues it,
// and the names shown for its files.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/engine/files.hpp"
#include "pilvar/engine/slot.hpp"

namespace pilvar::engine {
namespace slot_test {

using slot::Slot;

SharedLoaded source_of(core::SourceKind kind) {
  render::prepare::Loaded loaded;
  loaded.kind = kind;
  return std::make_shared<const render::prepare::Loaded>(std::move(loaded));
}

// A file's source holds either loaded content or an error, so passing no kind is how these tests
// make a file that failed to load.
JobFile file_of(ids::FileId id, std::optional<core::SourceKind> kind) {
  JobFile entry;
  entry.id = id;
  if (kind) {
    entry.source = source_of(*kind);
  } else {
    entry.source = std::make_shared<const render::EngineError>(render::EngineError::of_unknown());
  }
  return entry;
}

TEST(DocKey, FilesComeBeforeTheMergedDocument) {
  const std::vector<DocKey> ordered = {DocKey::file(1), DocKey::file(2), DocKey::file(40), DocKey::merged()};
  // Checking neighbours is enough, since the order is transitive. Writing `i + 1 < size` avoids
  // subtracting from an unsigned size.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i) {
    EXPECT_LT(ordered[i], ordered[i + 1]) << i;
  }
  EXPECT_EQ(DocKey::file(7).number(), 7u);
  EXPECT_EQ(DocKey::merged().number(), MERGED_DOC);
  // File number 0 is still a file key and must not be taken for the merged document.
  EXPECT_NE(DocKey::file(0), DocKey::merged());
}

constexpr auto kMd = core::SourceKind::Markdown;
constexpr auto kPdf = core::SourceKind::Pdf;
constexpr auto kFailed = std::nullopt;

struct ShownCase {
  const char* what;
  JobMode mode;
  std::vector<std::optional<core::SourceKind>> files;  // ids from 1
  std::optional<ids::FileId> selected;
  std::optional<DocKey> shown;
};

// A merge shows its document once at least one loaded file is not an added PDF: PDF plus Markdown
// shows it, PDF plus a failed file shows nothing. The other modes need a selection that names a
// loaded file of the list, and in Separate mode that file must not be a PDF.
TEST(Slot, ShownDocument) {
  const std::vector<ShownCase> cases = {
      {"merge of two loaded files", JobMode::Merge, {kMd, kMd}, std::nullopt, DocKey::merged()},
      {"merge of an added PDF and a Markdown file", JobMode::Merge, {kPdf, kMd}, std::nullopt, DocKey::merged()},
      {"merge whose only loaded file is an added PDF", JobMode::Merge, {kPdf, kFailed}, std::nullopt, std::nullopt},
      {"merge of one Markdown file", JobMode::Merge, {kFailed, kMd}, std::nullopt, DocKey::merged()},
      {"merge of failed files", JobMode::Merge, {kFailed, kFailed}, std::nullopt, std::nullopt},
      {"single with a selection", JobMode::Single, {kMd}, 1, DocKey::file(1)},
      {"single without a selection", JobMode::Single, {kMd}, std::nullopt, std::nullopt},
      {"separate with the second selected", JobMode::Separate, {kMd, kMd}, 2, DocKey::file(2)},
      {"separate with an added PDF selected", JobMode::Separate, {kMd, kPdf}, 2, std::nullopt},
      {"separate with a failed file selected", JobMode::Separate, {kMd, kFailed}, 2, std::nullopt},
      {"separate with a selection not in the list", JobMode::Separate, {kMd, kMd}, 3, std::nullopt},
  };
  for (const ShownCase& c : cases) {
    Slot slot;
    slot.mode = c.mode;
    ids::FileId id = 0;
    // Ids are handed out from 1 in list order, so a selection of 3 with two files matches none of
    // them.
    for (const auto& kind : c.files) slot.files.push_back(file_of(++id, kind));
    slot.selected = c.selected;
    EXPECT_EQ(slot.shown_doc(), c.shown) << c.what;
    // A job that shows nothing never asks for a render.
    EXPECT_EQ(slot.bump().must, c.shown.has_value()) << c.what;
  }
}

// A small slot that shows a document: one loaded Markdown file, selected, with the mode and
// revision left at their defaults.
Slot shown_slot() {
  Slot slot;
  slot.files.push_back(file_of(1, kMd));
  slot.selected = 1;
  return slot;
}

// A failed outcome needs no rendered pages, yet it carries a revision, which is what these tests
// compare.
slot::Outcome failed_at(Rev rev) { return slot::Outcome{slot::Outcome::Failed{ErrorView{}, rev}}; }

// The revision goes from 0 to 1 in each case, even when no render is queued. An outcome stored at
// revision 0 is then out of date, so it does not hold the job back.
TEST(Slot, BumpQueuesOnlyWhenNothingHoldsTheJobBack) {
  struct Case {
    const char* what;
    void (*prepare)(Slot&);
    bool must;
  };
  const Case cases[] = {
      {"idle", [](Slot&) {}, true},
      {"already queued", [](Slot& s) { s.queued = true; }, false},
      {"rendering", [](Slot& s) { s.rendering = slot::Rendering{DocKey::file(1), 1}; }, false},
      {"held for the large-input question", [](Slot& s) { s.held.push_back(1); }, false},
      {"an older outcome stored", [](Slot& s) { s.outcomes.emplace(DocKey::file(1), failed_at(0)); }, true},
  };
  for (const Case& c : cases) {
    Slot slot = shown_slot();
    c.prepare(slot);
    // Taken before the bump, which may set the flag itself. A slot that was already queued must
    // stay queued although `must` is false.
    const bool was_queued = slot.queued;
    const slot::Bumped bumped = slot.bump();
    EXPECT_EQ(bumped.rev, 1u) << c.what;
    EXPECT_EQ(bumped.must, c.must) << c.what;
    EXPECT_EQ(slot.queued, was_queued || c.must) << c.what;
  }
}

TEST(Slot, CatchUpLeavesTheRevisionAndSkipsACurrentOutcome) {
  Slot slot = shown_slot();
  slot.rev = 4;
  // The stored outcome has the slot's own revision, 4, so there is nothing to catch up on, even
  // though it is a failure. Clearing it below makes the same request queue the job.
  slot.outcomes.emplace(DocKey::file(1), failed_at(4));
  EXPECT_FALSE(slot.catch_up());
  EXPECT_FALSE(slot.queued);
  slot.outcomes.clear();
  EXPECT_TRUE(slot.catch_up());
  EXPECT_TRUE(slot.queued);
  // Marked once: asking again does not queue a second time.
  EXPECT_FALSE(slot.catch_up());
  EXPECT_EQ(slot.rev, 4u);
}

TEST(Slot, TheRevisionSticksAtItsLargestValue) {
  Slot slot = shown_slot();
  // Starting one below the limit, the first bump reaches it and the second stays there. Wrapping
  // to 0 would make new work look older than outcomes already stored.
  slot.rev = Slot::kMaxRev - 1;
  EXPECT_EQ(slot.bump().rev, Slot::kMaxRev);
  EXPECT_EQ(slot.bump().rev, Slot::kMaxRev);
  slot.relabel(core::Lang::Es);
  EXPECT_EQ(slot.rev, Slot::kMaxRev);
}

TEST(Slot, RelabelNamesPastedContentAgain) {
  Slot slot = shown_slot();
  render::prepare::Loaded pasted;
  pasted.kind = core::SourceKind::Markdown;
  // The origin marks this content as pasted, so its name comes from the language and not from a
  // path.
  pasted.origin = render::prepare::PastedOrigin{};
  JobFile entry;
  entry.id = 2;
  entry.source = std::make_shared<const render::prepare::Loaded>(pasted);
  entry.name = pasted.display_name(core::Lang::En);
  slot.files.push_back(entry);
  slot.files.front().name = "kept.md";

  // English is the language the pasted name was made in, so nothing changes and the revision stays
  // at 0. Spanish does change the name and raises the revision to 1.
  EXPECT_FALSE(slot.relabel(core::Lang::En));
  EXPECT_EQ(slot.rev, 0u);
  EXPECT_TRUE(slot.relabel(core::Lang::Es));
  EXPECT_EQ(slot.rev, 1u);
  EXPECT_EQ(slot.lang, core::Lang::Es);
  EXPECT_EQ(slot.files[1].name, pasted.display_name(core::Lang::Es));
  // A file that was not pasted keeps its name through a change of language.
  EXPECT_EQ(slot.files[0].name, "kept.md");
}

TEST(Files, DisplayFileName) {
  struct Case {
    const char* path;
    const char* name;
  };
  // A trailing slash is ignored, so `/home/ana/folder/` gives `folder`. Paths with no final name,
  // such as `/` and `/home/..`, are shown whole. A byte that is not UTF-8 becomes U+FFFD, the
  // three bytes EF BF BD, while the valid two-byte é passes unchanged.
  for (const Case& c : {Case{"/home/ana/notes.md", "notes.md"}, Case{"notes.md", "notes.md"},
                        Case{"/home/ana/folder/", "folder"}, Case{"/", "/"}, Case{"/home/..", "/home/.."},
                        Case{"", ""}, Case{"/tmp/caf\xC3\xA9.txt", "caf\xC3\xA9.txt"},
                        Case{"/tmp/bad\xFF.txt", "bad\xEF\xBF\xBD.txt"}}) {
    EXPECT_EQ(display_file_name(c.path), c.name) << c.path;
  }
}

}  // namespace slot_test
}  // namespace pilvar::engine
