// The element and attribute tables, their lookups and what realization asks
// of a tag.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "selvo/html/tables.hpp"

namespace tables_test {

using namespace selvo::html;

// Checks the tables of elements, attributes and attribute keywords against exact counts, orders
// and entries, so that an added, removed or moved record fails here. Elements refer to attributes
// by index, and attribute types refer to keywords by a start and an end, which makes a record's
// position part of its meaning. The later tests follow those references through element_info and
// get_attr, then check the display and grouping answers given for a tag.
TEST(HtmlTables, SizesAndOrder) {
  EXPECT_EQ(elements().size(), 112u);
  EXPECT_EQ(attributes().size(), 224u);
  EXPECT_EQ(attr_keywords().size(), 347u);
  for (std::size_t i = 1; i < elements().size(); ++i) {
    EXPECT_LT(elements()[i - 1].name, elements()[i].name);
  }
  for (std::size_t i = 1; i < attributes().size(); ++i) {
    // The table is two sorted sections end to end, global attributes first, so the order breaks
    // once at the boundary, where "writingsuggestions" is followed by "abbr".
    if (i == kGlobalAttrCount) continue;
    // Equal neighbours are allowed because one name may have several records, such as the href of
    // `a` and the href of `base`.
    EXPECT_LE(attributes()[i - 1].name, attributes()[i].name) << i;
  }
  EXPECT_EQ(attributes().front().name, "accesskey");
  EXPECT_EQ(attributes()[kGlobalAttrCount - 1].name, "writingsuggestions");
  EXPECT_EQ(attributes()[kGlobalAttrCount].name, "abbr");
  EXPECT_EQ(attributes().back().name, "wrap");
}

TEST(HtmlTables, BodiesAndLists) {
  std::map<ElemBody, int> bodies;
  std::size_t with_attrs = 0;
  std::set<std::size_t> listed;
  for (const ElemInfo& elem : elements()) {
    ++bodies[elem.body];
    if (!elem.attributes.empty()) ++with_attrs;
    for (std::size_t i = 1; i < elem.attributes.size(); ++i) {
      // Strictly ascending, unlike the whole table: an element's list may not hold two records of
      // the same name.
      EXPECT_LT(attributes()[elem.attributes[i - 1]].name, attributes()[elem.attributes[i]].name) << elem.name;
    }
    // A set of indices, so a record shared by several elements counts once in the sum below.
    listed.insert(elem.attributes.begin(), elem.attributes.end());
    EXPECT_EQ(elem.docs.back(), '.') << elem.name;
  }
  EXPECT_EQ(bodies[ElemBody::Void], 13);
  EXPECT_EQ(bodies[ElemBody::Text], 2);
  EXPECT_EQ(with_attrs, 45u);
  // Seven element-specific records belong to no element's list.
  EXPECT_EQ(listed.size(), attributes().size() - kGlobalAttrCount - 7);
  EXPECT_EQ(element_info("a")->docs, "Hyperlink.");
  EXPECT_EQ(element_info("img")->docs, "Image.");
  EXPECT_EQ(element_info("math"), nullptr);
}

TEST(HtmlTables, AttributeLookup) {
  const ElemInfo& a = *element_info("a");
  const AttrInfo* href = a.get_attr("href");
  ASSERT_NE(href, nullptr);
  // The distance from the start of the table is the record's index, which tells this href apart
  // from other records of the same name.
  EXPECT_EQ(href - attributes().data(), 129);
  EXPECT_EQ(href->docs, "Address of the hyperlink.");
  // `id` is not among the element's own records; an index below kGlobalAttrCount shows that the
  // lookup also reaches the global section.
  EXPECT_LT(a.get_attr("id") - attributes().data(), static_cast<std::ptrdiff_t>(kGlobalAttrCount));
  EXPECT_EQ(a.get_attr("title")->docs, "Advisory information for the element.");
  EXPECT_EQ(a.get_attr("src"), nullptr);
  EXPECT_EQ(element_info("base")->get_attr("href")->docs, "Document base URL.");
  // The table does hold a record named closedby, which the keyword test finds by name, but the
  // lookup through `dialog` does not give it.
  EXPECT_EQ(element_info("dialog")->get_attr("closedby"), nullptr);
  EXPECT_EQ(element_info("bdo")->get_attr("dir") - attributes().data(),
            element_info("div")->get_attr("dir") - attributes().data());
  const std::set<std::string> referrer_policy = {"a", "area", "iframe", "img", "link", "script"};
  for (const ElemInfo& elem : elements()) {
    const AttrInfo* found = elem.get_attr("referrerpolicy");
    // Compared in both directions: the six named elements must have the attribute and the others
    // must not.
    EXPECT_EQ(found != nullptr, referrer_policy.count(std::string(elem.name)) == 1) << elem.name;
  }
  const ElemInfo& templ = *element_info("template");
  std::vector<std::string_view> own;
  for (std::uint8_t index : templ.attributes) own.push_back(attributes()[index].name);
  EXPECT_EQ(own, (std::vector<std::string_view>{"shadowrootclonable", "shadowrootcustomelementregistry",
                                                "shadowrootdelegatesfocus", "shadowrootmode",
                                                "shadowrootserializable"}));
}

TEST(HtmlTables, Keywords) {
  // The HTML keywords carry no description, the ARIA ones do.
  for (std::size_t i = 0; i < attr_keywords().size(); ++i) {
    EXPECT_EQ(attr_keywords()[i].docs.empty(), i < 237) << i;
  }
  const AttrValueType& live = element_info("div")->get_attr("aria-live")->type;
  ASSERT_EQ(live.tag, AttrValueType::kKeywords);
  // `start` indexes the shared keyword table, so `start + 1` is the second keyword of this
  // attribute.
  EXPECT_EQ(attr_keywords()[live.start + 1].text, "off");
  EXPECT_EQ(attr_keywords()[live.start + 1].docs,
            "Indicates that updates to the region should not be presented to the user unless the used is "
            "currently focused on that region.");
  // The range of `step` is the first entry of that of `closedby`.
  const AttrValueType& step = element_info("input")->get_attr("step")->type;
  ASSERT_EQ(step.tag, AttrValueType::kAnyOf);
  const AttrValueType& any = step.members[1];
  const AttrInfo& closedby = attributes()[std::size_t(std::find_if(attributes().begin(), attributes().end(),
      [](const AttrInfo& a) { return a.name == "closedby"; }) - attributes().begin())];
  EXPECT_EQ(any.start, closedby.type.members[1].start);
  // The end is exclusive, so this range holds one keyword. Ranges may overlap, which lets one
  // stored entry serve both attributes.
  EXPECT_EQ(any.end, any.start + 1);
  // The role range is the longest, with 80 keywords.
  const AttrValueType& role = element_info("div")->get_attr("role")->type;
  EXPECT_EQ(role.members[1].end - role.members[1].start, 80u);
}

TEST(HtmlTables, DisplayAndGrouping) {
  EXPECT_EQ(default_display(HtmlTag::known("div")), Display::Block);
  EXPECT_EQ(default_display(HtmlTag::known("script")), Display::None);
  EXPECT_EQ(default_display(HtmlTag::known("span")), Display::Inline);
  // Names are matched by exact case, so an upper-case spelling has no default display, just like a
  // custom element.
  EXPECT_EQ(default_display(HtmlTag::known("DIV")), std::nullopt);
  EXPECT_EQ(default_display(HtmlTag::known("my-el")), std::nullopt);
  EXPECT_TRUE(should_group_into_pars(HtmlTag::known("span")));
  EXPECT_TRUE(should_group_into_pars(HtmlTag::known("td")));
  EXPECT_FALSE(should_group_into_pars(HtmlTag::known("div")));
  // A member of the grouping set whose display is none does not group.
  EXPECT_FALSE(should_group_into_pars(HtmlTag::known("script")));
  EXPECT_FALSE(should_group_into_pars(HtmlTag::known("my-el")));
}

}  // namespace tables_test
