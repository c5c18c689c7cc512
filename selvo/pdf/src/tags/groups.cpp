/*
 * Creates tag groups, links them into a tree, and splits those that may continue under another
 * parent. A group's parent link and its entry in the parent's child list are separate: push sets
 * only the first, push_group adds only the second, and push_tag_group does both. Tags live in
 * slots of their own, which groups refer to by id.
 */
#include "tags/groups.hpp"

#include <iterator>

namespace selvo::pdf::tags {

// Paragraph groups do carry a language although is_transparent counts them as transparent; the two
// lists differ on purpose of use and must be kept apart.
bool carries_locale(GroupType type) {
  switch (type) {
    case GroupType::Artifact:
    case GroupType::LogicalParent:
    case GroupType::LogicalChild:
    case GroupType::FigureWrapper:
    case GroupType::TextAttr:
    case GroupType::Transparent: return false;
    default: return true;
  }
}

std::string_view group_type_name(GroupType type) {
  static constexpr std::string_view kNames[] = {
      "Root",        "Artifact",      "LogicalParent",  "LogicalChild",  "Outline",       "OutlineEntry",
      "Table",       "TableCell",     "Grid",           "GridCell",      "List",          "ListItemLabel",
      "ListItemBody", "TermsItemLabel", "TermsItemBody", "BibEntry",     "FigureWrapper", "Figure",
      "FigureCaption", "Image",       "Formula",        "Link",          "CodeBlock",     "CodeBlockLine",
      "Par",         "TextAttr",      "Transparent",    "Standard"};
  const auto index = static_cast<std::size_t>(type);
  // Catches values past the table's end only; a type added in the middle of the enum without its
  // name here would shift the names after it.
  if (index >= std::size(kNames)) utils::fault("unknown group type");
  return kNames[index];
}

bool GroupKind::is_transparent() const {
  switch (type) {
    case GroupType::LogicalParent:
    case GroupType::LogicalChild:
    case GroupType::Par:
    case GroupType::TextAttr:
    case GroupType::Transparent: return true;
    default: return false;
  }
}

void Group::push_text(const TextAttrs& attrs, MarkedRef id) {
  // Text without attributes needs no run and becomes a child directly.
  if (!attrs.any()) {
    children.push_back(GroupItem{id});
    return;
  }
  if (!children.empty()) {
    // Only the last child is compared, which keeps the reading order: strong a, strong b, plain c,
    // strong d give a run of a and b, then c, then a run of d.
    if (auto* run = std::get_if<std::unique_ptr<TextRun>>(&children.back().v);
        run != nullptr && (*run)->attrs == attrs) {
      (*run)->ids.push_back(id);
      return;
    }
  }
  children.push_back(GroupItem{std::make_unique<TextRun>(TextRun{attrs, {id}})});
}

// The new group is not yet among its parent's children; the caller adds it, at once or later.
GroupId Groups::push(GroupKind kind, library::Span span, std::optional<GroupId> parent) {
  return list.emplace(std::move(kind), span, OptionalId<Group>(parent));
}

void Groups::push_group(GroupId parent, GroupId child) { list[parent].children.push_back(GroupItem{child}); }

void Groups::push_groups(GroupId parent, const std::vector<GroupId>& children) {
  auto& list_of = list[parent].children;
  list_of.reserve(list_of.size() + children.size());
  for (GroupId child : children) list_of.push_back(GroupItem{child});
}

// The given order is kept: a and b put before c read a, b, c.
void Groups::prepend_groups(GroupId parent, const std::vector<GroupId>& children) {
  std::vector<GroupItem> front;
  front.reserve(children.size());
  for (GroupId child : children) front.push_back(GroupItem{child});
  list[parent].children.prepend(std::move(front));
}

GroupId Groups::new_located(library::Location location, GroupId parent, library::Span span, GroupKind kind) {
  const GroupId id = push(std::move(kind), span, parent);
  locate(location, id);
  return id;
}

void Groups::locate(library::Location location, GroupId id) {
  // try_emplace leaves an existing entry alone, so the first group stays the one found and is only
  // marked.
  auto [entry, inserted] = located.try_emplace(location, LocatedGroup{id, false});
  if (!inserted) entry->second.ambiguous = true;
}

const StructTag& Groups::tag(TagSlot slot) const {
  const auto& held = tags[slot];
  if (!held) utils::fault("tag");
  return *held;
}

// Gives a class and rank to the kinds that may be split, and none to all others. Standard groups
// are judged by their tag: a P tag ranks as a paragraph group does.
std::optional<Breakable> Groups::breakable(const GroupKind& kind) const {
  switch (kind.type) {
    case GroupType::Artifact: return Breakable{BreakClass::Wrapper, 1};
    case GroupType::TextAttr: return Breakable{BreakClass::Wrapper, 2};
    case GroupType::Link: return Breakable{BreakClass::Structure, 1};
    case GroupType::Par: return Breakable{BreakClass::Structure, 0};
    case GroupType::Standard: {
      if (!kind.tag) utils::fault("tag");
      switch (tag(*kind.tag).type) {
        case StructType::P: return Breakable{BreakClass::Structure, 0};
        case StructType::Span: return Breakable{BreakClass::Wrapper, 1};
        case StructType::Reference:
        case StructType::Code:
        case StructType::Link: return Breakable{BreakClass::Structure, 1};
        default: return std::nullopt;
      }
    }
    default: return std::nullopt;
  }
}

GroupId Groups::break_group(GroupId id, GroupId new_parent) {
  // The reference survives the pushes below, because the arena's blocks never move.
  const Group& old = list[id];
  if (!breakable(old.kind)) utils::fault("internal error: entered unreachable code");
  GroupKind kind = old.kind;
  const library::Span span = old.span;
  // The continuation starts without the old group's language. Artifacts and text attributes, which
  // carry none of their own, keep the field as copied.
  if (kind.type != GroupType::Artifact && kind.type != GroupType::TextAttr) kind.locale.reset();
  // The tag is copied into a new slot; with a shared one, a change to either half's tag would show
  // in both.
  if (kind.type == GroupType::Standard) kind.tag = tags.push(tag(*old.kind.tag));
  const GroupId made = push(std::move(kind), span, new_parent);
  // The children stay with the old group, so the continuation starts empty and may remain so. It
  // is linked to its new parent, but adding it to that parent's children is left to the caller.
  list[made].omit_if_empty = true;
  return made;
}

GroupId Groups::push_tag_group(GroupId parent, StructType type) {
  StructTag tag;
  tag.type = type;
  GroupKind kind = GroupKind::of(GroupType::Standard);
  kind.tag = tags.push(std::move(tag));
  // The group stands for no source element of its own, hence the detached span.
  const GroupId id = push(std::move(kind), library::Span::detached(), parent);
  push_group(parent, id);
  return id;
}

}  // namespace selvo::pdf::tags
