#pragma once
// What the book body keeps while it converts a book's chapters one after
// the other: the labels, where the table-of-contents marks land, which
// labels links and anchors used, the headings and marks in the order they
// were written (their depths are decided at the end), and the images
// registered so far.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "pilvar/core/warning.hpp"
#include "pilvar/emit/formats/epub/labels.hpp"
#include "pilvar/emit/formats/epub/read.hpp"
#include "pilvar/emit/formats/html/convert.hpp"
#include "pilvar/emit/svo/label.hpp"
#include "pilvar/emit/virtual_files.hpp"

namespace pilvar::emit::formats::epub::state {

using html::ImageRef;
using html::TocMark;
using labels::Labels;

// One thing the writer did that matters for heading depths.
struct Event {
  struct Heading {
    std::uint8_t level = 1;
    std::uint32_t number = 0;
    friend bool operator==(const Heading&, const Heading&) = default;
  };
  struct Mark {
    std::uint8_t depth = 1;
    friend bool operator==(const Mark&, const Mark&) = default;
  };
  std::variant<Heading, Mark> what;
  friend bool operator==(const Event&, const Event&) = default;
};

// Where a table-of-contents entry lands: a chapter's start, or an element
// of it that has a label.
struct TocTarget {
  std::size_t chapter = 0;
  std::optional<std::string> id;
  friend bool operator==(const TocTarget&, const TocTarget&) = default;
};

// Headings counted past this share the last number.
inline constexpr std::uint32_t kMaxHeadings = 1'000'000;

class BookState final {
 public:
  // `root_ids` is left empty; the body fills it.
  BookState(const read::Book& book, Labels labels, std::uint64_t first_file = 0);
  BookState(const BookState&) = delete;
  BookState& operator=(const BookState&) = delete;

  // The chapter whose href is `path`, else the first whose lower-cased
  // href equals `path` lower-cased.
  std::optional<std::size_t> chapter_of(std::string_view path) const;
  // The entry's own target when it reaches a chapter, else that of its
  // first child that has one; a fragment without a label is dropped.
  std::optional<TocTarget> toc_target(const toc::TocEntry& entry) const;
  // Turns the entries and, one level deeper, their children into marks at
  // their targets.
  void place_marks(const std::vector<toc::TocEntry>& entries, std::uint8_t depth);

  // The marks of the element `id` in chapter `chapter`, removed; empty when
  // there are none.
  std::vector<TocMark> take_marks(std::size_t chapter, std::string_view id);
  // The marks of the chapter's elements that were never handed out,
  // removed, in the order their elements were first targeted.
  std::vector<TocMark> take_leftover_marks(std::size_t chapter);

  // The book's image at `path`, else the first whose path matches it
  // ignoring letter case (in path order); null when there is none.
  const SharedBytes* book_image(std::string_view path) const;

  const Labels labels;
  const read::Book& book;
  std::size_t current = 0;
  // Marks that point at a chapter's start, one list per chapter.
  std::vector<std::vector<TocMark>> start_marks;
  bool has_toc_marks = false;
  // The ids of a chapter's html element and its body child, in that order.
  std::vector<std::vector<std::string>> root_ids;
  // The element labels links pointed at, per chapter, repeats included.
  std::vector<std::vector<svo::Label>> linked;
  // Names of the element labels already written as anchors.
  std::set<std::string, std::less<>> anchored;
  std::vector<Event> events;
  std::uint32_t heading_count = 0;
  std::uint64_t svg_count = 0;
  // Images already registered, by their key.
  std::map<std::string, ImageRef, std::less<>> images;
  VirtualFiles files;
  std::vector<core::Warning> warnings;

 private:
  // Per chapter: the marks of its elements by id, and those ids in the
  // order they were first targeted.
  struct ElementMarks {
    std::map<std::string, std::vector<TocMark>, std::less<>> by_id;
    std::vector<std::string> targets;
  };

  std::map<std::string, std::size_t, std::less<>> chapters_by_path_;
  std::vector<ElementMarks> marks_;
  // Lower-cased image paths to the first path that folds to them.
  std::map<std::string, std::string, std::less<>> folded_images_;
};

}  // namespace pilvar::emit::formats::epub::state
