/*
 * Checks the counted box behind a content handle: copies of a handle share one box, and a change
 * made through one of them first copies the box if others hold it, so the others keep what they
 * saw. Label, location and lifecycle marks live in the box's header and leave the cached field
 * hash alone, while changing the fields clears it. Several tests read reference counts and box
 * addresses directly, so which handles are alive at a line matters: one more local copy would
 * change the expected numbers. Tests that force a count to overflow set the true count back before
 * their handles are released.
 */
#include "selvo/library/foundations/content.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/grid_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace content_test {

using foundations::SequenceElem;
using testing::ArgSpec;
using testing::TestEngine;
using testing::describe;
using testing::make_args;
using testing::str_value;
using foundations::StyledElem;
using text::TextElem;

Content text_content(std::string_view text) { return Content::pack(TextElem{Str(text)}); }

// Packs the list as it is given. Unlike `Content::sequence`, one child still gets a sequence
// around it, and no children give a new box and not the shared empty one.
Content sequence(std::vector<Content> children) {
  return Content::pack(SequenceElem{std::move(children)});
}

// Puts `bits` in the high 64 bits and a fixed 7 in the low ones, so `location(0)` differs from
// `Location(0)`.
Location location(std::uint64_t bits) { return Location(utils::Hash128{bits} << 64 | 7); }

Label label(std::string_view name) { return Label(utils::PicoStr::intern(name)); }

// The header's count, for tests that provoke an overflow.
std::atomic<std::uint32_t>& count_of(const Content& content) {
  // The count is reached through a const handle, hence the cast. A test that writes to it must put
  // the true count back, or the handles would release the box from a wrong number.
  return const_cast<ElementHeader&>(content.header()).count;
}

// One more than the largest signed 32-bit number: 2147483647 + 1 = 2147483648. The cast comes
// before the addition, as the sum does not fit the signed type.
constexpr std::uint32_t kOverflowed =
    static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) + 1;

TEST(Content, IsThreeWords) { EXPECT_EQ(sizeof(Content), 24u); }

// The depth and the count take the room the optional leaves behind the
// location, and a text's fields follow the header at once.
TEST(Content, HeaderTakesSevenWords) {
  // Seven words of eight bytes make 56. The same number as the fields' offset means that no
  // padding lies between header and fields.
  EXPECT_EQ(sizeof(ElementHeader), 56u);
  EXPECT_EQ(kFieldsOffset<TextElem>, 56u);
}

// A depth past what the header keeps reads as the cap (which is still too
// deep for a value), and depths below it are kept as they are.
TEST(Content, DepthsPastTheCapStayTooDeep) {
  // A fresh text has depth 1, and raising it by r gives r + 1, held at the cap. So cap - 2 gives
  // cap - 1, while cap - 1, cap and 2^30 all give the cap.
  const std::uint32_t cap = ElementHeader::kDepthCap;
  const struct {
    std::uint32_t raised;
    std::uint32_t depth;
  } cases[] = {{0, 1}, {kMaxValueDepth, kMaxValueDepth + 1}, {cap - 2, cap - 1}, {cap - 1, cap},
               {cap, cap}, {std::uint32_t{1} << 30, cap}};
  for (const auto& c : cases) {
    Content content = text_content("deep");
    content.raise_depth(c.raised);
    EXPECT_EQ(content.depth(), c.depth) << c.raised;
  }
}

// The cached hash reads back whole; one whose high half is 0 is not kept,
// and storing 0 forgets the hash.
TEST(ElementHeader, HashCellKeepsHashesWithAHighHalf) {
  // 12345 fits in the low 64 bits, so its high half is 0 and it reads back as 0, the same answer
  // as a cell without a hash gives. The value with 5 above and 9 below comes back with both
  // halves.
  const struct {
    utils::Hash128 stored;
    utils::Hash128 read;
  } cases[] = {{0, 0},
               {utils::Hash128{1} << 64, utils::Hash128{1} << 64},
               {~utils::Hash128{0}, ~utils::Hash128{0}},
               {(utils::Hash128{5} << 64) | 9, (utils::Hash128{5} << 64) | 9},
               {12345, 0}};
  for (const auto& c : cases) {
    FieldHashCell cell;
    cell.store(c.stored);
    EXPECT_EQ(cell.load(), c.read);
    cell.store(0);
    EXPECT_EQ(cell.load(), 0u);
  }
}

TEST(Content, PackingGivesAFreshHeader) {
  Content content = text_content("hi");
  EXPECT_FALSE(content.location());
  EXPECT_FALSE(content.label());
  // Lifecycle marks sit in two places, the inline word and the overflow words, so both have to be
  // empty.
  EXPECT_EQ(content.header().lifecycle.inline_word(), 0u);
  EXPECT_TRUE(content.header().lifecycle.overflow().empty());
  EXPECT_EQ(content.header().hash.load(), 0u);
  EXPECT_EQ(content.ref_count(), 1u);
  EXPECT_TRUE(content.span().is_detached());
  EXPECT_TRUE(content.is<TextElem>());
  EXPECT_EQ(content.elem().name(), "text");
}

TEST(Content, CloningAndReleasingCountTheBox) {
  Content a = text_content("hello");
  {
    // The inner block ends the life of `b`, so that its release shows in the count: 2 inside, 1
    // after.
    Content b = a;
    EXPECT_TRUE(a.same_box(b));
    EXPECT_EQ(a.ref_count(), 2u);
  }
  EXPECT_EQ(a.ref_count(), 1u);
}

TEST(Content, MakeMutKeepsAnUnsharedBox) {
  Content a = text_content("hello");
  // An unshared box needs no copy, so the header's address has to be the same after `make_mut`.
  const ElementHeader* before = &a.header();
  a.make_mut();
  EXPECT_EQ(&a.header(), before);
}

TEST(Content, MakeMutCopiesASharedBoxWithItsHeader) {
  Content a = text_content("hello");
  // Gives span, location, label, lifecycle marks and hash a value before the copy, so that losing
  // one of them shows. Member 3 falls in the inline word and 70 in the overflow words, which
  // covers both places.
  a.set_span(testing::span(5));
  a = std::move(a).located(location(9));
  a.set_label(label("intro"));
  a.insert_lifecycle(3);
  a.insert_lifecycle(70);
  // Computing the hash here also stores it in the header, and the copy must carry the stored value
  // along.
  utils::Hash128 hash = a.field_hash();
  Content b = a;
  b.make_mut();
  EXPECT_FALSE(a.same_box(b));
  EXPECT_EQ(a.ref_count(), 1u);
  EXPECT_EQ(b.ref_count(), 1u);
  EXPECT_EQ(b.elem(), a.elem());
  EXPECT_EQ(b.span(), a.span());
  EXPECT_EQ(b.location(), a.location());
  EXPECT_EQ(b.label(), a.label());
  EXPECT_EQ(b.header().lifecycle, a.header().lifecycle);
  EXPECT_EQ(b.header().hash.load(), hash);
  EXPECT_EQ(b, a);

  // The copy's lifecycle and label are its own.
  b.insert_lifecycle(140);
  b.set_label(label("other"));
  // Member 140 lies in an overflow word. If the copy shared those words with its source, the mark
  // would appear in `a` too.
  EXPECT_FALSE(a.is_lifecycle_member(140));
  EXPECT_EQ(a.label(), label("intro"));
}

TEST(Content, ACopyOfAnUnhashedBoxStaysUnhashed) {
  Content a = text_content("hello");
  Content b = a;
  // No hash was asked for before the copy, so the copy must not hold one either: `make_mut`
  // carries a stored hash over but computes none.
  b.make_mut();
  EXPECT_EQ(b.header().hash.load(), 0u);
}

TEST(Content, TheOtherHolderKeepsWhatItSaw) {
  Content a = text_content("hello");
  Content b = a;
  // `b` shares its box with `a`, so the location goes into a copy, and the label set next lands in
  // that copy too.
  b = std::move(b).located(location(1));
  b.set_label(label("x"));
  EXPECT_FALSE(a.location());
  EXPECT_FALSE(a.label());
  EXPECT_EQ(b.location(), location(1));
}

TEST(Content, HeaderChangesKeepTheHashFieldChangesClearIt) {
  Content seq = sequence({text_content("a")});
  utils::Hash128 hash = seq.field_hash();
  // A cell reads 0 when it holds no hash, so a hash of 0 could not be told from a missing one in
  // the checks below.
  EXPECT_NE(hash, 0u);
  seq = std::move(seq).located(location(2));
  seq.set_label(label("l"));
  seq.insert_lifecycle(0);
  EXPECT_EQ(seq.header().hash.load(), hash);

  // The hash covers the fields, so one kept across this change would describe the old list. It is
  // cleared here, and the next `field_hash` call computes and stores the new one.
  seq.to_packed_mut<SequenceElem>()->fields_mut().children.push_back(text_content("b"));
  EXPECT_EQ(seq.header().hash.load(), 0u);
  EXPECT_NE(seq.field_hash(), hash);
  EXPECT_EQ(seq.header().hash.load(), seq.field_hash());
}

TEST(Content, TypedViews) {
  Content content = text_content("x");
  ASSERT_NE(content.to_packed<TextElem>(), nullptr);
  EXPECT_EQ((*content.to_packed<TextElem>())->text, "x");
  EXPECT_EQ(content.to_packed<SequenceElem>(), nullptr);
  // The second handle makes a needless copy visible: if the type were checked only after the box
  // was made unshared, the failed request would still have separated the two handles.
  Content shared = content;
  EXPECT_EQ(content.to_packed_mut<SequenceElem>(), nullptr);
  EXPECT_TRUE(content.same_box(shared)) << "a failed typed view changes nothing";
}

TEST(Content, EmptyIsOneSharedSequence) {
  Content a = Content::empty();
  Content b = Content::empty();
  EXPECT_TRUE(a.same_box(b));
  EXPECT_EQ(a.elem().name(), "sequence");
  EXPECT_TRUE((*a.to_packed<SequenceElem>())->children.empty());
  // A default-built handle and a missing optional both lead to the one shared box, which
  // `same_box` can recognise.
  EXPECT_TRUE(Content().same_box(a));
  EXPECT_TRUE(Content::or_empty(std::nullopt).same_box(a));

  // Another empty sequence is another box, equal as content.
  Content other = sequence({});
  EXPECT_FALSE(other.same_box(a));
  EXPECT_EQ(other, a);
}

TEST(LifecycleBits, InlineAndOverflowMembers) {
  struct Case {
    std::vector<std::size_t> inserted;
    std::uint64_t inline_word;
    std::vector<std::uint64_t> overflow;
  };
  // Members 0 to 63 go to the inline word, and member m from 64 on to overflow word (m - 64) / 64.
  // For 130 that is 66: word 1, bit 2, so the words are 0 and 4. For 127 it is 63, the top bit of
  // word 0, and 128 starts word 1.
  const Case cases[] = {
      {{0}, 1, {}},
      {{63}, std::uint64_t{1} << 63, {}},
      {{64}, 0, {1}},
      {{130}, 0, {0, 4}},
      {{64, 130}, 0, {1, 4}},
      {{1, 127, 128}, 2, {std::uint64_t{1} << 63, 1}},
  };
  for (const Case& c : cases) {
    LifecycleBits bits;
    for (std::size_t member : c.inserted) bits.insert(member);
    EXPECT_EQ(bits.inline_word(), c.inline_word);
    EXPECT_EQ(bits.overflow(), c.overflow);
    for (std::size_t member : c.inserted) EXPECT_TRUE(bits.contains(member)) << member;
    // Member 200 would sit in overflow word 2, which none of the cases has, so the lookup must
    // answer false for words that do not exist. Member 2 is an unset bit of the inline word.
    EXPECT_FALSE(bits.contains(200));
    EXPECT_FALSE(bits.contains(2));
  }
}

// A copy owns its overflow words: a member inserted into one is not in the
// other, and equal marks compare equal.
TEST(LifecycleBits, CopiesOwnTheirOverflowWords) {
  LifecycleBits bits;
  bits.insert(70);
  LifecycleBits copy = bits;
  EXPECT_EQ(copy, bits);
  copy.insert(140);
  EXPECT_TRUE(copy.contains(140));
  EXPECT_FALSE(bits.contains(140));
  EXPECT_NE(copy, bits);
  bits = copy;
  // 70 - 64 = 6 is bit 6 of the first word, and 140 - 64 = 76 is bit 12 of the second. The
  // assignment replaces marks that already had an overflow word.
  EXPECT_EQ(bits.overflow(), (std::vector<std::uint64_t>{std::uint64_t{1} << 6, std::uint64_t{1} << 12}));
  EXPECT_EQ(LifecycleBits(), LifecycleBits());
}

// Feeds a value to a fresh hasher through `hash_into`, so a held form and the optional it stands
// for can be compared by what they feed.
template <class T>
utils::Hash128 stable_hash(const T& value) {
  utils::StableHasher hasher;
  hash_into(hasher, value);
  return hasher.finish128();
}

// The header keeps its label and location in forms of its own; they read,
// compare and hash as the optionals they stand for, so that hashes of
// content stay what they were. The labels cover the inline form, the
// table's form, the interned form and the empty text, whose raw form is
// the inline bit alone.
TEST(ElementHeader, LabelAndLocationActAsOptionals) {
  const std::optional<Label> labels[] = {std::nullopt, label("intro"), label("heading"), label("Intro 2!"),
                                         Label(utils::PicoStr())};
  // Each held form against the standard optional of the same values.
  const auto acts_as_optional = [](const auto& values, auto held_of) {
    // Compares each value with every value of the list, itself included, so that unequal pairs are
    // checked as well as equal ones.
    for (const auto& a : values) {
      const auto held = held_of(a);
      EXPECT_EQ(held.get(), a);
      EXPECT_EQ(held.has_value(), a.has_value());
      EXPECT_EQ(stable_hash(held), stable_hash(a));
      for (const auto& b : values) EXPECT_EQ(held == held_of(b), a == b);
    }
  };
  acts_as_optional(labels, [](const std::optional<Label>& v) { return OptionalLabel(v); });
  // Location 0 and the location with all bits set are real values. A form that marked absence by
  // either number would read them as missing.
  const std::optional<Location> locations[] = {std::nullopt, Location(0), location(0), location(5),
                                               Location(~utils::Hash128{0})};
  acts_as_optional(locations, [](const std::optional<Location>& v) { return OptionalLocation(v); });
}

// Marks that leave the word keep what they held, compare equal to the same
// marks built in another order, and hash as the inline word and overflow
// words they stand for.
TEST(LifecycleBits, LeavingTheWordKeepsTheMarks) {
  // Member 63 comes last in `early` and first in `late`. One set already holds 5 and 62 when it
  // arrives; the other takes them afterwards. Both must end up equal.
  LifecycleBits early;
  early.insert(5);
  early.insert(62);
  early.insert(63);
  LifecycleBits late;
  late.insert(63);
  late.insert(62);
  late.insert(5);
  EXPECT_EQ(early, late);
  EXPECT_EQ(early.inline_word(), (std::uint64_t{1} << 5) | (std::uint64_t{1} << 62) | (std::uint64_t{1} << 63));
  EXPECT_TRUE(early.overflow().empty());

  LifecycleBits in_word;
  in_word.insert(5);
  in_word.insert(62);
  EXPECT_NE(in_word, early);
  // Builds the expected input by hand: the inline word, then a length of 0 for the overflow.
  utils::StableHasher expected;
  hash_into(expected, (std::uint64_t{1} << 5) | (std::uint64_t{1} << 62));
  expected.write_usize(0);
  EXPECT_EQ(stable_hash(in_word), expected.finish128());

  LifecycleBits moved = std::move(early);
  EXPECT_EQ(moved, late);
  LifecycleBits assigned = in_word;
  // Assigns marks with member 63 over marks without it, then the other way round. After the second
  // assignment 63 must be gone and not left from before.
  assigned = moved;
  EXPECT_EQ(assigned, late);
  assigned = in_word;
  EXPECT_EQ(assigned, in_word);
  EXPECT_FALSE(assigned.contains(63));
}

TEST(Content, ReferenceCountOverflowFaults) {
  Content content = text_content("x");
  // Sets the count by hand, since making that many handles is not practical. The failed copy has
  // to take its own increment back, so the count reads the same afterwards.
  count_of(content) = kOverflowed;
  try {
    Content copy = content;
    ADD_FAILURE() << "no fault";
  } catch (const utils::InternalError& error) {
    EXPECT_STREQ(error.what(), "reference count overflow");
  }
  EXPECT_EQ(content.ref_count(), kOverflowed);
  // With the forced count still in place, releasing the handle would not bring it to zero and the
  // box would not be freed.
  count_of(content) = 1;
}

TEST(Content, AnOverflowMidCopyGivesEveryCountBack) {
  Content first = text_content("a");
  Content second = text_content("b");
  Content seq = sequence({first, second});
  // This second holder forces `make_mut` to copy. The copy then takes a handle on `first`, and
  // fails on `second`, whose count is already too high.
  Content holder = seq;
  count_of(second) = kOverflowed;
  EXPECT_THROW(seq.make_mut(), utils::InternalError);
  // One count is the local handle and one the list's entry. A third would mean that the abandoned
  // copy had kept its handle on `first`.
  EXPECT_EQ(first.ref_count(), 2u);
  EXPECT_EQ(count_of(second).load(), kOverflowed);
  EXPECT_TRUE(seq.same_box(holder));
  count_of(second) = 2;
}

TEST(Content, CloneSharesChildrenInAVectorOfItsOwn) {
  Content child = text_content("c");
  Content seq = sequence({child, child});
  Content holder = seq;
  // `holder` shares the box, so asking for mutable fields copies it first, and the new child goes
  // only into the copy's list.
  seq.to_packed_mut<SequenceElem>()->fields_mut().children.push_back(child);
  EXPECT_EQ(child.ref_count(), 6u);  // child, two in the source, three in the copy
  EXPECT_EQ((*holder.to_packed<SequenceElem>())->children.size(), 2u);
  EXPECT_EQ((*seq.to_packed<SequenceElem>())->children.size(), 3u);
}

TEST(Content, CloneOfAStyledElementSharesItsChild) {
  Content child = text_content("c");
  Content styled = Content::pack(StyledElem{child, Styles()});
  Content holder = styled;
  styled.make_mut();
  // Held by `child`, by the wrapper in `holder` and by the copied wrapper. The copy takes another
  // handle on the child and does not copy the child itself.
  EXPECT_EQ(child.ref_count(), 3u);
  EXPECT_TRUE((*styled.to_packed<StyledElem>())->child.same_box(child));
}

TEST(Content, Equality) {
  // The contents compared here come from separate `pack` calls, so they are equal by element and
  // fields and not by sharing a box.
  EXPECT_EQ(text_content("a"), text_content("a"));
  EXPECT_NE(text_content("a"), text_content("b"));
  EXPECT_NE(text_content("a"), sequence({text_content("a")}));
  EXPECT_EQ(sequence({text_content("a")}), sequence({text_content("a")}));
  // Header data does not take part.
  Content labelled = text_content("a");
  labelled.set_label(label("l"));
  EXPECT_EQ(labelled, text_content("a"));
  // A styled element compares its child alone.
  EXPECT_EQ(Content::pack(StyledElem{text_content("a"), Styles()}), Content::pack(StyledElem{text_content("a"), Styles()}));
}

TEST(Content, HashFeedsHeaderFieldsAndSpan) {
  // The hash takes in more than equality looks at: a labelled text equals the plain one but hashes
  // differently. Equal contents therefore need not have equal hashes.
  auto hash = [](const Content& content) {
    utils::StableHasher hasher;
    hash_into(hasher, content);
    return hasher.finish128();
  };
  Content a = text_content("a");
  EXPECT_EQ(hash(a), hash(text_content("a")));
  EXPECT_NE(hash(a), hash(text_content("b")));
  Content labelled = text_content("a");
  labelled.set_label(label("l"));
  EXPECT_NE(hash(a), hash(labelled));
  // `Content(a)` is a second handle on the same box, so locating it works on a copy and `a` stays
  // without a location.
  Content located = std::move(Content(a)).located(location(3));
  EXPECT_NE(hash(a), hash(located));
  EXPECT_NE(hash(a), hash(Content(a).spanned(testing::span(4))));
}

TEST(Content, Representation) {
  EXPECT_EQ(Content::empty().repr(), "[]");
  EXPECT_EQ(sequence({Content::empty(), Content::empty()}).repr(), "sequence([], [])");
  EXPECT_EQ(Content::pack(StyledElem{Content::empty(), Styles()}).repr(), "styled(child: [], ..)");
}

TEST(Content, AsAValue) {
  Value value = Value::from_content(sequence({}));
  EXPECT_TRUE(value.is_content());
  EXPECT_EQ(value.ty().long_name(), "content");
  EXPECT_EQ(repr(value), "[]");
  // A fresh empty sequence and the shared one are different boxes, but values compare their
  // content.
  EXPECT_EQ(value, Value::from_content(Content::empty()));
  EXPECT_NE(value, Value::from_content(text_content("a")));
}

TEST(Element, DebugFormAndIdentity) {
  EXPECT_EQ(TextElem::elem().debug(), "Element(text)");
  // An element wraps its class's vtable, so one made from the vtable equals the one the class
  // returns.
  EXPECT_EQ(Element(TextElem::kVtable), TextElem::elem());
  EXPECT_NE(TextElem::elem(), SequenceElem::elem());
}

TEST(SequenceElem, Construct) {
  TestEngine test;
  // The last number of each spec is the span that `describe` prints after the `@`. A missing
  // argument has no span of its own, and its error appears at 3.
  auto build = [&](std::vector<ArgSpec> specs) {
    Args args = make_args(std::move(specs));
    return SequenceElem::kVtable.construct(test.engine, args);
  };
  auto none = build({{"", Value::from_array(Array()), 10}});
  ASSERT_TRUE(none.has_value());
  // The constructor packs a new sequence even for an empty array, so the result equals the empty
  // content but is not its shared box.
  EXPECT_FALSE(none.value().same_box(Content::empty()));
  EXPECT_EQ(none.value(), Content::empty());

  auto one = build({{"", Value::from_array(Array({str_value("a")})), 10}});
  ASSERT_TRUE(one.has_value());
  // A single child stays wrapped in a sequence, unlike in `Content::sequence`.
  EXPECT_EQ((*one.value().to_packed<SequenceElem>())->children.size(), 1u);

  EXPECT_EQ(describe(build({})), "missing argument: children @ 3");
}

TEST(StyledElem, Construct) {
  TestEngine test;
  auto build = [&](std::vector<ArgSpec> specs) {
    Args args = make_args(std::move(specs));
    return StyledElem::kVtable.construct(test.engine, args);
  };
  Styles styles;
  text::TextElem::set_fallback(styles, false);
  auto made = build({{"", str_value("a"), 10}, {"", Value::from_styles(styles), 11}});
  ASSERT_TRUE(made.has_value()) << describe(made);
  // The constructor takes a handle on the given list, so the element and the argument share one
  // storage.
  EXPECT_TRUE((*made.value().to_packed<StyledElem>())->styles.shares_with(styles));

  EXPECT_EQ(describe(build({})), "missing argument: child @ 3");
  EXPECT_EQ(describe(build({{"", str_value("a"), 10}})), "missing argument: styles @ 3");
  // The wrong type is reported at the argument itself, span 11, and not at 3 as a missing one is.
  EXPECT_EQ(describe(build({{"", str_value("a"), 10}, {"", str_value("b"), 11}})),
            "expected styles, found string @ 11");
}

// A long table's children are copied with its box each time realization
// locates or marks it, while the tag keeps the box as it came: the copies
// share the one list until one of them changes it.
template <class E, class Child>
void expect_children_shared_by_copies() {
  E record;
  record.children = utils::SharedVec<Child>({Child{text_content("a")}, Child{text_content("b")}});
  Content table = Content::pack(std::move(record));
  const utils::Hash128 hash = table.field_hash();
  Content copy = table;
  // The box is shared with `table`, so setting the location copies it. The children are a shared
  // list, and that copy takes only a handle on it.
  copy = std::move(copy).located(location(4));
  copy.insert_lifecycle(0);
  ASSERT_FALSE(copy.same_box(table));
  // Refers into the box of `table`, which is not changed below, so the reference still shows the
  // old list after the push.
  const auto& original = (*table.to_packed<E>())->children;
  EXPECT_TRUE((*copy.to_packed<E>())->children.shares_with(original));
  EXPECT_EQ(copy, table);

  // The first change to the list separates it: the source keeps two children and its hash, while
  // the copy has three and a cleared hash.
  copy.to_packed_mut<E>()->fields_mut().children.push_back(Child{text_content("c")});
  EXPECT_EQ(original.size(), 2u);
  EXPECT_EQ((*copy.to_packed<E>())->children.size(), 3u);
  EXPECT_EQ(table.field_hash(), hash);
  EXPECT_NE(copy.field_hash(), hash);
}

TEST(Content, CopiesOfAGridShareItsChildrenUntilOneChanges) {
  expect_children_shared_by_copies<model::TableElem, TableChild>();
  expect_children_shared_by_copies<layout::GridElem, GridChild>();
}

}  // namespace content_test
}  // namespace selvo::library
