// Joining, repeating and styling content, the walks over a tree, and fields
// by name.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/selector.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {
namespace content_ops_test {

using foundations::SequenceElem;
using foundations::StyledElem;
using model::StrongElem;
using text::SmartQuoteElem;
using text::SpaceElem;
using text::TextElem;

// Packs a new element on each call, so two calls with the same string give equal contents in
// separate boxes. Tests that check box identity therefore keep one handle and copy it.
Content text(std::string_view value) { return Content::pack(TextElem{Str(value)}); }

// Sets the body and nothing else, so `delta` stays unset. The field tests at the end rely on that
// when they expect `delta` to be reported as not known.
Content strong(Content body) {
  StrongElem elem;
  elem.body = std::move(body);
  return Content::pack(std::move(elem));
}

// The reference points into the fields of `content`, so that content has to outlive it. It is
// meant for content already known to be a sequence.
const std::vector<Content>& children(const Content& content) {
  return fields_of<SequenceElem>(content).children;
}

Label label(std::string_view name) { return Label(utils::PicoStr::intern(name)); }

// Adds one entry per delta in the order given, so {1, 2} gives a list that reads 1, 2. The order
// matters to the styling tests, which check where merged entries end up.
Styles delta_styles(std::vector<std::int64_t> deltas) {
  Styles styles;
  for (std::int64_t delta : deltas) StrongElem::set_delta(styles, delta);
  return styles;
}

// The deltas of a styled wrapper's list, in order.
std::vector<std::int64_t> deltas_of(const Content& styled) {
  std::vector<std::int64_t> out;
  for (const StyleEntry& entry : fields_of<StyledElem>(styled).styles.entries()) {
    // Expects each entry to be a property that holds an integer, as the entries made by
    // `delta_styles` are.
    out.push_back(*entry.property()->value.downcast<std::int64_t>());
  }
  return out;
}

// ---- Joining ---------------------------------------------------------------------------

TEST(ContentAdd, TwoPlainContentsMakeASequence) {
  Content joined = Content::add(text("a"), text("b"));
  // Neither side is a sequence, so a new one is built around both. It comes from no single place
  // in a source, and its span stays detached.
  ASSERT_TRUE(joined.is<SequenceElem>());
  EXPECT_EQ(children(joined).size(), 2u);
  EXPECT_TRUE(joined.span().is_detached());
  EXPECT_EQ(joined.repr(), "sequence([a], [b])");
}

TEST(ContentAdd, AUniquelyHeldSequenceGrowsInPlace) {
  Content joined = Content::add(text("a"), text("b"));
  // The header's address stands for the box. `joined` is the sole holder, so the append may push
  // into the list it already has; a copy would show as another address.
  const ElementHeader* box = &joined.header();
  joined.add_assign(text("c"));
  EXPECT_EQ(&joined.header(), box);
  EXPECT_EQ(joined.repr(), "sequence([a], [b], [c])");
}

TEST(ContentAdd, FlatteningCases) {
  struct Case {
    const char* name;
    Content left;
    Content right;
    const char* repr;
  };
  // The left operand's children come first whichever side is a sequence: [a] joined with ([b],
  // [c]) gives one list of three, not a list within a list. A styled wrapper stays whole as a
  // single child, even though it too holds content.
  const Case cases[] = {
      {"text then sequence: inserted first", text("a"), Content::add(text("b"), text("c")),
       "sequence([a], [b], [c])"},
      {"sequence then text: appended", Content::add(text("a"), text("b")), text("c"),
       "sequence([a], [b], [c])"},
      {"two sequences: one sequence", Content::add(text("a"), text("b")),
       Content::add(text("c"), text("d")), "sequence([a], [b], [c], [d])"},
      {"styled content is not a sequence",
       std::move(text("a")).styled_with_map(delta_styles({1})), text("b"),
       "sequence(styled(child: [a], ..), [b])"},
  };
  for (const Case& c : cases) {
    // Joins borrowed operands first and temporaries second. The temporaries still share their
    // boxes with the row, so neither call may change them: if the first appended [c] to the row's
    // own ([a], [b]), the second would give [a], [b], [c], [c].
    EXPECT_EQ(Content::add(c.left, c.right).repr(), c.repr) << c.name;
    EXPECT_EQ(Content::add(Content(c.left), Content(c.right)).repr(), c.repr) << c.name;
  }
}

TEST(ContentAdd, ASharedLeftSequenceIsCopiedFirst) {
  Content shared = Content::add(text("a"), text("b"));
  // The second handle makes the box shared. Appending in place would then show [c] through `other`
  // as well, so the join has to build its result in another box.
  Content other = shared;
  Content joined = Content::add(shared, text("c"));
  EXPECT_EQ(other.repr(), "sequence([a], [b])");
  EXPECT_EQ(joined.repr(), "sequence([a], [b], [c])");
  EXPECT_FALSE(joined.same_box(other));
}

TEST(ContentAdd, ABorrowedRightSequenceIsNeverChanged) {
  // This sequence has one holder, so its count alone would allow an insert in place. It is passed
  // as a const object, though, and must read the same after the join.
  const Content right = Content::add(text("b"), text("c"));
  Content joined = Content::add(text("a"), right);
  EXPECT_EQ(right.repr(), "sequence([b], [c])");
  EXPECT_FALSE(joined.same_box(right));
}

TEST(ContentSequence, NoneOneAndMore) {
  // An empty list gives the shared empty content, and a single child comes back as it is, without
  // a wrapper around it.
  EXPECT_TRUE(Content::sequence({}).same_box(Content::empty()));
  Content single = text("x");
  EXPECT_TRUE(Content::sequence({single}).same_box(single));
  // Unlike `add`, `sequence` does not flatten: the inner sequence stays one child, which makes two
  // children here and not three.
  Content nested = Content::sequence({Content::add(text("a"), text("b")), text("c")});
  EXPECT_EQ(nested.repr(), "sequence(sequence([a], [b]), [c])");
}

TEST(ContentRepeat, CountsShareOneBox) {
  Content item = text("x");
  EXPECT_TRUE(item.repeat(0).same_box(Content::empty()));
  EXPECT_TRUE(item.repeat(1).same_box(item));
  // Repeating copies the handle and not the element, so the three children are three holders of
  // the box of `item`. Counts of 0 and 1 need no new sequence.
  Content three = item.repeat(3);
  ASSERT_EQ(children(three).size(), 3u);
  for (const Content& child : children(three)) EXPECT_TRUE(child.same_box(item));
}

TEST(ContentOperators, JoinRepeatAndRefuseHugeCounts) {
  struct Case {
    const char* name;
    ops::Result result;
    const char* expected;
  };
  const Value content = Value::from_content(text("a"));
  // A string operand becomes text content on whichever side it stands, and the count of a product
  // may also come first. A count of 0 gives the empty content, written `[]`, while a negative or
  // huge count gives an error message and no content.
  const Case cases[] = {
      {"content + content", ops::add(content, content), "sequence([a], [a])"},
      {"string + content", ops::add(testing::str_value("s"), content), "sequence([s], [a])"},
      {"content + string", ops::add(content, testing::str_value("s")), "sequence([a], [s])"},
      {"content * 3", ops::mul(content, Value::from_int(3)), "sequence([a], [a], [a])"},
      {"2 * content", ops::mul(Value::from_int(2), content), "sequence([a], [a])"},
      {"content * 0", ops::mul(content, Value::from_int(0)), "[]"},
      {"negative count", ops::mul(content, Value::from_int(-1)),
       "number must be at least zero"},
      {"huge count", ops::mul(content, Value::from_int(INT64_MAX)),
       "cannot repeat this content 9223372036854775807 times"},
  };
  for (const Case& c : cases) {
    // A row expects either content or an error, so one column serves both: the representation on
    // success, the message on failure.
    std::string got = c.result ? c.result->as_content().repr() : c.result.error().message;
    EXPECT_EQ(got, c.expected) << c.name;
  }
  // `join` is checked apart from the table because its result has another type than that of `add`
  // and `mul`.
  utils::MessageResult<Value> joined = ops::join(content, testing::str_value("s"));
  ASSERT_TRUE(joined);
  EXPECT_EQ(joined->as_content().repr(), "sequence([a], [s])");
}

// ---- Styling -----------------------------------------------------------------------------

TEST(ContentStyled, AnEmptyListLeavesTheContent) {
  Content item = text("x");
  // `same` is moved from below, while `item` keeps a handle on the box to compare with.
  Content same = item;
  EXPECT_TRUE(std::move(same).styled_with_map(Styles()).same_box(item));
}

TEST(ContentStyled, NewStylesComeBeforeTheWrappersOwn) {
  Content styled = std::move(text("x")).styled_with_map(delta_styles({1, 2}));
  // The content is already a styled wrapper, so the new list is merged into it and no second
  // wrapper is added. The child is still the text, and {3} put in front of {1, 2} reads 3, 1, 2.
  styled = std::move(styled).styled_with_map(delta_styles({3}));
  ASSERT_TRUE(styled.is<StyledElem>());
  EXPECT_TRUE(fields_of<StyledElem>(styled).child.is<TextElem>());
  EXPECT_EQ(deltas_of(styled), (std::vector<std::int64_t>{3, 1, 2}));

  Styles one;
  StrongElem::set_delta(one, 4);
  // Takes the bare property out of a list of one entry, because `styled` accepts a single
  // property. It goes to the front just as a whole list does.
  Property property = std::get<Property>(one.entries()[0].style());
  styled = std::move(styled).styled(std::move(property));
  EXPECT_EQ(deltas_of(styled), (std::vector<std::int64_t>{4, 3, 1, 2}));
}

TEST(ContentStyled, InPlaceWrapsOrMerges) {
  Content content = text("x");
  // The first call finds plain text and wraps it; the second finds the wrapper and puts its entry
  // in front, giving 2, 1.
  content.style_in_place(delta_styles({1}));
  content.style_in_place(delta_styles({2}));
  EXPECT_EQ(deltas_of(content), (std::vector<std::int64_t>{2, 1}));
}

TEST(ContentStyled, ASharedWrapperIsCopiedBeforeMerging) {
  Content styled = std::move(text("x")).styled_with_map(delta_styles({1}));
  // With a second holder, merging in place would turn the list seen through `other` from {1} into
  // {2, 1}.
  Content other = styled;
  styled = std::move(styled).styled_with_map(delta_styles({2}));
  EXPECT_EQ(deltas_of(other), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(deltas_of(styled), (std::vector<std::int64_t>{2, 1}));
}

// ---- Walks ------------------------------------------------------------------------------

TEST(ContentPlainText, ElementsWithTextAndTheirContainers) {
  SmartQuoteElem single;
  // A quote is double unless told otherwise, as the table's default case shows, so only the single
  // one needs a field set.
  single.double_ = false;
  struct Case {
    const char* name;
    Content content;
    const char* text;
  };
  // Containers add nothing of their own: the strong body gives "a", one blank for the space
  // element and "b", hence "a b". Empty content gives an empty string.
  const Case cases[] = {
      {"text, space, text in a strong body",
       strong(Content::sequence({text("a"), Content::pack(SpaceElem{}), text("b")})), "a b"},
      {"a styled element gives its child's text",
       std::move(text("inner")).styled_with_map(delta_styles({1})), "inner"},
      {"symbols", Content::pack(foundations::SymbolElem{Str("→")}), "→"},
      {"a double quote by default", Content::pack(SmartQuoteElem{}), "\""},
      {"a single quote", Content::pack(single), "'"},
      {"nothing of its own", Content::empty(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.content.plain_text(), c.text) << c.name;
}

TEST(ContentTraverse, ParentsBeforeChildrenInFieldOrder) {
  Content tree = Content::sequence({strong(text("a")), text("b")});
  std::vector<std::string> seen;
  // Notes each name on entry, so the list shows the order of visits. Were children visited first,
  // "text" would come before "strong".
  tree.traverse([&](const Content& content) { seen.push_back(std::string(content.elem().name())); });
  EXPECT_EQ(seen, (std::vector<std::string>{"sequence", "strong", "text", "text"}));
}

TEST(ContentQueryFirst, DepthFirstParentFirst) {
  Content labelled = text("b");
  labelled.set_label(label("target"));
  // The first text sits inside the strong element, one level below the labelled one. A search
  // depth first reaches [a] before [b]; one that went level by level would return [b].
  Content tree = Content::sequence({strong(text("a")), labelled, text("c")});

  std::optional<Content> first_text = tree.query_first(Selector::elem(TextElem::elem()));
  ASSERT_TRUE(first_text);
  EXPECT_EQ(first_text->repr(), "[a]");
  std::optional<Content> by_label = tree.query_first(Selector::label(label("target")));
  ASSERT_TRUE(by_label);
  // The match is a handle on the element in the tree, so it shares the box of `labelled`.
  EXPECT_TRUE(by_label->same_box(labelled));
  std::optional<Content> outer = tree.query_first(Selector::elem(StrongElem::elem()));
  ASSERT_TRUE(outer);
  EXPECT_TRUE(outer->is<StrongElem>());
  EXPECT_FALSE(tree.query_first(Selector::label(label("nowhere"))));
}

// ---- Fields by name -----------------------------------------------------------------------

TEST(ContentFields, AccessAndItsErrors) {
  Content heading = strong(text("a"));
  struct Case {
    const char* field;
    std::optional<Value> default_value;
    const char* expected;
  };
  // A field the element has but that is unset and a field it does not have give different
  // messages, and a default replaces either error. While no label is set, `label` is answered like
  // a field that does not exist.
  const Case cases[] = {
      {"body", std::nullopt, "[a]"},
      {"delta", std::nullopt,
       "field \"delta\" in strong is not known at this point and no default was specified"},
      {"delta", Value::from_int(7), "7"},
      {"nope", std::nullopt, "strong does not have field \"nope\" and no default was specified"},
      {"label", std::nullopt, "strong does not have field \"label\" and no default was specified"},
      {"label", Value::from_int(1), "1"},
  };
  for (const Case& c : cases) {
    utils::MessageResult<Value> got = heading.at(c.field, c.default_value);
    EXPECT_EQ(got ? repr(*got) : got.error().str(), c.expected) << c.field;
  }
  // These messages lack the closing words about a default, which appear in the errors of `at`.
  EXPECT_EQ(field_access_message(FieldAccessError::Unknown, heading, "x"),
            "strong does not have field \"x\"");
  EXPECT_EQ(field_access_message(FieldAccessError::Unset, heading, "delta"),
            "field \"delta\" in strong is not known at this point");
}

TEST(ContentFields, HasAndTheDictionaryFollowTheLabel) {
  Content content = strong(text("a"));
  EXPECT_TRUE(content.has("body"));
  EXPECT_FALSE(content.has("delta"));
  EXPECT_FALSE(content.has("label"));
  // The dictionary leaves out unset fields, so `delta` does not appear. Once a label is set, it is
  // listed after the element's own fields.
  EXPECT_EQ(repr(Value::from_dict(content_fields(content))), "(body: [a])");
  content.set_label(label("here"));
  EXPECT_TRUE(content.has("label"));
  EXPECT_EQ(repr(Value::from_dict(content_fields(content))), "(body: [a], label: <here>)");
}

}  // namespace content_ops_test
}  // namespace selvo::library
