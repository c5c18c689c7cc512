/*
 * Holds the lookups and table-of-contents marks used while a book's chapters are written. The
 * constructor indexes chapters and images by path, place_marks walks the contents tree and files
 * each mark at a chapter's start or under an element id, and take_marks hands the marks of an id
 * out once. take_leftover_marks returns the marks not yet handed out, so it has to come after the
 * take_marks calls for the same chapter.
 */
#include "pilvar/emit/formats/epub/state.hpp"

#include <utility>

#include "formats/zipread/fold.hpp"

namespace pilvar::emit::formats::epub::state {

BookState::BookState(const read::Book& book_, Labels labels_, std::uint64_t first_file)
    : labels(std::move(labels_)),
      book(book_),
      start_marks(book_.chapters.size()),
      root_ids(book_.chapters.size()),
      linked(book_.chapters.size()),
      files(first_file),
      marks_(book_.chapters.size()) {
  // The earliest chapter wins both its exact and its lower-cased key.
  for (std::size_t c = 0; c < book.chapters.size(); ++c) {
    const std::string& href = book.chapters[c].href;
    chapters_by_path_.try_emplace(href, c);
    chapters_by_path_.try_emplace(zipread::fold_case(href), c);
  }
  // The value is the exact path, because the folded key cannot be used to search book.images.
  for (const auto& [path, bytes] : book.images) folded_images_.try_emplace(zipread::fold_case(path), path);
}

std::optional<std::size_t> BookState::chapter_of(std::string_view path) const {
  auto found = chapters_by_path_.find(path);
  if (found == chapters_by_path_.end()) found = chapters_by_path_.find(zipread::fold_case(path));
  if (found == chapters_by_path_.end()) return std::nullopt;
  return found->second;
}

std::optional<TocTarget> BookState::toc_target(const toc::TocEntry& entry) const {
  if (entry.target) {
    if (const std::optional<std::size_t> chapter = chapter_of(entry.target->path)) {
      TocTarget target{*chapter, std::nullopt};
      // A fragment without a label is dropped, so the entry points at the start of the chapter
      // instead.
      if (entry.target->fragment && labels.id(*chapter, *entry.target->fragment)) target.id = entry.target->fragment;
      return target;
    }
  }
  // An entry that leads to no chapter takes the place of its first descendant that does, in
  // reading order.
  for (const toc::TocEntry& child : entry.children) {
    if (std::optional<TocTarget> target = toc_target(child)) return target;
  }
  return std::nullopt;
}

void BookState::place_marks(const std::vector<toc::TocEntry>& entries, std::uint8_t depth) {
  for (const toc::TocEntry& entry : entries) {
    if (std::optional<TocTarget> target = toc_target(entry)) {
      TocMark mark{entry.label, depth};
      has_toc_marks = true;
      if (!target->id) {
        start_marks[target->chapter].push_back(std::move(mark));
      } else {
        ElementMarks& chapter = marks_[target->chapter];
        auto [at, created] = chapter.by_id.try_emplace(*target->id);
        // Each id is listed once, in contents order, for take_leftover_marks to follow.
        if (created) chapter.targets.push_back(*target->id);
        at->second.push_back(std::move(mark));
      }
    }
    // The depth stays at 255 for deeper entries; adding one there would wrap to 0.
    place_marks(entry.children, depth == 255 ? depth : static_cast<std::uint8_t>(depth + 1));
  }
}

std::vector<TocMark> BookState::take_marks(std::size_t chapter, std::string_view id) {
  if (chapter >= marks_.size()) return {};
  auto& by_id = marks_[chapter].by_id;
  const auto found = by_id.find(id);
  if (found == by_id.end()) return {};
  std::vector<TocMark> marks = std::move(found->second);
  // Erasing makes a second request for the same id come back empty.
  by_id.erase(found);
  return marks;
}

std::vector<TocMark> BookState::take_leftover_marks(std::size_t chapter) {
  std::vector<TocMark> leftover;
  if (chapter >= marks_.size()) return leftover;
  // take_marks erases from by_id and leaves targets alone, so this loop is not disturbed; ids
  // already taken add nothing.
  for (const std::string& id : marks_[chapter].targets) {
    for (TocMark& mark : take_marks(chapter, id)) leftover.push_back(std::move(mark));
  }
  return leftover;
}

// The result points into book.images and is null when neither spelling is found.
const SharedBytes* BookState::book_image(std::string_view path) const {
  auto found = book.images.find(path);
  if (found == book.images.end()) {
    const auto folded = folded_images_.find(zipread::fold_case(path));
    if (folded == folded_images_.end()) return nullptr;
    found = book.images.find(folded->second);
  }
  return found == book.images.end() ? nullptr : &found->second;
}

}  // namespace pilvar::emit::formats::epub::state
