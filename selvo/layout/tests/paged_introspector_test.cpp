// The introspector over finished pages, built from hand-made page frames:
// document order across pages and groups, parented groups, positions under
// transforms, and every query it answers.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/transform.hpp"

namespace selvo::layout {
namespace paged_introspector_test {

using library::Abs;
using library::Content;
using library::ElementTag;
using library::Frame;
using library::FrameGroup;
using library::FrameItem;
using library::Label;
using library::Location;
using library::Point;
using library::Selector;
using library::Size;
using library::Transform;

const Selector kMeta = Selector::elem(library::introspection::MetadataElem::elem());
const Selector kText = Selector::elem(library::text::TextElem::elem());

Label label(std::string_view name) { return *Label::construct(name); }

Content meta(std::uint64_t location, std::optional<std::string_view> name = std::nullopt) {
  Content content = Content::pack(library::introspection::MetadataElem{library::Value::from_int(
                                      static_cast<std::int64_t>(location))})
                        .located(Location(location));
  if (name) content.set_label(label(*name));
  return content;
}
Content text_at(std::uint64_t location) {
  return Content::pack(library::text::TextElem{library::Str("t")}).located(Location(location));
}

Point pt(double x, double y) { return Point{Abs::pt(x), Abs::pt(y)}; }

// A frame of tags: start and end of elements at given points.
struct Tags {
  Frame frame = Frame::soft(Size{Abs::pt(100), Abs::pt(100)});

  Tags& start(const Content& element, Point at = {}, bool visible = true) {
    frame.push(at, FrameItem(ElementTag::start(element, {visible, false})));
    return *this;
  }
  Tags& end(std::uint64_t location, utils::Hash128 key = 0, bool visible = true) {
    frame.push(Point{}, FrameItem(ElementTag::end(Location(location), key == 0 ? location : key,
                                                  {visible, false})));
    return *this;
  }
  // Both tags of the element.
  Tags& both(const Content& element, Point at = {}) {
    return start(element, at).end(element.location()->bits());
  }
  Tags& group(Frame inner, Point at, Transform transform = {},
              std::optional<std::uint64_t> parent = std::nullopt) {
    FrameGroup group(std::move(inner));
    group.set_transform(transform);
    if (parent) group.set_parent(library::GroupParent{Location(*parent), false});
    frame.push(at, FrameItem(std::move(group)));
    return *this;
  }
};

Page page_of(Frame frame) {
  Page page;
  page.frame = std::move(frame);
  page.supplement = Content::pack(library::text::TextElem{library::Str("page")});
  return page;
}

std::string locations(const library::ContentList& list) {
  std::string out;
  for (const Content& element : list) {
    if (!out.empty()) out += " ";
    out += std::to_string(static_cast<std::uint64_t>(element.location()->bits()));
  }
  return out;
}

TEST(PagedIntrospector, NoPagesIsOneEmptyPage) {
  const PagedIntrospector introspector({});
  EXPECT_EQ(introspector.total_pages(), 1u);
  EXPECT_EQ(introspector.page_count(Location(1)), 1u);
  EXPECT_TRUE(introspector.query(kMeta).empty());
  EXPECT_EQ(introspector.page(Location(1)), std::nullopt);
}

TEST(PagedIntrospector, RecordsElementsInDocumentOrder) {
  Tags first;
  first.both(meta(1), pt(1, 2))
      .start(meta(2), pt(0, 0), false)  // not introspectable
      .end(2, 0, false)
      .start(meta(3), pt(5, 6));  // broken across pages: first start counts
  // A group with a parent moves behind the parent, before the parent's own
  // descendants; a group whose parent never appears is dropped.
  Tags inserted;
  inserted.both(meta(7));
  Tags orphan;
  orphan.both(meta(9));
  first.group(inserted.frame, pt(0, 0), {}, 4).group(orphan.frame, pt(0, 0), {}, 99);
  Tags second;
  second.start(meta(3), pt(7, 7)).end(3).both(meta(4), pt(2, 2)).both(meta(5));
  Tags inserted_later;
  inserted_later.both(meta(8));
  second.group(inserted_later.frame, pt(0, 0), {}, 4);
  // An element in a scaled and moved group gets its transformed point.
  Tags scaled;
  scaled.both(meta(6), pt(10, 10));
  second.group(scaled.frame, pt(20, 30), Transform::scale(library::Ratio(2), library::Ratio(3)));

  const std::vector<Page> pages = {page_of(first.frame), page_of(second.frame)};
  const PagedIntrospector introspector(pages);
  EXPECT_EQ(locations(introspector.query(kMeta)), "1 3 4 7 8 5 6");
  EXPECT_EQ(introspector.position(Location(1)), (library::PagedPosition{1, pt(1, 2)}));
  EXPECT_EQ(introspector.position(Location(3)), (library::PagedPosition{1, pt(5, 6)}));
  EXPECT_EQ(introspector.position(Location(6)), (library::PagedPosition{2, pt(40, 60)}));
  EXPECT_EQ(introspector.page(Location(2)), std::nullopt);
  EXPECT_EQ(introspector.page(Location(9)), std::nullopt);
  EXPECT_EQ(introspector.page_count(Location(1)), 2u);
  ASSERT_TRUE(introspector.page_supplement(Location(4)).has_value());
  EXPECT_EQ(introspector.page_supplement(Location(4))->plain_text(), "page");
}

// Elements are found by location however alike their locations' bits:
// these differ only far above the bits that place them in the index.
TEST(PagedIntrospector, FindsManyElementsWhoseLocationsShareTheirLowBits) {
  constexpr std::uint64_t kElements = 300;
  constexpr std::uint64_t kPerPage = 100;
  const auto location_of = [](std::uint64_t i) { return (i + 1) << 40; };
  std::vector<Tags> frames(kElements / kPerPage);
  std::string expected;
  for (std::uint64_t i = 0; i < kElements; ++i) {
    frames[i / kPerPage].both(meta(location_of(i)), pt(static_cast<double>(i % kPerPage), 1));
    if (!expected.empty()) expected += " ";
    expected += std::to_string(location_of(i));
  }
  // A second start of the first element is not recorded again.
  frames.back().start(meta(location_of(0)), pt(50, 50)).end(location_of(0));
  std::vector<Page> pages;
  for (Tags& frame : frames) pages.push_back(page_of(std::move(frame.frame)));
  const PagedIntrospector introspector(pages);
  EXPECT_EQ(locations(introspector.query(kMeta)), expected);
  for (std::uint64_t i = 0; i < kElements; ++i) {
    EXPECT_EQ(introspector.position(Location(location_of(i))),
              (library::PagedPosition{i / kPerPage + 1, pt(static_cast<double>(i % kPerPage), 1)}))
        << i;
  }
  EXPECT_EQ(introspector.position(Location(location_of(kElements))), std::nullopt);
  EXPECT_EQ(locations(introspector.query(Selector::before(kMeta, Selector::location(Location(location_of(2))), true))),
            std::to_string(location_of(0)) + " " + std::to_string(location_of(1)) + " " +
                std::to_string(location_of(2)));
}

// An element tagged apart from its location (as a table tags its cells) is
// found as where it is tagged and handed out located there, one copy for
// every query that finds it; the tag's own element stays unlocated.
TEST(PagedIntrospector, HandsOutElementsTaggedApartFromTheirLocation) {
  const Content cell = Content::pack(library::introspection::MetadataElem{library::Value::from_int(5)})
                           .spanned(library::Span::from_raw(0x0001'0000'0000'0002));
  Tags tags;
  tags.frame.push(pt(3, 4), FrameItem(ElementTag::start(cell, Location(5), {true, false})));
  tags.end(5).both(meta(6));
  const std::vector<Page> pages = {page_of(tags.frame)};
  const PagedIntrospector introspector(pages);

  EXPECT_EQ(locations(introspector.query(kMeta)), "5 6");
  EXPECT_EQ(introspector.position(Location(5)), (library::PagedPosition{1, pt(3, 4)}));
  const std::optional<Content> found = introspector.query_first(Selector::location(Location(5)));
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->location(), Location(5));
  EXPECT_EQ(found->span(), cell.span());
  EXPECT_EQ(*found, cell);
  EXPECT_TRUE(found->same_box(introspector.query(kMeta).front()));
  EXPECT_FALSE(found->same_box(cell));
  EXPECT_EQ(cell.location(), std::nullopt);
  // An element tagged at its own location is handed out as it is.
  EXPECT_EQ(introspector.query(kMeta)[1].location(), Location(6));
}

// A document of metadata 1 to 6 and text 10 to 12:
//   1 <intro> [ 10 [ 2 11 ] 3 ] 4 <intro> 12 5 6 <intro>
// where [ ] are the spans of 10 and 11.
PagedIntrospector sample() {
  Tags tags;
  tags.both(meta(1, "intro"))
      .start(text_at(10))
      .both(meta(2))
      .start(text_at(11))
      .both(meta(3))
      .end(11)
      .end(10)
      .both(meta(4, "intro"))
      .both(text_at(12))
      .both(meta(5))
      .both(meta(6, "intro"));
  // 2 and 3: 3 lies inside 11, which lies inside 10.
  return PagedIntrospector(std::vector<Page>{page_of(tags.frame)});
}

TEST(PagedIntrospector, SelectorQueries) {
  const PagedIntrospector introspector = sample();
  const Selector intro = Selector::label(label("intro"));
  const Selector first = Selector::location(Location(1));
  const Selector four = Selector::location(Location(4));
  const Selector nowhere = Selector::location(Location(77));
  struct Case {
    std::string name;
    Selector selector;
    std::string found;
  };
  const Case cases[] = {
      {"element", kMeta, "1 2 3 4 5 6"},
      {"label", intro, "1 4 6"},
      {"location", four, "4"},
      {"location not recorded", nowhere, ""},
      {"text selectors find nothing", *Selector::text("abc"), ""},
      {"or of a selector with itself", Selector::or_({intro, intro}), "1 4 6"},
      {"or merges in document order", Selector::or_({kText, intro}), "1 10 11 4 12 6"},
      {"and of none", Selector::and_({}), ""},
      {"and of one", Selector::and_({intro}), "1 4 6"},
      {"and", Selector::and_({kMeta, intro, Selector::or_({first, four})}), "1 4"},
      {"before, inclusive", Selector::before(kMeta, four, true), "1 2 3 4"},
      {"before, exclusive", Selector::before(kMeta, four, false), "1 2 3"},
      {"before an end that matches nothing", Selector::before(kMeta, nowhere), "1 2 3 4 5 6"},
      {"before an end between matches", Selector::before(intro, Selector::location(Location(2))), "1"},
      {"after, inclusive", Selector::after(kMeta, four, true), "4 5 6"},
      {"after, exclusive", Selector::after(kMeta, four, false), "5 6"},
      {"after a start that matches nothing", Selector::after(intro, nowhere), "1 4 6"},
      {"within", Selector::within(kMeta, Selector::location(Location(11))), "3"},
      {"within nested ancestors lists each once", Selector::within(kMeta, kText), "2 3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(locations(introspector.query(c.selector)), c.found) << c.name;
    // A second query is answered from the cache with the same list.
    EXPECT_TRUE(introspector.query(c.selector).shares_with(introspector.query(c.selector))) << c.name;
  }
  // The kept answer hash is the list's, whether the list was asked first or
  // not; a fresh introspector computes it from nothing.
  for (const Case& c : cases) {
    const PagedIntrospector fresh = sample();
    const utils::Hash128 expected = library::IntrospectorAnswerHash{}(introspector.query(c.selector));
    EXPECT_EQ(fresh.query_hash(c.selector), expected) << c.name;
    EXPECT_EQ(fresh.query_hash(c.selector), expected) << c.name;
    EXPECT_EQ(introspector.query_hash(c.selector), expected) << c.name;
  }
}

TEST(PagedIntrospector, SingleAnswersCountsAndLocators) {
  const PagedIntrospector introspector = sample();
  EXPECT_EQ(introspector.query_unique(Selector::label(label("intro"))).error().str(),
            "label `<intro>` occurs multiple times in the document");
  EXPECT_EQ(introspector.query_unique(Selector::label(label("none"))).error().str(),
            "label `<none>` does not exist in the document");
  EXPECT_EQ(introspector.query_unique(Selector::location(Location(77))).error().str(),
            "element does not exist in the document");
  EXPECT_EQ(introspector.query_unique(kMeta).error().str(), "selector matches multiple elements");
  EXPECT_EQ(introspector.query_unique(Selector::and_({})).error().str(),
            "selector does not match any element");
  EXPECT_EQ(introspector.query_unique(Selector::location(Location(5)))->location(), Location(5));
  EXPECT_EQ(introspector.query_first(Selector::label(label("intro")))->location(), Location(1));
  EXPECT_EQ(introspector.label_count(label("intro")), 3u);
  EXPECT_EQ(introspector.label_count(label("none")), 0u);
  EXPECT_EQ(locations(introspector.query_labelled()), "1 4 6");

  // The element at the location counts when it matches.
  EXPECT_EQ(introspector.query_count_before(kMeta, Location(4)), 4u);
  EXPECT_EQ(introspector.query_count_before(kMeta, Location(12)), 4u);
  EXPECT_EQ(introspector.query_count_before(kMeta, Location(77)), 6u);
}

TEST(PagedIntrospector, LocatorPicksTheNearestCandidateAfterTheAnchor) {
  // Key 500 ended elements 2, 4 and 6; an end tag without a start (9)
  // still records its key.
  Tags tags;
  tags.both(meta(1)).start(meta(2)).end(2, 500).start(meta(3)).end(3).start(meta(4)).end(4, 500);
  tags.start(meta(6)).end(6, 500).end(9, 600);
  const PagedIntrospector introspector(std::vector<Page>{page_of(tags.frame)});
  EXPECT_EQ(introspector.locator(500, Location(3)), Location(4));
  EXPECT_EQ(introspector.locator(500, Location(4)), Location(4));
  EXPECT_EQ(introspector.locator(500, Location(1)), Location(2));
  // An anchor past every candidate: the earliest.
  Tags later = tags;
  later.both(meta(7));
  const PagedIntrospector after(std::vector<Page>{page_of(later.frame)});
  EXPECT_EQ(after.locator(500, Location(7)), Location(2));
  EXPECT_EQ(introspector.locator(600, Location(1)), Location(9));
  EXPECT_EQ(introspector.locator(700, Location(1)), std::nullopt);
}

TEST(PagedIntrospector, LocatorAcrossKeysGroupsAndUnrecordedEnds) {
  // Keys that share their low or high words stay apart; element 5 ends
  // inside a group placed after element 8, its parent; 20 and 21 end
  // without a start.
  const utils::Hash128 high = utils::Hash128{7} << 96;
  const utils::Hash128 low = 7;
  const utils::Hash128 both = high | low;
  Tags inserted;
  inserted.start(meta(5)).end(5, high);
  Tags tags;
  tags.start(meta(2)).end(2, both).group(inserted.frame, pt(0, 0), {}, 8).start(meta(3)).end(3, low);
  tags.end(20, both).start(meta(8)).end(8, high).end(21, both).start(meta(9)).end(9, low);
  const PagedIntrospector introspector(std::vector<Page>{page_of(tags.frame)});
  ASSERT_EQ(locations(introspector.query(kMeta)), "2 3 8 5 9");
  struct Case {
    utils::Hash128 key;
    std::uint64_t anchor;
    std::optional<std::uint64_t> expected;
  };
  const Case cases[] = {
      {high, 2, 8}, {high, 5, 5}, {high, 9, 8}, {low, 2, 3}, {low, 8, 9},
      {both, 2, 2}, {both, 3, 20}, {both, 77, 20}, {high, 77, 8}, {high | 1, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("anchor " + std::to_string(c.anchor));
    const std::optional<Location> found = introspector.locator(c.key, Location(c.anchor));
    if (!c.expected) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, Location(*c.expected));
    }
  }
}

// A document without groups placed behind a parent is placed as it is
// scanned, one with such a group the general way: both answer alike. Here
// element 5 ends (on the first page) before its start (on the second),
// 20 ends without a start and 3 holds 4.
TEST(PagedIntrospector, EndsBeforeTheirStartsAlikeWithAndWithoutParentedGroups) {
  for (const bool parented : {false, true}) {
    SCOPED_TRACE(parented ? "with a parented group" : "without");
    Tags first;
    first.both(meta(1)).end(5, 500).end(20, 600).start(meta(3)).both(meta(4)).end(3, 700);
    Tags second;
    second.start(meta(5), pt(3, 4)).both(meta(6));
    if (parented) {
      Tags inserted;
      inserted.both(meta(8));
      second.group(inserted.frame, pt(0, 0), {}, 1);
    }
    const PagedIntrospector introspector(std::vector<Page>{page_of(first.frame), page_of(second.frame)});
    EXPECT_EQ(locations(introspector.query(kMeta)), parented ? "1 8 3 4 5 6" : "1 3 4 5 6");
    EXPECT_EQ(introspector.locator(500, Location(1)), Location(5));
    EXPECT_EQ(introspector.locator(600, Location(1)), Location(20));
    EXPECT_EQ(introspector.locator(700, Location(1)), Location(3));
    EXPECT_EQ(locations(introspector.query(Selector::within(kMeta, Selector::location(Location(3))))), "4");
    // 5's end came before its start: it spans itself alone.
    EXPECT_EQ(locations(introspector.query(Selector::within(kMeta, Selector::location(Location(5))))), "");
    EXPECT_EQ(introspector.position(Location(5)), (library::PagedPosition{2, pt(3, 4)}));
    EXPECT_EQ(introspector.query_count_before(kMeta, Location(6)), parented ? 6u : 5u);
  }
}

// Long documents are scanned some pages at a time: what one page found
// meets what the pages before it found across those stretches. Every page
// holds a piece of element 1 (the first counts) and its own element 10i;
// one page holds a group whose parent is the element of another page.
TEST(PagedIntrospector, KeepsDocumentOrderAcrossManyPages) {
  struct Case {
    std::uint64_t pages;
    std::uint64_t group_page;
    std::uint64_t parent_page;
  };
  const Case cases[] = {
      {1, 1, 1}, {2, 1, 2}, {31, 31, 1}, {32, 1, 32}, {33, 2, 33}, {33, 33, 2}, {65, 10, 60}, {100, 90, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("pages " + std::to_string(c.pages) + ", group on " + std::to_string(c.group_page) +
                 ", parent on " + std::to_string(c.parent_page));
    std::vector<Page> pages;
    for (std::uint64_t i = 1; i <= c.pages; ++i) {
      Tags tags;
      tags.start(meta(1), pt(static_cast<double>(i), 0)).both(meta(10 * i), pt(0, static_cast<double>(i)));
      if (i == c.group_page) {
        Tags inserted;
        inserted.both(meta(7));
        tags.group(inserted.frame, pt(0, 0), {}, 10 * c.parent_page);
      }
      if (i == c.pages) tags.end(1);
      Page page = page_of(tags.frame);
      page.supplement = Content::pack(library::text::TextElem{library::Str("p" + std::to_string(i))});
      pages.push_back(std::move(page));
    }
    std::string expected = "1";
    for (std::uint64_t i = 1; i <= c.pages; ++i) {
      expected += " " + std::to_string(10 * i);
      if (i == c.parent_page) expected += " 7";
    }
    const PagedIntrospector introspector(pages);
    EXPECT_EQ(locations(introspector.query(kMeta)), expected);
    EXPECT_EQ(introspector.position(Location(1)), (library::PagedPosition{1, pt(1, 0)}));
    EXPECT_EQ(introspector.position(Location(10 * c.pages)),
              (library::PagedPosition{c.pages, pt(0, static_cast<double>(c.pages))}));
    EXPECT_EQ(introspector.page(Location(7)), c.group_page);
    ASSERT_TRUE(introspector.page_supplement(Location(10 * c.parent_page)).has_value());
    EXPECT_EQ(introspector.page_supplement(Location(10 * c.parent_page))->plain_text(),
              "p" + std::to_string(c.parent_page));
    EXPECT_EQ(introspector.page_count(Location(1)), c.pages);
  }
}

}  // namespace paged_introspector_test
}  // namespace selvo::layout
