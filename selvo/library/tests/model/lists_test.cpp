// Bullet, numbered and term lists: constructors and item casts, the
// deprecation warning, how the items of a numbered list are numbered, and
// restyling a term item.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/enum_elem.hpp"
#include "selvo/library/elements/model/enum_item.hpp"
#include "selvo/library/elements/model/list_elem.hpp"
#include "selvo/library/elements/model/list_item.hpp"
#include "selvo/library/elements/model/term_item.hpp"
#include "selvo/library/elements/model/terms_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/lists.hpp"
#include "selvo/library/model/numbering.hpp"

namespace selvo::library {
namespace lists_test {

using model::EnumElem;
using model::EnumItem;
using model::ListElem;
using model::ListItem;
using model::TermItem;
using model::TermsElem;
using testing::ArgSpec;
using testing::int_value;
using testing::make_args;
using testing::str_value;

// The builders here stack: this one wraps text as a single text element, and the value helpers
// turn such content into what a call would pass. Two calls with the same text give separate
// elements that still compare equal, which the styling tests rely on.
Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }
Value content_value(std::string_view text) { return Value::from_content(text_content(text)); }
// Takes the vector by value, so a case can list values of different kinds in braces. An empty list
// gives an empty array, as the marker failure needs.
Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }
// Packs both parts as content right away, so a case built with it passes a finished term item and
// expects no conversion warning.
Value item_value(std::string_view term, std::string_view description) {
  return Value::from_content(Content::pack(TermItem{text_content(term), text_content(description)}));
}

// The items as "number:body" ("auto" or "-" for an unset number) for
// numbered lists, "term:description" for term lists, the bodies for bullet
// lists.
std::string items_of(const Content& list) {
  std::string out;
  // The separator depends on what has been gathered so far, so the first item gets no leading
  // space: "a", then "b" gives "a b".
  const auto add = [&](std::string item) { out += (out.empty() ? "" : " ") + item; };
  // The three casts exclude each other, so at most one branch adds items. An empty list and
  // content that is no list both give an empty text.
  if (const auto* bullets = list.to_packed<ListElem>()) {
    for (const Content& child : (*bullets)->children) add(fields_of<ListItem>(child).body.plain_text());
  } else if (const auto* terms = list.to_packed<TermsElem>()) {
    for (const Content& child : (*terms)->children) {
      const TermItem& item = fields_of<TermItem>(child);
      add(item.term.plain_text() + ":" + item.description.plain_text());
    }
  } else if (const auto* numbered = list.to_packed<EnumElem>()) {
    for (const Content& child : (*numbered)->children) {
      const EnumItem& item = fields_of<EnumItem>(child);
      std::string number = "-";
      // Unset and auto are two different states: a number that was not given stays "-", while one
      // given as auto is set but has no custom value. The test for being set comes first, so that
      // only a set field is read.
      if (item.number.is_set()) {
        number = item.number.get().custom() ? std::to_string(*item.number.get().custom()) : "auto";
      }
      add(number + ":" + item.body.plain_text());
    }
  }
  return out;
}

TEST(ListConstructor, ItemsAndOwnFields) {
  testing::TestEngine t;
  const Content item_b = Content::pack(ListItem{text_content("b")});
  // Each argument is a name, a value and a span number. An empty name makes it positional, and the
  // span number comes back after "@" in failure texts.
  Args args = make_args({{"tight", Value::from_bool(false), 9},
                         {"", content_value("a"), 2},
                         {"", Value::from_content(item_b), 3},
                         {"", str_value("c"), 4}});
  DiagResult<Content> list = ListElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value()) << testing::describe(list);
  // The items arrive as content, as a packed list item and as a string, yet all three end up as
  // list items, in the order given.
  EXPECT_EQ(items_of(*list), "a b c");
  const ListElem& fields = fields_of<ListElem>(*list);
  // A field set to false is not the same as an unset one, so both facts are checked. `marker` was
  // not passed and must stay unset.
  ASSERT_TRUE(fields.tight.is_set());
  EXPECT_FALSE(fields.tight.get());
  EXPECT_FALSE(fields.marker.is_set());
  // An item given as an item stays that very item.
  EXPECT_TRUE(fields.children[1].same_box(item_b));
}

TEST(ListConstructor, Failures) {
  struct Case {
    const char* name;
    std::vector<ArgSpec> args;
    const char* outcome;
  };
  // describe() gives "ok" for a success and "message @ span" for a failure, so one text covers
  // both. A list without items is valid, whereas a marker array without entries is refused at that
  // argument's span, 5.
  const Case cases[] = {
      {"no items", {}, "ok"},
      {"an empty marker array", {{"marker", array_of({}), 5}}, "array must contain at least one marker @ 5"},
      {"an item that is no content", {{"", int_value(1), 6}}, "expected content, found integer @ 6"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Args args = make_args(c.args);
    EXPECT_EQ(testing::describe(ListElem::kVtable.construct(t.engine, args)), c.outcome) << c.name;
  }
}

// A row shared by the numbered and the term list tables. `outcome` holds the items_of() text when
// construction succeeds and the describe() text when it fails.
struct ConstructorCase {
  const char* name;
  std::vector<ArgSpec> args;
  const char* outcome;
  // Counted apart from the outcome, because an array that is refused has still raised its warning:
  // three entries in a numbered item give a failure and one warning.
  std::size_t warnings;
};

// Constructs a list per case: its items (or the failure), and one
// deprecation warning naming `item` per array given.
void check_constructor(const ElementVtable& kind, std::span<const ConstructorCase> cases, std::string_view item,
                       std::string_view instead) {
  for (const ConstructorCase& c : cases) {
    // A new engine per case keeps the warnings of one case out of the count of the next.
    testing::TestEngine t;
    Args args = make_args(c.args);
    DiagResult<Content> list = kind.construct(t.engine, args);
    EXPECT_EQ(list ? items_of(*list) : testing::describe(list), c.outcome) << c.name;
    const DiagList& warnings = t.sink.warnings();
    // A mismatch here is fatal and leaves the whole helper, so the cases after it are not run.
    ASSERT_EQ(warnings.size(), c.warnings) << c.name;
    for (const SourceDiagnostic& warning : warnings) {
      EXPECT_EQ(warning.message.str(), "implicit conversion from array to `" + std::string(item) + "` is deprecated");
      // Fatal as well, because both hints are then read by index.
      ASSERT_EQ(warning.hints.size(), 2u);
      EXPECT_EQ(warning.hints[0].text.str(), "use `" + std::string(instead) + "` instead");
      EXPECT_EQ(warning.hints[1].text.str(), "this conversion was never documented and is being phased out");
    }
  }
}

TEST(EnumConstructor, ItemsAndDeprecatedArrays) {
  // In an array the first entry is the number and the second the body: (5, x) becomes "5:x", and
  // auto in first place becomes "auto:x". Plain content gets no number, hence "-:a". A wrong size,
  // a wrong kind and a negative number are all reported at the span of the whole array argument.
  const ConstructorCase cases[] = {
      {"content items", {{"", content_value("a"), 8}, {"", content_value("b"), 2}}, "-:a -:b", 0},
      {"an array item", {{"", array_of({int_value(5), content_value("x")}), 3}}, "5:x", 1},
      {"an auto number in an array", {{"", array_of({Value::auto_(), content_value("x")}), 3}}, "auto:x", 1},
      {"content as the number",
       {{"", array_of({content_value("5"), content_value("x")}), 4}},
       "expected integer or auto, found content @ 4",
       1},
      {"three entries",
       {{"", array_of({int_value(1), content_value("a"), content_value("b")}), 5}},
       "array must contain exactly two entries @ 5",
       1},
      {"a negative number", {{"", array_of({int_value(-1), content_value("a")}), 6}},
       "number must be at least zero @ 6", 1},
      {"a number is no item", {{"", int_value(3), 7}}, "expected array or content, found integer @ 7", 0},
  };
  // The two texts complete the expected warning and its first hint, so they must match the wording
  // for this kind of item exactly.
  check_constructor(EnumElem::kVtable, cases, "enum.item", "enum.item(number)[body]");
}

TEST(EnumConstructor, OwnFieldsWinOverRules) {
  testing::TestEngine t;
  Args args = make_args({{"reversed", Value::from_bool(true), 9},
                         {"start", int_value(10), 2},
                         {"numbering", str_value("a)"), 3},
                         {"", content_value("a"), 4}});
  DiagResult<Content> list = EnumElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value()) << testing::describe(list);
  const EnumElem& fields = fields_of<EnumElem>(*list);
  EXPECT_TRUE(fields.reversed.get());
  // A start of 10 was given, so custom() holds a value and can be dereferenced; an auto start
  // would have none.
  EXPECT_EQ(*fields.start.get().custom(), 10u);
  // The constructor turns the string into a pattern numbering, which keeps the text as it was
  // written.
  EXPECT_EQ(fields.numbering.get().as_pattern()->text(), "a)");
  EXPECT_FALSE(fields.full.is_set());
}

TEST(EnumNumbers, StartReversedAndExplicitNumbers) {
  using Own = std::vector<std::optional<std::uint64_t>>;
  const std::optional<std::uint64_t> none;
  const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    const char* name;
    Own own;
    // An empty value means auto: counting then begins at 1, or at the number of items when
    // reversed.
    Smart<std::uint64_t> start;
    bool reversed;
    std::vector<std::uint64_t> numbers;
  };
  // An item's own number replaces the counter, and counting goes on from there in the same
  // direction: reversed, (none, 7, none) starts at 3 for three items, takes 7, then gives 6.
  // Neither end wraps around: down from 1 gives 1, 0, 0, and the largest number repeats.
  const Case cases[] = {
      {"from one", {none, none, none}, {}, false, {1, 2, 3}},
      {"reversed from the item count", {none, none, none}, {}, true, {3, 2, 1}},
      {"reversed from a start", {none, none, none}, Smart<std::uint64_t>(10), true, {10, 9, 8}},
      {"reversed stops at zero", {none, none, none}, Smart<std::uint64_t>(1), true, {1, 0, 0}},
      {"an explicit number moves on", {none, none, 5, none}, {}, false, {1, 2, 5, 6}},
      {"an explicit first number", {2, none, none}, {}, false, {2, 3, 4}},
      {"explicit numbers count for the reversed start", {none, 7, none}, {}, true, {3, 7, 6}},
      {"counting up stops at the largest number", {none, none}, Smart<std::uint64_t>(kMax), false, {kMax, kMax}},
      {"no items", {}, {}, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(model::enum_numbers(c.own, c.start, c.reversed), c.numbers) << c.name;
}

// The number of a value, returned as text: the numbering function of these
// tests, which shows how many numbers it received.
DiagResult<Value> joined(Engine&, const Context&, Args& args) {
  std::string out;
  for (const Arg& arg : args.items) out += (out.empty() ? "" : "-") + repr(arg.value.v);
  // Empties the caller's argument list, so that none is left over as unexpected. It has to follow
  // the loop, which still reads the items.
  args.items.make_mut().clear();
  return Value::from_str(Str(out));
}
// Initialized at compile time, so it is ready before any test body wraps it in a Func.
constinit const NativeFuncData kJoined{.call = &joined, .name = "joined"};

TEST(EnumLabel, PatternsByLevelAndFullNumbers) {
  const Numbering nested = Numbering::pattern("1.a)");
  const Numbering dot = Numbering::pattern("1.");
  const Numbering func = Numbering(Func(kJoined));
  struct Case {
    const char* name;
    const Numbering* numbering;
    bool full;
    // Numbers of the enclosing items, outermost first: parents {1, 2} and number 3 reach the
    // function as "1-2-3".
    std::vector<std::uint64_t> parents;
    std::uint64_t number;
    const char* shown;
  };
  // Without `full`, the number of parents picks the counter of the pattern: in "1.a)" an item with
  // one parent uses the letter, so 2 shows as "b)". With `full`, the parents are shown too, giving
  // "1.a)". The pattern "1." has a single counter, which serves deeper levels as well.
  const Case cases[] = {
      {"outermost", &nested, false, {}, 2, "2)"},
      {"nested", &nested, false, {1}, 2, "b)"},
      {"nested full", &nested, true, {1}, 1, "1.a)"},
      {"the default pattern at every level", &dot, false, {1, 2}, 3, "3."},
      {"a function receives the number", &func, false, {1, 2}, 3, "3"},
      {"a function receives every number", &func, true, {1, 2}, 3, "1-2-3"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    DiagResult<Content> shown =
        model::enum_label(t.engine, StyleChain(), *c.numbering, c.full, c.parents, c.number, testing::span(2));
    ASSERT_TRUE(shown.has_value()) << c.name;
    EXPECT_EQ(shown->plain_text(), c.shown) << c.name;
  }
}

TEST(TermsConstructor, ItemsConversionsAndGatheredErrors) {
  // Arrays of two become a term and its description, with a warning. Construction does not stop at
  // the first bad item: the last case joins two failures with ";;", each at its own span, although
  // its first item is valid.
  const ConstructorCase cases[] = {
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
  check_constructor(TermsElem::kVtable, cases, "terms.item", "terms.item(term, description)");
}

TEST(TermsConstructor, NamedFieldsAreTheElementsOwn) {
  testing::TestEngine t;
  Args args = make_args({{"tight", Value::from_bool(false), 2}, {"", item_value("a", "b"), 3}});
  DiagResult<Content> list = TermsElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value()) << testing::describe(list);
  const TermsElem& fields = fields_of<TermsElem>(*list);
  ASSERT_TRUE(fields.tight.is_set());
  EXPECT_FALSE(fields.tight.get());
  EXPECT_FALSE(fields.spacing.is_set());
}

TEST(TermsConstructor, WithoutItemsTightIsLeftToTheStyles) {
  testing::TestEngine t;
  Args args = make_args({});
  // Succeeds without any arguments, and `tight` stays unset instead of receiving a stored default.
  DiagResult<Content> list = TermsElem::kVtable.construct(t.engine, args);
  ASSERT_TRUE(list.has_value());
  EXPECT_FALSE(fields_of<TermsElem>(*list).tight.is_set());
}

TEST(TermItemStyled, LeavesSharedItemsAlone) {
  const Packed<TermItem> item(TermItem{text_content("t"), text_content("d")});
  // A second handle to the same item. If styling changed the item in place, the change would show
  // through this one.
  const Content shared = item;
  Styles rules;
  text::TextElem::set_size(rules, TextSize{Length::from_abs(Abs::pt(20))});
  const Packed<TermItem> styled = model::term_item_styled(item, rules);
  EXPECT_NE(Content(styled), shared);
  EXPECT_EQ(fields_of<TermItem>(shared).term, text_content("t"));
  // The styled parts carry the rules, so they no longer equal bare text, while their plain text is
  // still the same.
  EXPECT_NE(fields_of<TermItem>(styled).term, text_content("t"));
  EXPECT_NE(fields_of<TermItem>(styled).description, text_content("d"));
  EXPECT_EQ(fields_of<TermItem>(styled).term.plain_text(), "t");
}

// Grouping restyles every kind of item through one operation: the body of a
// bullet or numbered item, both parts of a term item; the item a document
// still shares keeps its look, and content of another kind stays as it is.
TEST(ListItemStyled, StylesThePartsOfEveryKind) {
  Styles rules;
  text::TextElem::set_size(rules, TextSize{Length::from_abs(Abs::pt(20))});
  // The expected part is built by applying the same rules to equal content, so the comparison
  // covers the styling and not just the text.
  const Content styled_a = text_content("a").styled_with_map(rules);
  struct Case {
    const char* name;
    Content item;
    std::vector<Content> parts;  // the item's content fields after styling
  };
  const Case cases[] = {
      {"bullet item", Content::pack(ListItem{text_content("a")}), {styled_a}},
      {"numbered item", Content::pack(EnumItem{{}, text_content("a")}), {styled_a}},
      {"term item", Content::pack(TermItem{text_content("a"), text_content("a")}), {styled_a, styled_a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Content shared = c.item;
    const Content styled = model::list_item_styled(c.item, rules);
    EXPECT_EQ(shared, c.item);
    std::vector<Content> parts;
    // Walking the element's field table lets one loop serve all three kinds without naming their
    // fields.
    for (const ElementField& field : styled.vtable().fields) {
      // An unset field gives no value and other kinds of value are passed over, so the numbered
      // item yields its body alone and the term item yields two parts.
      if (std::optional<Value> value = field.get(styled); value && value->is_content()) {
        parts.push_back(value->as_content());
      }
    }
    EXPECT_EQ(parts, c.parts);
    // With no rules to apply, the very same item comes back and no new one is made.
    EXPECT_TRUE(model::list_item_styled(c.item, Styles()).same_box(c.item));
  }
  // Real rules are passed here, so the unchanged box is due to the kind of content and not to
  // empty styles.
  const Content other = text_content("x");
  EXPECT_TRUE(model::list_item_styled(other, rules).same_box(other));
}

}  // namespace lists_test
}  // namespace selvo::library
