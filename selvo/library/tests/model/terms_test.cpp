// Term lists: the constructor with its item conversions, gathered errors
// and deprecation warning, the defaults read through the styles, and
// restyling an item.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/lists.hpp"

namespace selvo::library {
namespace {

using model::TermItem;
using model::TermsElem;
using testing::ArgSpec;
using testing::int_value;
using testing::make_args;
using testing::str_value;

// Runs argument lists through the constructor in the TermsElem vtable and compares the children it
// builds, or the diagnostics it returns, with expected text; the last test styles a single item
// directly. The helpers wrap plain text as content, values and arrays, and items_of turns a built
// list back into one string, so a case table can state success and failure in the same column.
// Each constructor case runs on its own engine, whose sink then holds the warnings of that case
// alone.
Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }
Value content_value(std::string_view text) { return Value::from_content(text_content(text)); }
Value item_value(std::string_view term, std::string_view description) {
  return Value::from_content(Content::pack(TermItem{text_content(term), text_content(description)}));
}
Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// "term:description" per item.
std::string items_of(const Content& list) {
  // The separator goes in only once there is text, so two items give "a:b c:d" and a list without
  // children gives "", the outcome the case without items expects.
  std::string out;
  for (const Content& child : fields_of<TermsElem>(list).children) {
    const TermItem& item = fields_of<TermItem>(child);
    out += (out.empty() ? "" : " ") + item.term.plain_text() + ":" + item.description.plain_text();
  }
  return out;
}

TEST(TermsConstructor, ItemsConversionsAndGatheredErrors) {
  // The outcome is either the text of the built items or the described errors. The number in each
  // argument is its span, which comes back after the "@" of an error.
  struct Case {
    const char* name;
    std::vector<ArgSpec> args;
    const char* outcome;
    std::size_t warnings;
  };
  const Case cases[] = {
      {"no items", {}, "", 0},
      {"term items", {{"", item_value("a", "b"), 2}, {"", item_value("c", "d"), 3}}, "a:b c:d", 0},
      {"an array of two strings", {{"", array_of({str_value("t"), str_value("d")}), 4}}, "t:d", 1},
      {"an array of three strings",
       {{"", array_of({str_value("a"), str_value("b"), str_value("c")}), 5}},
       "array must contain exactly two entries @ 5",
       1},
      {"plain content", {{"", content_value("x"), 6}}, "expected term item or array @ 6", 0},
      {"an integer", {{"", int_value(1), 7}}, "expected array or content, found integer @ 7", 0},
      {"every failing item is reported",
       {{"", item_value("a", "b"), 2}, {"", int_value(1), 8}, {"", content_value("x"), 9}},
       "expected array or content, found integer @ 8 ;; expected term item or array @ 9",
       0},
  };
  for (const Case& c : cases) {
    // A sink shared between cases would carry earlier warnings into the counts below.
    testing::TestEngine t;
    Args args = make_args(c.args);
    DiagResult<Content> list = TermsElem::kVtable.construct(t.engine, args);
    EXPECT_EQ(list ? items_of(*list) : testing::describe(list), c.outcome) << c.name;
    const DiagList& warnings = t.sink.warnings();
    // Warnings are counted for failing cases too: the array of three strings expects its length
    // error and the deprecation warning together.
    ASSERT_EQ(warnings.size(), c.warnings) << c.name;
    for (const SourceDiagnostic& warning : warnings) {
      EXPECT_EQ(warning.message.str(), "implicit conversion from array to `terms.item` is deprecated");
      // An assertion, since the next two lines index the hints.
      ASSERT_EQ(warning.hints.size(), 2u);
      EXPECT_EQ(warning.hints[0].text.str(), "use `terms.item(term, description)` instead");
      EXPECT_EQ(warning.hints[1].text.str(), "this conversion was never documented and is being phased out");
    }
  }
}

TEST(TermsConstructor, NamedFieldsAreTheElementsOwn) {
  testing::TestEngine t;
  Args args = make_args({{"tight", Value::from_bool(false), 2}, {"", item_value("a", "b"), 3}});
  DiagResult<Content> list = TermsElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value()) << testing::describe(list);
  const TermsElem& fields = fields_of<TermsElem>(*list);
  // is_set tells a value given to the constructor from one left to the styles, so an explicit
  // false must still count as set, while the spacing nobody gave stays unset.
  ASSERT_TRUE(fields.tight.is_set());
  EXPECT_FALSE(fields.tight.get());
  EXPECT_FALSE(fields.spacing.is_set());
}

TEST(TermsConstructor, WithoutItemsTightIsLeftToTheStyles) {
  testing::TestEngine t;
  Args args = make_args({});
  DiagResult<Content> list = TermsElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value());
  EXPECT_FALSE(fields_of<TermsElem>(*list).tight.is_set());
}

TEST(TermItemStyled, LeavesSharedItemsAlone) {
  const Packed<TermItem> item(TermItem{text_content("t"), text_content("d")});
  // A second handle on the item, taken before styling. The checks below read the old term through
  // it, so a change made in place would show up here.
  const Content shared = item;
  Styles rules;
  text::TextElem::set_size(rules, TextSize{Length::from_abs(Abs::pt(20))});
  const Packed<TermItem> styled = model::term_item_styled(item, rules);
  EXPECT_NE(Content(styled), shared);
  EXPECT_EQ(fields_of<TermItem>(shared).term, text_content("t"));
  // The styled term and description differ as content from the plain ones, yet the plain text is
  // still "t": the styles are added around the text without altering it.
  EXPECT_NE(fields_of<TermItem>(styled).term, text_content("t"));
  EXPECT_NE(fields_of<TermItem>(styled).description, text_content("d"));
  EXPECT_EQ(fields_of<TermItem>(styled).term.plain_text(), "t");
}

}  // namespace
}  // namespace selvo::library
