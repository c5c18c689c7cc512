// The table of the paged rules and the rules that only wrap their element
// in a container or pass its body on. The table is the one place that says
// which element kind gets which rule; rows of kinds whose layout or
// services are not built yet are absent until they are.

#include <optional>
#include <utility>

#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/html/module.hpp"
#include "selvo/layout/elements.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/layout/grid.hpp"
#include "selvo/layout/math.hpp"
#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/columns_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/inline_elem.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/elements/layout/move_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/layout/rotate_elem.hpp"
#include "selvo/library/elements/layout/scale_elem.hpp"
#include "selvo/library/elements/layout/skew_elem.hpp"
#include "selvo/library/elements/layout/stack_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/csl_indent_elem.hpp"
#include "selvo/library/elements/model/csl_light_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/divider_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/pdf/attach_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/overline_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/smallcaps_elem.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/circle_elem.hpp"
#include "selvo/library/elements/visualize/curve_elem.hpp"
#include "selvo/library/elements/visualize/ellipse_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"
#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/elements/visualize/square_elem.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/library/text/shift.hpp"

namespace selvo::layout::rules {
namespace {

using library::BlockBody;
using library::Element;
using library::Rel;
using library::Sides;
using library::Smart;
namespace el = library::layout;
namespace vis = library::visualize;

// ---- Containers ---------------------------------------------------------------------------

// A block whose body lays the element out across regions; whether it may
// break is left to the styles.
template <MultiRoutine* Routine>
DiagResult<Content> multi_rule(const Content& content, Engine&, const StyleChain&) {
  el::BlockElem block{};
  // The callback stores the element together with the routine; nothing is laid out here. The
  // routine is a template argument so that each instance is an ordinary function that fits a table
  // row, with no state to carry. `breakable` stays unset, which is the difference from
  // single_block.
  block.body = std::optional<BlockBody>(BlockBody{library::BlockMultiCallback{content, Routine}});
  return Content::pack(std::move(block)).spanned(content.span());
}

// A block whose body lays the element out into its one region; it never
// breaks, whatever set rules say about blocks.
el::BlockElem single_block(const Content& content, SingleRoutine* routine) {
  // Returns the element unpacked, not as Content, so that sized_rule can still fill in width and
  // height before packing it.
  el::BlockElem block{};
  block.body = std::optional<BlockBody>(BlockBody{library::BlockSingleCallback{content, routine}});
  // Set on the block itself, because an element's own value comes before the style chain. Left
  // unset, a set rule that makes blocks breakable would apply to a body that can fill just one
  // region.
  block.breakable = false;
  return block;
}

// For elements whose size is the routine's own affair, such as lines, curves and transformations:
// the block gets no width or height here, so set rules on blocks still reach those two fields.
template <SingleRoutine* Routine>
DiagResult<Content> single_rule(const Content& content, Engine&, const StyleChain&) {
  return Content::pack(single_block(content, Routine)).spanned(content.span());
}

// A single-region block that also takes the size the user gave the
// element (automatic where none is given, so that set rules on blocks do
// not change it).
template <class E, SingleRoutine* Routine>
DiagResult<Content> sized_rule(const Content& content, Engine&, const StyleChain& styles) {
  const E& elem = **content.to_packed<E>();
  el::BlockElem block = single_block(content, Routine);
  // Resolved against the element's fields, not the block's: the element's own value, else its
  // style chain, else its default. Writing the result even when it is automatic marks the block's
  // field as set, so a set rule giving blocks a width of 5cm does not stretch a rectangle that has
  // none.
  block.width = field<E>(elem.width, styles, E::kWidth);
  block.height = field<E>(elem.height, styles, E::kHeight);
  return Content::pack(std::move(block)).spanned(content.span());
}

// ---- Pass-through and trivial rules --------------------------------------------------------

template <class E>
DiagResult<Content> body_rule(const Content& content, Engine&, const StyleChain&) {
  // The wrapper drops out of the layout and its body takes its place. For PdfMarkerTag this means
  // that tagging content, as the footnote and outline rules do, adds no box or spacing.
  return (**content.to_packed<E>()).body;
}

// For elements that leave nothing on the page, such as file attachments. Having a rule that yields
// empty content differs from having no row in the table.
DiagResult<Content> empty_rule(const Content&, Engine&, const StyleChain&) {
  return Content::empty();
}

// The divider contributes just its span. The line made here is an element with a row of its own,
// so it goes on to single_rule with layout_line.
DiagResult<Content> divider_rule(const Content& content, Engine&, const StyleChain&) {
  // Its length, stroke and spacing come from the styles of lines.
  return Content::pack(library::visualize::LineElem{}).spanned(content.span());
}

DiagResult<Content> hide_rule(const Content& content, Engine&, const StyleChain&) {
  const auto& hide = **content.to_packed<el::HideElem>();
  // Hiding is a flag in the styles wrapped around the body, not a removal of the body. Being a
  // style, it also reaches content nested deeper inside.
  library::Styles hidden;
  el::HideElem::set_internal_1(hidden, true);
  return Content(hide.body).styled_with_map(std::move(hidden));
}

DiagResult<Content> align_rule(const Content& content, Engine&, const StyleChain& styles) {
  const auto& align = **content.to_packed<el::AlignElem>();
  // Folding lets the element name one axis and keep the other from outside: an own value of right
  // within a style of bottom gives right + bottom. A plain field lookup would return right alone
  // and lose the bottom. The folded result is then set as the style for the body.
  return aligned(align.body, folded_field<el::AlignElem>(align.alignment, styles, el::AlignElem::kAlignment));
}

// Table and grid cells: the body padded by the inset (unless every part of
// every side is zero) and aligned.
template <class Cell>
DiagResult<Content> cell_rule(const Content& content, Engine&, const StyleChain& styles) {
  // One template serves table and grid cells, so both must offer `body`, `inset` and `align` and
  // must number the latter two alike.
  const Cell& cell = **content.to_packed<Cell>();
  Content body = cell.body;
  using Inset = Smart<Sides<std::optional<Rel>>>;
  // The 5 here and the 6 for `align` below are indices into the cell type's field table, where the
  // style lookup and the default are found. Both TableCell and GridCell must keep these positions;
  // a field inserted before them would make the lookup read another field, possibly of another
  // type.
  const Inset inset = field<Cell>(cell.inset, styles, 5);
  if (!inset.is_auto()) {
    // A side left open counts as zero. An inset that names only left as 5pt therefore pads left by
    // 5pt and the other three by nothing.
    const auto side = [&](const std::optional<Rel>& value) { return value.value_or(Rel::zero()); };
    const Sides<std::optional<Rel>>& sides = *inset.custom();
    el::PadElem pad{};
    pad.left = side(sides.left);
    pad.top = side(sides.top);
    pad.right = side(sides.right);
    pad.bottom = side(sides.bottom);
    // A length relative to its container has three parts, a ratio, an absolute length and an em
    // length, and each must be zero. An inset of 0% + 0pt + 0.5em still pads, since its em part is
    // not zero.
    const auto zero = [](const Rel& rel) {
      return rel.rel.get() == 0.0 && rel.abs.abs.to_raw() == 0.0 && rel.abs.em.get() == 0.0;
    };
    // One side that is not zero is enough to need the padding element. With all four at zero the
    // body stays as it is, which saves a layout step that would change nothing.
    if (!(zero(pad.left.get()) && zero(pad.top.get()) && zero(pad.right.get()) &&
          zero(pad.bottom.get()))) {
      // `body` is moved into the padding and then assigned the padded content, so the alignment
      // step below works on one variable whether or not padding was added.
      pad.body = std::move(body);
      body = Content::pack(std::move(pad)).spanned(content.span());
    }
  }
  const Smart<library::Alignment> align = field<Cell>(cell.align, styles, 6);
  // Done last, so the alignment style encloses the padding as well as the body. An automatic
  // alignment adds no style, and the cell keeps the alignment already in force around it.
  if (!align.is_auto()) body = aligned(std::move(body), *align.custom());
  return body;
}

// A block equation lays itself out across regions; an inline one becomes
// the items of the paragraph around it.
DiagResult<Content> equation_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  using library::math::EquationElem;
  const EquationElem& eq = **content.to_packed<EquationElem>();
  // The element's own flag decides, then the styles, then false, so an equation that says nothing
  // is inline.
  if (library::own_or_styles<EquationElem>(eq.block, styles, EquationElem::kBlock, false)) {
    // Calls the container rule directly instead of going through the table, which has room for one
    // rule per element kind while equations need two behaviours.
    return multi_rule<&layout_equation_block>(content, engine, styles);
  }
  el::InlineElem elem{};
  // Like the block callbacks, this keeps the element with its routine for later. The routine
  // yields inline items and not a frame for a region, hence an InlineElem in place of a block.
  elem.body = library::InlineCallback{content, &layout_equation_inline};
  return Content::pack(std::move(elem)).spanned(content.span());
}

// ---- The table ------------------------------------------------------------------------------

struct Row {
  // The element kind is the key under which the rule is registered. The rule unpacks its content
  // as that kind without testing, so a row pairing a rule with another kind would dereference a
  // null pointer.
  Element elem;
  library::NativeRuleFn rule;
};


}  // namespace

// Adds the paged rules to a map the caller owns. A new rule needs a row here to take effect;
// templates are named with their arguments, so that every row ends up holding a plain function
// pointer. Each element kind has one row, and a new row should keep it so.
void register_rules(library::NativeRuleMap& map) {
  // In registration order.
  const Row rows[] = {
      Row{library::model::StrongElem::elem(), &strong_rule},
      Row{library::model::EmphElem::elem(), &emph_rule},
      Row{library::model::ListElem::elem(), &list_rule},
      Row{library::model::EnumElem::elem(), &enum_rule},
      Row{library::model::TermsElem::elem(), &terms_rule},
      Row{library::model::LinkMarker::elem(), &body_rule<library::model::LinkMarker>},
      Row{library::model::LinkElem::elem(), &link_rule},
      Row{library::model::DirectLinkElem::elem(), &direct_link_rule},
      Row{library::model::DividerElem::elem(), &divider_rule},
      Row{library::model::TitleElem::elem(), &title_rule},
      Row{library::model::HeadingElem::elem(), &heading_rule},
      Row{library::model::FigureElem::elem(), &figure_rule},
      Row{library::model::FigureCaption::elem(), &caption_rule},
      Row{library::model::QuoteElem::elem(), &quote_rule},
      Row{library::model::FootnoteElem::elem(), &footnote_rule},
      Row{library::model::FootnoteEntry::elem(), &footnote_entry_rule},
      Row{library::model::OutlineElem::elem(), &outline_rule},
      Row{library::model::OutlineEntry::elem(), &outline_entry_rule},
      Row{library::model::RefElem::elem(), &ref_rule},
      Row{library::model::CiteGroup::elem(), &cite_group_rule},
      Row{library::model::BibliographyElem::elem(), &bibliography_rule},
      Row{library::model::CslLightElem::elem(), &csl_light_rule},
      Row{library::model::CslIndentElem::elem(), &csl_indent_rule},
      Row{library::model::TableElem::elem(), &multi_rule<&layout_table>},
      Row{library::model::TableCell::elem(), &cell_rule<library::model::TableCell>},
      Row{library::text::SubElem::elem(), &library::text::show_sub},
      Row{library::text::SuperElem::elem(), &library::text::show_super},
      Row{library::text::UnderlineElem::elem(), &underline_rule},
      Row{library::text::OverlineElem::elem(), &overline_rule},
      Row{library::text::StrikeElem::elem(), &strike_rule},
      Row{library::text::HighlightElem::elem(), &highlight_rule},
      Row{library::text::SmallcapsElem::elem(), &library::text::show_smallcaps},
      Row{library::text::RawElem::elem(), &raw_rule},
      Row{library::text::RawLine::elem(), &body_rule<library::text::RawLine>},
      Row{el::AlignElem::elem(), &align_rule},
      Row{el::PadElem::elem(), &multi_rule<&layout_pad>},
      Row{el::ColumnsElem::elem(), &multi_rule<&layout_columns_elem>},
      Row{el::StackElem::elem(), &multi_rule<&layout_stack>},
      Row{el::GridElem::elem(), &multi_rule<&layout_grid>},
      Row{el::GridCell::elem(), &cell_rule<el::GridCell>},
      Row{el::MoveElem::elem(), &single_rule<&layout_move>},
      Row{el::ScaleElem::elem(), &single_rule<&layout_scale>},
      Row{el::RotateElem::elem(), &single_rule<&layout_rotate>},
      Row{el::SkewElem::elem(), &single_rule<&layout_skew>},
      Row{el::RepeatElem::elem(), &single_rule<&layout_repeat>},
      Row{el::HideElem::elem(), &hide_rule},
      Row{el::LayoutElem::elem(), &multi_rule<&layout_layout_elem>},
      Row{vis::ImageElem::elem(), &sized_rule<vis::ImageElem, &layout_image>},
      Row{vis::LineElem::elem(), &single_rule<&layout_line>},
      Row{vis::RectElem::elem(), &sized_rule<vis::RectElem, &layout_rect>},
      Row{vis::SquareElem::elem(), &sized_rule<vis::SquareElem, &layout_square>},
      Row{vis::EllipseElem::elem(), &sized_rule<vis::EllipseElem, &layout_ellipse>},
      Row{vis::CircleElem::elem(), &sized_rule<vis::CircleElem, &layout_circle>},
      Row{vis::PolygonElem::elem(), &single_rule<&layout_polygon>},
      Row{vis::CurveElem::elem(), &single_rule<&layout_curve>},
      Row{library::math::EquationElem::elem(), &equation_rule},
      Row{library::pdf::AttachElem::elem(), &empty_rule},
      Row{library::pdf::ArtifactElem::elem(), &body_rule<library::pdf::ArtifactElem>},
      Row{library::pdf::PdfMarkerTag::elem(), &body_rule<library::pdf::PdfMarkerTag>},
  };
  // All rows go in under the paged target, which keeps them apart from rules for the same element
  // kinds under another target.
  for (const Row& row : rows) map.register_rule(library::Target::Paged, row.elem, row.rule);
}

// Gathers the rules of both output kinds in one map, paged first and then HTML, and hands it to
// the caller by value.
library::NativeRuleMap library_rules() {
  library::NativeRuleMap map;
  register_rules(map);
  selvo::html::rules::register_rules(map);
  return map;
}

}  // namespace selvo::layout::rules

namespace selvo::layout {

// Adapts layout_columns, which wants the typed element and its span, to the signature shared by
// the multi-region routines, which receive plain content. That shape is what allows multi_rule to
// take it as a template argument in the table. `elem` must hold a ColumnsElem; locator, styles and
// regions are passed through unchanged.
DiagResult<library::Fragment> layout_columns_elem(const Content& elem, Engine& engine,
                                                  library::Locator& locator,
                                                  const StyleChain& styles,
                                                  library::Regions regions) {
  return layout_columns(**elem.to_packed<library::layout::ColumnsElem>(), elem.span(), engine,
                        locator, styles, regions);
}

}  // namespace selvo::layout
