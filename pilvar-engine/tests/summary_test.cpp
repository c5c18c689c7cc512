// The save summary text: fixed group order whatever the list order, counts
// in the language's plural forms, reasons, and folder labels in front of
// the names of files found in folders.

#include <gtest/gtest.h>

#include <string>

#include "pilvar/engine/summary.hpp"
#include "support/entries.hpp"

namespace pilvar::engine {
namespace summary_test {

// Each test builds a slot with testing::made, writes outcomes into its batch_results by hand and
// compares the whole text that summary_text returns, so no render or save runs. The results are
// keyed by file id, counted from 1, while slot.files is indexed from 0: files[1] is b.md and its
// result is batch_results[2]. Changing the order of names given to made therefore changes which
// file each result describes.
ErrorView failure(core::Lang lang) { return ErrorView::of(render::EngineError::of_not_rendered(), lang); }

// A loose file and two files of one folder tree, plus one of another root.
slot::Slot foldered() {
  slot::Slot slot = testing::made({"a.md", "b.md", "c.md", "d.md"});
  FolderState state;
  state.roots = {"/nowhere/Notes", "/nowhere/Other"};
  slot.folder = state;
  // The first number picks the root and the list holds the folders below it, so b.md is labelled
  // Notes/2026/june/b.md; a.md gets no place and stays bare.
  slot.files[1].place = TreePlace{0, {"2026", "june"}};
  slot.files[2].place = TreePlace{0, {}};
  slot.files[3].place = TreePlace{1, {}};
  return slot;
}

TEST(SummaryText, GroupsInTheirOrderWithFolderLabels) {
  slot::Slot slot = foldered();
  slot.batch_results[1] = {FileOutcome::Failed{failure(core::Lang::En)}};
  slot.batch_results[2] = {FileOutcome::Saved{"b.pdf", "~/out/b.pdf"}};
  // A skip without a reason of its own reads as the person's choice, "You chose Skip."
  slot.batch_results[3] = {FileOutcome::Skipped{std::nullopt}};
  slot.batch_results[4] = {FileOutcome::Saved{"d.pdf", "~/out/d.pdf"}};
  EXPECT_EQ(summary::summary_text(slot),
            "2 saved \u00b7 1 failed \u00b7 1 skipped\n"
            "\n"
            "Saved\n"
            "  Notes/2026/june/b.md \u2192 ~/out/b.pdf\n"
            "  Other/d.md \u2192 ~/out/d.pdf\n"
            "\n"
            "Failed\n"
            "  a.md \u2014 There's no PDF to save, because it could not be made.\n"
            "\n"
            "Skipped\n"
            "  Notes/c.md \u2014 You chose Skip.\n");
}

TEST(SummaryText, PluralsFollowTheLanguage) {
  slot::Slot slot = testing::made({"a.md", "b.md", "c.md"});
  slot.lang = core::Lang::Es;
  slot.batch_results[1] = {FileOutcome::Saved{"a.pdf", "/x/a.pdf"}};
  slot.batch_results[2] = {FileOutcome::Skipped{std::nullopt}};
  slot.batch_results[3] = {FileOutcome::Skipped{already_pdf(core::Lang::Es)}};
  const std::string text = summary::summary_text(slot);
  // Only the start is compared, which leaves the wording of the already_pdf reason open.
  EXPECT_TRUE(text.starts_with("1 guardado \u00b7 2 omitidos\n\nGuardados\n  a.md \u2192 /x/a.pdf\n\nOmitidos\n  b.md "
                               "\u2014 Elegiste Omitir.\n  c.md \u2014 "))
      << text;
  // One skipped file is left, so the count turns singular, "1 omitido", while the heading stays
  // "Omitidos".
  slot.batch_results.erase(3);
  slot.batch_results[1] = {FileOutcome::NotSaved{}};
  EXPECT_EQ(summary::summary_text(slot), "1 omitido \u00b7 1 sin guardar\n\nOmitidos\n  b.md \u2014 Elegiste "
                                         "Omitir.\n\nSin guardar\n  a.md\n");
}

TEST(SummaryText, NoResultsIsOneLineBreak) {
  slot::Slot slot = testing::made({"a.md"});
  EXPECT_EQ(summary::summary_text(slot), "\n");
  slot.batch_results[1] = {FileOutcome::Saved{"a.pdf", "/x/a.pdf"}};
  EXPECT_EQ(summary::summary_text(slot), "1 saved\n\nSaved\n  a.md \u2192 /x/a.pdf\n");
  // Raising the revision is enough to empty the summary again.
  slot.bump();
  EXPECT_EQ(summary::summary_text(slot), "\n");
}

}  // namespace summary_test
}  // namespace pilvar::engine
