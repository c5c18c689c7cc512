// The routines of the small math kinds: groups, multi-row blocks, glyphs,
// numbers, text, under- and overlines, boxes, external content and fenced
// groups, and the dispatch of a component to the routine of its kind.

#include "math/constructs.hpp"

#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <string>
#include <utility>

#include "math/glyph.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/layout/inline/collect.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/math/alphanumeric.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/math_constants.hpp"
#include "selvo/library/text/shaping.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::layout::math {

using ir::MathKind;
using library::math::EquationElem;

namespace {

// ---- Kind routines ------------------------------------------------------------------------

DiagResult<void> group_layout(MathLayoutState& ctx, MathItem& item, const Component& c, const StyleChain& styles) {
  // Collecting the group item itself does not lead back into this routine, because
  // collect_fragments walks a group's children and emits those instead of dispatching the group
  // again.
  SELVO_TRY(MathFragment fragment, ctx.collect_single(item, styles));
  // The three metrics are read before the fragment is moved into its frame and written back after
  // from_frame, which receives only a frame and cannot know them. Without them, scripts around a
  // group of one glyph would lose that glyph's attachment points.
  const Abs italic = fragment.italic_correction();
  const Abs top = fragment.top_attach();
  const Abs bottom = fragment.bottom_attach();
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(fragment).to_frame());
  box.italic_correction = italic;
  box.top_attach = top;
  box.bottom_attach = bottom;
  ctx.push(std::move(box));
  return {};
}

// The rows become one frame and are pushed as a single box. The baseline that the row builder
// chose stands unless the payload asks for centring.
DiagResult<void> multiline_layout(MathLayoutState& ctx, ir::MultilinePayload& payload, const Component& c,
                                  const StyleChain& styles) {
  SELVO_TRY(MathRunFrameBuilder rows, MathRunFrameBuilder::from_rows(payload.rows, ctx, styles));
  Frame frame = std::move(rows).finish(false);
  if (payload.centered) {
    // The baseline is measured down from the top, so half the height plus the axis height puts the
    // middle of the block on the math axis. A block 30 high with an axis height of 2.5 gets its
    // baseline at 17.5, and its middle, at 15, then lies 2.5 above the baseline.
    const Abs axis = library::resolve(ctx.font().math().axis_height, styles);
    frame.set_baseline(frame.height() / 2.0 + axis);
  }
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

// Looks for the dotless i and j, both as plain letters and as mathematical italic ones. They are
// the same four code points that glyph_layout maps back to ordinary letters, so the two lists have
// to change together.
bool has_dotless_letter(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = utils::utf8::next(text, at);
    if (c == 0x0131 || c == 0x0237 || c == 0x1D6A4 || c == 0x1D6A5) return true;
  }
  return false;
}

// Asks HarfBuzz twice: the first call, without a buffer, returns only the number of GSUB feature
// tags, and the second fills a buffer of that size. The search stops at the count the second call
// wrote back, and a face without such features yields an empty range and so false.
bool font_has_dtls(const FontInstance& font) {
  hb_face_t* face = hb_font_get_face(font.face());
  const unsigned total = hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, nullptr, nullptr);
  std::vector<hb_tag_t> tags(total);
  unsigned count = total;
  hb_ot_layout_table_get_feature_tags(face, HB_OT_TAG_GSUB, 0, &count, tags.data());
  return std::find(tags.begin(), tags.begin() + count, HB_TAG('d', 't', 'l', 's')) != tags.begin() + count;
}

// Shapes one glyph item, stretched by whatever requests the record carries. Any target has to be
// set with set_stretch_target before this runs, as fenced_layout does for its fences and middle
// delimiters.
void glyph_layout(MathLayoutState& ctx, const ir::GlyphRecord& glyph, const Component& c, const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math glyph layout", c.props.span.number());
  std::string text = glyph.text;
  std::vector<ShapingFeature> features;
  if (glyph.flac) features.push_back({HB_TAG('f', 'l', 'a', 'c'), 1});
  // Both conditions are needed: without the feature in the font, turning a dotless letter into an
  // ordinary one would bring its dot back, so the text then stays as it is.
  if (has_dotless_letter(text) && font_has_dtls(ctx.font())) {
    // The font draws its dotless forms of the ordinary letters.
    const library::Element eq = EquationElem::elem();
    // Each lookup gives null when the chain does not set the field. The call below then falls back
    // to no variant, not bold and a default Smart value for italic.
    const auto* variant = styles.find_as<std::optional<library::MathAlphabet>>(eq, EquationElem::kInternal7);
    const auto* bold = styles.find_as<bool>(eq, EquationElem::kInternal9);
    const auto* italic = styles.find_as<library::Smart<bool>>(eq, EquationElem::kInternal10);
    std::string rebuilt;
    for (std::size_t at = 0; at < glyph.text.size();) {
      char32_t ch = utils::utf8::next(glyph.text, at);
      if (ch == 0x0131 || ch == 0x1D6A4) ch = U'i';
      if (ch == 0x0237 || ch == 0x1D6A5) ch = U'j';
      // The letter is styled again after the replacement because a plain i or j has lost the
      // alphabet that the original code point may have carried.
      library::math::append_styled(rebuilt, ch, variant != nullptr ? *variant : std::nullopt,
                                   bold != nullptr && *bold, italic != nullptr ? *italic : library::Smart<bool>());
    }
    text = std::move(rebuilt);
    features.push_back({HB_TAG('d', 't', 'l', 's'), 1});
  }
  std::optional<GlyphFragment> g = glyph_stretch(ctx.engine(), text, features, glyph.horizontal, glyph.vertical,
                                                 styles, c.props.span, c.props.size, glyph.math_class);
  // Text that yields no glyph adds nothing to the run, and this is not reported as an error.
  if (!g) return;
  // The test uses the class of the glyph record, while the class stored on the fragment comes from
  // the component's properties. A large operator that was given another class is therefore still
  // centred on the axis.
  if (glyph.math_class == MathClass::Large) g->center_on_axis();
  g->math_class = c.props.math_class.value_or(MathClass::Normal);
  ctx.push(std::move(*g));
}

// Sets a number character by character and joins the glyphs into one box, so that it spaces and
// takes scripts as a unit. A character for which glyph_for_char returns nothing is left out, and
// an empty number still pushes a box.
void number_layout(MathLayoutState& ctx, const ir::NumberPayload& number, const Component& c,
                   const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math number layout", c.props.span.number());
  Fragments glyphs;
  const std::string_view text = number.text;
  for (std::size_t at = 0; at < text.size();) {
    const char32_t ch = utils::utf8::next(text, at);
    if (std::optional<GlyphFragment> g = glyph_for_char(ctx.engine(), styles, ch, c.props.span)) {
      glyphs.emplace_back(std::move(*g));
    }
  }
  std::vector<Fragments> segments;
  // The whole number is one segment, and the empty list passed beside it means there are no
  // alignment points to honour.
  segments.push_back(std::move(glyphs));
  Frame frame = segments_into_frame(std::move(segments), {}, SegmentAnchor::EndAtPoint, std::nullopt);
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  box.counts_as_text = true;
  ctx.push(std::move(box));
}

DiagResult<void> text_layout(MathLayoutState& ctx, ir::TextPayload& payload, const Component& c,
                             const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math text layout", c.props.span.number());
  library::text::TextElem text{};
  text.text = library::Str(payload.text);
  const Content content = Content::pack(std::move(text)).spanned(c.props.span);
  // The layout works on a copy, so the payload's locator stays as it was. An item can be laid out
  // more than once, as a fenced body is when it has middle delimiters, and each pass then starts
  // from the same locator.
  library::Locator locator = payload.locator;
  // Infinite width keeps the text from being broken at the edge of the page or column, and the two
  // false flags keep the frame from expanding to fill the region.
  const library::LayoutRegion unbounded{Size{Abs::inf(), Abs::inf()}, {false, false}};
  SELVO_TRY(Frame frame, layout_frame(ctx.engine(), content, locator, styles, unbounded));
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  box.counts_as_text = true;
  ctx.push(std::move(box));
  return {};
}

// Places a rule over or under a body. Gap, rule thickness and extra room come from the font's math
// constants at the body's own size, so a line over a script-sized body is scaled down with it.
DiagResult<void> line_layout(MathLayoutState& ctx, ir::LineRecord& line, const Component& c,
                             const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math line layout", c.props.span.number());
  SELVO_TRY(MathFragment body, ctx.collect_single(line.body, styles));
  Abs s;
  // A copy, since a glyph body replaces it with the font it was shaped in. Bodies of other kinds
  // keep the current math font and differ only in the size they use.
  FontInstance font = ctx.font();
  if (const GlyphFragment* g = body.glyph()) {
    s = g->run.size;
    font = g->run.font;
  } else if (const MathBox* b = body.box()) {
    s = b->font_size;
  } else {
    const Component* own = line.body.component();
    s = resolved_text_size(own != nullptr ? own->styles : styles);
  }
  // All metrics are taken here because the body is moved into the frame further down.
  const Abs w = body.width();
  const Abs h = body.height();
  const Abs a = body.ascent();
  const Abs ic = body.italic_correction();
  const bool text_like = body.counts_as_text();
  const library::MathConstants& constants = font.math();
  const bool under = line.position == 1;
  const Abs gap = (under ? constants.underbar_vertical_gap : constants.overbar_vertical_gap).at_size(s);
  const Abs thickness = (under ? constants.underbar_rule_thickness : constants.overbar_rule_thickness).at_size(s);
  const Abs extra = (under ? constants.underbar_extra_descender : constants.overbar_extra_ascender).at_size(s);
  // With a body 10 high, a gap of 1.5, a rule 0.5 thick and 0.5 extra, the total is 2.5 and the
  // frame is 12.5 high. An underline is centred at 11.75. An overline is centred at 0.75, with the
  // body starting at 2.5, which leaves 1.5 between the rule's lower edge and the body.
  const Abs total = extra + thickness + gap;

  Frame frame = Frame::soft(Size{w, h + total});
  Point body_at;
  Abs centre;
  Abs length = w;
  if (under) {
    centre = h + gap + thickness / 2.0;
    frame.set_baseline(a);
    // The italic correction measures how far a slanted body leans out at its top right, so a rule
    // below the body stops short by that amount while one above it keeps the full width.
    length = w - ic;
  } else {
    body_at = Point{Abs::zero(), total};
    centre = extra + thickness / 2.0;
    // The body moved down by the total, so its baseline moves down by the same amount and the text
    // stays level with its neighbours.
    frame.set_baseline(a + total);
  }
  frame.push_frame(body_at, std::move(body).to_frame());
  push_bar(frame, Point{Abs::zero(), centre}, length, thickness, styles, c.props.span);
  MathBox box = MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame));
  box.italic_correction = ic;
  box.counts_as_text = text_like;
  ctx.push(std::move(box));
  return {};
}

// A math construct without a layout of its own says so instead of vanishing.
void warn_unbuilt(MathLayoutState& ctx, const Component& c) {
  ctx.engine().sink.warn(library::SourceDiagnostic::warning(c.props.span, "this math construct is not laid out yet"));
}

DiagResult<void> box_layout(MathLayoutState& ctx, const ir::BoxPayload& payload, const Component& c,
                            const StyleChain& styles) {
  SELVO_TRY(Frame frame, inline_::layout_inline_box(ctx.engine(), *payload.elem, payload.locator, styles,
                                                     ctx.base_region().size));
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

DiagResult<void> external_layout(MathLayoutState& ctx, const ir::ExternalPayload& payload, const Component& c,
                                 const StyleChain& styles) {
  if (payload.content->elem().capability<library::MathMarker>() != nullptr) {
    // A math construct that resolution passed on whole: laid out as content
    // it would become an equation again and recurse without end.
    warn_unbuilt(ctx, c);
    return {};
  }
  // Copied for the same reason as in text_layout. Unlike text, this content is laid out against
  // the base region, so sizes relative to the region can resolve.
  library::Locator locator = payload.locator;
  SELVO_TRY(Frame frame, layout_frame(ctx.engine(), *payload.content, locator, styles, ctx.base_region()));
  // Content that set a baseline keeps it. Anything else, such as a picture, is centred on the math
  // axis by the same sum as a centred multi-row block.
  if (!frame.has_baseline()) {
    const Abs axis = library::resolve(ctx.font().math().axis_height, styles);
    frame.set_baseline(frame.height() / 2.0 + axis);
  }
  ctx.push(MathBox::from_frame(c.props.size, c.props.math_class, styles, std::move(frame)));
  return {};
}

// ---- Fenced groups -------------------------------------------------------------------

Abs fence_extent(bool axis_centred, MathLayoutState& ctx, const StyleChain& styles, const MathFragment& f) {
  // Without axis centring the plain height is enough. With it, a delimiter grows equally both ways
  // from the axis, so it must be twice the body's larger reach from there. For ascent 8, descent 2
  // and axis 2.5 the reaches are 5.5 and 4.5, which gives 11 although the body is only 10 high.
  if (!axis_centred) return f.height();
  Abs axis;
  if (const GlyphFragment* g = f.glyph()) {
    axis = g->run.font.math().axis_height.at_size(g->run.size);
  } else if (const MathBox* b = f.box()) {
    axis = ctx.font().math().axis_height.at_size(b->font_size);
  } else {
    axis = ctx.font().math().axis_height.at_size(resolved_text_size(styles));
  }
  return std::max(f.ascent() - axis, f.descent() + axis) * 2.0;
}

// The largest extent of a list, which is zero for an empty one because the running maximum starts
// there.
Abs measure_fence(bool axis_centred, MathLayoutState& ctx, const StyleChain& styles, const Fragments& list) {
  Abs out;
  for (const MathFragment& f : list) out = std::max(out, fence_extent(axis_centred, ctx, styles, f));
  return out;
}

// Works in a fixed order: measure the body, give that size to the middle delimiters, then push the
// opening fence, the body and the closing fence. The parts go into the surrounding run as separate
// fragments and are not boxed, so gaps inside the body remain gaps of that run.
DiagResult<void> fenced_layout(MathLayoutState& ctx, ir::FencedRecord& fenced, const Component& c,
                               const StyleChain& styles) {
  auto timing = utils::TimingScope::create("math fenced layout", c.props.span.number());
  MathItem* body = std::get_if<MathItem>(&fenced.body);
  std::optional<Fragments> laid;
  Abs target;
  if (body != nullptr) {
    SELVO_TRY(Fragments list, ctx.collect_fragments(*body, styles));
    target = measure_fence(fenced.axis_relative, ctx, own_styles(*body, styles), list);
    laid = std::move(list);
  } else {
    const ir::SharedPiece& piece = std::get<ir::SharedPiece>(fenced.body);
    // Pieces of one fenced group that was split up share their bodies here. The first piece laid
    // out measures all of them and stores the largest extent, and later pieces reuse it, so every
    // fence comes out at the same size. The optional tells a measured extent of zero from one not
    // yet measured.
    ir::SharedFenceSizing& shared = *piece.shared;
    if (piece.index >= shared.segments.size()) utils::fault("a fence piece past its shared bodies");
    if (!shared.extent) {
      Abs largest;
      for (MathItem& segment : shared.segments) {
        SELVO_TRY(Fragments list, ctx.collect_fragments(segment, shared.styles));
        largest = std::max(largest,
                           measure_fence(fenced.axis_relative, ctx, own_styles(segment, shared.styles), list));
      }
      shared.extent = largest;
    }
    target = *shared.extent;
    body = &shared.segments[piece.index];
  }

  bool mids = false;
  // Gives a middle delimiter the fence size and records that one was found. Only the body itself
  // or the direct children of a body group are examined, so a delimiter nested deeper keeps its
  // own size.
  const auto mark_mid = [&](MathItem& item) {
    Component* child = item.component();
    if (child == nullptr || child->glyph() == nullptr || child->glyph()->mid != true) return;
    mids = true;
    set_stretch_target(item, true, target);
  };
  if (Component* bc = body->component(); bc != nullptr && bc->group() != nullptr) {
    for (MathItem& child : bc->group()->items) mark_mid(child);
  } else {
    mark_mid(*body);
  }

  if (fenced.open) {
    set_stretch_target(*fenced.open, true, target);
    SELVO_TRY(MathFragment open, ctx.collect_single(*fenced.open, styles));
    ctx.push(std::move(open));
  }
  // A body of its own was laid out while measuring, and that result is reused unless a middle
  // delimiter has since received its target and must be shaped again. A shared piece has kept no
  // fragments from measuring and is always laid out here.
  if (!laid || mids) {
    SELVO_TRY(Fragments list, ctx.collect_fragments(*body, styles));
    laid = std::move(list);
  }
  for (MathFragment& f : *laid) ctx.push(std::move(f));
  if (fenced.close) {
    set_stretch_target(*fenced.close, true, target);
    SELVO_TRY(MathFragment close, ctx.collect_single(*fenced.close, styles));
    ctx.push(std::move(close));
  }
  return {};
}

}  // namespace

// The result is a reference into the item or to `outer`, so it must not outlive either of them.
const StyleChain& own_styles(const MathItem& item, const StyleChain& outer) {
  const Component* c = item.component();
  return c != nullptr ? c->styles : outer;
}

// Has to be called before the body is turned into a frame, since the conversion consumes the
// fragment these values are read from.
KeptMetrics KeptMetrics::of(const MathFragment& body) {
  return {body.italic_correction(), body.top_attach(), body.bottom_attach(), body.counts_as_text()};
}

void KeptMetrics::apply_to(MathBox& box) const {
  box.italic_correction = italic_correction;
  box.top_attach = top_attach;
  box.bottom_attach = bottom_attach;
  box.counts_as_text = counts_as_text;
}

ir::GlyphRecord* glyph_item(MathItem& item) {
  Component* c = item.component();
  return c != nullptr ? c->glyph() : nullptr;
}

// Items that are not glyphs, and glyphs without a request in this direction, are left alone, so
// callers need not check first. A target already present wins: a second call with 12 after one
// with 10 leaves 10.
void set_stretch_target(MathItem& item, bool vertical, Abs size, std::optional<Abs> em_base) {
  ir::GlyphRecord* glyph = glyph_item(item);
  if (glyph == nullptr) return;
  std::optional<ir::StretchRequest>& request = vertical ? glyph->vertical : glyph->horizontal;
  if (!request) return;
  if (!request->relative_to) request->relative_to = size;
  if (em_base && !request->short_fall_font_size) request->short_fall_font_size = *em_base;
}

Frame finite_soft_frame(Size size, const char* what) {
  if (!size.x.is_finite() || !size.y.is_finite()) utils::fault(what);
  return Frame::soft(size);
}

Abs resolved_text_size(const StyleChain& styles) { return library::get_text_size(styles).resolve(styles); }

std::pair<FontInstance, Abs> part_font(const MathLayoutState& ctx, const MathFragment& part,
                                       const StyleChain& styles) {
  if (const GlyphFragment* g = part.glyph()) return {g->run.font, g->run.size};
  if (const MathBox* b = part.box()) return {ctx.font(), b->font_size};
  return {ctx.font(), resolved_text_size(styles)};
}

// A chain that sets no math size counts as not being display.
bool is_display(const StyleChain& styles) {
  const auto* level = styles.find_as<MathSize>(EquationElem::elem(), library::kEquationMathSizeField);
  return level != nullptr && *level == MathSize::Display;
}

// A zero constant returns early, so it is never multiplied by the size; zero times an infinite
// size would not be a number. Otherwise 0.05 em at size 20 gives 1.
Abs scaled(Em constant, Abs size) {
  return constant.get() == 0.0 ? Abs::zero() : finite_abs(constant.at_size(size).to_raw());
}

library::FrameItem line_item(Point delta, const library::FixedStroke& stroke, library::Span span) {
  return library::shape_item(
      library::Shape{library::LineGeometry{delta}, std::nullopt, library::FillRule::NonZero, stroke}, span);
}

void push_bar(Frame& frame, Point at, Abs length, Abs thickness, const StyleChain& styles, library::Span span) {
  const library::Paint fill = library::get_text_fill(styles);
  if (const auto given = library::get_text_stroke(styles)) {
    // Centred on the line like the unstroked bar, so that a stroke never
    // moves the bar nearer the body.
    const library::FixedStroke stroke =
        library::unwrap_or(library::resolve(*given, library::resolve_font_size(styles)), library::FixedStroke{});
    // A rectangle is placed by its top left corner and a line by its centre, hence the half
    // thickness taken off. A bar at 10 with thickness 1 covers 9.5 to 10.5 in both branches.
    frame.push(Point{at.x, at.y - thickness / 2.0},
               library::shape_item(library::Shape{library::RectGeometry{Size{length, thickness}}, fill,
                                                  library::FillRule::NonZero, stroke},
                                   span));
    return;
  }
  library::FixedStroke stroke;
  stroke.paint = fill;
  stroke.thickness = thickness;
  frame.push(at, line_item(Point{length, Abs::zero()}, stroke, span));
}

// The kind and the payload have to agree, since each case takes one alternative out of the payload
// and std::get throws on a mismatch. The switch has no default, so compilers can warn about a new
// kind without a case, and a value outside the enumeration ends in the fault below it.
DiagResult<void> emit_component(MathLayoutState& ctx, MathItem& item, Component& c, const StyleChain& styles) {
  switch (c.kind()) {
    case MathKind::Group:
      return group_layout(ctx, item, c, styles);
    case MathKind::Multiline:
      return multiline_layout(ctx, std::get<ir::MultilinePayload>(c.payload), c, styles);
    case MathKind::Fenced:
      return fenced_layout(ctx, *c.fenced(), c, styles);
    case MathKind::Line:
      return line_layout(ctx, *std::get<std::unique_ptr<ir::LineRecord>>(c.payload), c, styles);
    case MathKind::Text:
      return text_layout(ctx, std::get<ir::TextPayload>(c.payload), c, styles);
    case MathKind::Number:
      number_layout(ctx, std::get<ir::NumberPayload>(c.payload), c, styles);
      return {};
    case MathKind::Glyph:
      glyph_layout(ctx, *c.glyph(), c, styles);
      return {};
    case MathKind::Box:
      return box_layout(ctx, std::get<ir::BoxPayload>(c.payload), c, styles);
    case MathKind::HtmlElement:
      ctx.engine().sink.warn(
          library::SourceDiagnostic::warning(c.props.span, "MathML element was ignored during paged export"));
      return {};
    case MathKind::External:
      return external_layout(ctx, std::get<ir::ExternalPayload>(c.payload), c, styles);
    case MathKind::Radical:
      return radical_layout(ctx, *std::get<std::unique_ptr<ir::RadicalRecord>>(c.payload), c, styles);
    case MathKind::Fraction:
      return fraction_layout(ctx, *std::get<std::unique_ptr<ir::FractionRecord>>(c.payload), c, styles);
    case MathKind::SkewedFraction:
      return skewed_fraction_layout(ctx, *std::get<std::unique_ptr<ir::SkewedFractionRecord>>(c.payload), c,
                                    styles);
    case MathKind::Table:
      return table_layout(ctx, *std::get<std::unique_ptr<ir::TableRecord>>(c.payload), c, styles);
    case MathKind::Scripts:
      return scripts_layout(ctx, *std::get<std::unique_ptr<ir::ScriptsRecord>>(c.payload), c, styles);
    case MathKind::Accent:
      return accent_layout(ctx, *std::get<std::unique_ptr<ir::AccentRecord>>(c.payload), c, styles);
    case MathKind::Cancel:
      return cancel_layout(ctx, *std::get<std::unique_ptr<ir::CancelRecord>>(c.payload), c, styles);
    case MathKind::Primes:
      return primes_layout(ctx, *std::get<std::unique_ptr<ir::PrimesRecord>>(c.payload), c, styles);
  }
  utils::fault("a math component of no known kind");
}


}  // namespace selvo::layout::math
