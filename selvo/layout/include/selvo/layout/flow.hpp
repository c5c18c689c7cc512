#pragma once
// The flow: block-level layout of content into one or more regions, one
// frame per region. Everything that lays content out as blocks reaches it
// through these entry points; the routine table's frame layout is
// `layout_frame`.

#include <cstdint>
#include <optional>
#include <span>

#include "selvo/library/diag.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/model/par_values.hpp"

namespace selvo::library {
struct Context;
struct Engine;
struct RoutineTable;
}  // namespace selvo::library

namespace selvo::layout {

using library::Abs;
using library::Content;
using library::DiagResult;
using library::Engine;
using library::Fragment;
using library::Frame;
using library::LayoutRegion;
using library::Locator;
using library::Pair;
using library::Regions;
using library::Rel;
using library::Size;
using library::Span;
using library::SplitLocator;
using library::StyleChain;

// How a flow body was reached.
enum class FlowLevel : std::uint8_t { PageRoot = 0, BlockFragment = 1, InlineFragment = 2 };

// The most regions (pages, or parts of a breakable container) one flow may
// fill. Far above any real document (a CSV of the largest size the readers
// accept, at a few rows a page, stays well below it); it ends layouts that
// would otherwise run on without bound.
inline constexpr std::uint64_t kMaxRegions = 1'000'000;

// Lays `content` out into exactly one region and returns its frame.
DiagResult<Frame> layout_frame(Engine& engine, const Content& content, Locator& locator,
                               const StyleChain& styles, const LayoutRegion& region);

// layout_frame with `apart` mixed into the key of its memoised layout (and
// nowhere else): content laid out alike in many places that differ only in
// their outer locators (a page's marginals, one set per page run) is then
// looked up among its own place's results instead of being checked against
// every other place's.
DiagResult<Frame> layout_frame_apart(Engine& engine, const Content& content, Locator& locator,
                                     const StyleChain& styles, const LayoutRegion& region,
                                     utils::Hash128 apart);

// Lays `content` out across `regions` in one column.
DiagResult<Fragment> layout_fragment(Engine& engine, const Content& content, Locator& locator,
                                     const StyleChain& styles, Regions regions);

// The same as layout_fragment with `count` columns `gutter` apart (the
// gutter's ratio of the current width).
DiagResult<Fragment> layout_fragment_in_columns(Engine& engine, const Content& content,
                                                Locator& locator, const StyleChain& styles,
                                                Regions regions, std::uint64_t count, Rel gutter);

// The layout rule of the columns element.
DiagResult<Fragment> layout_columns(const library::layout::ColumnsElem& elem, Span span,
                                    Engine& engine, Locator& locator, const StyleChain& styles,
                                    Regions regions);

// The flow body over realized pairs: collection, then one composed frame
// per region until the content is placed.
DiagResult<Fragment> flow_layout_body(Engine& engine, std::span<const Pair> children,
                                      SplitLocator& locator, const StyleChain& shared,
                                      Regions regions, std::uint64_t count, Rel gutter,
                                      FlowLevel level);

// ---- Paragraph layout ----------------------------------------------------------------

// The situation of the next paragraph (it decides first-line indentation).
enum class ParContext : std::uint8_t { FlowStart = 0, AfterParagraph = 1, AfterOther = 2 };

// What the flow reads of a paragraph element for inline layout.
struct ParBaseSettings {
  bool justify = false;
  library::Smart<library::Linebreaks> linebreaks;
  library::FirstLineIndent first_line_indent;
  Abs hanging_indent;

  friend bool operator==(const ParBaseSettings&, const ParBaseSettings&) = default;
  friend void hash_into(utils::StableHasher& hasher, const ParBaseSettings& settings);
};

// The seam to inline layout: each returns one frame per line, top to
// bottom. `paragraph` lays out a paragraph's realized body, `fragment` the
// pairs of an inline-level fragment.
struct InlineLayouter {
  DiagResult<Fragment> (*paragraph)(Engine& engine, std::span<const Pair> pairs,
                                    SplitLocator& locator, const StyleChain& styles, Size region,
                                    bool expand, ParContext context,
                                    const ParBaseSettings& settings) = nullptr;
  DiagResult<Fragment> (*fragment)(Engine& engine, std::span<const Pair> pairs,
                                   SplitLocator& locator, const StyleChain& styles, Size region,
                                   bool expand) = nullptr;
};

// The inline layouter in use: inline layout (`inline/layout.hpp`) unless
// another is installed.
const InlineLayouter& inline_layouter();
// Installs a layouter for the whole process; `layouter` must outlive its
// use. Null restores the default.
void set_inline_layouter(const InlineLayouter* layouter);

// The size of `content` laid out into one region of `width` by `height`
// (unbounded where absent) that does not expand, with locations anchored
// at the context's location: the routine table's measurement.
DiagResult<Size> measure(Engine& engine, const library::Context& context, Span span,
                         const Content& content, const std::optional<library::Length>& width,
                         const std::optional<library::Length>& height);

// Fills the routine table's frame layout and measurement slots and its
// built-in rules (the paged ones after the library's own).
void fill_layout_routines(library::RoutineTable& table);

}  // namespace selvo::layout
