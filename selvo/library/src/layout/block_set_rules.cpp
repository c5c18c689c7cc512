/*
 * Reads a block's arguments into a `BlockElem`, which either becomes styles for a set rule or is
 * packed as content. Both entry points share `take_block_fields`, so they accept the same
 * arguments and report the same errors. The arguments are taken one after another, and the first
 * that fails ends the reading.
 */
#include "selvo/library/layout/set_rules.hpp"

#include <optional>
#include <utility>

#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"

// The block's constructor and set rule, apart from the other kinds' for a file each of moderate
// compile cost.

namespace selvo::library::layout {

namespace {

// The block's fields in field order, the spacing shorthand applied to
// `above` and `below`.
DiagResult<BlockElem> take_block_fields(Args& args) {
  BlockElem block;
  SELVO_TRY(auto width, arg::named_smart_rel_length(args, "width"));
  block.width = settable_from(std::move(width));
  SELVO_TRY(auto height, arg::named_sizing(args, "height"));
  block.height = settable_from(std::move(height));
  SELVO_TRY(auto breakable, arg::named_bool(args, "breakable"));
  block.breakable = settable_from(breakable);
  SELVO_TRY(auto fill, arg::named_option_paint(args));
  block.fill = settable_from(std::move(fill));
  SELVO_TRY(auto stroke, arg::named_sides_option_option_stroke(args));
  block.stroke = settable_from(std::move(stroke));
  SELVO_TRY(auto radius, arg::named_corners_option_rel_length(args));
  block.radius = settable_from(std::move(radius));
  SELVO_TRY(auto inset, arg::named_sides_option_rel_length(args, "inset"));
  block.inset = settable_from(std::move(inset));
  SELVO_TRY(auto outset, arg::named_sides_option_rel_length(args, "outset"));
  block.outset = settable_from(std::move(outset));
  // `spacing` has no field of its own and only stands in for `above` and `below`. With `spacing:
  // 10pt, above: 4pt`, the block gets 4pt above and 10pt below.
  SELVO_TRY(auto spacing, arg::named_smart_spacing(args, "spacing"));
  SELVO_TRY(auto above, arg::named_smart_spacing(args, "above"));
  // `spacing` is needed again for `below`, so it must not be moved from here.
  block.above = settable_from(first_given(above, spacing));
  SELVO_TRY(auto below, arg::named_smart_spacing(args, "below"));
  block.below = settable_from(first_given(below, spacing));
  SELVO_TRY(auto clip, arg::named_bool(args, "clip"));
  block.clip = settable_from(clip);
  SELVO_TRY(auto sticky, arg::named_bool(args, "sticky"));
  block.sticky = settable_from(sticky);
  SELVO_TRY(auto body, arg::find_option_block_body(args));
  block.body = settable_from(std::move(body));
  return block;
}

}  // namespace

DiagResult<Styles> BlockElem::set(Engine&, Args& args) {
  // The result is handed over whole, error included, so there is no `SELVO_TRY` as in `construct`.
  return styles_of_given(take_block_fields(args));
}

DiagResult<Content> BlockElem::construct(Engine&, Args& args) {
  SELVO_TRY(BlockElem block, take_block_fields(args));
  return Content::pack(std::move(block));
}

}  // namespace selvo::library::layout
