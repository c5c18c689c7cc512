// The arena of groups and the list, outline and box contexts, on groups
// made by hand.

#include <gtest/gtest.h>

#include "tags/context.hpp"

namespace selvo::pdf::tags {
namespace groups_test {

using library::Abs;
using library::Point;

// Prints the children of a group as one line, recursing into child groups, so a test can compare a
// whole subtree with a literal. Children are parted by spaces and a group's own children stand in
// brackets after its name, as in "LI(Lbl LBody(BibEntry))".
std::string shape(const Groups& groups, GroupId id) {
  std::string out;
  for (const GroupItem& item : groups[id].children) {
    if (!out.empty()) out += ' ';
    if (const auto* child = std::get_if<GroupId>(&item.v)) {
      const Group& group = groups[*child];
      std::string name(group_type_name(group.kind.type));
      // These two group types say little by themselves, so the name of their structure tag is
      // shown instead. A group without a tag, or whose tag slot is empty, keeps its group type
      // name.
      const bool tagged = group.kind.type == GroupType::Standard || group.kind.type == GroupType::TableCell;
      if (tagged && group.kind.tag && groups.tags[*group.kind.tag]) {
        const std::string_view display = struct_display_name(groups.tags[*group.kind.tag]->type);
        // Takes what stands between the last opening bracket and the final character, so a display
        // name ending in "(LI)" gives "LI". This relies on the name ending with a bracketed part.
        name = std::string(display.substr(display.rfind('(') + 1, display.size() - display.rfind('(') - 2));
      }
      const std::string inner = shape(groups, *child);
      // A group with no children prints without brackets, which is how an empty "LBody" differs
      // from a filled one.
      out += name + (inner.empty() ? "" : "(" + inner + ")");
    } else if (const auto* run = std::get_if<std::unique_ptr<TextRun>>(&item.v)) {
      // The number is how many marked references the run holds, so "run3" is one run of three
      // pieces and "run1 run1" two runs that did not join.
      out += "run" + std::to_string((*run)->ids.size());
    } else if (std::holds_alternative<MarkedRef>(item.v)) {
      out += "leaf";
    }
  }
  return out;
}

// Attributes that differ from the default, which makes push_text put the piece in a TextRun and
// not straight among the children.
TextAttrs strong() {
  TextAttrs attrs;
  attrs.strong = true;
  return attrs;
}

// Neighbouring pieces with equal attributes gather in one run. A piece with default attributes
// becomes a bare leaf and ends the run before it, so the third piece of the second case starts a
// new run although its attributes equal those of the first.
TEST(Groups, TextPiecesShareRuns) {
  struct Piece {
    // True pushes the piece with strong(), false with default attributes.
    bool attrs;
  };
  const struct {
    std::vector<Piece> pieces;
    const char* expected;
  } cases[] = {
      {{{true}, {true}, {true}}, "run3"},
      {{{true}, {false}, {true}}, "run1 leaf run1"},
      {{{false}, {false}}, "leaf leaf"},
  };
  for (const auto& c : cases) {
    Groups groups;
    const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
    std::uint32_t mcid = 0;
    for (const Piece& piece : c.pieces) groups[root].push_text(piece.attrs ? strong() : TextAttrs{}, MarkedRef{0, mcid++});
    EXPECT_EQ(shape(groups, root), c.expected);
  }
}

// Attributes must agree in full for pieces to share a run. The two decorations here differ in
// thickness alone, 1 against 2, and that is enough to part them.
TEST(Groups, DecorationThicknessSplitsRuns) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  TextAttrs thin, thick;
  thin.decoration = TextDecoration{0, std::nullopt, 1.0f};
  thick.decoration = TextDecoration{0, std::nullopt, 2.0f};
  groups[root].push_text(thin, MarkedRef{0, 0});
  groups[root].push_text(thick, MarkedRef{0, 1});
  EXPECT_EQ(shape(groups, root), "run1 run1");
}

TEST(Groups, PrependKeepsOrder) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  std::vector<GroupId> made;
  for (GroupType type : {GroupType::Par, GroupType::Link, GroupType::Image, GroupType::Formula}) {
    // Naming root as the parent does not add the group to root's children; the push_groups and
    // prepend_groups calls below do that.
    made.push_back(groups.push(GroupKind::of(type), library::Span::detached(), root));
  }
  groups.push_groups(root, {made[0], made[1]});
  // The batch goes in front as a block and keeps its own order: Image stays before Formula, where
  // prepending one at a time would turn them round.
  groups.prepend_groups(root, {made[2], made[3]});
  EXPECT_EQ(shape(groups, root), "Image Formula Par Link");
}

// The children list holds its first child in place and the rest out of
// line; each case runs its steps on one list and on a vector, and after
// every step both must hold the same children in the same order, runs
// with their ids.
TEST(Groups, ChildrenListKeepsItsChildrenAcrossItsForms) {
  enum class Op { Push, PushRun, Pop, Reserve, Prepend, MoveAway, Clear };
  struct Step {
    Op op;
    // For Reserve and Prepend the size passed to a single call; for the other steps how often the
    // step is repeated.
    std::size_t count = 1;
  };
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"one in place", {{Op::Push}}},
      {"a second goes out of line", {{Op::Push}, {Op::PushRun}, {Op::Push, 5}}},
      {"back in place after pops", {{Op::Push, 3}, {Op::Pop, 3}, {Op::PushRun}, {Op::Push}}},
      {"reserved room", {{Op::Reserve, 6}, {Op::Push, 8}, {Op::Pop}}},
      {"room for one stays in place", {{Op::Reserve, 1}, {Op::PushRun}, {Op::Reserve, 1}}},
      {"prepend onto nothing", {{Op::Prepend, 2}}},
      {"prepend onto one in place", {{Op::PushRun}, {Op::Prepend, 3}, {Op::Push}}},
      {"prepend onto several", {{Op::Push, 4}, {Op::Prepend, 2}}},
      {"moved in place", {{Op::PushRun}, {Op::MoveAway}, {Op::Push}}},
      {"moved out of line", {{Op::Push}, {Op::PushRun, 3}, {Op::MoveAway}, {Op::Prepend, 1}}},
      {"moved empty", {{Op::MoveAway}, {Op::Push}}},
      {"cleared and used again", {{Op::PushRun, 4}, {Op::Clear}, {Op::Push}, {Op::Clear}, {Op::PushRun, 2}}},
  };
  // Names a child by kind and number, "g3" for a group id and "r3" for a run whose first reference
  // has mcid 3. Runs sit behind unique pointers and can't be copied into the model, so the
  // comparison is made on these names.
  const auto describe = [](const GroupItem& item) {
    if (const auto* id = std::get_if<GroupId>(&item.v)) return "g" + std::to_string(id->index);
    const auto& run = std::get<std::unique_ptr<TextRun>>(item.v);
    return "r" + std::to_string(run->ids.front().mcid);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GroupChildren list;
    std::vector<std::string> model;
    // One counter serves groups and runs alike, so within a case no two children share a number
    // and a lost, doubled or swapped child shows up. The group ids belong to no arena; the list
    // only has to hold them.
    std::uint32_t next = 0;
    for (const Step& step : c.steps) {
      // Reserve and Prepend take the count as an argument and so run once. With {Push, 3} the body
      // runs three times, with {Prepend, 3} once with three children.
      for (std::size_t k = 0; k < (step.op == Op::Reserve || step.op == Op::Prepend ? 1 : step.count); ++k) {
        switch (step.op) {
          case Op::Push:
            list.push_back(GroupItem{GroupId{next}});
            model.push_back("g" + std::to_string(next++));
            break;
          case Op::PushRun:
            list.push_back(GroupItem{std::make_unique<TextRun>(TextRun{strong(), {MarkedRef{0, next}}})});
            model.push_back("r" + std::to_string(next++));
            break;
          case Op::Pop:
            list.pop_back();
            model.pop_back();
            break;
          // The model is left alone, because reserving room must not change what the list holds.
          case Op::Reserve: list.reserve(step.count); break;
          // In "prepend onto several" the list holds g0 to g3 when a batch of g4 and g5 arrives,
          // and the result must read g4 g5 g0 g1 g2 g3.
          case Op::Prepend: {
            std::vector<GroupItem> front;
            std::vector<std::string> named;
            for (std::size_t i = 0; i < step.count; ++i) {
              front.push_back(GroupItem{GroupId{next}});
              named.push_back("g" + std::to_string(next++));
            }
            list.prepend(std::move(front));
            model.insert(model.begin(), named.begin(), named.end());
            break;
          }
          case Op::MoveAway: {
            // Through a new list, then onto one that holds a child of its
            // own, which goes.
            GroupChildren moved(std::move(list));
            // Looking at the list after the move is intended: it must be empty and still usable,
            // since it is assigned to again below and, in "moved empty", moved from without ever
            // having held a child.
            EXPECT_TRUE(list.empty());
            GroupChildren other;
            // No case counts as far as 999, so if this run outlived the assignment, the comparison
            // below would show it as "r999".
            other.push_back(GroupItem{std::make_unique<TextRun>(TextRun{strong(), {MarkedRef{0, 999}}})});
            other = std::move(moved);
            // The children are back where they started after one move construction and two move
            // assignments, so the model needs no change.
            list = std::move(other);
            break;
          }
          case Op::Clear:
            list.clear();
            model.clear();
            break;
        }
      }
      std::vector<std::string> held;
      for (const GroupItem& item : list) held.push_back(describe(item));
      // Stops the test at the first step that differs, since every later step of the case would
      // build on a wrong list.
      ASSERT_EQ(held, model);
      ASSERT_EQ(list.size(), model.size());
      // front and back need at least one child, and several cases pass through an empty list.
      if (!model.empty()) {
        EXPECT_EQ(describe(list.front()), model.front());
        EXPECT_EQ(describe(list.back()), model.back());
      }
    }
  }
}

// The first group keeps the entry for its location. A second one at the same location doesn't
// replace it but sets the ambiguous flag, by which a lookup can tell that the location doesn't
// name a single group.
TEST(Groups, SecondGroupOfALocationIsAmbiguous) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  const library::Location location(utils::Hash128{7});
  const GroupId first = groups.new_located(location, root, library::Span::detached(), GroupKind::of(GroupType::Par));
  groups.new_located(location, root, library::Span::detached(), GroupKind::of(GroupType::Par));
  EXPECT_EQ(groups.located.at(location).id, first);
  EXPECT_TRUE(groups.located.at(location).ambiguous);
}

TEST(Groups, ContinuationOwnsACopyOfTheTag) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  const GroupId p = groups.push_tag_group(root, StructType::P);
  // Breaking p gives a new group that continues it under root. It is marked to be left out if
  // nothing is put in it.
  const GroupId next = groups.break_group(p, root);
  EXPECT_TRUE(groups[next].omit_if_empty);
  // Writes through the continuation's tag id and then reads through p's. If both groups named the
  // same tag, the alt text would turn up in p as well.
  groups.tags[*groups[next].kind.tag]->make_rare().alt = "changed";
  EXPECT_FALSE(groups.tag(*groups[p].kind.tag).rare().alt.has_value());
}

TEST(Groups, FaultsThrowInternalErrors) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  const GroupId table = groups.push(GroupKind::of(GroupType::Table), library::Span::detached(), root);
  // A table has no break class, as the Breakability test shows, so asking to break one is a fault
  // and not a quiet no-op.
  EXPECT_THROW(groups.break_group(table, root), utils::InternalError);
  EXPECT_THROW(groups[GroupId{99}], utils::InternalError);
  const GroupId standard = groups.push_tag_group(root, StructType::Span);
  // Empties the tag slot while the group still holds its id. How a Standard group breaks depends
  // on its tag's type, so breakable can't answer without it.
  groups.tags[*groups[standard].kind.tag].reset();
  EXPECT_THROW(groups.breakable(groups[standard].kind), utils::InternalError);
}

TEST(Groups, Breakability) {
  Groups groups;
  const GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  const struct {
    // When set, the group is made by push_tag_group and the type column serves only the failure
    // message. Standard groups take class and rank from the tag: P and Span differ, and Note can't
    // be broken.
    std::optional<StructType> tag;
    GroupType type;
    std::optional<BreakClass> cls;
    // Not compared when the class is empty.
    std::uint8_t rank;
  } cases[] = {
      {std::nullopt, GroupType::Artifact, BreakClass::Wrapper, 1},
      {std::nullopt, GroupType::TextAttr, BreakClass::Wrapper, 2},
      {std::nullopt, GroupType::Link, BreakClass::Structure, 1},
      {std::nullopt, GroupType::Par, BreakClass::Structure, 0},
      {StructType::P, GroupType::Standard, BreakClass::Structure, 0},
      {StructType::Span, GroupType::Standard, BreakClass::Wrapper, 1},
      {StructType::Code, GroupType::Standard, BreakClass::Structure, 1},
      {StructType::Note, GroupType::Standard, std::nullopt, 0},
      {std::nullopt, GroupType::Table, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const GroupId id = c.tag ? groups.push_tag_group(root, *c.tag)
                             : groups.push(GroupKind::of(c.type), library::Span::detached(), root);
    const std::optional<Breakable> b = groups.breakable(groups[id].kind);
    ASSERT_EQ(b.has_value(), c.cls.has_value()) << group_type_name(c.type);
    if (b) {
      EXPECT_EQ(b->cls, *c.cls);
      EXPECT_EQ(b->rank, c.rank);
    }
  }
}

// A list and its context under a root. The order of the members matters, since they are
// initialised from top to bottom: root needs groups, and list needs both.
struct ListFixture {
  Groups groups;
  ListCtx ctx;
  GroupId root = groups.push(GroupKind::of(GroupType::Root), library::Span::detached(), std::nullopt);
  GroupId list = groups.push(GroupKind::of(GroupType::List), library::Span::detached(), root);

  // Makes a part whose parent is the list but which is not yet among its children; the context
  // puts it into an LI.
  GroupId part(GroupType type) { return groups.push(GroupKind::of(type), library::Span::detached(), list); }
};

// The names tell who made a part: ListItemLabel and ListItemBody are the groups passed in, while
// Lbl and LBody are the empty ones the context adds to complete an item.
TEST(ListCtx, ItemsGetOneLabelAndOneBody) {
  ListFixture f;
  f.ctx.push_label(f.groups, f.list, f.part(GroupType::ListItemLabel));
  f.ctx.push_label(f.groups, f.list, f.part(GroupType::ListItemLabel));
  f.ctx.push_body(f.groups, f.list, f.part(GroupType::ListItemBody));
  f.ctx.push_body(f.groups, f.list, f.part(GroupType::ListItemBody));
  f.ctx.push_label(f.groups, f.list, f.part(GroupType::ListItemLabel));
  // A label without a body gets an empty body when the next label comes; a
  // body without a label gets an empty label; the last label stays alone.
  EXPECT_EQ(shape(f.groups, f.list),
            "LI(ListItemLabel LBody) LI(ListItemLabel ListItemBody) LI(Lbl ListItemBody) LI(ListItemLabel)");
}

// A nested list found in a body is taken out and placed after the item, as a sibling in the outer
// list, while the body's text stays where it was.
TEST(ListCtx, NestedListLeavesTheBody) {
  ListFixture f;
  const GroupId body = f.part(GroupType::ListItemBody);
  const GroupId nested = f.groups.push(GroupKind::of(GroupType::List), library::Span::detached(), body);
  f.groups[body].push_text(TextAttrs{}, MarkedRef{0, 0});
  f.groups.push_group(body, nested);
  f.ctx.push_label(f.groups, f.list, f.part(GroupType::ListItemLabel));
  f.ctx.push_body(f.groups, f.list, body);
  EXPECT_EQ(shape(f.groups, f.list), "LI(ListItemLabel ListItemBody(leaf)) List");
  // shape follows children only, so the parent link of the moved list is checked apart.
  EXPECT_EQ(f.groups[nested].parent, f.list);
}

TEST(ListCtx, BibliographyEntries) {
  ListFixture f;
  // One entry makes a whole item: an empty Lbl, and an LBody wrapped round the entry.
  f.ctx.push_bib_entry(f.groups, f.list, f.part(GroupType::BibEntry));
  EXPECT_EQ(shape(f.groups, f.list), "LI(Lbl LBody(BibEntry))");
}

TEST(BBoxCtx, GrowsOnOnePageAndGivesUpAcrossPages) {
  BBoxCtx box;
  EXPECT_FALSE(box.to_pdf_bbox());
  box.extend(0, BBoxRect{Point{Abs::pt(10), Abs::pt(20)}, Point{Abs::pt(30), Abs::pt(40)}});
  box.extend(0, BBoxRect{Point{Abs::pt(5), Abs::pt(25)}, Point{Abs::pt(20), Abs::pt(50)}});
  const auto pdf = box.to_pdf_bbox();
  ASSERT_TRUE(pdf);
  // The union of both boxes: the smaller left and top, 5 of 10 and 5, 20 of 20 and 25, then the
  // larger right and bottom, 30 of 30 and 20, 50 of 40 and 50. The leading 0 is the page.
  EXPECT_EQ(*pdf, (StructBBox{0, 5, 20, 30, 50}));
  box.extend(1, BBoxRect{Point{Abs::pt(5), Abs::pt(25)}, Point{Abs::pt(20), Abs::pt(50)}});
  EXPECT_TRUE(box.invalid);
  EXPECT_FALSE(box.to_pdf_bbox());
  // Once invalid the box stays so; a further extent on the new page doesn't start it afresh.
  box.extend(1, BBoxRect{Point{Abs::pt(5), Abs::pt(25)}, Point{Abs::pt(20), Abs::pt(50)}});
  EXPECT_FALSE(box.to_pdf_bbox());
}

TEST(Colors, ComponentsOutsideTheUnitRangeAreClamped) {
  const auto rgb = rgb_of(library::Paint(library::ProcessColor::rgb(1.5f, 0.5f, -0.25f)));
  ASSERT_TRUE(rgb);
  // 1.5 is cut to 1 and gives 255, 0.5 gives 127.5 and rounds up to 128, and -0.25 is cut to 0.
  EXPECT_EQ(*rgb, (StructRgb{255, 128, 0}));
}

// Ids stay valid and elements stay where they are while the vector grows
// across its blocks; moved, the vector takes its elements along; an id past
// the end is a fault.
TEST(IdVecTest, ElementsStayInPlaceAcrossBlocks) {
  IdVec<std::string> vec;
  // The address of each element as it was right after its push, compared once all pushes are done.
  // A vector that reallocates would fail here.
  std::vector<const std::string*> places;
  constexpr std::uint32_t kCount = 20'000;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const Id<std::string> id = vec.push(std::to_string(i));
    ASSERT_EQ(id.index, i);
    places.push_back(&vec[id]);
  }
  ASSERT_EQ(vec.size(), kCount);
  for (std::uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(&vec[Id<std::string>{i}], places[i]) << i;
    ASSERT_EQ(vec[Id<std::string>{i}], std::to_string(i)) << i;
  }
  std::uint32_t seen = 0;
  for (const std::string& text : vec) EXPECT_EQ(text, std::to_string(seen++));
  EXPECT_EQ(seen, kCount);

  IdVec<std::string> moved = std::move(vec);
  EXPECT_EQ(moved.size(), kCount);
  // The same address after the move shows that the storage changed hands and no element was copied
  // or moved.
  EXPECT_EQ(&moved[Id<std::string>{kCount - 1}], places.back());
  EXPECT_THROW(static_cast<void>(moved[Id<std::string>{kCount}]), utils::InternalError);
}

}  // namespace groups_test
}  // namespace selvo::pdf::tags
