/*
 * Checks how a BookState, built from a book and the labelled element ids of its chapters, finds
 * chapters and images and turns table entries into marks. Targets are resolved by path first and
 * then by element id, falling back to the chapter's start. place_marks stores marks at chapter
 * starts and at elements; taking an element's marks removes them, and what remains comes out as
 * leftovers, so the order of these calls matters.
 */
#include "pilvar/emit/formats/epub/state.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pilvar::emit::formats::epub::state {
namespace state_test {

using toc::TocEntry;

// A chapter's position in hrefs is the index the tests expect back; the other fields are mere
// fillers.
read::Book book_of(const std::vector<std::string>& hrefs) {
  read::Book book;
  for (const std::string& href : hrefs) book.chapters.push_back(read::Chapter{href, {}, 0, 0, true});
  return book;
}

// The target comes before the children here, unlike in TocEntry, so that leaf entries can omit the
// children.
TocEntry entry(std::string label, std::optional<paths::LocalRef> target, std::vector<TocEntry> children = {}) {
  return TocEntry{std::move(label), std::move(children), std::move(target)};
}

paths::LocalRef at(std::string path, std::optional<std::string> fragment = std::nullopt) {
  return paths::LocalRef{std::move(path), std::move(fragment)};
}

TEST(BookStateTest, FindsChaptersByPathThenLowerCase) {
  const read::Book upper_first = book_of({"OEBPS/A.xhtml", "oebps/a.xhtml", "OEBPS/b.xhtml"});
  const BookState first(upper_first, Labels::make(0, {{}, {}, {}}));
  // The later chapter's path is the earlier one's lower-case key.
  EXPECT_EQ(first.chapter_of("oebps/a.xhtml"), 0U);
  EXPECT_EQ(first.chapter_of("OEBPS/a.xhtml"), 0U);
  EXPECT_EQ(first.chapter_of("OEBPS/A.xhtml"), 0U);
  // No path matches exactly, so the lower-cased "oebps/b.xhtml" decides.
  EXPECT_EQ(first.chapter_of("oebps/B.XHTML"), 2U);
  EXPECT_EQ(first.chapter_of("OEBPS/c.xhtml"), std::nullopt);

  // With the lower-case path first, each exact path finds its own chapter, and a spelling that
  // matches neither falls to the lower-case key of chapter 0.
  const read::Book lower_first = book_of({"oebps/a.xhtml", "OEBPS/A.xhtml"});
  const BookState second(lower_first, Labels::make(0, {{}, {}}));
  EXPECT_EQ(second.chapter_of("oebps/a.xhtml"), 0U);
  EXPECT_EQ(second.chapter_of("OEBPS/A.xhtml"), 1U);
  EXPECT_EQ(second.chapter_of("Oebps/A.xhtml"), 0U);
}

TEST(BookStateTest, TargetsLabelledElementsElseTheChapterStart) {
  const read::Book book = book_of({"c0.xhtml", "c1.xhtml"});
  const BookState state(book, Labels::make(0, {{}, {"x"}}));
  EXPECT_EQ(state.toc_target(entry("a", at("c1.xhtml", "x"))), (TocTarget{1, "x"}));
  EXPECT_EQ(state.toc_target(entry("a", at("c1.xhtml", "y"))), (TocTarget{1, std::nullopt}));
  // Ids belong to their chapter: "x" is labelled in chapter 1 only, so here it leads to the start
  // of chapter 0.
  EXPECT_EQ(state.toc_target(entry("a", at("c0.xhtml", "x"))), (TocTarget{0, std::nullopt}));
  EXPECT_EQ(state.toc_target(entry("a", at("C1.XHTML"))), (TocTarget{1, std::nullopt}));
  // No target of its own: the first child (searched the same way) that has one.
  EXPECT_EQ(
      state.toc_target(entry("a", at("gone.xhtml"),
                             {entry("b", std::nullopt), entry("c", std::nullopt, {entry("d", at("c1.xhtml", "x"))}),
                              entry("e", at("c0.xhtml"))})),
      (TocTarget{1, "x"}));
  // When nothing below is reachable either, the result is empty rather than some default chapter.
  EXPECT_EQ(state.toc_target(entry("a", std::nullopt, {entry("b", at("gone.xhtml"))})), std::nullopt);
}

TEST(BookStateTest, PlacesMarksAtStartsAndElements) {
  const read::Book book = book_of({"c0.xhtml", "c1.xhtml"});
  // The last argument of place_marks is the level of the top entries, so with 1 the child gets 2.
  BookState state(book, Labels::make(0, {{}, {"x", "y"}}));
  state.place_marks({entry("One", at("c0.xhtml")), entry("Parent", std::nullopt, {entry("Child", at("c1.xhtml", "x"))}),
                     entry("Why", at("c1.xhtml", "y")), entry("Lost", at("nowhere.xhtml"))},
                    1);
  EXPECT_TRUE(state.has_toc_marks);
  EXPECT_EQ(state.start_marks[0], (std::vector<TocMark>{{"One", 1}}));
  EXPECT_TRUE(state.start_marks[1].empty());
  // The parent lends its label to its child's target, one level above it.
  EXPECT_EQ(state.take_marks(1, "x"), (std::vector<TocMark>{{"Parent", 1}, {"Child", 2}}));
  EXPECT_TRUE(state.take_marks(1, "x").empty());
  // "x" was taken above, so only the mark at "y" is left; "Lost" points to no chapter and left no
  // mark.
  EXPECT_EQ(state.take_leftover_marks(1), (std::vector<TocMark>{{"Why", 1}}));
  EXPECT_TRUE(state.take_leftover_marks(1).empty());
}

TEST(BookStateTest, LeftoverMarksComeInTheOrderTheirElementsWereFirstTargeted) {
  const read::Book book = book_of({"c0.xhtml"});
  BookState state(book, Labels::make(0, {{"a", "b"}}));
  state.place_marks(
      {entry("B", at("c0.xhtml", "b")), entry("A", at("c0.xhtml", "a")), entry("B again", at("c0.xhtml", "b"))}, 3);
  // Marks are grouped by element: "b" was targeted first and brings both of its marks, then "a"
  // follows, although the labels list "a" first.
  EXPECT_EQ(state.take_leftover_marks(0), (std::vector<TocMark>{{"B", 3}, {"B again", 3}, {"A", 3}}));
}

TEST(BookStateTest, NoReachableEntryLeavesNoMarks) {
  const read::Book book = book_of({"c0.xhtml"});
  BookState state(book, Labels::make(0, {{}}));
  state.place_marks({entry("Lost", at("gone.xhtml")), entry("Bare", std::nullopt)}, 1);
  EXPECT_FALSE(state.has_toc_marks);
  state.place_marks({}, 1);
  EXPECT_FALSE(state.has_toc_marks);
}

TEST(BookStateTest, DepthStopsAt255) {
  const read::Book book = book_of({"c0.xhtml"});
  BookState state(book, Labels::make(0, {{}}));
  state.place_marks({entry("a", at("c0.xhtml"), {entry("b", at("c0.xhtml"))})}, 255);
  // The child would be at level 256 but stays at 255 and keeps its mark.
  EXPECT_EQ(state.start_marks[0], (std::vector<TocMark>{{"a", 255}, {"b", 255}}));
}

TEST(BookStateTest, FindsBookImagesIgnoringCase) {
  read::Book book = book_of({"c0.xhtml"});
  const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1});
  // The comparisons below are between shared pointers, so they tell the two images apart by
  // identity, not by content.
  const auto other = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{2});
  book.images.emplace("img/B.png", bytes);
  book.images.emplace("img/b.PNG", other);
  const BookState state(book, Labels::make(0, {{}}));
  EXPECT_EQ(*state.book_image("img/b.PNG"), other);
  // Neither matches exactly: the first in path order.
  EXPECT_EQ(*state.book_image("IMG/b.png"), bytes);
  EXPECT_EQ(state.book_image("img/c.png"), nullptr);
}

}  // namespace state_test
}  // namespace pilvar::emit::formats::epub::state
