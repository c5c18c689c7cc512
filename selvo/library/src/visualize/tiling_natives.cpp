// The tiling type, declared in tools/natives/tiling.txt. The body of a tile
// is laid out through the routine table's frame layout, the seam to the
// layout engine that sits above this library.

#include "selvo/library/visualize/tiling_natives.hpp"

#include <memory>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/visualize/color_casts.hpp"
#include "selvo/library/visualize/tile_frame.hpp"
#include "selvo/library/visualize/tiling.hpp"

namespace selvo::library {
namespace {

// Connects the native `tiling` type to the layout engine. tiling_construct unpacks the call's
// arguments and hands Tiling::construct a callback; that callback runs layout_tile, which calls
// the engine through the routine table and wraps the resulting frame in a LaidOutTile. From there
// on the tiling works only with the TileFrame interface and needs no knowledge of the engine.
CastInfo returns_tiling() { return CastInfo::of(Kind::Tiling); }

// Two zero lengths, one per axis, as an array value.
Value zero_lengths() {
  return Value::from_array(Array{Value::from_length(Length::zero()), Value::from_length(Length::zero())});
}

Value zero_rels() { return Value::from_array(Array{Value::from_rel(Rel::zero()), Value::from_rel(Rel::zero())}); }

}  // namespace

LaidOutTile::LaidOutTile(Frame frame) : frame_(std::move(frame)) {}

Size LaidOutTile::size() const { return frame_.size(); }

// Resizes a copy, because the tile is shared as const and others may hold it.
std::shared_ptr<const TileFrame> LaidOutTile::with_size(Size size) const {
  Frame resized = frame_;
  resized.set_size(size);
  return std::make_shared<const LaidOutTile>(std::move(resized));
}

// Equality and hashing of tilings rest on this value, so it has to follow the frame's content.
utils::Hash128 LaidOutTile::hash() const { return frame_.hash128(); }

#include "tiling_natives.inc"

namespace {

// The body is laid out once, with the library's base styles alone (the
// styles where `tiling` is called do not reach it), from the root locator.
DiagResult<SharedTileFrame> layout_tile(Engine& engine, Span call, const Content& body, Size region) {
  // A missing routine table and a missing entry in it end in the same error below.
  const auto layout_frame = engine.routines != nullptr ? engine.routines->layout_frame : nullptr;
  if (layout_frame == nullptr) {
    return utils::unexpected(
        error_at_span(call, SharedString("cannot lay out the body of a tiling: no layout engine is available")));
  }
  const auto library = engine.world.library();
  // Without a library the chain is empty and the body is laid out unstyled.
  const StyleChain base = library != nullptr ? StyleChain((*library)->styles) : StyleChain();
  Locator locator;
  const LayoutRegion one{region, Axes<bool>{false, false}};
  SELVO_TRY(Frame frame, layout_frame(engine, body, locator, base, one));
  return SharedTileFrame(std::make_shared<const LaidOutTile>(std::move(frame)));
}

// Turns the optional and automatic arguments into plain optionals, then leaves checks and
// resolution to Tiling::construct.
DiagResult<Value> tiling_construct(const CallSite& call, Spanned<std::optional<Smart<Axes<Length>>>> size,
                                   Spanned<Axes<Length>> spacing, Spanned<Axes<Rel>> offset,
                                   std::optional<Smart<RelativeTo>> relative, Content body) {
  std::optional<Spanned<Axes<Length>>> given;
  // An absent size and `auto` both leave `given` empty, so the tile takes the body's size. The
  // span travels along so that size errors point at the argument.
  if (size.v && size.v->custom()) given = Spanned<Axes<Length>>{*size.v->custom(), size.span};
  const std::optional<RelativeTo> placement = relative ? relative->custom() : std::nullopt;
  // The callback holds references to this call's locals, which is sound because construct runs it
  // before returning and does not store it.
  SELVO_TRY(Tiling tiling,
      Tiling::construct(call.span, given, spacing, offset, placement, [&](Size region) {
        return layout_tile(call.engine, call.span, body, region);
      }));
  return Value::from_tiling(std::move(tiling));
}

}  // namespace

// Kept at namespace scope since the constant type data below refers to it.
constexpr std::string_view kTilingKeywords[] = {"pattern"};

// Initialised at compile time, so it can be used while other statics are still being set up. The
// type and constructor are given as functions and are looked up only when called.
constinit const NativeTypeData kTilingType{
    .type = [] { return Type::of(Kind::Tiling); },
    .docs = "A repeating tiling fill.\n\n"
            "A tiling repeats one cell of content in a grid over the area it fills or "
            "strokes, and can be used wherever a paint is accepted: the fill and stroke of "
            "shapes, the fill of text, of table and grid cells and of pages.\n\n"
            "The cell's content is laid out once, with the default styles: set rules in "
            "force where `tiling` is called do not apply to it. Its size is the `size` "
            "argument, or the size of the laid-out content when that is `{auto}`.\n\n"
            "# Spacing\n"
            "`spacing` adds room between neighbouring cells; `offset` shifts the whole grid, "
            "relative parts measured against the cell size plus the spacing.",
    .source_file = "visualize/tiling_natives.cpp",
    .path = "Tiling",
    .keywords = kTilingKeywords,
    .constructor = [] { return &kTilingConstruct; },
};

}  // namespace selvo::library
