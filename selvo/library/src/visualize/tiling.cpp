// Tilings: the checks of the constructor, the resolved offset, and the
// record's text form, equality and hash.

#include "selvo/library/visualize/tiling.hpp"

#include <cmath>

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

// The frame as the record keeps it: hashed through the seam, once.
struct FrameHandle {
  SharedTileFrame frame;

  friend void hash_into(utils::StableHasher& hasher, const FrameHandle& handle) {
    // Asks the frame itself for its hash, so what counts is its content and not the address of the
    // shared pointer.
    utils::Hash128 hash = handle.frame->hash();
    hasher.write(&hash, sizeof hash);
  }
};

// True if either axis has a font-relative part, which could not be resolved here because no font
// size is at hand.
bool has_em(const Axes<Length>& axes) { return !axes.x.em.is_zero() || !axes.y.em.is_zero(); }

// A product or sum that is not a number, or not finite, counts as zero.
double finite(double x) { return std::isfinite(x) ? x : 0.0; }

}  // namespace

// The record behind a Tiling, shared by its copies and therefore not changed once built;
// with_relative works on a copy. Lengths are already resolved, and an empty `relative` means
// automatic placement.
struct Tiling::Inner {
  utils::LazyHash<FrameHandle> frame;
  Size size;
  Size spacing;
  Size offset;
  std::optional<RelativeTo> relative;
};

// Checks the arguments first, so the body is not laid out for a call that fails anyway, and
// reports each error at the argument's own span. Then it lays out the body, settles the tile size
// and resolves the offset against it.
DiagResult<Tiling> Tiling::construct(Span call, std::optional<Spanned<Axes<Length>>> size,
                                     Spanned<Axes<Length>> spacing, Spanned<Axes<Rel>> offset,
                                     std::optional<RelativeTo> relative,
                                     const TileLayout& layout) {
  if (size) {
    const Axes<Length>& s = size->v;
    if (has_em(s)) return unexpected(error_at_span(size->span, SharedString("tile size must be absolute")));
    // Either axis is enough to fail: a size of 20pt by 0pt is refused.
    if (s.x.abs.is_zero() || s.y.abs.is_zero() || !s.x.abs.is_finite() || !s.y.abs.is_finite()) {
      return unexpected(error_at_span(size->span, SharedString("tile size must be non-zero and non-infinite")));
    }
    // A negative size would make the grid step backwards and never cover
    // the area.
    if (s.x.abs.to_raw() < 0 || s.y.abs.to_raw() < 0) {
      return unexpected(error_at_span(size->span, SharedString("tile size must be positive")));
    }
  }
  if (has_em(spacing.v)) return unexpected(error_at_span(spacing.span, SharedString("tile spacing must be absolute")));
  if (!spacing.v.x.abs.is_finite() || !spacing.v.y.abs.is_finite()) {
    return unexpected(error_at_span(spacing.span, SharedString("tile spacing must be finite")));
  }
  // Zero is accepted and makes the tiles touch.
  if (spacing.v.x.abs.to_raw() < 0 || spacing.v.y.abs.to_raw() < 0) {
    return unexpected(error_at_span(spacing.span, SharedString("tile spacing must not be negative")));
  }
  const Axes<Rel>& o = offset.v;
  if (!o.x.abs.em.is_zero() || !o.y.abs.em.is_zero()) {
    return unexpected(error_at_span(offset.span, SharedString("tile offset must not be font-relative")));
  }
  if (!std::isfinite(o.x.rel.get()) || !std::isfinite(o.y.rel.get()) || !o.x.abs.abs.is_finite() ||
      !o.y.abs.abs.is_finite()) {
    return unexpected(error_at_span(offset.span, SharedString("tile offset must be finite")));
  }

  // Without a size the body gets unbounded room, and the tile takes the size the layout returns.
  Size region = size ? Size{size->v.x.abs, size->v.y.abs} : Size{Abs::inf(), Abs::inf()};
  SELVO_TRY(auto laid_out, layout(region));
  SharedTileFrame frame = std::move(laid_out);
  // A given size wins over the laid-out one, whether the content came out smaller or larger.
  if (size) frame = frame->with_size(region);
  Size tile = frame->size();
  // Reached with a zero size when the size is automatic and the body takes up no room, as a given
  // size was checked above. The error points at the whole call, since there is no size argument to
  // blame.
  if (tile.x.is_zero() || tile.y.is_zero()) {
    SourceDiagnostic error = SourceDiagnostic::error(call, "tile size must be non-zero");
    error.hint("try setting the size manually");
    return unexpected(DiagList{std::move(error)});
  }

  auto resolve = [](const Rel& rel, Abs whole, Abs step) {
    // The relative part is measured against one full step of the grid, the tile plus its spacing.
    // For 50% + 2pt with a 20pt tile and 10pt spacing the share is 15pt and the offset 17pt.
    double share = finite(rel.rel.get() * (whole.to_raw() + step.to_raw()));
    return Abs::raw(finite(share + rel.abs.abs.to_raw()));
  };
  Size resolved{resolve(o.x, tile.x, spacing.v.x.abs), resolve(o.y, tile.y, spacing.v.y.abs)};
  auto inner = std::make_shared<Inner>(Inner{utils::LazyHash<FrameHandle>(FrameHandle{frame}), tile,
                                             Size{spacing.v.x.abs, spacing.v.y.abs}, resolved,
                                             relative});
  return Tiling(std::move(inner));
}

// The reference stays valid while a Tiling sharing this record is alive.
const TileFrame& Tiling::frame() const { return *inner_->frame->frame; }
utils::Hash128 Tiling::frame_hash() const { return inner_->frame.hash(); }
Size Tiling::size() const { return inner_->size; }
Size Tiling::spacing() const { return inner_->spacing; }
Size Tiling::offset() const { return inner_->offset; }
std::optional<RelativeTo> Tiling::relative() const { return inner_->relative; }

Tiling Tiling::with_relative(RelativeTo relative) const {
  // The copy shares the frame and carries its cached hash over.
  auto copy = std::make_shared<Inner>(*inner_);
  // Other tilings that share the old record keep their placement.
  copy->relative = relative;
  return Tiling(std::move(copy));
}

// Leaves out spacing and offset when they are zero, and shows the offset as resolved, not as
// written: `tiling((20pt, 10pt), spacing: (5pt, 5pt), ..)`.
std::string Tiling::repr() const {
  auto pt = [](Abs length) { return format_float(length.to_pt(), 2, false, "pt"); };
  auto pair = [&](Size axes) { return "(" + pt(axes.x) + ", " + pt(axes.y) + ")"; };
  auto zero = [](Size axes) { return axes.x.to_raw() == 0 && axes.y.to_raw() == 0; };
  std::string out = "tiling(" + pair(inner_->size);
  if (!zero(inner_->spacing)) out += ", spacing: " + pair(inner_->spacing);
  if (!zero(inner_->offset)) out += ", offset: " + pair(inner_->offset);
  return out + ", ..)";
}

std::string debug(const Tiling& tiling) {
  auto size = [](Size s) { return "(" + debug(s.x) + ", " + debug(s.y) + ")"; };
  std::string relative = !tiling.relative()                          ? "Auto"
                         : *tiling.relative() == RelativeTo::Self ? "Self"
                                                                  : "Parent";
  return "TilingInner { frame: Frame(..), size: " + size(tiling.size()) +
         ", spacing: " + size(tiling.spacing()) + ", offset: " + size(tiling.offset()) +
         ", relative: " + relative + " }";
}

bool operator==(const Tiling& a, const Tiling& b) {
  // Copies share one record, so the usual comparison ends here without hashing a frame.
  if (a.shares_record(b)) return true;
  const Tiling::Inner& x = *a.inner_;
  const Tiling::Inner& y = *b.inner_;
  // Frames from the layout engine are compared through their content hash.
  return x.frame.hash() == y.frame.hash() && x.size == y.size && x.spacing == y.spacing &&
         x.offset == y.offset && x.relative == y.relative;
}

// Feeds in the same fields that equality compares, so equal tilings hash alike. A field added to
// one has to be added to the other.
void hash_into(utils::StableHasher& hasher, const Tiling& tiling) {
  const Tiling::Inner& inner = *tiling.inner_;
  hash_into(hasher, inner.frame);
  for (Abs length : {inner.size.x, inner.size.y, inner.spacing.x, inner.spacing.y, inner.offset.x,
                     inner.offset.y}) {
    utils::hash_into(hasher, length.to_raw());
  }
  // The flag goes in first, so that no placement and the enumerator with value 0 give different
  // input.
  hasher.write_usize(inner.relative ? 1 : 0);
  if (inner.relative) hasher.write_usize(static_cast<std::uint64_t>(*inner.relative));
}

}  // namespace selvo::library
