/*
 * Replays the groups the pre-pass recorded while the pages are drawn. A step moves the stack of
 * open groups to the next recorded group, and an item drawn between two steps becomes marked
 * content of the innermost open group, or part of the outermost open artifact. Entering a group
 * also fills the side stacks of text attributes, boxes and logical contexts, and leaving it
 * empties them again and hands the group to its parent or to the table, grid, list, outline or
 * figure that collects it. The finishing call comes after the last step: it checks that the
 * recording was used up, settles how figures are tagged, and only then finishes tables and grids.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/text/highlight_elem.hpp"
#include "selvo/library/elements/text/overline_elem.hpp"
#include "selvo/library/elements/text/strike_elem.hpp"
#include "selvo/library/elements/text/sub_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/style/getters.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf::tags {

namespace lib = selvo::library;

// The views point at string literals, so a mark may outlive the call.
ArtifactMark artifact_mark(ArtifactType type) {
  switch (type) {
    case ArtifactType::Header: return {"Pagination", "Header"};
    case ArtifactType::Footer: return {"Pagination", "Footer"};
    case ArtifactType::Watermark: return {"Pagination", "Watermark"};
    case ArtifactType::PageNumber:
    case ArtifactType::LineNumber:
    case ArtifactType::Bates:
    case ArtifactType::PaginationOther: return {"Pagination", ""};
    case ArtifactType::Layout: return {"Layout", ""};
    case ArtifactType::Page: return {"Page", ""};
    case ArtifactType::Background: return {"Background", ""};
    case ArtifactType::Redaction:
    case ArtifactType::Other: break;
  }
  return {"", ""};
}

namespace {

// A length in points at the text size; a non-finite em part counts as 0.
float length_pt(const lib::Length& length, double size_pt) {
  double em = length.em.get() * size_pt;
  if (!std::isfinite(em)) em = 0;
  // An absolute part of 1 pt with 0.5 em at a text size of 12 pt gives 7. An infinite total is
  // passed on; only NaN becomes 0.
  const double total = length.abs.to_pt() + em;
  return std::isnan(total) ? 0.0f : static_cast<float>(total);
}

template <class E>
std::optional<float> own_length(const lib::Settable<lib::Smart<lib::Length>>& field, double size_pt) {
  // An unset field and an automatic one both give none, which lets the caller fall back to the
  // font's metrics.
  if (!field.is_set() || !field.get().custom()) return std::nullopt;
  return length_pt(*field.get().custom(), size_pt);
}

}  // namespace

void TagWalk::enter(GroupId id) {
  open_.push_back(id);
  const GroupKind& kind = data_.groups[id].kind;
  // The stack sizes are taken before the child's own entries go on below, so an attribute or box
  // of the child itself lies inside its context, and those of the surrounding content outside it.
  if (kind.type == GroupType::LogicalChild) contexts_.push_back(Context{id, attr_stack_.size(), bbox_stack_.size()});
  if (kind.type == GroupType::TextAttr) attr_stack_.emplace_back(id, TextAttr{kind.attr, kind.element.optional()});
  if (kind.has_bbox() && kind.bbox) bbox_stack_.emplace_back(id, *kind.bbox);
  if (kind.type == GroupType::Artifact) ++artifacts_;
}

// Takes the group off the stacks `enter` put it on, then files it with its holder. With `suspend`
// it stops after the stacks: the group is not filed yet and can be entered again by a later step.
// Only the innermost open group may be left.
void TagWalk::leave(GroupId id, bool suspend) {
  Groups& groups = data_.groups;
  if (open_.empty() || open_.back() != id) utils::fault("leaving a group that is not open");
  open_.pop_back();
  // Not every group puts an entry on the side stacks, so the ids are compared; popping blindly
  // would drop the entry of an outer group.
  if (!bbox_stack_.empty() && bbox_stack_.back().first == id) bbox_stack_.pop_back();
  if (!attr_stack_.empty() && attr_stack_.back().first == id) attr_stack_.pop_back();
  if (groups[id].kind.type == GroupType::Artifact && artifacts_ > 0) --artifacts_;
  if (!contexts_.empty() && contexts_.back().group == id) contexts_.pop_back();
  if (suspend) return;

  Group& group = groups[id];
  if (!group.parent) utils::fault("leaving the root group");
  // `direct` is the recorded parent, `effective` the nearest one that is not transparent. For a
  // cell in a transparent group in a table, `direct` is the transparent group and `effective` the
  // table, which is the one that must collect the cell.
  const GroupId direct = *group.parent;
  GroupId effective = direct;
  while (groups[effective].kind.is_transparent()) {
    if (!groups[effective].parent) break;
    effective = *groups[effective].parent;
  }
  GroupKind& kind = group.kind;
  GroupKind& outer = groups[effective].kind;
  switch (kind.type) {
    case GroupType::Root: utils::fault("leaving the root group");
    case GroupType::FigureWrapper: utils::fault("internal error: entered unreachable code: only generated below");
    case GroupType::LogicalParent: {
      const std::optional<lib::Location> location = kind.element ? kind.element->location() : std::nullopt;
      if (!location) utils::fault("a logical parent without a location");
      const auto located = groups.located.find(*location);
      // Several groups may carry one location, but only the one filed for it takes the logical
      // children, so that they are not held twice.
      if (located != groups.located.end() && located->second.id == id) {
        const auto children = data_.logical_children.find(*location);
        if (children != data_.logical_children.end()) groups.push_groups(id, children->second);
      }
      groups.push_group(direct, id);
      return;
    }
    case GroupType::LogicalChild:
      // A child that does not inherit is filed here only when its direct parent is not a logical
      // parent; a logical parent takes its children from the recorded list in the case above.
      if (!kind.inherit) {
        // A child whose element that cannot be split goes on in the next
        // frame is entered and left again there, but held once.
        if (groups[direct].kind.type != GroupType::LogicalParent && !group.held) {
          group.held = true;
          groups.push_group(direct, id);
        }
      } else if (kind.logical_parent && marked_ == false) {
        // Searches for an artifact above the logical parent. If there is one, the child is held
        // where it was drawn; if not, nothing is filed here. The break keeps nested artifacts from
        // filing it twice.
        for (std::optional<GroupId> up = groups[*kind.logical_parent].parent; up; up = groups[*up].parent) {
          if (groups[*up].kind.type == GroupType::Artifact) {
            groups.push_group(direct, id);
            break;
          }
        }
      }
      return;
    case GroupType::OutlineEntry:
      if (outer.type == GroupType::Outline && outer.outline) {
        // The context takes the group from here on, so its parent becomes the container itself and
        // the transparent groups between them are passed over.
        group.parent = effective;
        const auto* entry = kind.element ? kind.element->to_packed<lib::model::OutlineEntry>() : nullptr;
        // An entry whose element is missing or of another type counts as level 1.
        const std::uint64_t level = entry != nullptr ? (*entry)->level.get : 1;
        data_.outlines[*outer.outline].insert(groups, effective, level, id);
        return;
      }
      // Outside an outline the entry is held by its direct parent like an ordinary group. The
      // cells, labels, bodies and captions below do the same when their container is not the one
      // around them.
      break;
    case GroupType::TableCell:
      if (outer.type == GroupType::Table && outer.table) {
        // The table takes the cell once, however often the group is left.
        // The records are in group order, each group's own, and the cells
        // are mostly left in that order: the one after the last found is
        // tried first.
        auto& records = data_.cell_records;
        std::size_t low = 0, high = records.size();
        if (next_record_ < records.size() &&
            records[Id<TableCellRecord>{static_cast<std::uint32_t>(next_record_)}].group == id) {
          // Equal bounds skip the search below.
          low = high = next_record_;
        }
        // Finds the first record whose group is not below this one. With records for groups 3, 7
        // and 12 and the id 7, the bounds go from 0 and 3 to 0 and 1, then meet at 1.
        while (low < high) {
          const std::size_t middle = low + (high - low) / 2;
          if (records[Id<TableCellRecord>{static_cast<std::uint32_t>(middle)}].group.index < id.index) {
            low = middle + 1;
          } else {
            high = middle;
          }
        }
        // The search ends at the size when all records belong to lower groups, so the range is
        // checked before the record is read.
        if (low < records.size()) {
          TableCellRecord& record = records[Id<TableCellRecord>{static_cast<std::uint32_t>(low)}];
          if (record.group == id && !record.taken) {
            // After record 4 is taken, record 5 is tried first for the next cell, which spares the
            // search while cells come in order.
            next_record_ = low + 1;
            group.parent = effective;
            record.taken = true;
            data_.tables[*outer.table].insert(record);
            return;
          }
        }
      }
      break;
    case GroupType::GridCell:
      if (outer.type == GroupType::Grid && outer.grid && kind.element) {
        group.parent = effective;
        data_.grids[*outer.grid].insert(*kind.element, id);
        return;
      }
      break;
    case GroupType::ListItemLabel:
      if (outer.type == GroupType::List && outer.list) {
        group.parent = effective;
        data_.lists[*outer.list].push_label(groups, effective, id);
        return;
      }
      break;
    case GroupType::ListItemBody:
      if (outer.type == GroupType::List && outer.list) {
        group.parent = effective;
        data_.lists[*outer.list].push_body(groups, effective, id);
        return;
      }
      break;
    case GroupType::TermsItemLabel:
      if (outer.type == GroupType::TermsItemBody) {
        // The label is opened inside the body but belongs beside it, so the body only remembers it
        // and files it when it is left itself.
        outer.terms_label = id;
        return;
      }
      break;
    case GroupType::TermsItemBody:
      if (outer.type == GroupType::List && outer.list) {
        group.parent = effective;
        // Copied out so that the second push below does not read through `outer` after the first
        // has changed the groups.
        const std::optional<Id<ListCtx>> list = outer.list;
        if (const std::optional<GroupId> label = kind.terms_label) {
          // The label becomes a sibling of the body under the list, and is pushed first because it
          // precedes the body.
          groups[*label].parent = effective;
          data_.lists[*list].push_label(groups, effective, *label);
        }
        data_.lists[*list].push_body(groups, effective, id);
        return;
      }
      break;
    case GroupType::BibEntry:
      if (outer.type == GroupType::List && outer.list) {
        group.parent = effective;
        data_.lists[*outer.list].push_bib_entry(groups, effective, id);
        return;
      }
      break;
    // The figure gets a wrapper between itself and its parent, which gives captions a place beside
    // the figure. `finish_contexts` relies on this when it takes the figure's parent for the
    // wrapper.
    case GroupType::Figure: {
      GroupKind wrapper = GroupKind::of(GroupType::FigureWrapper);
      wrapper.figure = kind.figure;
      const lib::Span span = group.span;
      // The figure's id and span are read before this push and the groups are reached by id after
      // it, so nothing hangs on the earlier references staying valid.
      const GroupId made = groups.push(std::move(wrapper), span, direct);
      groups.push_group(direct, made);
      groups[id].parent = made;
      groups.push_group(made, id);
      return;
    }
    case GroupType::FigureCaption:
      if (outer.type == GroupType::Figure && outer.figure) {
        // Captions are kept apart from the figure's children, so the count of children that later
        // decides the figure's mode covers its content alone.
        data_.figures[*outer.figure].captions.push_back(id);
        return;
      }
      break;
    case GroupType::Link:
      // This looks at the direct parent, not the effective one: a link with a transparent group
      // between it and the entry gets no reference group.
      if (groups[direct].kind.type == GroupType::OutlineEntry) {
        const GroupId reference = groups.push_tag_group(direct, StructType::Reference);
        groups[id].parent = reference;
        groups.push_group(reference, id);
        return;
      }
      break;
    default: break;
  }
  groups.push_group(direct, id);
}

void TagWalk::step() {
  // Position 0 stands for the root, which is open from the start, so the cursor moves on before it
  // is read.
  ++cursor_;
  if (cursor_ >= data_.progression.size()) utils::fault("the walk went past the recorded tags");
  const GroupId target = data_.progression[cursor_];
  const bool suspend = std::any_of(data_.unfinished.begin(), data_.unfinished.end(),
                                   [&](const Unfinished& u) { return u.position == cursor_; });
  if (suspend) {
    // Elements left open at the end of a logical child's frame go on in the
    // next frame of the same parent: they are set aside, not left.
    const GroupId child = std::find_if(data_.unfinished.begin(), data_.unfinished.end(),
                                       [&](const Unfinished& u) { return u.position == cursor_; })->group;
    // The frame's own logical child, or the one its resumed elements were
    // opened under.
    auto open = std::find(open_.rbegin(), open_.rend(), child);
    if (open == open_.rend()) {
      open = std::find_if(open_.rbegin(), open_.rend(),
                          [&](GroupId id) { return data_.groups[id].kind.type == GroupType::LogicalChild; });
    }
    if (open != open_.rend()) {
      // Of the groups above the child, those marked `continued` are filed now and the others are
      // only taken off the stacks. The child itself is always left in full; its `held` flag keeps
      // it from being filed again after the next frame.
      const GroupId owner = *open;
      while (open_.back() != owner) leave(open_.back(), !data_.groups[open_.back()].continued);
      leave(owner, false);
    }
  }
  if (open_.empty()) utils::fault("the walk left the root group");
  // Nothing moves when the target is already innermost. A target that is open further down is no
  // special case: the chain stays empty and the groups above it are left.
  if (open_.back() == target) return;

  // The groups from the target up to one that is open; a logical child
  // starts a branch of its own on top of what is open.
  chain_.clear();
  // With root, A and B open and C in A as the target, the chain is C and the anchor is A at index
  // 1, so B is left and C entered.
  std::optional<std::size_t> anchor;
  for (std::optional<GroupId> at = target; at;) {
    const auto open = std::find(open_.begin(), open_.end(), *at);
    if (open != open_.end()) {
      anchor = static_cast<std::size_t>(open - open_.begin());
      break;
    }
    chain_.push_back(*at);
    if (data_.groups[*at].kind.type == GroupType::LogicalChild) break;
    at = data_.groups[*at].parent;
  }
  // Without an anchor the chain begins with a logical child, and nothing is left: the content
  // around the child stays open beneath it and is resumed when a later step names one of its
  // groups.
  if (anchor) {
    while (open_.size() > *anchor + 1) leave(open_.back(), false);
  }
  // The chain was gathered from the inside out, and groups must be entered from the outside in for
  // the stacks to nest.
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) enter(*it);
}

// The sequence opened on the surface stays open until `end_item`. Text in an artifact leaves no
// trace in the groups: neither its language nor its attributes are recorded.
void TagWalk::begin_item(Surface& surface, std::uint32_t page, const BBoxRect& box, const lib::TextItem* text,
                         lib::Size page_size) {
  if (artifacts_ > 0) {
    // The outermost artifact decides.
    for (auto it = open_.begin(); it != open_.end(); ++it) {
      // The search runs from the root outward-in, so a background artifact inside a header is
      // marked as the header.
      const GroupKind& kind = data_.groups[*it].kind;
      if (kind.type == GroupType::Artifact) {
        const ArtifactMark mark = artifact_mark(kind.artifact);
        // A background artifact in 1.7 is bounded by the page; the other
        // versions take none.
        std::optional<std::array<float, 4>> bounds;
        if (kind.artifact == ArtifactType::Background && version_ == PdfVersion::Pdf17) {
          bounds = std::array<float, 4>{0, 0, static_cast<float>(page_size.x.to_pt()),
                                        static_cast<float>(page_size.y.to_pt())};
        }
        surface.begin_artifact(mark.type, bounds, mark.subtype);
        break;
      }
    }
    // Artifacts still count for the boxes of what holds them.
    extend_box(page, box);
    marked_ = true;
    return;
  }
  // A run's language goes to its group when the group has none yet; a run
  // in another language than its group's is marked with its own.
  std::optional<std::string> lang;
  if (text != nullptr) {
    const lib::Locale run{text->lang, text->region};
    GroupKind& kind = data_.groups[open_.back()].kind;
    if (!carries_locale(kind.type)) {
      // This group's type has nowhere to keep a language, so each of its runs is marked with its
      // own.
      lang = std::string(run.rfc_3066().view());
    } else if (!kind.locale) {
      // If the first run is English the group becomes English; a German run after it is marked,
      // and a later English one is not.
      kind.locale = run;
    } else if (*kind.locale != run) {
      lang = std::string(run.rfc_3066().view());
    }
  }
  const std::uint32_t mcid = surface.begin_tagged(lang);
  marked_ = true;
  TextAttrs attrs;
  if (text != nullptr) attrs = fold_attrs(*text);
  // Marked content ids are unique only within their content stream, so the page is stored with the
  // id.
  data_.groups[open_.back()].push_text(attrs, MarkedRef{page, mcid});
  extend_box(page, box);
}

void TagWalk::begin_shape(Surface& surface, std::uint32_t page, const BBoxRect& box, lib::Size page_size) {
  // A rule drawn in a header takes the header's mark rather than the layout one.
  if (artifacts_ > 0) {
    begin_item(surface, page, box, nullptr, page_size);
    return;
  }
  surface.begin_artifact("Layout");
  extend_box(page, box);
  marked_ = true;
}

std::optional<TagWalk::LinkPlace> TagWalk::link_place() const {
  const Groups& groups = data_.groups;
  // Climbs by recorded parents, not by the open stack: a link that is merely open beneath a
  // logical child is not found unless it is also an ancestor. Of nested links the nearest wins.
  for (std::optional<GroupId> at = open_.back(); at; at = groups[*at].parent) {
    const Group& group = groups[*at];
    if (group.kind.type != GroupType::Link) continue;
    LinkPlace place{*at, artifacts_ > 0, std::nullopt, group.span};
    if (group.kind.element) {
      if (const auto* marker = group.kind.element->to_packed<lib::model::LinkMarker>(); marker && (*marker)->alt) {
        place.alt = std::string((*marker)->alt->view());
      }
    }
    return place;
  }
  return std::nullopt;
}

std::uint32_t TagWalk::add_annotation(GroupId link) {
  if (data_.annotations.size() >= UINT32_MAX) utils::fault("too many annotations");
  const auto slot = static_cast<std::uint32_t>(data_.annotations.size());
  data_.annotations.emplace_back();
  // The slot joins the children at once, which keeps the annotation in its place among them
  // although the writer's id follows later through `set_annotation`.
  data_.groups[link].children.push_back(GroupItem{AnnotationRef{slot}});
  return slot;
}

void TagWalk::set_annotation(std::uint32_t slot, AnnotationId id) {
  if (slot >= data_.annotations.size()) utils::fault("an annotation slot out of range");
  data_.annotations[slot] = id;
}

bool TagWalk::wants_box() const {
  // If two boxes are open when a logical child without a box begins, the floor is 2 and no box is
  // wanted until one opens inside the child.
  const std::size_t floor = contexts_.empty() ? 0 : contexts_.back().boxes;
  return bbox_stack_.size() > floor && !data_.bboxes[bbox_stack_.back().second].invalid;
}

void TagWalk::extend_box(std::uint32_t page, const BBoxRect& box) {
  if (wants_box()) data_.bboxes[bbox_stack_.back().second].extend(page, box);
}

void TagWalk::end_item(Surface& surface) {
  // Without an open sequence this does nothing, so a second call cannot close one too many.
  if (!marked_) return;
  surface.end_marked();
  marked_ = false;
}

TextAttrs TagWalk::fold_attrs(const lib::TextItem& text) {
  const double size_pt = text.size.to_pt();
  TextAttrs attrs;
  bool reported = false;
  lib::Span decoration_span = lib::Span::detached();
  // Attributes below the floor belong to the content around the logical child and do not reach its
  // text.
  const std::size_t floor = contexts_.empty() ? 0 : contexts_.back().attrs;
  for (std::size_t i = attr_stack_.size(); i-- > floor;) {
    const TextAttr& attr = attr_stack_[i].second;
    switch (attr.kind) {
      case TextAttrKind::Strong: attrs.strong = true; break;
      case TextAttrKind::Emph: attrs.emph = true; break;
      case TextAttrKind::Super:
      case TextAttrKind::Sub: {
        // The innermost script wins. A group without its element sets nothing, so one further out
        // may still do so.
        if (attrs.script || !attr.element) break;
        const bool super = attr.kind == TextAttrKind::Super;
        std::optional<float> size, baseline;
        if (super) {
          if (const auto* e = attr.element->to_packed<lib::text::SuperElem>()) {
            baseline = own_length<void>((*e)->baseline, size_pt);
            if ((*e)->size.is_set() && (*e)->size.get().custom()) size = length_pt((*e)->size.get().custom()->length, size_pt);
          }
        } else if (const auto* e = attr.element->to_packed<lib::text::SubElem>()) {
          baseline = own_length<void>((*e)->baseline, size_pt);
          if ((*e)->size.is_set() && (*e)->size.get().custom()) size = length_pt((*e)->size.get().custom()->length, size_pt);
        }
        // Otherwise the font's script metrics, or the common proportions
        // of a font without them.
        const lib::FontMetrics& metrics = text.font.metrics();
        const lib::ScriptMetrics script_metrics =
            (super ? metrics.superscript : metrics.subscript)
                .value_or(super ? lib::kDefaultSuperscriptMetrics : lib::kDefaultSubscriptMetrics);
        ScriptAttrs script;
        // Size and shift fall back separately: an element may fix one and leave the other to the
        // metrics.
        script.size = size.value_or(static_cast<float>(script_metrics.height.get() * size_pt));
        // A custom baseline counts downwards and the shift upwards, hence the sign: -0.5 em at 10
        // pt is a baseline of -5 and a shift of 5.
        script.shift = baseline ? -*baseline : static_cast<float>(script_metrics.vertical_offset.get() * size_pt);
        attrs.script = script;
        break;
      }
      case TextAttrKind::Highlight: {
        if (attrs.background || !attr.element) break;
        const auto* e = attr.element->to_packed<lib::text::HighlightElem>();
        if (e == nullptr) break;
        // An unset fill is the element type's default.
        const std::optional<lib::Paint> fill =
            (*e)->fill.is_set() ? (*e)->fill.get() : lib::get_highlight_fill(lib::StyleChain());
        // A highlight whose fill is none leaves the background open for an outer highlight.
        if (fill) attrs.background = rgb_of(*fill);
        break;
      }
      case TextAttrKind::Underline:
      case TextAttrKind::Overline:
      case TextAttrKind::Strike: {
        if (!attr.element) break;
        const lib::Settable<lib::Smart<lib::Stroke<lib::Length>>>* field = nullptr;
        // 0 is an underline, 1 an overline and 2 a strike.
        std::uint8_t kind = 0;
        if (const auto* u = attr.element->to_packed<lib::text::UnderlineElem>()) {
          field = &(*u)->stroke;
        } else if (const auto* o = attr.element->to_packed<lib::text::OverlineElem>()) {
          field = &(*o)->stroke;
          kind = 1;
        } else if (const auto* s = attr.element->to_packed<lib::text::StrikeElem>()) {
          field = &(*s)->stroke;
          kind = 2;
        }
        if (field == nullptr) break;
        // The innermost decoration is the one kept. Without a custom stroke its colour and
        // thickness stay unset.
        if (!attrs.decoration) {
          TextDecoration decoration;
          decoration.kind = kind;
          if (field->is_set() && field->get().custom()) {
            const auto& stroke = *field->get().custom();
            if (stroke.paint) decoration.color = rgb_of(*stroke.paint);
            if (stroke.thickness) decoration.thickness = length_pt(*stroke.thickness, size_pt);
          }
          attrs.decoration = decoration;
          decoration_span = attr.element->span();
        } else if (attrs.decoration->kind != kind && data_.ua1 && !reported) {
          // At most one error per run, placed at the decoration that was kept. Nested decorations
          // of the same kind do not clash.
          reported = true;
          data_.diagnostics.push_back(lib::SourceDiagnostic::error(
              decoration_span, "PDF/UA-1 error: cannot combine underline, overline, or strike"));
        }
        break;
      }
    }
  }
  return attrs;
}

void TagWalk::finish_contexts() {
  // The walk met exactly the tags the pre-pass recorded.
  if (cursor_ + 1 != data_.progression.size() || open_.size() != 1) {
    utils::fault("the frame walk and the tag pre-pass disagree");
  }
  Groups& groups = data_.groups;
  // Figures go first because a figure may hand its captions to a table, which must have them
  // before the tables are finished.
  for (FigureCtx& figure : data_.figures) {
    const Group& group = groups[figure.group];
    if (!group.parent) continue;
    const GroupId wrapper = *group.parent;
    // An alternative text makes it a figure whatever it holds, and so does having no content.
    if (figure.alt() || group.children.empty()) {
      figure.mode = FigureMode::Figure;
    } else if (group.children.size() == 1) {
      const auto* first = std::get_if<GroupId>(&group.children.front().v);
      std::optional<GroupId> at = first ? std::optional<GroupId>(*first) : std::nullopt;
      // Follows single children through transparent groups. The walk stops at the first group that
      // is not transparent, at one with several children, or at marked content.
      while (at && groups[*at].kind.is_transparent() && groups[*at].children.size() == 1) {
        const auto* next = std::get_if<GroupId>(&groups[*at].children.front().v);
        if (next == nullptr) break;
        at = *next;
      }
      if (at && !groups[*at].kind.is_transparent()) {
        if (groups[*at].kind.type == GroupType::Table) {
          // The figure holds just a table, so the captions move into the table. Clearing the list
          // makes the steps at the end of the loop add nothing to the wrapper.
          for (GroupId caption : figure.captions) groups[caption].parent = *at;
          groups.prepend_groups(*at, figure.captions);
          figure.captions.clear();
        }
        // The one real group inside carries the structure by itself, so the figure adds no element
        // around it.
        figure.mode = FigureMode::None;
      } else {
        // Here a single child that is a group is a transparent one that did not lead to a real
        // group; a child that is not a group is plain drawn content or an annotation.
        figure.mode = first ? FigureMode::Div : FigureMode::Figure;
      }
    } else {
      const bool any_group = std::any_of(group.children.begin(), group.children.end(),
                                         [](const GroupItem& item) { return std::holds_alternative<GroupId>(item.v); });
      // One group among several children is enough for a division; marked content and annotations
      // alone make a figure.
      figure.mode = any_group ? FigureMode::Div : FigureMode::Figure;
    }
    for (GroupId caption : figure.captions) groups[caption].parent = wrapper;
    // The wrapper already holds the figure, so prepending puts the captions before it.
    groups.prepend_groups(wrapper, figure.captions);
  }
  finish_tables(data_.tables, groups);
  for (const GridCtx& grid : data_.grids) grid.finish(groups);
}

}  // namespace selvo::pdf::tags
