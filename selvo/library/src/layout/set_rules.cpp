#include "selvo/library/layout/set_rules.hpp"

#include <optional>
#include <utility>

#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/layout.hpp"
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
DiagResult<void> set_page_fields(Args& args, Styles& styles, const std::optional<Paper>& paper) {
  SELVO_TRY(auto width, args.named<Smart<Length>>("width"));
  if (!width && paper) width = Smart<Length>(Length::from_abs(paper->width()));
  if (width) PageElem::set_width(styles, *width);
  SELVO_TRY(auto height, args.named<Smart<Length>>("height"));
  if (!height && paper) height = Smart<Length>(Length::from_abs(paper->height()));
  if (height) PageElem::set_height(styles, *height);
  SELVO_TRY(auto flipped, args.named<bool>("flipped"));
  if (flipped) PageElem::set_flipped(styles, *flipped);
  SELVO_TRY(auto margin, args.named<PageMargin>("margin"));
  if (margin) PageElem::set_margin(styles, *margin);
  SELVO_TRY(auto bleed, args.named<PageBleed>("bleed"));
  if (bleed) PageElem::set_bleed(styles, *bleed);
  SELVO_TRY(auto binding, args.named<Smart<page::Binding>>("binding"));
  if (binding) PageElem::set_binding(styles, *binding);
  SELVO_TRY(auto columns, args.named<NonZeroU64>("columns"));
  if (columns) PageElem::set_columns(styles, columns->get);
  SELVO_TRY(auto fill, args.named<Smart<std::optional<Paint>>>("fill"));
  if (fill) PageElem::set_fill(styles, *fill);
  SELVO_TRY(auto supplement, args.named<Smart<std::optional<Content>>>("supplement"));
  if (supplement) PageElem::set_supplement(styles, *supplement);
  // The vertical part of the page number's alignment is an edge: top or
  // bottom, never horizon.
  SELVO_TRY(auto number_align, args.named_spanned<Alignment>("number-align"));
  if (number_align) {
    if (auto y = number_align->v.y(); y == VAlignment::Horizon) {
      auto outer = FromValue<OuterVAlignment>::cast(Alignment(*y).into_value());
      return utils::unexpected(cast_error(number_align->span, outer.error()));
    }
    PageElem::set_number_align(styles, number_align->v);
  }
  SELVO_TRY(auto header, args.named<Smart<std::optional<Content>>>("header"));
  if (header) PageElem::set_header(styles, *header);
  SELVO_TRY(auto ascent, args.named<Rel>("header-ascent"));
  if (ascent) PageElem::set_header_ascent(styles, *ascent);
  SELVO_TRY(auto footer, args.named<Smart<std::optional<Content>>>("footer"));
  if (footer) PageElem::set_footer(styles, *footer);
  SELVO_TRY(auto descent, args.named<Rel>("footer-descent"));
  if (descent) PageElem::set_footer_descent(styles, *descent);
  SELVO_TRY(auto background, args.named<std::optional<Content>>("background"));
  if (background) PageElem::set_background(styles, *background);
  SELVO_TRY(auto foreground, args.named<std::optional<Content>>("foreground"));
  if (foreground) PageElem::set_foreground(styles, *foreground);
  return {};
}

// The paper: the last named one, else the first positional paper name.
DiagResult<std::optional<Paper>> take_paper(Args& args) {
  SELVO_TRY(auto named, args.named<Paper>("paper"));
  if (named) return named;
  return args.find<Paper>();
}

struct PadSides {
  std::optional<Rel> left, top, right, bottom;
};

// The shorthands resolved into the four sides, read in exactly this order:
// rest, the positional, x, y, left, top, right, bottom. A positional
// length is consumed even when rest is given.
DiagResult<PadSides> take_pad_sides(Args& args) {
  SELVO_TRY(auto rest, args.named<Rel>("rest"));
  SELVO_TRY(auto positional, args.find<Rel>());
  auto all = first_of(rest, positional);
  SELVO_TRY(auto x, args.named<Rel>("x"));
  SELVO_TRY(auto y, args.named<Rel>("y"));
  x = first_of(x, all);
  y = first_of(y, all);
  SELVO_TRY(auto left, args.named<Rel>("left"));
  SELVO_TRY(auto top, args.named<Rel>("top"));
  SELVO_TRY(auto right, args.named<Rel>("right"));
  SELVO_TRY(auto bottom, args.named<Rel>("bottom"));
  return PadSides{first_of(left, x), first_of(top, y), first_of(right, x), first_of(bottom, y)};
}

// The block's fields in field order, the spacing shorthand applied to
// `above` and `below`.
DiagResult<BlockElem> take_block_fields(Args& args) {
  BlockElem block;
  SELVO_TRY(auto width, args.named<Smart<Rel>>("width"));
  block.width = settable_from(std::move(width));
  SELVO_TRY(auto height, args.named<Sizing>("height"));
  block.height = settable_from(std::move(height));
  SELVO_TRY(auto breakable, args.named<bool>("breakable"));
  block.breakable = settable_from(breakable);
  SELVO_TRY(auto fill, args.named<std::optional<Paint>>("fill"));
  block.fill = settable_from(std::move(fill));
  SELVO_TRY(auto radius, args.named<Corners<std::optional<Rel>>>("radius"));
  block.radius = settable_from(std::move(radius));
  SELVO_TRY(auto inset, args.named<Sides<std::optional<Rel>>>("inset"));
  block.inset = settable_from(std::move(inset));
  SELVO_TRY(auto outset, args.named<Sides<std::optional<Rel>>>("outset"));
  block.outset = settable_from(std::move(outset));
  SELVO_TRY(auto spacing, args.named<Smart<Spacing>>("spacing"));
  SELVO_TRY(auto above, args.named<Smart<Spacing>>("above"));
  block.above = settable_from(first_of(above, spacing));
  SELVO_TRY(auto below, args.named<Smart<Spacing>>("below"));
  block.below = settable_from(first_of(below, spacing));
  SELVO_TRY(auto clip, args.named<bool>("clip"));
  block.clip = settable_from(clip);
  SELVO_TRY(auto sticky, args.named<bool>("sticky"));
  block.sticky = settable_from(sticky);
  SELVO_TRY(auto body, args.find<std::optional<BlockBody>>());
  block.body = settable_from(std::move(body));
  return block;
}

// The scale's fields, the positional factor standing for both axes unless
// they are named.
DiagResult<ScaleElem> take_scale_fields(Args& args) {
  ScaleElem scale;
  SELVO_TRY(auto factor, args.find<Smart<ScaleAmount>>());
  SELVO_TRY(auto x, args.named<Smart<ScaleAmount>>("x"));
  scale.x = settable_from(first_of(x, factor));
  SELVO_TRY(auto y, args.named<Smart<ScaleAmount>>("y"));
  scale.y = settable_from(first_of(y, factor));
  SELVO_TRY(auto origin, args.named<Alignment>("origin"));
  scale.origin = settable_from(origin);
  SELVO_TRY(auto reflow, args.named<bool>("reflow"));
  scale.reflow = settable_from(reflow);
  return scale;
}

template <class T, class Set>
void set_if(Styles& styles, const Settable<T>& field, Set set) {
  if (field.is_set()) set(styles, field.get());
}

Content pagebreak(bool boundary) {
  PagebreakElem elem;
  elem.weak = true;
  if (boundary) elem.boundary = true;
  return Content::pack(std::move(elem));
}

}  // namespace

DiagResult<Styles> set_page(Args& args) {
  Styles styles;
  SELVO_TRY(auto paper, take_paper(args));
  SELVO_CHECK(set_page_fields(args, styles, paper));
  return styles;
}

DiagResult<Content> PageElem::construct(Engine&, Args& args) {
  SELVO_TRY(Styles styles, set_page(args));
  SELVO_TRY(Content body, args.expect<Content>("body"));
  std::vector<Content> children{pagebreak_weak_singleton(), Content::pack(FlushElem{}),
                                std::move(body), pagebreak_boundary_singleton()};
  return Content::pack(foundations::StyledElem{
      Content::pack(foundations::SequenceElem{std::move(children)}), std::move(styles)});
}

DiagResult<Styles> set_pad(Args& args) {
  SELVO_TRY(PadSides sides, take_pad_sides(args));
  Styles styles;
  if (sides.left) PadElem::set_left(styles, *sides.left);
  if (sides.top) PadElem::set_top(styles, *sides.top);
  if (sides.right) PadElem::set_right(styles, *sides.right);
  if (sides.bottom) PadElem::set_bottom(styles, *sides.bottom);
  return styles;
}

DiagResult<Content> PadElem::construct(Engine&, Args& args) {
  SELVO_TRY(PadSides sides, take_pad_sides(args));
  SELVO_TRY(Content body, args.expect<Content>("body"));
  return Content::pack(PadElem{settable_from(sides.left), settable_from(sides.top),
                               settable_from(sides.right), settable_from(sides.bottom),
                               std::move(body)});
}

DiagResult<Styles> set_block(Args& args) {
  SELVO_TRY(BlockElem block, take_block_fields(args));
  Styles styles;
  set_if(styles, block.width, &BlockElem::set_width);
  set_if(styles, block.height, &BlockElem::set_height);
  set_if(styles, block.breakable, &BlockElem::set_breakable);
  set_if(styles, block.fill, &BlockElem::set_fill);
  set_if(styles, block.radius, &BlockElem::set_radius);
  set_if(styles, block.inset, &BlockElem::set_inset);
  set_if(styles, block.outset, &BlockElem::set_outset);
  set_if(styles, block.above, &BlockElem::set_above);
  set_if(styles, block.below, &BlockElem::set_below);
  set_if(styles, block.clip, &BlockElem::set_clip);
  set_if(styles, block.sticky, &BlockElem::set_sticky);
  set_if(styles, block.body, &BlockElem::set_body);
  return styles;
}

DiagResult<Content> BlockElem::construct(Engine&, Args& args) {
  SELVO_TRY(BlockElem block, take_block_fields(args));
  return Content::pack(std::move(block));
}

DiagResult<Styles> set_scale(Args& args) {
  SELVO_TRY(ScaleElem scale, take_scale_fields(args));
  Styles styles;
  set_if(styles, scale.x, &ScaleElem::set_x);
  set_if(styles, scale.y, &ScaleElem::set_y);
  set_if(styles, scale.origin, &ScaleElem::set_origin);
  set_if(styles, scale.reflow, &ScaleElem::set_reflow);
  return styles;
}

DiagResult<Content> ScaleElem::construct(Engine&, Args& args) {
  SELVO_TRY(ScaleElem scale, take_scale_fields(args));
  SELVO_TRY(scale.body, args.expect<Content>("body"));
  return Content::pack(std::move(scale));
}

DiagResult<Styles> set_v(Args& args) {
  SELVO_TRY(auto weak, args.named<bool>("weak"));
  Styles styles;
  if (weak) VElem::set_weak(styles, *weak);
  VElem::set_internal_2(styles, false);
  return styles;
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
