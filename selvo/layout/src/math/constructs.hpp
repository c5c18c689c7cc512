#pragma once
// The routine of each component kind, chosen by the component's kind.

#include "math/context.hpp"

namespace selvo::layout::math {

// Appends the fragments of a component (its own spacing aside).
DiagResult<void> emit_component(MathLayoutState& ctx, MathItem& item, library::math::ir::Component& c,
                                const StyleChain& styles);

// ---- The construct routines, one file per family ---------------------------------------

DiagResult<void> fraction_layout(MathLayoutState& ctx, ir::FractionRecord& fraction, const Component& c,
                                 const StyleChain& styles);
DiagResult<void> skewed_fraction_layout(MathLayoutState& ctx, ir::SkewedFractionRecord& fraction,
                                        const Component& c, const StyleChain& styles);
DiagResult<void> scripts_layout(MathLayoutState& ctx, ir::ScriptsRecord& scripts, const Component& c,
                                const StyleChain& styles);
// The most primes one primes item draws: a count from a document must not
// fill a frame with an unbounded number of glyphs.
inline constexpr std::uint64_t kMaxPrimes = 4096;
DiagResult<void> primes_layout(MathLayoutState& ctx, const ir::PrimesRecord& primes, const Component& c,
                               const StyleChain& styles);
DiagResult<void> radical_layout(MathLayoutState& ctx, ir::RadicalRecord& radical, const Component& c,
                                const StyleChain& styles);
DiagResult<void> accent_layout(MathLayoutState& ctx, ir::AccentRecord& accent, const Component& c,
                               const StyleChain& styles);
DiagResult<void> table_layout(MathLayoutState& ctx, ir::TableRecord& table, const Component& c,
                              const StyleChain& styles);
DiagResult<void> cancel_layout(MathLayoutState& ctx, ir::CancelRecord& cancel, const Component& c,
                               const StyleChain& styles);

// ---- Helpers the routines share ---------------------------------------------------------

// The metrics a decorated body keeps, so that scripts and accents attach to
// the decorated body as they would to the body.
struct KeptMetrics {
  Abs italic_correction;
  Abs top_attach;
  Abs bottom_attach;
  bool counts_as_text = false;

  static KeptMetrics of(const MathFragment& body);
  void apply_to(MathBox& box) const;
};

// The item's own chain when it is a component, else `outer`.
const StyleChain& own_styles(const MathItem& item, const StyleChain& outer);
// The glyph payload of a glyph component, else null.
ir::GlyphRecord* glyph_item(MathItem& item);
// Gives a glyph item's request in one direction the target `size` (and the
// short-fall font size `em_base` when given), each only where it is unset.
void set_stretch_target(MathItem& item, bool vertical, Abs size, std::optional<Abs> em_base = std::nullopt);
// A soft frame of a size that must be finite (an internal fault naming
// `what` otherwise).
Frame finite_soft_frame(Size size, const char* what);
// The resolved text size of a chain.
Abs resolved_text_size(const StyleChain& styles);
// The font and size a part's metrics come from: a glyph's own, else the
// current math font at the part's text size or the chain's.
std::pair<FontInstance, Abs> part_font(const MathLayoutState& ctx, const MathFragment& part,
                                       const StyleChain& styles);
// Whether the chain's math size is the display size.
bool is_display(const StyleChain& styles);
// A constant in em at a size; a product that is not finite counts as 0.
Abs scaled(Em constant, Abs size);
// A horizontal rule whose centre line lies at `y`, from `x` for `length`:
// a stroked line, or with a text stroke a filled rectangle outlined with it,
// centred on the line too so that a stroke never moves the rule.
void push_bar(Frame& frame, Point at, Abs length, Abs thickness, const StyleChain& styles, library::Span span);
// The line shape of a rule or separator stroked with `stroke`.
library::FrameItem line_item(Point delta, const library::FixedStroke& stroke, library::Span span);

}  // namespace selvo::layout::math
