#pragma once
// The steps of document layout: the page items that realized content is cut
// into, the layout of one page run, and the finishing of one page.

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "selvo/layout/flow.hpp"
#include "selvo/layout/paged_document.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/page_setup.hpp"

namespace selvo::layout::pages {

using library::ElementTag;
using library::Parity;

// A length that resolved to NaN (from a ratio of an unbounded side) counts as zero.
inline Abs number(Abs value) { return std::isnan(value.to_raw()) ? Abs::zero() : value; }

// ---- Collection -------------------------------------------------------------------------

namespace collect {

// Consecutive pairs laid out as pages under one initial chain.
struct PageRun {
  std::span<const Pair> children;
  StyleChain initial;
  Locator locator;
};
// Tags only: they go to the next finished page.
struct TagGroup {
  std::span<const Pair> children;
};
// A blank page when the page count so far has the given parity.
struct ParityPage {
  Parity parity;
  StyleChain styles;
  Locator locator;
};

using Item = std::variant<PageRun, TagGroup, ParityPage>;

}  // namespace collect

// Cuts the realized pairs into page items. Reorders `children` in place so
// that unfinished tags before a page break follow it.
std::vector<collect::Item> collect_page_items(std::span<Pair> children, SplitLocator& locator,
                                              const StyleChain& outer);

// Moves the start tags directly before the page breaks at `mid` whose
// element does not end before them behind those breaks; returns the new
// end of the group before the breaks.
std::size_t migrate_unterminated_tags(std::span<Pair> children, std::size_t mid);

// ---- Page runs --------------------------------------------------------------------------

// What the page counter and the introspector read of a frame's tags: the
// start tags of counter updates in the order the frame holds them, and the
// count of queryable tags. Gathered where the frame is made, on the pool.
struct FrameTags {
  std::vector<ElementTag> updates;
  QueryableTags queryable;

  void append(const FrameTags& other);
};

// The tags of the frame, its groups' included.
FrameTags frame_tags(const Frame& frame);

namespace run {

// One page of a run before it is numbered.
struct LayoutedPage {
  Frame body_frame;
  // The body frame's tags, gathered with the body and kept in its memo: a
  // later pass that finds the body there reads them rather than walking
  // every cell of a long table again.
  FrameTags body_tags;
  std::optional<Frame> header;
  std::optional<Frame> footer;
  std::optional<Frame> background;
  std::optional<Frame> foreground;
  library::Smart<std::optional<library::Paint>> fill;
  std::optional<library::Numbering> numbering;
  Content supplement;
  // Left is the inside side when the sides are two-sided.
  library::Sides<Abs> margin;
  library::Sides<Abs> bleed;
  bool margin_two_sided = false;
  bool bleed_two_sided = false;
  library::page::Binding binding = library::page::Binding::Left;
};

}  // namespace run

// Lays out one run into as many pages as its content needs (one for an
// empty run). Memoised.
DiagResult<std::vector<run::LayoutedPage>> page_run(Engine& engine, std::span<const Pair> children,
                                                    Locator locator, const StyleChain& initial);

// ---- The pool -------------------------------------------------------------------------------

// Runs `work(i)` for every index below `count` on the pool's threads, at
// most `page_threads()` at once, each on a stack of `kPageThreadStack`
// bytes; the caller only waits. The first exception of any call is thrown
// here once all calls have ended, and with them all the work they handed on
// with enqueue_on_pool.
void for_each_on_pool(std::size_t count, const std::function<void(std::size_t)>& work);

// Runs `work(i)` for every index below `count`: called from work that the
// pool runs, on the threads of the same pool (the caller takes part); called
// from anywhere else, one after another on the caller, so that no work
// leaves a thread whose stack the caller chose. Exceptions as above; calls
// called off by a fault in the loop around this one throw as well.
void for_each_nested(std::size_t count, const std::function<void(std::size_t)>& work);

// Whether for_each_nested would share its calls with other threads: work
// done ahead only to be found in the memo later pays only then.
bool nested_work_shared();

// Hands `work` to the pool's threads, to run once one of them is free, as
// work the pool runs (its calls of for_each_nested are shared) and
// isolated like it; the caller goes on at once, and the for_each_on_pool
// whose work made the call waits for it. Called from work the pool runs;
// called anywhere else, it runs `work` on the caller. The caller keeps alive
// what `work` refers to until the call has ended or has been made to do
// nothing.
void enqueue_on_pool(std::function<void()> work);

// An engine like `engine` whose side results go to `sink` instead: for
// layouts done ahead on other threads, whose results are merged later.
library::Engine engine_with_sink(const library::Engine& engine, library::Sink& sink);

// Runs `work(i)` for every index below `count` on the pool's threads from
// anywhere: from work the pool runs as `for_each_nested` does, from
// anywhere else as `for_each_on_pool`. For pure work only, since outside
// the pool the calls leave the caller's thread.
void for_each_anywhere(std::size_t count, const std::function<void(std::size_t)>& work);

// ---- Finishing ------------------------------------------------------------------------------

// Settles inside and outside, builds the page frame (pending tags first,
// then background, header, body, footer, foreground), runs the page counter
// over it and numbers it, and records its queryable tags. `tags` is left
// empty. `own`, when given, are `page_tags` of the page, gathered
// beforehand.
DiagResult<Page> finalize_page(Engine& engine, library::ManualPageCounter& counter,
                               std::vector<ElementTag>& tags, run::LayoutedPage page,
                               const FrameTags* own = nullptr);

// The tags of the page's own frames, in the order its frame holds them: all
// that the page counter looks at, and independent of the pages before, so
// that they are gathered on the pool. The body's are those it was laid out
// with.
FrameTags page_tags(const run::LayoutedPage& page);

}  // namespace selvo::layout::pages
