#pragma once
// A book's table of contents, read from its navigation document or its NCX
// document. Neither reader fails: a document that cannot be read, or holds
// no usable list, gives an empty table.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pilvar/emit/formats/epub/paths.hpp"
#include "pilvar/emit/formats/html/node.hpp"

namespace pilvar::emit::formats::epub::toc {

using paths::LocalRef;

struct TocEntry {
  std::string label;  // white space collapsed; never empty in a built table
  std::vector<TocEntry> children;
  std::optional<LocalRef> target;

  // The entry's own target, else the first one found among its children
  // (each searched the same way), in order.
  const LocalRef* first_target() const;

  friend bool operator==(const TocEntry&, const TocEntry&) = default;
};

// Entries deeper than this are flattened under their level-11 ancestor.
inline constexpr std::size_t kMaxNestedDepth = 11;

// The entries that stand for one item at `depth` (1 for the outermost
// list): none, one, or several.
std::vector<TocEntry> entry(std::string label, std::optional<LocalRef> target, std::vector<TocEntry> children,
                            std::size_t depth);

// The list of a navigation document's toc nav, `path` being the document's
// path inside the book.
std::vector<TocEntry> from_nav(std::string_view text, std::string_view path);

// The navPoints under an NCX document's navMap.
std::vector<TocEntry> from_ncx(std::string_view text, std::string_view path);

// Walks the li children of the list element `list` at `depth`.
std::vector<TocEntry> nav_list(const html::HtmlNode& list, std::string_view path, std::size_t depth);

}  // namespace pilvar::emit::formats::epub::toc
