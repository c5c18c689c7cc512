#pragma once
// The result of laying out a document into pages: the page frames in order
// with what each page carries besides its frame, and the document's
// information. These are data records only; the layout that makes them is
// elsewhere.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/model/document_info.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::layout {

// How many start and end tags of queryable elements a frame holds, its
// groups' included: what the introspector makes room for before its scan.
// A document of 4 billion tags is refused there, so 32 bits suffice; every
// page of a long document keeps it.
struct QueryableTags {
  std::uint32_t starts = 0;
  std::uint32_t ends = 0;

  QueryableTags& operator+=(const QueryableTags& other) {
    starts += other.starts;
    ends += other.ends;
    return *this;
  }
  friend bool operator==(const QueryableTags&, const QueryableTags&) = default;
};

struct Page {
  library::Frame frame;
  // Extra room around the frame, outside the trim box.
  library::Sides<library::Abs> bleed;
  std::optional<library::Numbering> numbering;
  // The 1-based counter value given to the numbering.
  std::uint64_t number = 1;
  // None: no fill; automatic: the page's default (none).
  std::optional<library::Smart<library::Paint>> fill;
  // What references to the page call it ("page" in the text language).
  library::Content supplement = library::Content::empty();
  // The frame's queryable tags, counted as the page was finished, so that
  // the introspector need not walk every frame twice; none when not known
  // (a page made by hand), and the introspector then counts them itself.
  // Whoever adds tags to a finished frame counts them here too.
  std::optional<QueryableTags> queryable = std::nullopt;
  // An item of the frame, by index, that is a group holding no queryable
  // tag at any depth: the body of most pages of a long table, thousands of
  // items that the introspector then passes over. None when not known.
  // Whoever puts items before it in a finished frame drops it.
  std::optional<std::uint32_t> tagless_group = std::nullopt;
};

struct PagedDocument {
  std::vector<Page> pages;
  library::DocumentInfo info;
  // Queried for headings and attachments; none for documents built without
  // introspection (such as by hand in tests).
  std::shared_ptr<const library::Introspector> introspector;
};

}  // namespace selvo::layout
