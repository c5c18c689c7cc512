/*
 * Checks the answers introspectors give about located elements, for an empty introspector, for one
 * built from placed tags, and for the query cache and the recording wrappers around them. Most
 * tests run the same way: `TagPlacer` places metadata elements in document order and hands back
 * located copies, `build()` turns the tags gathered so far into an introspector, and its answers
 * are compared with the locations of those copies. Elements therefore have to be placed, and
 * nested ones closed, before `build()` is called.
 */
#include "selvo/library/introspection/introspector.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/introspection/state_update_elem.hpp"
#include "selvo/library/introspection/tag_introspector.hpp"

namespace selvo::library {
namespace introspector_test {

using testing::metadata;
using testing::TagPlacer;

// Every element these tests place is metadata, so this selector matches as many elements as there
// were `place()` calls.
const Selector kMetadata = Selector::elem(introspection::MetadataElem::elem());

Label label(std::string_view name) { return Label::construct(name).value(); }

// The label goes on before placing, because `place()` puts the element into its start tag at once.
Content labelled(Content content, std::string_view name) {
  content.set_label(label(name));
  return content;
}

// Success becomes the fixed word "element", so hits and errors can stand in one table of strings.
// It does not tell which element was found; tests that care compare locations.
std::string error_of(const ElementOrError& answer) {
  return answer.has_value() ? "element" : std::string(answer.error().view());
}

TEST(EmptyIntrospector, KnowsNothing) {
  const EmptyIntrospector& empty = EmptyIntrospector::get();
  EXPECT_TRUE(empty.query(kMetadata).empty());
  EXPECT_FALSE(empty.query_first(kMetadata));
  // A label selector gets the selector text, not the label's.
  EXPECT_EQ(error_of(empty.query_unique(Selector::label(label("intro")))),
            "selector does not match any element");
  EXPECT_EQ(error_of(empty.query_label(label("intro"))),
            "label `<intro>` does not exist in the document");
  EXPECT_TRUE(empty.query_labelled().empty());
  // Counting for an unknown location takes in every match, which is still zero when there are no
  // elements.
  EXPECT_EQ(empty.query_count_before(kMetadata, Location(1)), 0U);
  EXPECT_EQ(empty.label_count(label("intro")), 0U);
  EXPECT_FALSE(empty.locator(1, Location(1)));
  EXPECT_FALSE(empty.page(Location(1)));
  EXPECT_FALSE(empty.position(Location(1)));
  EXPECT_FALSE(empty.page_count(Location(1)));
  EXPECT_FALSE(empty.page_numbering(Location(1)));
  EXPECT_FALSE(empty.page_supplement(Location(1)));
  EXPECT_FALSE(empty.lookup_location(Location(1)));
  EXPECT_FALSE(empty.document_path(Location(1)));
  EXPECT_FALSE(empty.link_anchor(Location(1)));
}

// Three elements on pages 1 to 3, two of them sharing a label, so that unique, ambiguous and
// unknown lookups can all be asked of one document.
TEST(TagIntrospector, AnswersFromPlacedTags) {
  TagPlacer placer;
  Content a = placer.place(labelled(metadata(Value::from_int(1)), "a"), 1);
  Content b = placer.place(labelled(metadata(Value::from_int(2)), "twice"), 2);
  Content c = placer.place(labelled(metadata(Value::from_int(3)), "twice"), 3);
  // With no page list given, `build()` makes as many default pages as the highest page used, here
  // 3.
  auto introspector = placer.build();

  ContentList all = introspector->query(kMetadata);
  ASSERT_EQ(all.size(), 3U);
  EXPECT_EQ(all[0].location(), a.location());
  EXPECT_EQ(all[2].location(), c.location());

  struct Unique {
    Selector selector;
    std::string answer;
  };
  // The wording of a failure depends on the kind of selector: a label selector names its label, a
  // location selector speaks of an element, and others speak of the selector. Both ways to fail,
  // no match and several matches, are covered.
  const Unique uniques[] = {
      {kMetadata, "selector matches multiple elements"},
      {Selector::location(Location(12345)), "element does not exist in the document"},
      {Selector::location(*b.location()), "element"},
      {Selector::label(label("a")), "element"},
      {Selector::label(label("twice")), "label `<twice>` occurs multiple times in the document"},
      {Selector::label(label("none")), "label `<none>` does not exist in the document"},
      {Selector::elem(introspection::StateUpdateElem::elem()), "selector does not match any element"},
  };
  for (const Unique& unique : uniques) {
    EXPECT_EQ(error_of(introspector->query_unique(unique.selector)), unique.answer)
        << unique.selector.repr();
  }

  // Counting up to a location includes the element there; an unknown
  // location counts every match.
  EXPECT_EQ(introspector->query_count_before(kMetadata, *a.location()), 1U);
  EXPECT_EQ(introspector->query_count_before(kMetadata, *b.location()), 2U);
  EXPECT_EQ(introspector->query_count_before(kMetadata, Location(99)), 3U);
  EXPECT_EQ(introspector->label_count(label("twice")), 2U);
  EXPECT_EQ(introspector->query_labelled().size(), 3U);

  EXPECT_EQ(introspector->page(*b.location()), 2U);
  // The count is that of the whole document, not the page `b` is on: `b` is on page 2 and the
  // answer is 3.
  EXPECT_EQ(introspector->page_count(*b.location()), 3U);
  // Placement steps down 10pt per element and does not start over on a new page, so the third
  // element has index 2 and lies at 20pt.
  EXPECT_EQ(introspector->position(*c.location())->point.y, Abs::pt(20));
  EXPECT_FALSE(introspector->page(Location(99)));
}

// No time is measured: a lookup that walks all elements shows only as a very long run.
TEST(TagIntrospector, ManyLabelledElementsAreAnsweredWithoutAWalkEach) {
  // Each question about one of many elements is answered from an index;
  // a walk over all elements per question would take minutes here.
  constexpr std::int64_t kElements = 50000;
  TagPlacer placer;
  std::vector<Content> placed;
  placed.reserve(kElements);
  for (std::int64_t i = 0; i < kElements; ++i) {
    placed.push_back(
        placer.place(labelled(metadata(Value::from_int(i)), "l" + std::to_string(i))));
  }
  auto introspector = placer.build();
  for (std::int64_t i = 0; i < kElements; ++i) {
    const Label name = label("l" + std::to_string(i));
    const Content& element = placed[static_cast<std::size_t>(i)];
    // Assertions that stop the test are used in this loop, so a broken index reports once and not
    // 50000 times.
    ASSERT_EQ(error_of(introspector->query_label(name)), "element") << i;
    ASSERT_EQ(introspector->label_count(name), 1U) << i;
    // The element itself is counted, so element 0 gives 1 and element 49999 gives 50000.
    ASSERT_EQ(introspector->query_count_before(kMetadata, *element.location()),
              static_cast<std::uint64_t>(i + 1));
    // The key comes from an unlabelled element while the placed one has a label, so this also
    // relies on labels staying out of the field hash. Each value is distinct, hence each key
    // belongs to one element.
    ASSERT_EQ(introspector->locator(metadata(Value::from_int(i)).field_hash(), *element.location()),
              element.location());
  }
}

// What counts as nested is decided by tag order alone: whatever is placed between the start of
// `outer` and `close()` lies inside it.
TEST(TagIntrospector, WithinSeesOnlyNestedElements) {
  TagPlacer placer;
  Content outer = placer.place(labelled(metadata(Value::from_str(Str("outer"))), "box"), 1, true);
  placer.place(metadata(Value::from_int(1)));
  // Must follow a `place()` with `nest` set, as it takes the last entry of the open list. Value 1
  // came before it and is inside; value 2 comes after and is outside.
  placer.close();
  placer.place(metadata(Value::from_int(2)));
  auto introspector = placer.build();
  Selector inside = Selector::within(kMetadata, Selector::label(label("box")));
  EXPECT_EQ(introspector->query(inside).size(), 1U);
  EXPECT_EQ(introspector->query(kMetadata).size(), 3U);
  // The box is not within itself, so the query above finds just value 1; joining in the label adds
  // the box and makes 2.
  EXPECT_EQ(introspector->query(Selector::or_({inside, Selector::label(label("box"))})).size(), 2U);
}

TEST(TagIntrospector, LocatorFindsTheClosestElementWithTheKey) {
  TagPlacer placer;
  // This element and `last` have equal fields and so the same key, but the split locator counts
  // repeats per key, which gives them different locations.
  Content first = placer.place(metadata(Value::from_int(7)));
  placer.place(metadata(Value::from_int(1)));
  placer.place(metadata(Value::from_int(2)));
  Content anchor = placer.place(metadata(Value::from_int(3)));
  Content last = placer.place(metadata(Value::from_int(7)));
  auto introspector = placer.build();
  utils::Hash128 key = metadata(Value::from_int(7)).field_hash();
  // Seen from the anchor, `last` is one element away and `first` is three, so `last` wins.
  EXPECT_EQ(introspector->locator(key, *anchor.location()), last.location());
  EXPECT_EQ(introspector->locator(key, *first.location()), first.location());
  // An anchor that is not in the document gives no answer, even though the key exists; a key no
  // element has gives none either.
  EXPECT_FALSE(introspector->locator(key, Location(5)));
  EXPECT_FALSE(introspector->locator(12, *anchor.location()));
}

TEST(QueryCache, KeepsTheLastListPerKey) {
  QueryCache cache;
  EXPECT_FALSE(cache.get(1));
  ContentList first{metadata(Value::from_int(1))};
  ContentList second{metadata(Value::from_int(2)), metadata(Value::from_int(3))};
  cache.insert(1, first);
  cache.insert(1, second);
  std::optional<ContentList> got = cache.get(1);
  ASSERT_TRUE(got);
  // Comparing the data pointers shows that the cache hands back the stored list itself and not an
  // equal copy.
  EXPECT_EQ(got->data(), second.data());
  EXPECT_FALSE(cache.get(2));
}

TEST(QueryCache, KeepsAnAnswerHashOnlyWithItsList) {
  QueryCache cache;
  // Without a list there is nothing to keep a hash for.
  cache.insert_hash(1, 5);
  EXPECT_FALSE(cache.get_hash(1));
  cache.insert(1, ContentList{metadata(Value::from_int(1))});
  // The hash 5 offered before there was a list must not turn up now that one is stored.
  EXPECT_FALSE(cache.get_hash(1));
  cache.insert_hash(1, 7);
  EXPECT_EQ(cache.get_hash(1), utils::Hash128{7});
  EXPECT_FALSE(cache.get_hash(2));
  // A list stored anew drops the hash of the one it replaces.
  cache.insert(1, ContentList{metadata(Value::from_int(2))});
  EXPECT_FALSE(cache.get_hash(1));
}

TEST(TagIntrospector, RepeatedQueriesShareOneList) {
  TagPlacer placer;
  placer.place(metadata(Value::from_int(1)));
  placer.place(metadata(Value::from_int(2)));
  auto introspector = placer.build();
  struct Case {
    Selector first;
    Selector second;
    bool shared;
  };
  const Case cases[] = {
      {kMetadata, kMetadata, true},
      // Equal selectors built apart hash alike: the same query.
      {kMetadata, Selector::elem(introspection::MetadataElem::elem()), true},
      {kMetadata, Selector::elem(introspection::StateUpdateElem::elem()), false},
  };
  for (const Case& c : cases) {
    ContentList a = introspector->query(c.first);
    ContentList b = introspector->query(c.second);
    // Equal addresses mean one shared list. The null check keeps two lists without storage from
    // passing as shared, and since both lists are still alive, an address cannot match through
    // reused memory.
    EXPECT_EQ(a.data() == b.data() && a.data() != nullptr, c.shared) << c.second.repr();
  }
}

// The constraint grows by one for each distinct question: the query, then the page, then the count
// make 3, while the repeated query adds nothing.
TEST(TrackedIntrospector, RecordsOnlyWithAConstraint) {
  TagPlacer placer;
  Content a = placer.place(metadata(Value::from_int(1)));
  Content b = placer.place(metadata(Value::from_int(2)));
  auto introspector = placer.build();

  // Without a constraint nothing is recorded (nothing to see but answers).
  tracked::View plain(*introspector);
  EXPECT_EQ(tracked::query(plain, kMetadata).size(), 2U);

  utils::Constraint<Introspector> constraint;
  tracked::View view(*introspector, &constraint);
  EXPECT_EQ(tracked::query(view, kMetadata).size(), 2U);
  EXPECT_EQ(constraint.size(), 1U);
  // An equal call is the same question.
  (void)tracked::query(view, kMetadata);
  EXPECT_EQ(constraint.size(), 1U);
  EXPECT_EQ(tracked::page(view, *a.location()), 1U);
  EXPECT_EQ(tracked::query_count_before(view, kMetadata, *b.location()), 2U);
  EXPECT_EQ(constraint.size(), 3U);

  EXPECT_TRUE(constraint.validate(*introspector));
  // The empty introspector finds no elements, so the recorded answers, such as two matches, do not
  // hold for it.
  EXPECT_FALSE(constraint.validate(EmptyIntrospector::get()));

  // The same elements in another order answer the query differently.
  TagPlacer reordered;
  // The two values have different keys, so each element gets the same location as in the first
  // document whatever the order. Only the order of the list differs.
  reordered.place(metadata(Value::from_int(2)));
  reordered.place(metadata(Value::from_int(1)));
  // A fresh constraint holds the query alone, so a failed validation can come only from the list
  // and not from the page or the count recorded above.
  utils::Constraint<Introspector> only_query;
  (void)tracked::query(tracked::View(*introspector, &only_query), kMetadata);
  EXPECT_FALSE(only_query.validate(*reordered.build()));
}

}  // namespace introspector_test
}  // namespace selvo::library
