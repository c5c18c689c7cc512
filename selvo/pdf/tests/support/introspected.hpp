#pragma once
// Documents whose pages carry located elements (headings, attachments) in
// tags at given places, with an introspector over them, as layout leaves
// them for the exporter.

#include <memory>
#include <tuple>
#include <vector>

#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "support/samples.hpp"

namespace selvo::pdf::testing {

inline void tag(layout::Page& page, const Content& element, Point at) {
  page.frame.push(at, FrameItem(ElementTag::start(element, {true, false})));
  page.frame.push(at, FrameItem(ElementTag::end(*element.location(), element.location()->bits(), {true, false})));
}

// Pages holding the elements at their places, with an introspector.
inline layout::PagedDocument document_of(std::size_t pages,
                                         const std::vector<std::tuple<Content, std::size_t, Point>>& elements) {
  layout::PagedDocument document;
  for (std::size_t i = 0; i < pages; ++i) document.pages.push_back(page_of({}));
  for (const auto& [element, page, at] : elements) tag(document.pages[page], element, at);
  document.introspector = std::make_shared<layout::PagedIntrospector>(document.pages);
  return document;
}

}  // namespace selvo::pdf::testing
