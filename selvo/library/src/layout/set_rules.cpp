#include "selvo/library/layout/set_rules.hpp"

#include <optional>
#include <utility>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/flush_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"

namespace selvo::library::layout {

namespace {

template <class T>
std::optional<T> first_of(std::optional<T> a, std::optional<T> b) {
  return a ? std::move(a) : std::move(b);
}

// The page set rule's fields past the paper, in field order.
DiagResult<PageElem::Settings> take_page_settings(Args& args, const std::optional<Paper>& paper) {
  PageElem::Settings settings;
  SELVO_TRY(auto width, arg::named_smart_length(args, "width"));
  if (!width && paper) width = Smart<Length>(Length::from_abs(paper->width()));
  settings.width = settable_from(std::move(width));
  SELVO_TRY(auto height, arg::named_smart_length(args, "height"));
  if (!height && paper) height = Smart<Length>(Length::from_abs(paper->height()));
  settings.height = settable_from(std::move(height));
  SELVO_TRY(auto flipped, arg::named_bool(args, "flipped"));
  settings.flipped = settable_from(flipped);
  SELVO_TRY(auto margin, args.named<PageMargin>("margin"));
  settings.margin = settable_from(std::move(margin));
  SELVO_TRY(auto bleed, args.named<PageBleed>("bleed"));
  settings.bleed = settable_from(std::move(bleed));
  SELVO_TRY(auto binding, args.named<Smart<page::Binding>>("binding"));
  settings.binding = settable_from(binding);
  SELVO_TRY(auto columns, arg::named_nonzero_usize(args, "columns"));
  if (columns) settings.columns = columns->get;
  SELVO_TRY(auto fill, arg::named_smart_option_paint(args));
  settings.fill = settable_from(std::move(fill));
  SELVO_TRY(auto numbering, arg::named_option_numbering(args));
  settings.numbering = settable_from(std::move(numbering));
  SELVO_TRY(auto supplement, arg::named_smart_option_content(args, "supplement"));
  settings.supplement = settable_from(std::move(supplement));
  // The vertical part of the page number's alignment is an edge: top or
  // bottom, never horizon.
  SELVO_TRY(auto number_align, args.named_spanned<Alignment>("number-align"));
  if (number_align) {
    if (auto y = number_align->v.y(); y == VAlignment::Horizon) {
      auto outer = FromValue<OuterVAlignment>::cast(Alignment(*y).into_value());
      return utils::unexpected(cast_error(number_align->span, outer.error()));
    }
    settings.number_align = number_align->v;
  }
  SELVO_TRY(auto header, arg::named_smart_option_content(args, "header"));
  settings.header = settable_from(std::move(header));
  SELVO_TRY(auto ascent, arg::named_rel_length(args, "header-ascent"));
  settings.header_ascent = settable_from(ascent);
  SELVO_TRY(auto footer, arg::named_smart_option_content(args, "footer"));
  settings.footer = settable_from(std::move(footer));
  SELVO_TRY(auto descent, arg::named_rel_length(args, "footer-descent"));
  settings.footer_descent = settable_from(descent);
  SELVO_TRY(auto background, arg::named_option_content(args, "background"));
  settings.background = settable_from(std::move(background));
  SELVO_TRY(auto foreground, arg::named_option_content(args, "foreground"));
  settings.foreground = settable_from(std::move(foreground));
  return settings;
}

// The paper: the last named one, else the first positional paper name.
DiagResult<std::optional<Paper>> take_paper(Args& args) {
  SELVO_TRY(auto named, args.named<Paper>("paper"));
  if (named) return named;
  return args.find<Paper>();
}

// The shorthands resolved into the four sides, read in exactly this order:
// rest, the positional, x, y, left, top, right, bottom. A positional
// length is consumed even when rest is given.
DiagResult<PadElem> take_pad_fields(Args& args) {
  SELVO_TRY(auto rest, arg::named_rel_length(args, "rest"));
  SELVO_TRY(auto positional, arg::find_rel_length(args));
  auto all = first_of(rest, positional);
  SELVO_TRY(auto x, arg::named_rel_length(args, "x"));
  SELVO_TRY(auto y, arg::named_rel_length(args, "y"));
  x = first_of(x, all);
  y = first_of(y, all);
  SELVO_TRY(auto left, arg::named_rel_length(args, "left"));
  SELVO_TRY(auto top, arg::named_rel_length(args, "top"));
  SELVO_TRY(auto right, arg::named_rel_length(args, "right"));
  SELVO_TRY(auto bottom, arg::named_rel_length(args, "bottom"));
  PadElem pad;
  pad.left = settable_from(first_of(left, x));
  pad.top = settable_from(first_of(top, y));
  pad.right = settable_from(first_of(right, x));
  pad.bottom = settable_from(first_of(bottom, y));
  return pad;
}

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
  SELVO_TRY(auto spacing, arg::named_smart_spacing(args, "spacing"));
  SELVO_TRY(auto above, arg::named_smart_spacing(args, "above"));
  block.above = settable_from(first_of(above, spacing));
  SELVO_TRY(auto below, arg::named_smart_spacing(args, "below"));
  block.below = settable_from(first_of(below, spacing));
  SELVO_TRY(auto clip, arg::named_bool(args, "clip"));
  block.clip = settable_from(clip);
  SELVO_TRY(auto sticky, arg::named_bool(args, "sticky"));
  block.sticky = settable_from(sticky);
  SELVO_TRY(auto body, arg::find_option_block_body(args));
  block.body = settable_from(std::move(body));
  return block;
}

// The scale's fields, the positional factor standing for both axes unless
// they are named.
DiagResult<ScaleElem> take_scale_fields(Args& args) {
  ScaleElem scale;
  SELVO_TRY(auto factor, arg::find_smart_scale_amount(args));
  SELVO_TRY(auto x, arg::named_smart_scale_amount(args, "x"));
  scale.x = settable_from(first_of(x, factor));
  SELVO_TRY(auto y, arg::named_smart_scale_amount(args, "y"));
  scale.y = settable_from(first_of(y, factor));
  SELVO_TRY(auto origin, arg::named_alignment(args, "origin"));
  scale.origin = settable_from(origin);
  SELVO_TRY(auto reflow, arg::named_bool(args, "reflow"));
  scale.reflow = settable_from(reflow);
  return scale;
}

Content pagebreak(bool boundary) {
  PagebreakElem elem;
  elem.weak = true;
  if (boundary) elem.boundary = true;
  return Content::pack(std::move(elem));
}

}  // namespace

DiagResult<Styles> PageElem::set(Engine&, Args& args) {
  SELVO_TRY(auto paper, take_paper(args));
  SELVO_TRY(Settings settings, take_page_settings(args, paper));
  Styles styles;
  push_given_fields<PageElem>(styles, settings, FieldStore::StyleOnly);
  return styles;
}

DiagResult<Content> PageElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Styles styles, set(engine, args));
  SELVO_TRY(Content body, args.expect<Content>("body"));
  std::vector<Content> children{pagebreak_weak_singleton(), Content::pack(FlushElem{}),
                                std::move(body), pagebreak_boundary_singleton()};
  return Content::pack(foundations::StyledElem{
      Content::pack(foundations::SequenceElem{std::move(children)}), std::move(styles)});
}

DiagResult<Styles> PadElem::set(Engine&, Args& args) {
  return styles_of_given(take_pad_fields(args));
}

DiagResult<Content> PadElem::construct(Engine&, Args& args) {
  SELVO_TRY(PadElem pad, take_pad_fields(args));
  SELVO_TRY(pad.body, args.expect<Content>("body"));
  return Content::pack(std::move(pad));
}

DiagResult<Styles> BlockElem::set(Engine&, Args& args) {
  return styles_of_given(take_block_fields(args));
}

DiagResult<Content> BlockElem::construct(Engine&, Args& args) {
  SELVO_TRY(BlockElem block, take_block_fields(args));
  return Content::pack(std::move(block));
}

DiagResult<Styles> ScaleElem::set(Engine&, Args& args) {
  return styles_of_given(take_scale_fields(args));
}

DiagResult<Content> ScaleElem::construct(Engine&, Args& args) {
  SELVO_TRY(ScaleElem scale, take_scale_fields(args));
  SELVO_TRY(scale.body, args.expect<Content>("body"));
  return Content::pack(std::move(scale));
}

const Content& pagebreak_weak_singleton() {
  static const Content kBreak = pagebreak(false);
  return kBreak;
}

const Content& pagebreak_boundary_singleton() {
  static const Content kBreak = pagebreak(true);
  return kBreak;
}

}  // namespace selvo::library::layout
