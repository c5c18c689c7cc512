#pragma once
// Resolution of an equation's body into math items: the two mutually
// recursive entry points that every construct's resolver uses for its
// sub-bodies, sequence processing with class spacing, rows and alignment
// columns, and the resolvers of left/right groups and of stretching.

#include <array>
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

// The constructs of fractions, roots, accents, under/over, cancel, matrices,
// vectors, cases and attachments; each pushes one item or nothing.
DiagResult<void> resolve_frac(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_binom(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_root(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_accent(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_underline(ResolveContext& context, const Content& elem,
                                   const StyleChain& styles);
DiagResult<void> resolve_overline(ResolveContext& context, const Content& elem,
                                  const StyleChain& styles);
DiagResult<void> resolve_cancel(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_mat(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_vec(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_cases(ResolveContext& context, const Content& elem, const StyleChain& styles);
DiagResult<void> resolve_scripts(ResolveContext& context, const Content& elem,
                                 const StyleChain& styles);
DiagResult<void> resolve_limits(ResolveContext& context, const Content& elem,
                                const StyleChain& styles);
DiagResult<void> resolve_primes(ResolveContext& context, const Content& elem,
                                const StyleChain& styles);
// The resolver of the brace, bracket, parenthesis and shell family, if
// `elem` is one of them (null otherwise).
using ConstructResolver = DiagResult<void> (*)(ResolveContext&, const Content&, const StyleChain&);
ConstructResolver underover_resolver(const Content& elem);

// One position's pending attachment while nested attach elements merge:
// the value, and the same position's slot one level further out (none at
// the outermost level, which never yields a value).
struct MergeSlot {
  std::optional<Content> value;
  MergeSlot* outer = nullptr;

  // This level's value, refilled from the levels further out.
  std::optional<Content> take();
  // Returns `value` outward: each level takes it and hands its own on. Only
  // used where `take` pulled a value in, so a displaced value always finds
  // a level with an outer one; otherwise it is an internal fault.
  void put_back(std::optional<Content> value);
};

// The slots of one level in the order t, b, tl, tr, bl, br.
using MergeSlots = std::array<MergeSlot, 6>;

// An attach element as one item: nested attach bases merge their empty
// positions with the values of the enclosing levels (`slots`); with
// `primes_outward` primes pulled in go back out when a top attachment sits
// at their level.
DiagResult<MathItem> resolve_attach(ResolveContext& context, const Content& elem, MergeSlots& slots,
                                    bool primes_outward, const StyleChain& styles);

// ---- Helpers of the constructs -----------------------------------------------------------

// The error of nesting deeper than `kMaxResolveDepth`, at `span`.
DiagList depth_exceeded(Span span);

// `styles` with `list` chained on, both kept in the resolution's arena.
const StyleChain& chain_in_arena(ResolveContext& context, const StyleChain& styles, Styles list);
// The symbol of one character (with `span`), resolved under `styles`.
DiagResult<MathItem> resolve_char(ResolveContext& context, char32_t c, Span span,
                                  const StyleChain& styles);
// A `Direct` request to reach `ratio` of the reference extent, `short_fall`
// em shorter at most.
StretchRequest direct_request(double ratio, double short_fall);
// Gives a glyph item the vertical request and clears its horizontal one; with
// `flag_horizontal` the horizontal flag is set too. Other items are left
// alone.
void request_vertical(MathItem& item, const StretchRequest& request, bool flag_horizontal);
// The class a construct wrapping `item` takes: a component's own class
// (unset too), Space for spacing and spaces, Special otherwise.
std::optional<MathClass> wrapping_class(const MathItem& item);

// An `Accent` component of the base's class.
MathItem new_accent_item(MathItem base, MathItem accent, bool bottom, bool dotless, bool under_over,
                         const StyleChain& styles);
// A `Scripts` component of the base's class, the slots in the order t, b,
// tl, bl, tr, br.
MathItem new_scripts_item(MathItem base, std::optional<MathItem> t, std::optional<MathItem> b,
                          std::optional<MathItem> tl, std::optional<MathItem> bl,
                          std::optional<MathItem> tr, std::optional<MathItem> br,
                          const StyleChain& styles);
// The body between the two delimiters, each asked to reach 110% of the
// body's height, as one `Fenced` component pushed onto the list.
DiagResult<void> resolve_delimited(ResolveContext& context, const StyleChain& styles, MathItem body,
                                   std::optional<char32_t> open, std::optional<char32_t> close,
                                   Span span);

// Whether a size is exactly 100% (ratio 1, no absolute or em part); a NaN
// part is an internal fault.
bool is_exactly_full(const Rel& size);
// The absolute part of a size at the font size in force under `styles`;
// non-finite products and sums count as 0.
Abs resolve_size_abs(const Rel& size, const StyleChain& styles);

}  // namespace selvo::library::math::ir
