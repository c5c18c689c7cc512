#pragma once
// Laying a whole document out into pages: the entry of the paged target.
//
//   DiagResult<PagedDocument> pages::layout_document(Engine& engine,
//                                                    const Content& content,
//                                                    const StyleChain& styles);
//
// It realizes `content` under the outer `styles`, cuts the result into page
// runs (page breaks, parity pages, tags), lays the runs out in parallel on
// the data-parallel pool, then finishes and numbers the pages in document
// order on the calling thread. The result carries its `PagedIntrospector`,
// which the next layout pass and the export ask. Warnings of every run
// reach `engine.sink` in run order. The result does not depend on the
// number of pool threads. Memoised: a pass whose tracked inputs answer
// alike reuses the previous document's pages (its introspector is built
// anew each call, so that no cached document keeps one alive).

#include <cstddef>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {
struct Engine;
}

namespace selvo::layout::pages {

library::DiagResult<PagedDocument> layout_document(library::Engine& engine,
                                                   const library::Content& content,
                                                   const library::StyleChain& styles);

// The same without the introspector, for a caller that builds it itself
// once the introspector the pass asked has gone: the two together are the
// largest memory at the end of a long document's pass.
library::DiagResult<PagedDocument> layout_pages(library::Engine& engine,
                                                const library::Content& content,
                                                const library::StyleChain& styles);

// The threads that lay out page runs at once; 0 (the start value) means as
// many as the machine has cores. The calling thread only waits, so the
// process allows the scheduler one thread more than the cores. Pool threads
// run on stacks of `kPageThreadStack` bytes.
void set_page_threads(std::size_t count);
std::size_t page_threads();

inline constexpr std::size_t kPageThreadStack = std::size_t{32} << 20;

}  // namespace selvo::layout::pages
