#include "selvo/library/layout/set_rules.hpp"

#include <optional>
#include <utility>

#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"

// The constructors and set rules of pad and scale, whose shorthands stand for several fields.

namespace selvo::library::layout {

namespace {

// The shorthands resolved into the four sides, read in exactly this order:
// rest, the positional, x, y, left, top, right, bottom. A positional
// length is consumed even when rest is given.
DiagResult<PadElem> take_pad_fields(Args& args) {
  SELVO_TRY(auto rest, arg::named_rel_length(args, "rest"));
  SELVO_TRY(auto positional, arg::find_rel_length(args));
  auto all = first_given(rest, positional);
  SELVO_TRY(auto x, arg::named_rel_length(args, "x"));
  SELVO_TRY(auto y, arg::named_rel_length(args, "y"));
  x = first_given(x, all);
  y = first_given(y, all);
  SELVO_TRY(auto left, arg::named_rel_length(args, "left"));
  SELVO_TRY(auto top, arg::named_rel_length(args, "top"));
  SELVO_TRY(auto right, arg::named_rel_length(args, "right"));
  SELVO_TRY(auto bottom, arg::named_rel_length(args, "bottom"));
  PadElem pad;
  pad.left = settable_from(first_given(left, x));
  pad.top = settable_from(first_given(top, y));
  pad.right = settable_from(first_given(right, x));
  pad.bottom = settable_from(first_given(bottom, y));
  return pad;
}

// The scale's fields, the positional factor standing for both axes unless
// they are named.
DiagResult<ScaleElem> take_scale_fields(Args& args) {
  ScaleElem scale;
  SELVO_TRY(auto factor, arg::find_smart_scale_amount(args));
  SELVO_TRY(auto x, arg::named_smart_scale_amount(args, "x"));
  scale.x = settable_from(first_given(x, factor));
  SELVO_TRY(auto y, arg::named_smart_scale_amount(args, "y"));
  scale.y = settable_from(first_given(y, factor));
  SELVO_TRY(auto origin, arg::named_alignment(args, "origin"));
  scale.origin = settable_from(origin);
  SELVO_TRY(auto reflow, arg::named_bool(args, "reflow"));
  scale.reflow = settable_from(reflow);
  return scale;
}

}  // namespace

DiagResult<Styles> PadElem::set(Engine&, Args& args) {
  return styles_of_given(take_pad_fields(args));
}

DiagResult<Content> PadElem::construct(Engine&, Args& args) {
  SELVO_TRY(PadElem pad, take_pad_fields(args));
  SELVO_TRY(pad.body, args.expect<Content>("body"));
  return Content::pack(std::move(pad));
}

DiagResult<Styles> ScaleElem::set(Engine&, Args& args) {
  return styles_of_given(take_scale_fields(args));
}

DiagResult<Content> ScaleElem::construct(Engine&, Args& args) {
  SELVO_TRY(ScaleElem scale, take_scale_fields(args));
  SELVO_TRY(scale.body, args.expect<Content>("body"));
  return Content::pack(std::move(scale));
}

}  // namespace selvo::library::layout
