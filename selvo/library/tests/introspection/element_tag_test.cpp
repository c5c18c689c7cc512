#include <gtest/gtest.h>

#include <optional>
#include <span>

#include "introspection_fixture.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/elements/visualize/polygon_elem.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {
namespace {

using testing::metadata;
using testing::test_span;

Content located_metadata(std::int64_t value, std::uint64_t bits) {
  Content element = metadata(Value::from_int(value));
  element.set_span(test_span(7));
  return std::move(element).located(Location(utils::Hash128{bits}));
}

// A start that let go of its element keeps what the frame walks still read
// (kind, location, flags), holds no reference of the element any more, and
// leaves the element to those that still hold it; an end with its key in a
// record of its own is left as it is.
TEST(ElementTag, AStartLetsGoOfItsElementAndKeepsItsKindAndPlace) {
  const Content element = located_metadata(5, 41);
  const std::uint64_t held_alone = element.ref_count();
  struct Case {
    const char* name;
    ElementTag tag;
    std::optional<Location> location;
  };
  Case cases[] = {
      {"at its own location", ElementTag::start(element, {true, false}), Location(utils::Hash128{41})},
      {"at another location", ElementTag::start(element, Location(utils::Hash128{99}), {false, true}),
       Location(utils::Hash128{99})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementTagFlags flags = c.tag.flags();
    const std::uint64_t held = element.ref_count();
    ElementTag copy = c.tag;
    EXPECT_EQ(element.ref_count(), held + 1);
    c.tag.let_go_of_element();
    EXPECT_EQ(element.ref_count(), held);
    c.tag.let_go_of_element();  // a second time changes nothing
    EXPECT_EQ(element.ref_count(), held);
    const ElementTag::Start* start = c.tag.as_start();
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->is<introspection::MetadataElem>());
    EXPECT_EQ(start->location(), c.location);
    EXPECT_EQ(c.tag.flags(), flags);
    EXPECT_EQ(c.tag.debug(), copy.debug());
    // The copy made before still reads its element; a copy made after, as
    // the tag it is made from, holds none.
    EXPECT_EQ(copy.as_start()->held(), element);
    ElementTag later = c.tag;
    EXPECT_EQ(element.ref_count(), held);
    EXPECT_TRUE(later.as_start()->is<introspection::MetadataElem>());
  }
  EXPECT_EQ(element.ref_count(), held_alone);

  ElementTag end = ElementTag::end(Location(utils::Hash128{41}), utils::Hash128{3}, {true, true});
  const ElementTag before = end;
  end.let_go_of_element();
  EXPECT_EQ(end, before);
}

// The kinds are kept by their place among all kinds: the first and the
// last place read back as the kinds they were made with, in a start, in an
// end that holds its element, and in a start that let go of its element.
TEST(ElementTag, KindsReadBackFromTheFirstPlaceToTheLast) {
  const std::span<const ElementVtable* const> kinds = all_elements();
  ASSERT_EQ(kinds.front(), &html::HtmlElem::kVtable);
  ASSERT_EQ(kinds.back(), &visualize::PolygonElem::kVtable);
  Content first = Content::pack(html::HtmlElem{
      .tag = html::HtmlTag::intern("div").value(), .attrs = {}, .body = {}, .css = {}, .parent = {}});
  first.set_span(test_span(3));
  Content last = Content::pack(visualize::PolygonElem{});
  last.set_span(test_span(4));
  const Location at(utils::Hash128{21});
  for (const Content& element : {first, metadata(Value::from_int(2)), last}) {
    SCOPED_TRACE(element.elem().name());
    const std::uint64_t held = element.ref_count();
    ElementTag start = ElementTag::start(element, at, {true, false});
    EXPECT_EQ(start.as_start()->elem(), element.elem());
    EXPECT_TRUE(start.as_start()->held().same_box(element));
    EXPECT_EQ(start.as_start()->held().span(), element.span());
    EXPECT_EQ(start.as_start()->location(), at);
    const ElementTag end = ElementTag::end(at, element, {true, false});
    EXPECT_EQ(end.as_end()->key(), utils::hash128(element));
    EXPECT_EQ(element.ref_count(), held + 2);
    start.let_go_of_element();
    EXPECT_EQ(start.as_start()->elem(), element.elem());
    EXPECT_EQ(element.ref_count(), held + 1);
  }
}

// An end made with its key and one made with the element its key is the
// hash of (before the element is located) read, compare and hash alike;
// each keeps its location and flags.
TEST(ElementTag, BothFormsOfAnEndReadAsTheKeyTheyWereMadeWith) {
  Content element = metadata(Value::from_int(4));
  element.set_span(test_span(30));
  const Location at(utils::Hash128{64});
  const utils::Hash128 before_located = utils::hash128(element);
  const Content located = Content(element).located(at);
  struct Case {
    const char* name;
    ElementTag tag;
    utils::Hash128 key;
    ElementTagFlags flags;
  };
  Case cases[] = {
      {"with its key", ElementTag::end(at, (utils::Hash128{7} << 100) | 9, {true, false}),
       (utils::Hash128{7} << 100) | 9, {true, false}},
      {"with its element", ElementTag::end(at, element, {false, true}), before_located, {false, true}},
      {"with its element located", ElementTag::end(at, located, {true, true}), utils::hash128(located),
       {true, true}},
  };
  EXPECT_NE(utils::hash128(located), before_located);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ElementTag::End* end = c.tag.as_end();
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(c.tag.as_start(), nullptr);
    EXPECT_EQ(end->key(), c.key);
    EXPECT_EQ(end->location, at);
    EXPECT_EQ(c.tag.flags(), c.flags);
    EXPECT_EQ(c.tag.debug(), "End(" + at.debug() + ")");
    const ElementTag kept = ElementTag::end(at, c.key, c.flags);
    EXPECT_EQ(c.tag, kept);
    EXPECT_EQ(utils::hash128(c.tag), utils::hash128(kept));
    EXPECT_NE(c.tag, ElementTag::end(Location(utils::Hash128{65}), c.key, c.flags));
    EXPECT_NE(c.tag, ElementTag::end(at, c.key + 1, c.flags));
    EXPECT_NE(c.tag, ElementTag::end(at, c.key, {!c.flags.queryable, c.flags.marked}));
  }
}

// Either form of an end keeps its key through copies and moves, and after
// the tag it was copied from is gone; one that holds its element counts it
// as a start does and lets go of it as a start does, one with its key in a
// record of its own keeps the key.
TEST(ElementTag, BothFormsOfAnEndCountCopiesMovesAndLettingGo) {
  const Content element = located_metadata(3, 50);
  const utils::Hash128 key = utils::hash128(element);
  const Location at(utils::Hash128{50});
  const ElementTagFlags flags{true, true};
  struct Case {
    const char* name;
    bool holds_element;
    ElementTag (*make)(const Content& element, Location at, ElementTagFlags flags);
  };
  const Case cases[] = {
      {"with its key", false,
       [](const Content& element, Location at, ElementTagFlags flags) {
         return ElementTag::end(at, utils::hash128(element), flags);
       }},
      {"with its element", true,
       [](const Content& element, Location at, ElementTagFlags flags) { return ElementTag::end(at, element, flags); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t alone = element.ref_count();
    const std::uint64_t each = c.holds_element ? 1 : 0;
    std::optional<ElementTag> moved;
    {
      const ElementTag end = c.make(element, at, flags);
      EXPECT_EQ(element.ref_count(), alone + each);
      ElementTag copy = end;
      EXPECT_EQ(element.ref_count(), alone + 2 * each);
      moved.emplace(std::move(copy));
      EXPECT_EQ(element.ref_count(), alone + 2 * each);
      ElementTag assigned = ElementTag::end(Location(utils::Hash128{1}), utils::Hash128{1}, {});
      assigned = *moved;
      EXPECT_EQ(assigned.as_end()->key(), key);
      EXPECT_EQ(element.ref_count(), alone + 3 * each);
    }
    EXPECT_EQ(element.ref_count(), alone + each);
    EXPECT_EQ(moved->as_end()->key(), key);
    moved->let_go_of_element();
    moved->let_go_of_element();  // a second time changes nothing
    EXPECT_EQ(element.ref_count(), alone);
    EXPECT_EQ(moved->as_end()->location, at);
    EXPECT_EQ(moved->flags(), flags);
    EXPECT_EQ(moved->debug(), "End(" + at.debug() + ")");
    if (c.holds_element) {
      EXPECT_THROW((void)moved->as_end()->key(), utils::InternalError);
    } else {
      EXPECT_EQ(moved->as_end()->key(), key);
    }
    moved.reset();
    EXPECT_EQ(element.ref_count(), alone);
  }
}

}  // namespace
}  // namespace selvo::library
