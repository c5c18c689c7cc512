// Attribute lists along the style chain: a set rule's attributes only add
// what the element lacks, and materializing leaves a given list alone.

#include <gtest/gtest.h>

#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace attrs_fold_test {

using namespace selvo::library;
using html::HtmlAttr;
using html::HtmlAttrs;
using html::HtmlElem;
using html::HtmlTag;

// Uses push, so a name repeated in pairs would keep its first position and take the last value.
HtmlAttrs attrs(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  HtmlAttrs out;
  for (const auto& [name, value] : pairs) out.push(HtmlAttr::known(name), Str(value));
  return out;
}

// Without a list the attrs field stays unset, which is different from an empty list that was
// given.
Content element(std::optional<HtmlAttrs> own) {
  HtmlElem elem{.tag = HtmlTag::known("p"), .attrs = {}, .body = {}, .css = {}, .parent = {}};
  if (own) elem.attrs = std::move(*own);
  return Content::pack(std::move(elem));
}

TEST(HtmlAttrsFold, InnerValuesWin) {
  // The first argument is the inner list: its id "e" beats "r" and keeps its place, and class,
  // which it lacks, is appended.
  EXPECT_EQ(HtmlAttrs::fold(attrs({{"id", "e"}}), attrs({{"class", "c"}, {"id", "r"}})).debug(),
            R"(HtmlAttrs([(id, "e"), (class, "c")]))");
  // Pushing a name that is present replaces the value in place, so a stays ahead of b.
  HtmlAttrs replaced = attrs({{"a", "1"}, {"b", "2"}});
  replaced.push(HtmlAttr::known("a"), Str("3"));
  EXPECT_EQ(replaced.debug(), R"(HtmlAttrs([(a, "3"), (b, "2")]))");
}

TEST(HtmlAttrsFold, SetRulesAndMaterialization) {
  Styles rule;
  HtmlElem::set_attrs(rule, attrs({{"class", "c"}, {"id", "r"}}));
  const StyleChain chain(rule);
  const ElementField& field = HtmlElem::kVtable.fields[HtmlElem::kAttrs];

  Content own = element(attrs({{"id", "e"}}));
  // Reading through the styles merges the rule into the result without storing it.
  EXPECT_EQ(repr(*field.get_with_styles(own, chain)), R"((id: "e", class: "c"))");
  // The element has its own list, so class from the rule must not be written into it.
  field.materialize(own, chain);
  EXPECT_EQ(repr(*field.get(own)), R"((id: "e"))");

  // With nothing of its own, the element shows the rule's list in the rule's order, and
  // materializing then stores exactly that.
  Content bare = element(std::nullopt);
  EXPECT_EQ(repr(*field.get_with_styles(bare, chain)), R"((class: "c", id: "r"))");
  field.materialize(bare, chain);
  EXPECT_EQ(repr(*field.get(bare)), R"((class: "c", id: "r"))");
}

// A body that was never assigned prints as Unset, while the optional parent prints as None.
TEST(HtmlElemDebug, ListsEveryStoredField) {
  HtmlElem elem{.tag = HtmlTag::known("p"), .attrs = attrs({{"id", "a"}}), .body = {}, .css = {}, .parent = {}};
  elem.css.push("color", Str("red"));
  EXPECT_EQ(Content::pack(std::move(elem)).debug(),
            R"(HtmlElem { tag: <p>, attrs: HtmlAttrs([(id, "a")]), body: Unset, css: Properties([Property { )"
            R"(name: "color", value: "red" }]), parent: None })");
}

}  // namespace attrs_fold_test
