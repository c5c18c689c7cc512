/*
 * Turns the start of a content element into a group of the tag tree. The type of the element picks
 * the branch, small lambdas build the GroupKind, and push_group or push_standard opens the group;
 * an element that has no branch opens none and only notes the current group in data_.progression.
 * Context that a list, figure, table, grid, outline or box needs is pushed into its own store in
 * data_ first, and the kind carries its index. Resolving later reads these kinds and contexts to
 * make the structure tags, so what it needs must be stored here. Errors are collected in
 * data_.diagnostics and do not stop the walk.
 */
#include <algorithm>
#include <string>

#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/layout/grid_cell.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/repeat_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/emph_elem.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/model/table_cell.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/overline_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf::tags {

namespace lib = selvo::library;
using lib::Content;

namespace {

// The switch has no default, so a compiler can warn about an ArtifactKind that lacks a case; such
// a value would fall through to Other.
ArtifactType artifact_of(lib::ArtifactKind kind) {
  switch (kind) {
    case lib::ArtifactKind::Header: return ArtifactType::Header;
    case lib::ArtifactKind::Footer: return ArtifactType::Footer;
    case lib::ArtifactKind::Watermark: return ArtifactType::Watermark;
    case lib::ArtifactKind::PageNumber: return ArtifactType::PageNumber;
    case lib::ArtifactKind::LineNumber: return ArtifactType::LineNumber;
    case lib::ArtifactKind::Redaction: return ArtifactType::Redaction;
    case lib::ArtifactKind::Bates: return ArtifactType::Bates;
    case lib::ArtifactKind::Page: return ArtifactType::Page;
    case lib::ArtifactKind::PaginationOther: return ArtifactType::PaginationOther;
    case lib::ArtifactKind::Layout: return ArtifactType::Layout;
    case lib::ArtifactKind::Background: return ArtifactType::Background;
    case lib::ArtifactKind::Other: break;
  }
  return ArtifactType::Other;
}

// Whether the content is a context block or holds one in its fields.
bool contains_context(const Content& content) {
  bool found = false;
  // The callback returns nothing and so cannot end the walk early; found keeps its value once it
  // is true.
  content.traverse([&](const Content& inner) { found = found || inner.is<lib::foundations::ContextElem>(); });
  return found;
}

// A custom level wins; otherwise the level is offset plus depth, where an unset offset counts as 0
// and an unset depth as 1. Offset 2 and depth 1 give 3, and a heading with nothing set gives 1.
std::uint16_t heading_level(const lib::model::HeadingElem& heading) {
  std::uint64_t level = 1;
  if (heading.level.is_set() && heading.level.get().custom()) {
    level = heading.level.get().custom()->get;
  } else {
    level = (heading.offset.is_set() ? heading.offset.get() : 0) + (heading.depth.is_set() ? heading.depth.get().get : 1);
  }
  // The clamp must come before the cast: 65536 cast alone would wrap to 0, while here it becomes
  // 65535.
  return static_cast<std::uint16_t>(std::clamp<std::uint64_t>(level, 1, 65535));
}

// An unset field counts as false. E cannot be deduced from the argument, so callers have to name a
// type and pass void.
template <class E>
bool field_true(const lib::Settable<bool>& field) {
  return field.is_set() && field.get();
}

}  // namespace

void TagTreeBuilder::visit_start(const Content& element, std::optional<lib::Location> location) {
  // Assigned even when location is empty, so that the location of an earlier element does not
  // linger.
  opening_ = location;
  // Keeps the element in the kind for groups that need it after the walk has moved on; a kind made
  // with GroupKind::of alone does not hold it.
  const auto with_element = [&](GroupType type) {
    GroupKind kind = GroupKind::of(type);
    // A logical parent is found again by its element's location, which a
    // tag may hold beside the element rather than in it.
    if (type == GroupType::LogicalParent && !element.location() && location) {
      // The element's own location takes precedence; the one passed in is used only when the
      // element has none.
      kind.element = Content(element).located(*location);
    } else {
      kind.element = element;
    }
    return kind;
  };
  // For elements whose whole tag is known now, instead of being derived from the group type when
  // the tree is resolved.
  const auto standard = [&](StructType type) {
    StructTag tag;
    tag.type = type;
    push_standard(element, std::move(tag));
  };
  // A TextAttr group gets no tag of its own when resolved; text runs carry the attributes and are
  // wrapped by them. Strong and emph are plain flags there, while the others come with values such
  // as colour, thickness or shift, so keep is true for those.
  const auto text_attr = [&](TextAttrKind attr, bool keep) {
    GroupKind kind = GroupKind::of(GroupType::TextAttr);
    kind.attr = attr;
    if (keep) kind.element = element;
    push_group(element, std::move(kind));
  };
  // Groups below an artifact make no structure elements when resolved: they only lend their boxes
  // to the nearest outer group that has one.
  const auto artifact = [&](ArtifactType type, bool located) {
    GroupKind kind = GroupKind::of(GroupType::Artifact);
    kind.artifact = type;
    push_group(element, std::move(kind), located);
  };
  const auto list = [&](ListNumbering numbering) {
    GroupKind kind = GroupKind::of(GroupType::List);
    kind.list = data_.lists.push(ListCtx{});
    // Becomes the list numbering of the L tag when the group is resolved.
    kind.numbering = numbering;
    push_group(element, std::move(kind));
  };
  // A group with a box context collects the boxes of what is inside it and then merges the result
  // into its nearest outer box. Without one, its descendants grow the outer box directly. A box
  // that would span two pages becomes invalid and is not written.
  const auto with_bbox = [&](GroupType type) {
    GroupKind kind = with_element(type);
    kind.bbox = data_.bboxes.push(BBoxCtx{});
    return kind;
  };
  // Read before anything is pushed, so it is the type of the group that encloses this element.
  // Grid cells and raw lines depend on it.
  const GroupType current_type = data_.groups[current()].kind.type;

  if (element.is<lib::layout::HideElem>()) {
    artifact(ArtifactType::Other, false);
  } else if (const auto* artifact_elem = element.to_packed<lib::pdf::ArtifactElem>()) {
    const auto& kind = (*artifact_elem)->kind;
    artifact(kind.is_set() ? artifact_of(kind.get()) : ArtifactType::Other, false);
  } else if (element.is<lib::layout::RepeatElem>()) {
    artifact(ArtifactType::Layout, false);
  } else if (const auto* marker = element.to_packed<lib::pdf::PdfMarkerTag>()) {
    using V = lib::PdfMarkerKind::Variant;
    switch ((*marker)->kind.variant) {
      case V::OutlineBody: {
        GroupKind kind = GroupKind::of(GroupType::Outline);
        kind.outline = data_.outlines.push(OutlineCtx{});
        push_group(element, std::move(kind));
        break;
      }
      // A bibliography takes the same path as a list, with the marker's flag choosing between
      // decimal numbering and none.
      case V::Bibliography: list((*marker)->kind.flag ? ListNumbering::Decimal : ListNumbering::None); break;
      case V::BibEntry: push_group(element, GroupKind::of(GroupType::BibEntry)); break;
      case V::ListItemLabel: push_group(element, GroupKind::of(GroupType::ListItemLabel)); break;
      case V::ListItemBody: push_group(element, GroupKind::of(GroupType::ListItemBody)); break;
      case V::TermsItemLabel: push_group(element, GroupKind::of(GroupType::TermsItemLabel)); break;
      case V::TermsItemBody: push_group(element, GroupKind::of(GroupType::TermsItemBody)); break;
      case V::Label: standard(StructType::Lbl); break;
    }
  } else if (element.is<lib::model::LinkMarker>()) {
    push_group(element, with_element(GroupType::Link));
  } else if (element.is<lib::model::TitleElem>()) {
    standard(StructType::Title);
  } else if (element.is<lib::model::OutlineEntry>()) {
    push_group(element, with_element(GroupType::OutlineEntry));
  } else if (element.is<lib::model::ListElem>()) {
    list(ListNumbering::Circle);
  } else if (element.is<lib::model::EnumElem>()) {
    list(ListNumbering::Decimal);
  } else if (element.is<lib::model::TermsElem>()) {
    list(ListNumbering::None);
  } else if (const auto* figure = element.to_packed<lib::model::FigureElem>()) {
    GroupKind kind = with_bbox(GroupType::Figure);
    // next_id() names the figure's own group only as long as no other group is added before the
    // push_group below.
    kind.figure = data_.figures.push(FigureCtx{element, {}, data_.groups.list.next_id(), FigureMode::Div});
    kind.locale = (*figure)->locale;
    push_group(element, std::move(kind));
  } else if (element.is<lib::model::FigureCaption>()) {
    push_group(element, with_bbox(GroupType::FigureCaption));
  } else if (element.is<lib::visualize::ImageElem>()) {
    // The image stays in the kind because resolving reads its alternative text. When there is one,
    // groups nested inside get no tags of their own, links excepted.
    push_group(element, with_bbox(GroupType::Image));
  } else if (element.is<lib::math::EquationElem>()) {
    // Resolving reads both the alternative text and the block setting from the kept equation; a
    // block equation gets block placement.
    push_group(element, with_bbox(GroupType::Formula));
  } else if (element.is<lib::model::TableElem>()) {
    // The context takes what the table's tags need of it: the group does not
    // hold the table, whose cells and grid go once nothing else holds them.
    // A long document has a table for every few pages: their contexts are
    // made on the pool (the pre-pass waits for them when it ends), each
    // task holding its table until it is done.
    GroupKind kind = GroupKind::of(GroupType::Table);
    kind.table = data_.tables.push(TableCtx{});
    // The captures are evaluated here, on the walk's side, so tables are numbered in the order
    // they are met, whatever order the tasks finish in. The task writes through a pointer into
    // data_.tables, so an entry must keep its address while later tables are pushed. As with
    // figures, the group id is read ahead of the push.
    making_.run([made = &data_.tables[*kind.table], group = data_.groups.list.next_id(), number = tables_++,
                 table = element] { *made = TableCtx::make(group, number, table); });
    // Pushed by hand because with_bbox would also put the table into the kind.
    kind.bbox = data_.bboxes.push(BBoxCtx{});
    push_group(element, std::move(kind));
  } else if (const auto* cell = element.to_packed<lib::model::TableCell>()) {
    if ((*cell)->is_repeated) {
      // A repeated cell gets no record, so its table's tags are built without it.
      artifact(ArtifactType::PaginationOther, true);
    } else {
      // The cell's tag is made when its table is finished: a long table's
      // tags would otherwise wait through the whole walk. The group keeps a
      // record of the cell rather than the cell, whose body the table and
      // the frames hold until they let go of it.
      const GroupId id = push_group(element, GroupKind::of(GroupType::TableCell), true);
      // The record needs the group's id, hence the push first. A cell that has received no tag by
      // the time it is resolved becomes a plain TD.
      data_.cell_records.push(TableCellRecord::of(element, id));
    }
  } else if (element.is<lib::layout::GridElem>()) {
    GroupKind kind = with_element(GroupType::Grid);
    // Made at once on this thread, unlike a table's context.
    kind.grid = data_.grids.push(GridCtx::make(data_.groups.list.next_id(), element));
    push_group(element, std::move(kind));
  } else if (const auto* grid_cell = element.to_packed<lib::layout::GridCell>()) {
    // Tested before is_repeated: a cell whose enclosing group is not a grid is transparent either
    // way, and its children go straight into the parent's list.
    if (current_type != GroupType::Grid) {
      push_group(element, GroupKind::of(GroupType::Transparent), true);
    } else if ((*grid_cell)->is_repeated) {
      artifact(ArtifactType::PaginationOther, true);
    } else {
      push_group(element, with_element(GroupType::GridCell), true);
    }
  } else if (const auto* heading = element.to_packed<lib::model::HeadingElem>()) {
    StructTag tag;
    tag.type = StructType::Hn;
    tag.level = heading_level(**heading);
    std::string title = (*heading)->body.plain_text();
    // Outside PDF/UA-1 an empty title is accepted and stored as it is.
    if (title.empty() && data_.ua1) {
      if (contains_context((*heading)->body)) {
        // Resolving returns the collected diagnostics in place of a tree, so one export can report
        // several headings.
        data_.diagnostics.push_back(
            lib::SourceDiagnostic::error(element.span(), "PDF/UA-1 error: heading title could not be determined")
                .with_hint("this seems to be caused by a context expression within the heading")
                .with_hint("consider wrapping the entire heading in a context expression instead"));
      } else {
        data_.diagnostics.push_back(lib::SourceDiagnostic::error(element.span(), "PDF/UA-1 error: heading title is empty"));
      }
    }
    tag.make_rare().title = std::move(title);
    push_standard(element, std::move(tag));
  } else if (element.is<lib::model::FootnoteElem>()) {
    // Resolves to no tag; the group serves as an anchor, found by the location that with_element
    // makes sure of.
    push_group(element, with_element(GroupType::LogicalParent), true);
  } else if (element.is<lib::model::FootnoteEntry>()) {
    // Every note has an id of its own, by which readers tell notes apart;
    // the ids of table headers begin with a digit, so the two never meet.
    StructTag tag;
    tag.type = StructType::Note;
    // The counter is raised first, so the first note is "note1".
    tag.id = "note" + std::to_string(++notes_);
    push_standard(element, std::move(tag));
  } else if (const auto* quote = element.to_packed<lib::model::QuoteElem>()) {
    standard(field_true<void>((*quote)->block) ? StructType::BlockQuote : StructType::Quote);
  } else if (const auto* raw = element.to_packed<lib::text::RawElem>()) {
    if (field_true<void>((*raw)->block)) {
      // A group type of its own lets the raw lines inside recognise their block; it still resolves
      // to a Code tag, with block placement.
      push_group(element, GroupKind::of(GroupType::CodeBlock));
    } else {
      standard(StructType::Code);
    }
  } else if (element.is<lib::text::RawLine>() && current_type == GroupType::CodeBlock) {
    // A raw line whose enclosing group is not a code block, as in inline code, falls through to
    // the last branch.
    push_group(element, GroupKind::of(GroupType::CodeBlockLine));
  } else if (const auto* place = element.to_packed<lib::layout::PlaceElem>();
             place != nullptr && field_true<void>((*place)->float_)) {
    // Only floating placement comes here; other placed content opens no group.
    push_group(element, with_element(GroupType::LogicalParent), true);
  } else if (element.is<lib::model::ParElem>()) {
    push_group(element, GroupKind::of(GroupType::Par), false, true);
  } else if (element.is<lib::model::StrongElem>()) {
    text_attr(TextAttrKind::Strong, false);
  } else if (element.is<lib::model::EmphElem>()) {
    text_attr(TextAttrKind::Emph, false);
  } else if (element.is<lib::text::SuperElem>()) {
    text_attr(TextAttrKind::Super, true);
  } else if (element.is<lib::text::SubElem>()) {
    text_attr(TextAttrKind::Sub, true);
  } else if (element.is<lib::text::HighlightElem>()) {
    text_attr(TextAttrKind::Highlight, true);
  } else if (element.is<lib::text::UnderlineElem>()) {
    text_attr(TextAttrKind::Underline, true);
  } else if (element.is<lib::text::OverlineElem>()) {
    text_attr(TextAttrKind::Overline, true);
  } else if (element.is<lib::text::StrikeElem>()) {
    text_attr(TextAttrKind::Strike, true);
  } else {
    // No group is opened, so what follows still belongs to the current one. The progression serves
    // the walk alone and is dropped before the tree is made.
    data_.progression.push_back(current());
  }
}

}  // namespace selvo::pdf::tags
