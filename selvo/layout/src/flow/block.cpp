// Blocks as the flow lays them out: the body in the block's width, whole or
// across regions, each child with a one-entry cache of its last answer.
// Sizing beyond width and height (inset, fill, stroke, clipping, links)
// belongs to block layout proper and is not done here.

#include <optional>
#include <utility>
#include <variant>

#include "flow/flow.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/style/resolve.hpp"

namespace selvo::layout::flow {
namespace {

using library::BlockBody;
using library::layout::BlockElem;

struct BlockFields {
  std::optional<BlockBody> body;
  library::Smart<Rel> width;
  library::Sizing height;
};

BlockFields fields(const BlockChild& child) {
  const auto& elem = library::fields_of<BlockElem>(*child.elem);
  return {library::own_or_styles<BlockElem>(elem.body, child.styles, BlockElem::kBody, std::optional<BlockBody>()),
          library::own_or_styles<BlockElem>(elem.width, child.styles, BlockElem::kWidth, library::Smart<Rel>()),
          library::own_or_styles<BlockElem>(elem.height, child.styles, BlockElem::kHeight, library::Sizing())};
}

// The block's own width in `width`, and whether it fills it.
std::pair<Abs, bool> block_width(const BlockFields& block, const StyleChain& styles, Abs width,
                                 bool expand) {
  if (block.width.is_auto()) return {width, expand};
  return {block.width.custom()->resolve(width, library::resolve_font_size(styles)), true};
}

}  // namespace

DiagResult<Frame> unbreakable_block(UnbreakableBlockChild& child, Engine& engine,
                                    const LayoutRegion& region) {
  const utils::Hash128 key = utils::hash128(std::make_pair(region.size, region.expand));
  if (child.cache && child.cache->first == key) return child.cache->second;

  const BlockFields block = fields(child);
  auto [width, expand_x] = block_width(block, child.styles, region.size.x, region.expand.x);
  // A block of automatic height is as high as its body, whatever the
  // region asks.
  Abs height = region.size.y;
  bool expand_y = false;
  if (const auto* rel = std::get_if<Rel>(&block.height.v)) {
    height = rel->resolve(region.size.y, library::resolve_font_size(child.styles));
    expand_y = true;
  } else if (block.height.is_fractional()) {
    expand_y = true;
  }
  const LayoutRegion inner{Size{width, height}, {expand_x, expand_y}};

  DiagResult<Frame> frame = Frame::soft(Size{expand_x ? width : Abs::zero(),
                                             expand_y ? height : Abs::zero()});
  Locator locator = child.locator;
  if (block.body) {
    if (const auto* content = std::get_if<Content>(&block.body->v)) {
      frame = layout_frame(engine, *content, locator, child.styles, inner);
    } else if (const auto* single = std::get_if<library::BlockSingleCallback>(&block.body->v)) {
      frame = single->f(single->captured, engine, locator, child.styles, inner);
    } else {
      const auto& multi = std::get<library::BlockMultiCallback>(block.body->v);
      DiagResult<Fragment> fragment =
          multi.f(multi.captured, engine, locator, child.styles, Regions::one(inner));
      frame = fragment ? DiagResult<Frame>(std::move(*fragment).into_frame())
                       : DiagResult<Frame>(utils::unexpected(std::move(fragment).error()));
    }
  }
  child.cache.emplace(key, frame);
  return frame;
}

DiagResult<Fragment> breakable_block(BreakableBlockChild& child, Engine& engine,
                                     const Regions& regions) {
  const utils::Hash128 key = regions_hash(regions);
  if (child.cache && child.cache->first == key) return child.cache->second;

  const BlockFields block = fields(child);
  auto [width, expand_x] = block_width(block, child.styles, regions.size.x, regions.expand.x);
  Regions inner = regions;
  inner.size.x = width;
  inner.expand = {expand_x, !block.height.is_auto()};

  DiagResult<Fragment> fragment = Fragment(Frame::soft(Size{expand_x ? width : Abs::zero(),
                                                            Abs::zero()}));
  Locator locator = child.locator;
  if (block.body) {
    if (const auto* content = std::get_if<Content>(&block.body->v)) {
      fragment = layout_fragment(engine, *content, locator, child.styles, inner);
    } else if (const auto* multi = std::get_if<library::BlockMultiCallback>(&block.body->v)) {
      fragment = multi->f(multi->captured, engine, locator, child.styles, inner);
    } else {
      const auto& single = std::get<library::BlockSingleCallback>(block.body->v);
      DiagResult<Frame> frame = single.f(single.captured, engine, locator, child.styles,
                                         LayoutRegion{inner.size, inner.expand});
      fragment = frame ? DiagResult<Fragment>(Fragment(std::move(*frame)))
                       : DiagResult<Fragment>(utils::unexpected(std::move(frame).error()));
    }
  }
  child.cache.emplace(key, fragment);
  return fragment;
}

}  // namespace selvo::layout::flow
