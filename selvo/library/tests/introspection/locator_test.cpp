#include "selvo/library/introspection/locator.hpp"

#include <gtest/gtest.h>

#include "selvo/utils/fault.hpp"

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/introspection/tag.hpp"

namespace selvo::library {
namespace locator_test {

using utils::Hash128;

constexpr Hash128 kA = 0xA;
constexpr Hash128 kB = 0xB;

// The local hashes handed out for a sequence of keys by one split locator.
std::vector<Hash128> locals(const std::vector<Hash128>& keys, Hash128 root = 7) {
  SplitLocator split = Locator(root).split();
  std::vector<Hash128> out;
  for (Hash128 key : keys) out.push_back(split.next_inner(key).local());
  return out;
}

Hash128 child_hash(Hash128 key, std::uint64_t count, Hash128 local) {
  utils::StableHasher hasher;
  hash_into(hasher, key);
  hasher.write_usize(count);
  hash_into(hasher, local);
  return hasher.finish128();
}

TEST(SplitLocator, CountsPerKeyDisambiguate) {
  struct Case {
    std::vector<Hash128> keys;
    // Per key, the counts its children were made with, in order.
    std::vector<std::uint64_t> counts;
  };
  const Case cases[] = {
      {{kA}, {0}},
      {{kA, kA}, {0, 1}},
      {{kA, kB, kA}, {0, 0, 1}},
      {{kB, kA, kA, kB, kA}, {0, 0, 1, 1, 2}},
      // More keys than a split locator counts beside it: the later keys
      // count on as the first ones do, and the first ones keep counting.
      {{1, 2, 3, 4, 5, 6, 5, 1, 6, 4, 7, 1}, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 2}},
  };
  for (const Case& c : cases) {
    std::vector<Hash128> got = locals(c.keys);
    ASSERT_EQ(got.size(), c.keys.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i], child_hash(c.keys[i], c.counts[i], 7)) << "child " << i;
    }
    EXPECT_EQ(std::set<Hash128>(got.begin(), got.end()).size(), got.size());
  }
}

TEST(SplitLocator, InsertionShiftsOnlyTheSameKey) {
  std::vector<Hash128> two = locals({kA, kA});
  // Same content again: same locations.
  EXPECT_EQ(locals({kA, kA}), two);
  // Another key between them changes nothing.
  std::vector<Hash128> between = locals({kA, kB, kA});
  EXPECT_EQ(between[0], two[0]);
  EXPECT_EQ(between[2], two[1]);
  // The same key before them shifts both.
  std::vector<Hash128> before = locals({kA, kA, kA});
  EXPECT_EQ(before[1], two[1]);
  EXPECT_NE(before[2], two[1]);
  // Another root gives other locations.
  EXPECT_NE(locals({kA}, 8)[0], two[0]);
}

// A step that draws from a locator of its own, equal to the caller's, and
// hands its counts back leaves the caller's locator handing out what it
// would have handed out had the step drawn from it.
TEST(SplitLocator, AbsorbedCountsContinueAsOneLocator) {
  const std::vector<Hash128> step = {kA, kB, kA};
  const std::vector<Hash128> after = {kA, kB, 0xC};
  std::vector<Hash128> both = step;
  both.insert(both.end(), after.begin(), after.end());
  const std::vector<Hash128> one = locals(both);

  SplitLocator caller = Locator(7).split();
  SplitLocator own = Locator(7).split();
  std::vector<Hash128> got;
  for (Hash128 key : step) got.push_back(own.next_inner(key).local());
  caller.absorb(own.counts());
  for (Hash128 key : after) got.push_back(caller.next_inner(key).local());
  EXPECT_EQ(got, one);

  // Counts add up, also for more keys than a split locator counts beside
  // its map: after taking a step's counts, a caller that drew before hands
  // out what one locator that drew both would hand out next.
  const std::vector<Hash128> before = {1, 2, 3, 1};
  const std::vector<Hash128> many = {4, 5, 1, 6, 7, 4, 2, 8};
  const std::vector<Hash128> then = {1, 4, 8, 9, 2, 3};
  std::vector<Hash128> all = before;
  all.insert(all.end(), many.begin(), many.end());
  all.insert(all.end(), then.begin(), then.end());
  const std::vector<Hash128> expected = locals(all);
  SplitLocator outer = Locator(7).split();
  for (Hash128 key : before) outer.next_inner(key);
  SplitLocator step_split = Locator(7).split();
  for (Hash128 key : many) step_split.next_inner(key);
  outer.absorb(step_split.counts());
  std::vector<Hash128> next;
  for (Hash128 key : then) next.push_back(outer.next_inner(key).local());
  EXPECT_EQ(next, std::vector<Hash128>(expected.end() - static_cast<std::ptrdiff_t>(then.size()), expected.end()));
}

TEST(Locator, ResolvesThroughItsParent) {
  // Without a parent the local hash is the answer.
  EXPECT_EQ(Locator(42).resolve(), LocatorResolution{LocatorResolution::Hash{42}});

  // Under an outer locator: the hash of the local hash and the outer hash.
  Locator outer(99);
  LocatorParent parent{utils::Tracked<Locator>(outer)};
  Locator inner = Locator::with_parent(parent).split().next_inner(kA);
  utils::StableHasher hasher;
  utils::hash_fields(hasher, inner.local(), Hash128{99});
  EXPECT_EQ(inner.resolve(), LocatorResolution{LocatorResolution::Hash{hasher.finish128()}});

  // A measurement anchor ends the chain.
  Span span = Span::detached();
  LocatorParent anchor(Location(5), span);
  Locator measured = Locator::with_parent(anchor).split().next_inner(kA);
  EXPECT_EQ(measured.resolve(), (LocatorResolution{LocatorResolution::Measure{Location(5), span}}));
}

TEST(Locator, OuterResolutionIsRecordedOnce) {
  Locator outer(99);
  utils::Constraint<Locator> constraint;
  LocatorParent parent{utils::Tracked<Locator>(outer, &constraint)};
  SplitLocator split = Locator::with_parent(parent).split();
  Hash128 first = std::get<LocatorResolution::Hash>(split.next_inner(kA).resolve().value).hash;
  (void)split.next_inner(kB).resolve();
  EXPECT_EQ(constraint.size(), 1U);
  // Valid for an equal outer locator, not for another.
  EXPECT_TRUE(constraint.validate(Locator(99)));
  EXPECT_FALSE(constraint.validate(Locator(98)));
  EXPECT_NE(first, 0U);
}

TEST(Locator, ParentResolvedOnceAcrossThreads) {
  // Children of one parent resolved on several threads at once (a flow's
  // paragraphs laid out side by side): each sees the one resolution, and
  // the outer locator is asked once.
  Locator outer(99);
  utils::Constraint<Locator> constraint;
  LocatorParent parent{utils::Tracked<Locator>(outer, &constraint)};
  const Locator child = Locator::with_parent(parent).split().next_inner(kA);
  constexpr std::size_t kThreads = 8;
  std::latch start(kThreads);
  std::vector<LocatorResolution> seen(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = child.resolve();
    });
  }
  for (std::thread& thread : threads) thread.join();
  utils::StableHasher hasher;
  utils::hash_fields(hasher, child.local(), Hash128{99});
  const LocatorResolution expected{LocatorResolution::Hash{hasher.finish128()}};
  for (const LocatorResolution& resolution : seen) EXPECT_EQ(resolution, expected);
  EXPECT_EQ(constraint.size(), 1U);
}

TEST(Location, VariantsAndDebug) {
  Location location(0x1234'0000'0000'0001);
  EXPECT_NE(location.variant(1), location);
  EXPECT_NE(location.variant(2), location.variant(1));
  EXPECT_EQ(location.variant(1), location.variant(1));
  EXPECT_EQ(Location(0x10001).debug(), "Location(1)");
  EXPECT_EQ(Location(0x10001).debug(true), "Location(65537)");
  Hash128 big = (Hash128{1} << 64);
  EXPECT_EQ(Location(big).debug(true), "Location(18446744073709551616)");
}

TEST(ElementTag, HashEqualityAndDebug) {
  ElementTagFlags flags{true, false};
  ElementTag end = ElementTag::end(Location(3), 4, flags);
  EXPECT_EQ(end.debug(), "End(Location(3))");
  EXPECT_EQ(end, ElementTag::end(Location(3), 4, flags));
  EXPECT_NE(end, ElementTag::end(Location(3), 4, ElementTagFlags{true, true}));

  utils::StableHasher hasher;
  hasher.write_usize(1);
  hash_into(hasher, Location(3));
  hash_into(hasher, Hash128{4});
  hash_into(hasher, true);
  hash_into(hasher, false);
  EXPECT_EQ(utils::hash128(end), hasher.finish128());

  Content metadata = Content::pack(introspection::MetadataElem{Value()}).located(Location(9));
  ElementTag start = ElementTag::start(metadata, flags);
  EXPECT_EQ(start.debug(), "Start(metadata, Location(9))");
  EXPECT_NE(utils::hash128(start), utils::hash128(end));

  // The tag element's field hash is the tag's hash.
  Content packed = tag_content(end);
  EXPECT_TRUE(packed.is<introspection::TagElem>());
  EXPECT_EQ(packed.field_hash(), utils::hash128(std::make_tuple(end)));
  // A tag comes prepared, so realization passes it through unchanged; the
  // element it holds does not.
  EXPECT_TRUE(packed.is_lifecycle_member(LifecycleBits::kPrepared));
  EXPECT_TRUE(tag_content(start).is_lifecycle_member(LifecycleBits::kPrepared));
  EXPECT_FALSE(metadata.is_lifecycle_member(LifecycleBits::kPrepared));
}

// Copies, moves and assignments between the two kinds keep what each tag
// holds, and the element's count follows the starts that hold it.
TEST(ElementTag, CopiesMovesAndAssignmentsKeepTheKind) {
  const ElementTagFlags flags{true, true};
  const Content metadata = Content::pack(introspection::MetadataElem{Value()}).located(Location(9));
  const std::uint64_t held = metadata.ref_count();
  const ElementTag start = ElementTag::start(metadata, flags);
  const ElementTag end = ElementTag::end(Location(9), 5, flags);
  {
    ElementTag copy = start;
    EXPECT_EQ(copy, start);
    EXPECT_EQ(metadata.ref_count(), held + 2);
    ElementTag moved = std::move(copy);
    EXPECT_EQ(moved, start);
    EXPECT_EQ(moved.flags(), flags);
    moved = end;
    EXPECT_EQ(moved, end);
    EXPECT_EQ(moved.as_start(), nullptr);
    EXPECT_EQ(moved.as_end()->key(), Hash128{5});
    EXPECT_EQ(metadata.ref_count(), held + 1);
    moved = start;
    EXPECT_EQ(moved.as_start()->element(), metadata);
    EXPECT_EQ(moved.as_end(), nullptr);
    ElementTag other = end;
    other = std::move(moved);
    EXPECT_EQ(other, start);
  }
  EXPECT_EQ(metadata.ref_count(), held + 1);
}

// A start made for an element apart from its location holds that element
// itself: it reads as the start of the element located there, hashes and
// compares as one, and makes the located copy only when asked for it.
TEST(ElementTag, StartApartFromTheLocationSharesTheElement) {
  const ElementTagFlags flags{true, false};
  const Content metadata = Content::pack(introspection::MetadataElem{Value::from_int(3)})
                               .spanned(Span::from_raw(0x0001'0000'0000'0002));
  const std::uint64_t held = metadata.ref_count();
  const ElementTag apart = ElementTag::start(metadata, Location(9), flags);
  const ElementTag located = ElementTag::start(Content(metadata).located(Location(9)), flags);
  ASSERT_NE(apart.as_start(), nullptr);
  EXPECT_EQ(metadata.ref_count(), held + 1);
  EXPECT_EQ(apart.as_start()->location(), Location(9));
  EXPECT_TRUE(apart.as_start()->is<introspection::MetadataElem>());
  EXPECT_TRUE(apart.as_start()->held().same_box(metadata));
  EXPECT_EQ(apart.debug(), "Start(metadata, Location(9))");
  EXPECT_EQ(apart, located);
  EXPECT_EQ(utils::hash128(apart), utils::hash128(located));
  EXPECT_EQ(apart.flags(), flags);

  const Content element = apart.as_start()->element();
  EXPECT_EQ(element.location(), Location(9));
  EXPECT_EQ(element.span(), metadata.span());
  EXPECT_EQ(element, metadata);
  EXPECT_EQ(metadata.location(), std::nullopt);
  // An element that carries the tag's location is handed out as it is.
  EXPECT_TRUE(located.as_start()->element().same_box(located.as_start()->held()));
  // Another location is another start.
  EXPECT_NE(apart, ElementTag::start(metadata, Location(10), flags));
}

TEST(ElementTag, StartWithoutLocationIsAFault) {
  ElementTag start = ElementTag::start(Content::pack(introspection::MetadataElem{Value()}), {});
  EXPECT_THROW((void)start.debug(), utils::InternalError);
}

}  // namespace locator_test
}  // namespace selvo::library
