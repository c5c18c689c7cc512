/*
 * Builds the groups of the tag tree from the frames and records in data_.progression, step by
 * step, which group is current. stack_ holds what is still open, so stack and progression have to
 * change together. End tags may come out of nesting order, and close_inner then splits either the
 * closing element or those open inside it. Elements left open in one part of a logical parent wait
 * in pending_stacks_ for the next part. finish comes last: it checks that all was closed, ties
 * logical children to their parents and moves the data out.
 */
#include <algorithm>

#include "selvo/library/introspection/tag.hpp"
#include "tags/tree.hpp"

namespace selvo::pdf::tags {

namespace lib = selvo::library;
using lib::Content;

namespace {

lib::DiagList one(lib::SourceDiagnostic diagnostic) {
  lib::DiagList list;
  list.push_back(std::move(diagnostic));
  return list;
}

lib::DiagList internal_at(lib::Span span, std::string_view text,
                          lib::CodePlace where = lib::CodePlace::current()) {
  return lib::error_at_span(span, lib::internal_error(text, where));
}

}  // namespace

TagTreeBuilder::TagTreeBuilder(std::optional<lib::Locale> locale, bool ua1, std::string standards) {
  data_.ua1 = ua1;
  data_.standards = std::move(standards);
  // The root has to be the first group pushed, as GroupId{0} stands for it wherever the stack is
  // empty. It is also the first progression entry, against which finish compares the last one.
  GroupKind root = GroupKind::of(GroupType::Root);
  root.locale = std::move(locale);
  data_.progression.push_back(data_.groups.push(std::move(root), lib::Span::detached(), std::nullopt));
}

// Opens a group under the current one for the element being started. opening_ must hold that
// element's location, because visit_end later finds the stack entry by it.
GroupId TagTreeBuilder::push_group(const Content& element, GroupKind kind, bool located, bool par) {
  const std::optional<lib::Location> location = opening_;
  if (!location) utils::fault("elem to have a location");
  const GroupId parent = current();
  const GroupId id = data_.groups.push(std::move(kind), element.span(), parent);
  if (located) located_.push({*location, id});
  data_.groups[id].omit_if_empty = par;
  // The position is taken before the progression grows, so it is the index of this group's own
  // entry: with 5 entries so far, position is 5 and the push below fills it. close_inner relies on
  // this when it rewrites entries.
  stack_.push_back(StackEntry{location, id, static_cast<std::uint32_t>(data_.progression.size())});
  data_.progression.push_back(id);
  return id;
}

GroupId TagTreeBuilder::push_standard(const Content& element, StructTag tag) {
  GroupKind kind = GroupKind::of(GroupType::Standard);
  kind.tag = data_.groups.tags.push(std::move(tag));
  return push_group(element, std::move(kind));
}

// Closes the element that began at the location. Each successful path adds exactly one progression
// entry, even when no open group has the location, so the count of steps does not depend on which
// elements made groups.
lib::DiagResult<void> TagTreeBuilder::visit_end(lib::Location location) {
  const auto top_group = [&] { return stack_.empty() ? GroupId{0} : stack_.back().group; };
  if (!stack_.empty() && stack_.back().location == location) {
    stack_.pop_back();
    data_.progression.push_back(top_group());
    return {};
  }
  // The search runs from the innermost entry outwards. Entries of logical children have no
  // location and never match, but the search passes them and can reach elements outside the frame.
  for (std::size_t i = stack_.size(); i-- > 0;) {
    if (stack_[i].location == location) {
      SELVO_CHECK(close_inner(i));
      data_.progression.push_back(top_group());
      return {};
    }
  }
  data_.progression.push_back(current());
  return {};
}

// Closes the entry at index while the entries above it are still open. Either those inner groups
// are ended and continued outside the closing one, or the closing one is split and continued
// inside each of them.
lib::DiagResult<void> TagTreeBuilder::close_inner(std::size_t index) {
  Groups& groups = data_.groups;
  // Decides whether a group may be split: under UA-1 only wrappers may, otherwise anything that
  // has a break rank.
  const auto counts = [&](const std::optional<Breakable>& b) {
    return b && (b->cls == BreakClass::Wrapper || !data_.ua1);
  };
  bool blocked = false;
  bool structure_blocker = false;
  std::optional<lib::Span> blocker_span;
  std::uint8_t lowest = 255;
  for (std::size_t k = index + 1; k < stack_.size(); ++k) {
    const Group& group = groups[stack_[k].group];
    const std::optional<Breakable> b = groups.breakable(group.kind);
    if (!counts(b)) {
      if (!blocked) blocker_span = group.span;
      blocked = true;
      if (data_.ua1 && b && b->cls == BreakClass::Structure) structure_blocker = true;
    } else if (!blocked) {
      // Only groups outside the first blocker count towards the lowest rank. Once something
      // blocks, the inner groups cannot all be split, and the rank no longer decides.
      lowest = std::min(lowest, b->rank);
    }
  }
  const GroupId closing = stack_[index].group;
  const std::optional<Breakable> own = groups.breakable(groups[closing].kind);
  bool split = false;
  // An element that may not be split can still close if all the groups open inside it may be. If
  // one of them may not either, no repair is left and the error names the first such group.
  if (!counts(own)) {
    if (blocked) {
      const lib::Span span = blocker_span.value_or(groups[closing].span);
      const bool structure = structure_blocker || (data_.ua1 && own && own->cls == BreakClass::Structure);
      if (structure) {
        return utils::unexpected(one(
            lib::SourceDiagnostic::error(span, data_.standards +
                                                   " error: invalid document structure, this element's PDF tag "
                                                   "would be split up")
                .with_hint("this is probably caused by paragraph grouping")
                .with_hint("maybe you've used a `parbreak`, `colbreak`, or `pagebreak`")));
      }
      return utils::unexpected(
          one(lib::SourceDiagnostic::error(span, "invalid document structure, this element's PDF tag would be split up")
                  .with_hint("please report this as a bug")));
    }
  } else {
    // The side with the higher rank is split. A closing rank of 2 over inner ranks 3 and 4 breaks
    // the inner groups; over 3 and 1 the closing element is split. Equal ranks break the inner
    // groups.
    split = blocked || lowest < own->rank;
  }

  const auto position = [&] { return static_cast<std::uint32_t>(data_.progression.size()); };
  if (!split) {
    // Close the element and every open child, and continue the children.
    const auto levels = static_cast<std::uint16_t>(std::min<std::size_t>(stack_.size() - index, UINT16_MAX));
    // With 5 entries on the stack and index 2, three levels close and two reopen. The position is
    // that of the entry visit_end adds right after this returns.
    data_.breaks.push_back(Break{position(), levels, static_cast<std::uint16_t>(levels - 1)});
    const std::optional<GroupId> parent = groups[closing].parent;
    stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
    GroupId previous = parent.value_or(GroupId{0});
    for (std::size_t k = index; k < stack_.size(); ++k) {
      // The continuations are chained: the first goes under the closed element's parent, each
      // further one under the continuation before it, so the nesting stays as it was without the
      // closed element.
      previous = groups.break_group(stack_[k].group, previous);
      stack_[k].group = previous;
      stack_[k].position = position();
    }
    return {};
  }

  // Split the closing element: its open children move out, and each holds
  // a continuation of it.
  stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(index));
  // From P > C > A > B with C closing, A moves up to P. B stays under A, and the loop then puts
  // one continuation of C inside A and another inside B.
  if (index < stack_.size()) groups[stack_[index].group].parent = groups[closing].parent;
  for (std::size_t k = index; k < stack_.size(); ++k) {
    const GroupId child = stack_[k].group;
    const GroupId continuation = groups.break_group(closing, child);
    const std::optional<GroupId> next_open =
        k + 1 < stack_.size() ? std::optional<GroupId>(stack_[k + 1].group) : std::nullopt;
    // What already hangs below the child moves into the continuation, except the next open child,
    // which gets its own. The scan can start after the closing group, since anything opened inside
    // it was pushed later.
    for (std::uint32_t g = closing.index + 1; g < groups.list.size(); ++g) {
      const GroupId id{g};
      if (id == continuation || id == next_open) continue;
      if (groups[id].parent == child) groups[id].parent = continuation;
    }
    const std::uint32_t from = stack_[k].position;
    if (from >= data_.progression.size()) utils::fault("a repair before its element");
    // The entry is read back instead of assuming the child's own id, because an earlier split may
    // already have put a continuation at this position.
    const GroupId opened = data_.progression[from];
    for (std::size_t p = from; p < data_.progression.size(); ++p) {
      if (data_.progression[p] == opened) data_.progression[p] = continuation;
    }
    auto found = std::lower_bound(data_.breaks.begin(), data_.breaks.end(), from,
                                  [](const Break& b, std::uint32_t at) { return b.position < at; });
    // breaks is kept sorted by position for the binary search. A new break closes the continuation
    // around the child and reopens the child with one inside it, hence 1 and 2; a break already
    // there takes one more level on both sides.
    if (found != data_.breaks.end() && found->position == from) {
      ++found->close;
      ++found->reopen;
    } else {
      data_.breaks.insert(found, Break{from, 1, 2});
    }
  }
  return {};
}

// Gathers tags in item order, going into groups as it meets them. A group without a logical parent
// is walked in place, while one with a parent gets a LogicalChild group of its own around its
// content.
lib::DiagResult<void> TagTreeBuilder::visit_frame(const lib::Frame& frame) {
  for (const auto& [position, item] : frame.items()) {
    if (const auto* tag = get_if<lib::ElementTag>(&item.v)) {
      if (const auto* start = tag->as_start()) {
        visit_start(start->held(), start->location());
      } else if (const auto* end = tag->as_end()) {
        SELVO_CHECK(visit_end(end->location));
      }
      continue;
    }
    const lib::FrameGroup* group = item.group();
    if (group == nullptr) continue;
    if (!group->parent()) {
      SELVO_CHECK(visit_frame(group->frame));
      continue;
    }
    const lib::Location parent = group->parent()->location;
    const bool inherit = group->parent()->outer_link;
    const GroupId before = current();
    GroupKind kind = GroupKind::of(GroupType::LogicalChild);
    kind.inherit = inherit;
    // A child that inherits hangs under the group current at this point. Any other has no parent
    // until finish finds the group of its logical parent.
    const GroupId child = data_.groups.push(std::move(kind), lib::Span::detached(),
                                            inherit ? std::optional<GroupId>(before) : std::nullopt);
    data_.logical_children[parent].push_back(child);
    // Without a location no end tag can close this entry; it is removed only after the frame has
    // been walked.
    stack_.push_back(StackEntry{std::nullopt, child, static_cast<std::uint32_t>(data_.progression.size())});
    if (auto pending = pending_stacks_.find(parent); pending != pending_stacks_.end()) {
      // What a part of the parent left open goes on in this part: an
      // element that can be split goes on as a continuation under this
      // frame's child, so that each part holds only the content drawn in
      // it; the part before ends where its frame ended.
      GroupId previous = child;
      for (StackEntry& entry : pending->second) {
        if (data_.groups.breakable(data_.groups[entry.group].kind)) {
          data_.groups[entry.group].continued = true;
          entry.group = data_.groups.break_group(entry.group, previous);
          entry.position = static_cast<std::uint32_t>(data_.progression.size());
        }
        // A group that cannot be split is put back unchanged, and what follows in the list is then
        // continued under it. The order of the saved entries is their nesting, outermost first.
        previous = entry.group;
        stack_.push_back(entry);
      }
      pending_stacks_.erase(pending);
    }
    // Only one entry is added however many elements were resumed, and it names the innermost. The
    // child and its resumed continuations therefore share one position.
    data_.progression.push_back(stack_.back().group);
    SELVO_CHECK(visit_frame(group->frame));
    // A repair inside the frame can remove entries below the child's, so
    // its entry is found again rather than remembered by index.
    std::size_t base = stack_.size();
    while (base > 0 && !(stack_[base - 1].group == child && !stack_[base - 1].location)) --base;
    if (base == 0) utils::fault("a logical child's entry was lost");
    --base;
    // Whatever lies above the child's entry was not closed within this part. It is saved under the
    // parent's location for the next part, and the place where this part stops is noted.
    if (stack_.size() > base + 1) {
      pending_stacks_[parent].assign(stack_.begin() + static_cast<std::ptrdiff_t>(base + 1), stack_.end());
      data_.unfinished.push_back(Unfinished{static_cast<std::uint32_t>(data_.progression.size()), child});
    }
    stack_.resize(base);
    // What was current before the frame, unless a repair inside the frame
    // closed it: then what is open now.
    data_.progression.push_back(stack_.empty() ? GroupId{0} : stack_.back().group);
  }
  return {};
}

lib::DiagResult<TagData> TagTreeBuilder::finish() && {
  making_.wait();
  if (!stack_.empty()) {
    return utils::unexpected(internal_at(data_.groups[stack_.back().group].span, "tags weren't properly closed"));
  }
  // An element still waiting for another part was never closed. The last entry must be the root
  // again, as the walk has to end where it began.
  if (!pending_stacks_.empty() || data_.progression.back() != data_.progression.front()) {
    return utils::unexpected(internal_at(lib::Span::detached(), "tags weren't properly closed"));
  }
  if (!data_.logical_children.empty()) {
    for (const auto& [location, id] : located_) {
      // Only locations that some logical child refers to are entered, as no other group is looked
      // up below.
      if (data_.logical_children.contains(location)) data_.groups.locate(location, id);
    }
  }
  located_ = {};
  // In the order the logical parents' first children were made, so that the
  // first failure does not depend on the map's order.
  std::vector<std::pair<lib::Location, const std::vector<GroupId>*>> parents;
  for (const auto& [location, children] : data_.logical_children) parents.emplace_back(location, &children);
  // front() needs a child in each list, which holds because a list is created only by pushing its
  // first child.
  std::sort(parents.begin(), parents.end(),
            [](const auto& a, const auto& b) { return a.second->front().index < b.second->front().index; });
  for (const auto& [location, children] : parents) {
    const auto found = data_.groups.located.find(location);
    if (found == data_.groups.located.end()) {
      return utils::unexpected(internal_at(lib::Span::detached(), "parent group"));
    }
    const GroupId parent = found->second.id;
    // More than one group for a location is an error under UA-1 only; otherwise the group recorded
    // for it is used.
    if (data_.ua1 && found->second.ambiguous) {
      return utils::unexpected(one(lib::SourceDiagnostic::error(data_.groups[parent].span,
                                                                "PDF/UA-1 error: ambiguous logical parent")
                                       .with_hint("please report this as a bug")));
    }
    for (GroupId child : *children) {
      Group& group = data_.groups[child];
      if (group.kind.type != GroupType::LogicalChild) utils::fault("a logical child of another kind");
      group.kind.logical_parent = parent;
      // An inheriting child keeps the place in the tree it got in visit_frame and only learns its
      // logical parent, while the others are hung under that parent here.
      if (!group.kind.inherit) group.parent = parent;
    }
  }
  return std::move(data_);
}

}  // namespace selvo::pdf::tags
