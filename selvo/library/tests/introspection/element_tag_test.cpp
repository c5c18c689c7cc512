#include <gtest/gtest.h>

#include "introspection_fixture.hpp"
#include "selvo/library/introspection/tag.hpp"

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
// leaves the element to those that still hold it; an end is left as it is.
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

}  // namespace
}  // namespace selvo::library
