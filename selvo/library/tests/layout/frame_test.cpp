#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace frame_test {

// A stand-in for a payload of another module: a name that hashes and prints.
class Named final : public ItemPayload {
 public:
  explicit Named(std::string name) : name_(std::move(name)) {}
  // Only the name goes into the hash, never the address, so two payloads made separately with the
  // same name count as equal content.
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, name_); }
  std::string debug() const override { return name_; }

 private:
  std::string name_;
};

// Each call allocates a new payload, so equal hashes between frames come from equal names and not
// from shared pointers.
FrameItem text(std::string name) { return TextItemRef{std::make_shared<Named>(std::move(name))}; }
FrameItem shape(std::string name) {
  return ShapeItem{std::make_shared<Named>(std::move(name)), Span::detached()};
}
FrameItem tag(std::uint64_t n) {
  return ElementTag::end(Location(n), n, ElementTagFlags{});
}
Point at(double x, double y) { return {Abs::pt(x), Abs::pt(y)}; }
Size sized(double w, double h) { return {Abs::pt(w), Abs::pt(h)}; }
// The name must be a valid label, as the result is unwrapped without a check.
Label label_of(std::string_view name) { return Label::construct(name).value(); }

// Makes a 10pt by 10pt frame with texts t0, t1 and so on, at x = 0pt, 1pt and onward. The
// differing positions make a lost or moved entry visible.
Frame with_texts(std::size_t count, FrameKind kind = FrameKind::Soft) {
  Frame frame = kind == FrameKind::Soft ? Frame::soft(sized(10, 10)) : Frame::hard(sized(10, 10));
  for (std::size_t i = 0; i < count; ++i) frame.push(at(double(i), 0), text("t" + std::to_string(i)));
  return frame;
}

bool is_group(const FrameEntry& entry) { return entry.second.group() != nullptr; }

TEST(Frame, DefaultIsEmptySoftAndSizeless) {
  Frame frame;
  EXPECT_EQ(frame.size(), Size{});
  EXPECT_FALSE(frame.has_baseline());
  EXPECT_TRUE(frame.is_empty());
  EXPECT_EQ(frame.kind(), FrameKind::Soft);
  // Without a stored baseline, the frame reports its bottom edge, which is zero at this size.
  EXPECT_EQ(frame.baseline(), Abs::zero());
}

TEST(Frame, SoftRefusesInfiniteSizes) {
  EXPECT_THROW(Frame::soft({Abs::inf(), Abs::zero()}), utils::InternalError);
  EXPECT_THROW(Frame::soft({Abs::zero(), Abs::inf()}), utils::InternalError);
  // Wrapping makes its wrapper with the frame's size, so it refuses too.
  Frame frame;
  // set_size accepts an infinite width. Labelling comes next because it wraps even an empty frame;
  // clip or transform would leave this one alone and never build a wrapper.
  frame.set_size({Abs::inf(), Abs::zero()});
  EXPECT_THROW(frame.label(label_of("x")), utils::InternalError);
}

// Index 0 is the bottom of the painting order. From [t0, t1] the three inserts give [bottom, t0,
// t1], then top at the end, then middle between t0 and t1.
TEST(Frame, PushAndInsertKeepPaintingOrder) {
  Frame frame = with_texts(2);
  frame.insert(0, at(5, 5), text("bottom"));
  // An index equal to the item count is valid and appends; the last check shows that one beyond it
  // throws.
  frame.insert(frame.item_count(), at(6, 6), text("top"));
  frame.insert(2, at(7, 7), text("middle"));
  EXPECT_EQ(debug(frame), "Frame [bottom, t0, middle, t1, top]");
  EXPECT_EQ(frame.items()[0].first, at(5, 5));
  EXPECT_THROW(frame.insert(frame.item_count() + 1, at(0, 0), text("x")), utils::InternalError);
}

// One push of a child frame into a parent, described by how many texts each holds.
struct PushCase {
  const char* name;
  std::size_t parent_items;
  std::size_t child_items;
  FrameKind child_kind;
  // Entries the parent gains, and whether they are one group.
  std::size_t added;
  bool grouped;
};

TEST(Frame, PushFrameInlinesSmallSoftChildrenAndGroupsTheRest) {
  // The limit for a soft child is five items when the parent already has some: five are spliced,
  // six become one group. An empty parent takes any number, since there is nothing to merge with.
  // A hard child always becomes a group, even when it is empty.
  const PushCase cases[] = {
      {"empty soft child adds nothing", 1, 0, FrameKind::Soft, 0, false},
      {"empty hard child is one group", 1, 0, FrameKind::Hard, 1, true},
      {"five items are spliced", 1, 5, FrameKind::Soft, 5, false},
      {"six items into a filled frame are a group", 1, 6, FrameKind::Soft, 1, true},
      {"six items into an empty frame are spliced", 0, 6, FrameKind::Soft, 6, false},
      {"a hard child is never spliced", 0, 2, FrameKind::Hard, 1, true},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame parent = with_texts(c.parent_items);
    parent.push_frame(at(3, 4), with_texts(c.child_items, c.child_kind));
    ASSERT_EQ(parent.item_count(), c.parent_items + c.added);
    // With nothing added there is no entry at that index to look at.
    if (c.added == 0) continue;
    const FrameEntry& first_added = parent.items()[c.parent_items];
    EXPECT_EQ(is_group(first_added), c.grouped);
    // Spliced entries move by the position; a group stands at it.
    EXPECT_EQ(first_added.first, at(3, 4));
  }
}

TEST(Frame, PushedChildAtZeroIntoEmptyFrameSharesItsList) {
  // The child is hashed before the push so that its cache is filled, which lets the test see
  // whether the parent takes over the cached hash along with the list.
  Frame child = with_texts(3);
  (void)child.hash128();
  Frame parent = Frame::soft(sized(50, 50));
  parent.push_frame(Point::zero(), child);
  EXPECT_TRUE(parent.shares_items_with(child));
  // Zero means that no hash is cached.
  EXPECT_NE(parent.cached_items_hash(), 0u);

  // A later push copies the list first; the other holder keeps its own.
  parent.push(at(1, 1), text("new"));
  EXPECT_FALSE(parent.shares_items_with(child));
  EXPECT_EQ(parent.item_count(), 4u);
  EXPECT_EQ(child.item_count(), 3u);
  // The copy made for the push starts without a cached hash, while the child keeps the one that
  // still matches its list.
  EXPECT_EQ(parent.cached_items_hash(), 0u);
  EXPECT_NE(child.cached_items_hash(), 0u);
}

// The cache is filled by the first hash and reused by the second. A push has to clear it, or the
// next hash would describe the old list.
TEST(Frame, ItemsHashIsCachedUntilTheListChanges) {
  Frame frame = with_texts(2);
  EXPECT_EQ(frame.cached_items_hash(), 0u);
  utils::Hash128 first = frame.hash128();
  EXPECT_NE(frame.cached_items_hash(), 0u);
  EXPECT_EQ(frame.hash128(), first);
  frame.push(at(0, 0), text("x"));
  EXPECT_EQ(frame.cached_items_hash(), 0u);
  EXPECT_NE(frame.hash128(), first);
}

TEST(Frame, HashFollowsContents) {
  EXPECT_EQ(with_texts(3).hash128(), with_texts(3).hash128());
  Frame moved = with_texts(3);
  // Only a position changes here, and that alone must change the hash.
  moved.items_mut()[1].first = at(9, 9);
  EXPECT_NE(moved.hash128(), with_texts(3).hash128());
  EXPECT_NE(with_texts(3, FrameKind::Hard).hash128(), with_texts(3).hash128());
  Frame based = with_texts(3);
  // 10pt is the height of the frame, so baseline() reads the same with and without this call.
  based.set_baseline(Abs::pt(10));
  // A baseline at the bottom edge is still a stored baseline.
  EXPECT_NE(based.hash128(), with_texts(3).hash128());
  // A spliced child hashes as if its items had been pushed one by one.
  Frame spliced = Frame::soft(sized(10, 10));
  spliced.push_frame(Point::zero(), with_texts(3));
  EXPECT_EQ(spliced.hash128(), with_texts(3).hash128());
}

// Several threads may find the cache empty at once and compute the hash together; each must still
// return the full and correct value.
TEST(Frame, ConcurrentHashersAgree) {
  Frame frame = with_texts(40);
  utils::Hash128 expected = utils::hash128(frame);
  Frame shared = frame;  // the same list, nothing cached yet
  std::vector<utils::Hash128> seen(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // i is captured by value because the loop changes it while threads run. Each thread writes
    // only its own slot, and the vector has its final size before the first one starts.
    threads.emplace_back([&, i] { seen[i] = shared.hash128(); });
  }
  // All threads are joined before the results are read.
  for (auto& thread : threads) thread.join();
  for (utils::Hash128 hash : seen) EXPECT_EQ(hash, expected);
}

// offset is both what resize must return and how far the contents must move.
struct ResizeCase {
  const char* name;
  Size from;
  Size to;
  Axes<SettledAlignment> align;
  Point offset;
};

TEST(Frame, ResizeMovesContentsByTheAlignmentOffset) {
  using S = SettledAlignment;
  // The offset is the growth on each axis, scaled by the alignment: none for start, half for
  // center, all for end. Growing from 100 to 200 at center gives 50, and from 50 to 80 at end
  // gives 30. Shrinking from 100 to 60 at end gives -40, so contents may leave the frame on the
  // near side.
  const ResizeCase cases[] = {
      {"same size", sized(100, 50), sized(100, 50), {S::End, S::End}, at(0, 0)},
      {"start", sized(100, 50), sized(200, 80), {S::Start, S::Start}, at(0, 0)},
      {"center and end", sized(100, 50), sized(200, 80), {S::Center, S::End}, at(50, 30)},
      {"shrinking", sized(100, 50), sized(60, 50), {S::End, S::Center}, at(-40, 0)},
  };
  for (const ResizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame = Frame::soft(c.from);
    frame.push(at(1, 2), text("a"));
    frame.set_baseline(Abs::pt(40));
    utils::Hash128 before = frame.hash128();
    EXPECT_EQ(frame.resize(c.to, c.align), c.offset);
    EXPECT_EQ(frame.size(), c.to);
    EXPECT_EQ(frame.items()[0].first, at(1, 2) + c.offset);
    // The baseline follows the vertical part only: 40pt becomes 70pt in the center and end case.
    EXPECT_EQ(frame.baseline(), Abs::pt(40) + c.offset.y);
    // With no offset the entries are left untouched, so the cached hash must survive the resize.
    if (c.offset == Point::zero()) {
      EXPECT_NE(frame.cached_items_hash(), 0u);
    }
    if (c.from == c.to) {
      EXPECT_EQ(frame.hash128(), before);
    }
  }
}

// The contents move but the frame does not gain a baseline, so it goes on reading its bottom edge.
TEST(Frame, TranslateLeavesAnAbsentBaselineAbsent) {
  Frame frame = with_texts(1);
  frame.translate(at(2, 3));
  EXPECT_FALSE(frame.has_baseline());
  EXPECT_EQ(frame.items()[0].first, at(2, 3));
}

TEST(Frame, WrappingAddsOneSoftLevel) {
  Frame inner = with_texts(2, FrameKind::Hard);
  inner.set_baseline(Abs::pt(7));
  // inner is kept aside as a second holder of the list, to check later that wrapping did not copy
  // it.
  Frame frame = inner;
  frame.clip(std::make_shared<Named>("path"));
  // The wrapper is soft although the wrapped frame is hard; the hard kind lives on inside the
  // group. Size and baseline are repeated on the wrapper, so that code placing the frame sees no
  // change.
  EXPECT_EQ(frame.kind(), FrameKind::Soft);
  EXPECT_EQ(frame.size(), inner.size());
  EXPECT_EQ(frame.baseline(), Abs::pt(7));
  ASSERT_EQ(frame.item_count(), 1u);
  EXPECT_EQ(frame.items()[0].first, Point::zero());
  const auto& group = *frame.items()[0].second.group();
  EXPECT_EQ(group.frame.kind(), FrameKind::Hard);
  EXPECT_TRUE(group.frame.shares_items_with(inner));
  EXPECT_TRUE(group.clip().has_value());
  // Clipping sets only the clip; the transform reads as identity when none was given.
  EXPECT_TRUE(group.transform().is_identity());

  // The other wrapping calls build the same kind of group, each with its own field set.
  Frame turned = with_texts(1);
  turned.transform(Transform::scale(Ratio(2), Ratio(2)));
  EXPECT_EQ(turned.items()[0].second.group()->transform(),
            Transform::scale(Ratio(2), Ratio(2)));
  Frame owned = with_texts(1);
  owned.set_parent(Location(9), true);
  const auto& parent = owned.items()[0].second.group()->parent();
  ASSERT_TRUE(parent.has_value());
  EXPECT_EQ(parent->location, Location(9));
  EXPECT_TRUE(parent->outer_link);
}

// Copies start out with the same optional fields and must part as soon as one is changed, in
// either direction.
TEST(Frame, GroupCopiesKeepTheirOwnFields) {
  FrameGroup plain(with_texts(1));
  EXPECT_TRUE(plain.transform().is_identity());
  EXPECT_FALSE(plain.clip() || plain.label() || plain.parent());
  FrameGroup labelled = plain;
  labelled.set_label(label_of("here"));
  FrameGroup copy = labelled;
  copy.set_parent(GroupParent{Location(3), false});
  copy.set_label(label_of("there"));
  // Changing a copy leaves the group it was copied from as it was.
  EXPECT_FALSE(plain.label());
  EXPECT_EQ(labelled.label(), label_of("here"));
  EXPECT_FALSE(labelled.parent());
  EXPECT_EQ(copy.label(), label_of("there"));
  ASSERT_TRUE(copy.parent());
  EXPECT_EQ(copy.parent()->location, Location(3));
  // A field set back to its default hashes as a group that never set it.
  FrameGroup reset = labelled;
  reset.set_label(std::nullopt);
  EXPECT_EQ(utils::hash128(reset), utils::hash128(plain));
  EXPECT_NE(utils::hash128(labelled), utils::hash128(plain));
}

// The stored baseline moves with the contents, from 4pt to 6pt. Once cleared, the value read is
// the 10pt height again, and a translation no longer affects it.
TEST(Frame, ClearedBaselineReadsTheBottomEdge) {
  Frame frame = with_texts(1);
  frame.set_baseline(Abs::pt(4));
  frame.translate(at(0, 2));
  EXPECT_EQ(frame.baseline(), Abs::pt(6));
  frame.clear_baseline();
  EXPECT_FALSE(frame.has_baseline());
  EXPECT_EQ(frame.baseline(), Abs::pt(10));
  frame.translate(at(0, 2));
  EXPECT_EQ(frame.baseline(), Abs::pt(10));
  // The two moves of 2pt add up to 4pt, and a frame that never had a baseline hashes the same, so
  // clearing leaves no trace.
  EXPECT_EQ(frame.hash128(), [] {
    Frame fresh = with_texts(1);
    fresh.translate(at(0, 4));
    return fresh.hash128();
  }());
}

// With nothing inside, clipping, transforming or setting a parent would have no effect, so no
// group is added and the hash stays as it was.
TEST(Frame, WrappingAnEmptyFrameChangesNothingExceptForLabels) {
  Frame frame = Frame::soft(sized(4, 4));
  utils::Hash128 before = frame.hash128();
  frame.clip(std::make_shared<Named>("path"));
  frame.transform(Transform::scale(Ratio(2), Ratio(2)));
  frame.set_parent(Location(1), false);
  EXPECT_EQ(frame.hash128(), before);
  // A label must be kept even on an empty frame, so this call adds a group around it.
  frame.label(label_of("here"));
  ASSERT_EQ(frame.item_count(), 1u);
  const auto& group = *frame.items()[0].second.group();
  EXPECT_TRUE(group.frame.is_empty());
  EXPECT_EQ(group.label(), label_of("here"));
}

TEST(Frame, HideKeepsOnlyTags) {
  Frame nested = with_texts(7);
  Frame frame = Frame::soft(sized(10, 10));
  frame.push(at(0, 0), text("a"));
  frame.push(at(0, 0), shape("s"));
  // Seven items into a frame that already holds two go in as a group, so hiding has to look inside
  // groups made this way as well as the one pushed directly below.
  frame.push_frame(at(1, 1), nested);
  frame.push(at(0, 0), FrameGroup(with_texts(2)));
  frame.hide();
  // Groups left with nothing inside are dropped too, not kept as empty shells.
  EXPECT_TRUE(frame.is_empty());

  Frame tagged_group = with_texts(2);
  tagged_group.push(at(0, 0), tag(5));
  Frame frame2 = Frame::soft(sized(10, 10));
  frame2.push(at(0, 0), text("a"));
  frame2.push(at(0, 0), FrameGroup(tagged_group));
  frame2.push(at(0, 0), tag(6));
  // Before this the frame holds a text, a group of two texts and a tag, and a tag. Afterwards the
  // group remains with its one tag, followed by the outer tag, so tags keep their nesting and
  // order.
  frame2.hide();
  ASSERT_EQ(frame2.item_count(), 2u);
  const auto& group = *frame2.items()[0].second.group();
  ASSERT_EQ(group.frame.item_count(), 1u);
  EXPECT_TRUE(group.frame.items()[0].second.is_tag());
  EXPECT_TRUE(frame2.items()[1].second.is_tag());
  // The group's original frame is shared elsewhere and stays whole.
  EXPECT_EQ(tagged_group.item_count(), 3u);
}

// Groups print the frame inside them and links print their payload; positions and sizes are left
// out.
TEST(Frame, DebugPrintsItemsWithoutPositions) {
  Frame frame = Frame::soft(sized(10, 10));
  frame.push(at(1, 1), text("a"));
  frame.push(at(1, 1), FrameGroup(with_texts(1)));
  frame.push(at(0, 0), LinkItem{std::make_shared<Named>("url"), sized(1, 1)});
  EXPECT_EQ(debug(frame), "Frame [a, Group Frame [t0], Link(url)]");
  EXPECT_EQ(debug(Frame(), true), "Frame []");
}

// The kinds as a std::variant holds them, whose index and hash a frame
// item keeps: golden hashes of frames were taken from it.
using ReferenceItem = std::variant<FrameGroupRef, TextItemRef, ShapeItem, ImageItem, LinkItem, ElementTag>;

// Pairs a frame item with the same value held in the reference variant, whose alternatives must be
// listed in the order of the item's own indices.
struct KindCase {
  std::string name;
  FrameItem item;
  ReferenceItem reference;
};

// Covers every kind, with tags in three forms: plain, flagged and start. The group row builds its
// two sides separately, so they can match only by content.
std::vector<KindCase> kind_cases() {
  const auto payload = std::make_shared<Named>("p");
  const ElementTag queryable = ElementTag::end(Location(7), 9, ElementTagFlags{true, true});
  // A start keeps its element's kind in the top bits of its first word.
  const ElementTag start =
      ElementTag::start(Content::pack(introspection::MetadataElem{Value()}).located(Location(9)), {true, false});
  return {
      {"group", FrameGroup(with_texts(2)), FrameGroupRef(FrameGroup(with_texts(2)))},
      {"text", TextItemRef{payload}, TextItemRef{payload}},
      {"shape", ShapeItem{payload, Span::detached()}, ShapeItem{payload, Span::detached()}},
      {"image", ImageItem{ImageRef(payload, Span::detached()), sized(2, 3)},
       ImageItem{ImageRef(payload, Span::detached()), sized(2, 3)}},
      {"link", LinkItem{payload, sized(4, 5)}, LinkItem{payload, sized(4, 5)}},
      {"tag", ElementTag::end(Location(3), 3, ElementTagFlags{}), ElementTag::end(Location(3), 3, ElementTagFlags{})},
      {"flagged tag", queryable, queryable},
      {"start tag", start, start},
  };
}

TEST(FrameItem, EachKindKeepsItsIndexAndHashesAsAVariantOfTheKinds) {
  for (const KindCase& c : kind_cases()) {
    SCOPED_TRACE(c.name);
    // The index is compared as well as the hash, as code that switches on the kind depends on it.
    EXPECT_EQ(c.item.v.index(), c.reference.index());
    EXPECT_EQ(utils::hash128(c.item), utils::hash128(c.reference));
    EXPECT_EQ(c.item.is_tag(), std::holds_alternative<ElementTag>(c.reference));
    EXPECT_EQ(c.item.group() != nullptr, std::holds_alternative<FrameGroupRef>(c.reference));
  }
}

// Takes every ordered pair of cases, the same kind included, so each assignment has to release one
// kind and take on another.
TEST(FrameItem, CopiesMovesAndAssignmentsAcrossKindsKeepTheItem) {
  const std::vector<KindCase> cases = kind_cases();
  for (const KindCase& from : cases) {
    for (const KindCase& to : cases) {
      SCOPED_TRACE(from.name + " := " + to.name);
      FrameItem item = from.item;
      item = to.item;
      EXPECT_EQ(item.v.index(), to.reference.index());
      EXPECT_EQ(utils::hash128(item), utils::hash128(to.reference));
      // item is not read again after this move.
      FrameItem moved = std::move(item);
      EXPECT_EQ(debug(moved), debug(to.item));
      FrameItem target = from.item;
      target = std::move(moved);
      EXPECT_EQ(utils::hash128(target), utils::hash128(to.reference));
      // The reference makes this a copy assignment of the item to itself; letting go of the old
      // value before copying the new one would destroy the only source.
      const FrameItem& same = target;
      target = same;
      EXPECT_EQ(utils::hash128(target), utils::hash128(to.reference));
    }
  }
}

TEST(FrameItem, CopiesShareThePayloadAndLetGoOfIt) {
  const auto payload = std::make_shared<Named>("p");
  {
    // The inner scope ends the life of both vectors, so the final count can show that nothing
    // still holds the payload.
    std::vector<FrameItem> items;
    for (int i = 0; i < 4; ++i) items.emplace_back(TextItemRef{payload});
    items.emplace_back(LinkItem{payload, sized(1, 1)});
    std::vector<FrameItem> copies = items;
    // Each text item counts the payload; the link's copies share one record.
    EXPECT_EQ(payload.use_count(), 1 + 8 + 1);
    EXPECT_EQ(get_if<TextItemRef>(&copies[0].v)->text.get(), payload.get());
    // Asking for a kind the item does not hold gives null and does not throw.
    EXPECT_EQ(get_if<LinkItem>(&copies[0].v), nullptr);
    // Replacing one text by a tag must release that text's hold at once, taking eight down to
    // seven.
    copies[0] = ElementTag::end(Location(1), 1, ElementTagFlags{});
    EXPECT_EQ(payload.use_count(), 1 + 7 + 1);
  }
  EXPECT_EQ(payload.use_count(), 1);
}

// get throws the library's internal error for the wrong kind; get_if is the call for when the kind
// is not known.
TEST(FrameItem, ReadingAnotherKindIsAnInternalFault) {
  const FrameItem item = TextItemRef{std::make_shared<Named>("p")};
  EXPECT_THROW((void)get<ElementTag>(item.v), utils::InternalError);
  EXPECT_NO_THROW((void)get<TextItemRef>(item.v));
}

// ---- Regions and fragments ----

TEST(Regions, OneIsASingleRegion) {
  Regions regions = Regions::one(sized(100, 200), {true, false});
  EXPECT_EQ(regions.full, Abs::pt(200));
  EXPECT_EQ(regions.base(), sized(100, 200));
  EXPECT_FALSE(regions.may_progress());
  // With no backlog and no last height there is nowhere to go, so next leaves the region as it
  // was.
  regions.next();
  EXPECT_EQ(regions.size, sized(100, 200));
  LayoutRegion region{sized(3, 4), {false, true}};
  EXPECT_EQ(Regions::one(region).expand, region.expand);
}

TEST(Regions, BaseUsesTheFullHeight) {
  Regions regions = Regions::one(sized(100, 200), {});
  // Only the current height shrinks, as when part of a region is used up; relative sizes still
  // resolve against the full 200pt.
  regions.size.y = Abs::pt(50);
  EXPECT_EQ(regions.base(), sized(100, 200));
}

// last is optional: a row without it keeps what Regions::one set.
struct ProgressCase {
  const char* name;
  std::vector<double> backlog;
  std::optional<double> last;
  bool expected;
};

TEST(Regions, MayProgress) {
  // Any backlog counts as progress, even at the same height. A last height counts only when it
  // differs from the current 200pt, larger or smaller, since repeating an equal region would
  // change nothing.
  const ProgressCase cases[] = {
      {"backlog of the same height", {200, 200}, std::nullopt, true},
      {"nothing after", {}, std::nullopt, false},
      {"last equal to the current height", {}, 200, false},
      {"last larger", {}, 300, true},
      {"last smaller", {}, 100, true},
  };
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Abs> heights;
    for (double h : c.backlog) heights.push_back(Abs::pt(h));
    Regions regions = Regions::one(sized(100, 200), {});
    regions.with_backlog(heights);
    if (c.last) regions.last = Abs::pt(*c.last);
    EXPECT_EQ(regions.may_progress(), c.expected);
  }
}

// The 200pt start is followed by 10 and 20 from the backlog, then 30 from last, and 30 again for
// every further step. The full height changes together with the current one.
TEST(Regions, NextWalksTheBacklogThenRepeatsTheLast) {
  std::vector<Abs> heights{Abs::pt(10), Abs::pt(20)};
  Regions regions = Regions::one(sized(100, 200), {});
  regions.with_backlog(heights);
  regions.last = Abs::pt(30);
  const double expected[] = {10, 20, 30, 30};
  for (double h : expected) {
    regions.next();
    EXPECT_EQ(regions.size, sized(100, h));
    EXPECT_EQ(regions.full, Abs::pt(h));
  }
  EXPECT_TRUE(regions.backlog.empty());
}

// Both no frame and two frames are refused, so a caller that may have several must not use this
// call.
TEST(Fragment, IntoFrameWantsExactlyOne) {
  EXPECT_EQ(Fragment(with_texts(2)).into_frame().item_count(), 2u);
  EXPECT_THROW(Fragment().into_frame(), utils::InternalError);
  EXPECT_THROW(Fragment(std::vector<Frame>(2)).into_frame(), utils::InternalError);
  // The throw itself is already required above; this block repeats the call to read the message.
  try {
    (void)Fragment().into_frame();
  } catch (const utils::InternalError& error) {
    EXPECT_NE(std::string(error.what()).find("expected exactly one frame"), std::string::npos);
  }
}

}  // namespace frame_test
}  // namespace selvo::library
