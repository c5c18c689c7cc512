#pragma once
// Resolution of an equation's body into math items: the two mutually
// recursive entry points that every construct's resolver uses for its
// sub-bodies, sequence processing with class spacing, rows and alignment
// columns, and the resolvers of left/right groups and of stretching.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/math/ir/item.hpp"

namespace selvo::library {
class Arenas;
}

namespace selvo::library::math::ir {

// How deep bodies may nest inside one another (each level a realization and
// a construct's resolver on the stack). Past it resolution fails with the
// language's layout depth error instead of exhausting the stack.
inline constexpr std::uint32_t kMaxResolveDepth = Route::kMaxLayoutDepth;

// The state of one resolution, passed to every resolver.
struct ResolveContext {
  SplitLocator locator;
  Engine& engine;
  Arenas& arena;
  // The raw items of every level; each level works on the tail it pushed.
  std::vector<MathItem> items;
  // The number of bodies being resolved inside one another.
  std::uint32_t depth = 0;
};

// The items from `start` on, taken off the list.
std::vector<MathItem> take_tail(std::vector<MathItem>& items, std::size_t start);

// Resolves `equation`'s body under `styles`. The items borrow from `arena`
// and from `styles`; the result keeps a share of the arena.
DiagResult<ResolvedMath> resolve_equation(const Content& equation, Engine& engine,
                                          const Locator& locator, std::shared_ptr<Arenas> arena,
                                          const StyleChain& styles);

// The body as one item: a single raw item as it is, else the processed
// sequence as a group, or as a multi-line block when rows remain.
DiagResult<MathItem> resolve_content(ResolveContext& context, const Content& content,
                                     const StyleChain& styles);

// Realizes `content` in math mode and pushes the raw items of every
// resulting element onto the context's list.
DiagResult<void> resolve_elem(ResolveContext& context, const Content& content,
                              const StyleChain& styles);

// ---- Sequences ------------------------------------------------------------------------

struct ProcessedSequence {
  std::vector<MathItem> items;
  std::size_t linebreaks = 0;
  bool had_linebreak = false;
  bool had_align_point = false;
};

// Merges weak spacings, decides which spaces stay, turns Vary items into
// Binary ones after an operand, sets class spacing and counts line breaks.
// With `trim_end` a weak spacing and then a line break at the end are
// removed; the left/right resolver trims the end itself.
ProcessedSequence process(std::vector<MathItem> raw, bool drop_linebreaks, bool trim_end = true);

// The spacing between two adjacent items: may set `trailing` on `left` and
// `leading` on `right`; returns the pending space when it stays between
// them.
std::optional<MathItem> space_between(MathItem& left, std::optional<MathItem> space,
                                      MathItem& right);

// ---- Rows and alignment ----------------------------------------------------------------

// One row's items split at alignment points into columns.
AlignedRow split_columns(std::vector<MathItem> items, const StyleChain& styles);
// Processed items split at line breaks into column-split rows (not padded).
std::vector<AlignedRow> split_rows(std::vector<MathItem> items, const StyleChain& styles);
// The rows padded to one column count, as a `Multiline`.
MathItem build_multiline(std::vector<MathItem> items, const StyleChain& styles);

// What a matrix-like construct passes for its cells.
struct CellGrid {
  std::vector<std::vector<const Content*>> rows;
  Span span = Span::detached();
  std::uint8_t align = 1;
  std::uint8_t alternation = 2;
  std::optional<Augment> augment;
  RelAbs column_gap;
  RelAbs row_gap;
  // The name the line-break warning uses ("cells", "elements", "branches").
  std::string_view name;
};

// Resolves the cells of a grid under numerator-sized, cramped styles into a
// `Table` component; every cell of one column gets the same number of
// alignment columns.
DiagResult<MathItem> resolve_cells(ResolveContext& context, const StyleChain& styles,
                                   CellGrid grid);

// ---- Constructs ------------------------------------------------------------------------

DiagResult<void> resolve_lr(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_stretch(ResolveContext& context, const Content& elem,
                                 const StyleChain& styles);

// Whether a size is exactly 100% (ratio 1, no absolute or em part); a NaN
// part is an internal fault.
bool is_exactly_full(const Rel& size);
// The absolute part of a size at the font size in force under `styles`;
// non-finite products and sums count as 0.
Abs resolve_size_abs(const Rel& size, const StyleChain& styles);

}  // namespace selvo::library::math::ir
