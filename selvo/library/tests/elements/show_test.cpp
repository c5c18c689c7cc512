// Contexts and selectors: what contexts answer, and how selectors convert,
// check and match.

#include <gtest/gtest.h>

#include "show_support.hpp"

namespace selvo::library {
namespace show_test {

// ---- Context ----------------------------------------------------------------------------

TEST(Context, QueriesAnswerWhatIsKnown) {
  // An empty chain still counts as known styles. A Context refers to its chain by pointer, and
  // null is what stands for unknown.
  const StyleChain chain;
  // The message followed by its two hints, in the form that outcome() gives them.
  const std::string error =
      "can only be used when context is known | try wrapping this in a `context` expression | "
      "the `context` expression should wrap everything that depends on this function";
  struct Case {
    const char* name;
    Context context;
    bool location;
    bool styles;
    bool introspect;
  };
  // Location and styles are each known on their own, and introspection is allowed as soon as
  // either is. It is refused in the last case alone, where both are missing.
  const Case cases[] = {
      {"only styles", Context{std::nullopt, &chain}, false, true, true},
      {"only a location", Context{location(1), nullptr}, true, false, true},
      {"both", Context{location(1), &chain}, true, true, true},
      {"neither", Context{}, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(outcome(c.context.location_or_error()), c.location ? "ok" : error) << c.name;
    EXPECT_EQ(outcome(c.context.styles_or_error()), c.styles ? "ok" : error) << c.name;
    auto introspect = c.context.introspect();
    // Compares the bare message, so hints on this error would go unnoticed here.
    EXPECT_EQ(introspect ? std::string("ok") : introspect.error().message,
              c.introspect ? "ok" : "can only be used when context is known")
        << c.name;
  }
}

// A constraint records the queries made through a tracked context and later accepts another
// context if it answers those queries alike. What was not asked may differ freely, which is what
// lets a result be reused.
TEST(Context, TrackedQueriesValidateByTheirAnswers) {
  Styles list;
  StrongElem::set_delta(list, 1);
  // Equal in content to the first list but a separate object, which tells comparison by value from
  // comparison by address.
  Styles same_list;
  StrongElem::set_delta(same_list, 1);
  Styles other_list;
  StrongElem::set_delta(other_list, 2);
  const StyleChain chain(list);
  const StyleChain same(same_list);
  const StyleChain other(other_list);

  const Context asked{location(1), &chain};
  utils::Constraint<Context> styles_only;
  ASSERT_TRUE(TrackedContext(asked, &styles_only).styles());
  // One query was made, so one is recorded; building the tracked context records nothing by
  // itself.
  EXPECT_EQ(styles_only.size(), 1u);
  // The location changed from 1 to 2 but was not asked for, and the styles are equal by value, so
  // the record still holds.
  EXPECT_TRUE(styles_only.validate(Context{location(2), &same}));
  EXPECT_FALSE(styles_only.validate(Context{location(1), &other}));
  // Without styles the same query would fail, and a failure is a different answer from the
  // recorded one.
  EXPECT_FALSE(styles_only.validate(Context{location(1), nullptr}));

  utils::Constraint<Context> location_asked;
  ASSERT_TRUE(TrackedContext(asked, &location_asked).location());
  // The reverse of the case above: the location was asked for, so other styles do no harm, but
  // another location does.
  EXPECT_TRUE(location_asked.validate(Context{location(1), &other}));
  EXPECT_FALSE(location_asked.validate(Context{location(2), &chain}));

  utils::Constraint<Context> introspected;
  ASSERT_TRUE(TrackedContext(asked, &introspected).introspect());
  // Introspection answers just whether a context is known. Losing the location and changing the
  // styles leaves that answer as it was; an empty context does not.
  EXPECT_TRUE(introspected.validate(Context{std::nullopt, &other}));
  EXPECT_FALSE(introspected.validate(Context{}));
}

// ---- Selectors -----------------------------------------------------------------------------

TEST(Selector, TextMatchesLiterally) {
  // The dot is a wildcard in a pattern, so the text has to be escaped when the selector is made.
  // That is why a.b matches itself but axb does not.
  auto selector = Selector::text("a.b");
  ASSERT_TRUE(selector);
  const Regex* regex = selector->as_regex();
  ASSERT_NE(regex, nullptr);
  EXPECT_TRUE(regex->is_match("a.b"));
  EXPECT_FALSE(regex->is_match("axb"));
  // A text selector does not match an element as a whole, even a text element with exactly this
  // text; matches() answers false for it.
  EXPECT_FALSE(selector->matches(text("a.b")));
}

TEST(Selector, ConversionErrors) {
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
  // An empty pattern and one that can match empty text are told apart: a? is not empty but matches
  // zero characters, while a+ needs at least one and passes. A function is accepted when it
  // belongs to an element, which the selector constructor does not.
  const Case cases[] = {
      {"empty string", str_value(""), "text selector is empty"},
      {"empty pattern", regex_value(""), "regex selector is empty"},
      {"a pattern matching nothing", regex_value("a?"), "regex matches empty text"},
      {"a pattern", regex_value("a+"), "ok"},
      {"a closure-less non-element function", Value::from_func(Func(kSelectorConstruct)),
       "only element functions can be used as selectors"},
      {"an integer", Value::from_int(1),
       "expected string, function, label, regex, location, or selector, found integer"},
      {"a label", Value::from_label(label("x")), "ok"},
      {"a location", location_value(location(4)), "ok"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(selector_cast(c.value)), c.expected) << c.name;
}

TEST(Selector, LocatableAndShowableChecks) {
  const Value heading = func_of(model::HeadingElem::elem());
  const Value space = func_of(text::SpaceElem::elem());
  // Both parts, the heading and the label, are locatable by themselves, so the verdict on within
  // comes from the combination.
  const Value within = selector_value(
      Selector::within(Selector::elem(model::HeadingElem::elem()), Selector::label(label("a"))));
  // The optional from Selector::text is dereferenced directly, which is fine for x, as it is not
  // empty.
  const Value heading_or_text = selector_value(
      Selector::or_({Selector::elem(model::HeadingElem::elem()), *Selector::text("x")}));
  struct Case {
    const char* name;
    Value value;
    const char* locatable;
    const char* showable;
  };
  // The two checks are independent. Space can be shown but not located, and a location can be
  // located but not shown. Combinations take the locatable verdict from their parts, so one text
  // or space inside is enough to fail it. For showing, a string passes alone but not inside or.
  const Case cases[] = {
      {"a locatable element", heading, "ok", "ok"},
      {"an element that is not locatable", space, "space is not locatable", "ok"},
      {"a hidden element", func_of(introspection::CounterDisplayElem::elem()),
       "counter-display is not locatable", "ok"},
      {"a string", str_value("x"), "text is not locatable", "ok"},
      {"a label", Value::from_label(label("a")), "ok", "ok"},
      {"a location", location_value(location(1)), "ok", "this selector cannot be used with show"},
      {"a capability", selector_value(Selector::can<Locatable>()), "capability is not locatable",
       "this selector cannot be used with show"},
      {"text inside or", heading_or_text, "text is not locatable",
       "this selector cannot be used with show"},
      {"within", within, "ok",
       "this selector cannot currently be used with show | support for this is planned for the "
       "future"},
      {"before", selector_value(Selector::before(Selector::label(label("a")),
                                                 Selector::elem(text::SpaceElem::elem()))),
       "space is not locatable", "this selector cannot be used with show"},
      {"an integer", Value::from_int(1),
       "expected label, function, location, or selector, found integer",
       "expected symbol, string, label, function, regex, or selector, found integer"},
  };
  for (const Case& c : cases) {
    // Both conversions start from the same raw value, so an unsuitable type is refused by each
    // with its own list of accepted types, as the integer case shows.
    EXPECT_EQ(outcome(locatable_selector(c.value)), c.locatable) << c.name;
    EXPECT_EQ(outcome(showable_selector(c.value)), c.showable) << c.name;
  }
}

TEST(Selector, MatchingAndRepresentation) {
  // This content has a label but no location, and the cases on location, before, after and within
  // depend on that.
  Content labelled = text("x");
  labelled.set_label(label("l"));
  StrongElem delta_two;
  delta_two.delta = std::int64_t{2};
  delta_two.body = text("b");
  const Content strong = Content::pack(delta_two);
  // Field 0 of the strong element is its delta, as the expected representation strong.where(delta:
  // 2) confirms.
  const Selector by_delta = Selector::elem(
      StrongElem::elem(), std::vector<FieldFilter>{FieldFilter{0, Value::from_int(2)}});
  struct Case {
    const char* name;
    Selector selector;
    // A reference, so the contents must outlive the table; both are locals declared before it.
    const Content& content;
    bool matches;
    const char* repr;
  };
  // An empty or matches nothing and an empty and matches everything, the usual reading of any and
  // all over no items. The or case matches through its label although the element is not strong.
  // Before, after and within do not match, even though their text part and their label would each
  // match this content alone.
  const Case cases[] = {
      {"element", Selector::elem(TextElem::elem()), labelled, true, "text"},
      {"filter", by_delta, strong, true, "strong.where(delta: 2)"},
      {"label", Selector::label(label("l")), labelled, true, "<l>"},
      {"location", Selector::location(location(1)), labelled, false, "location(..)"},
      {"capability", Selector::can<PlainText>(), labelled, true, "selector(..)"},
      {"empty or", Selector::or_({}), labelled, false, "selector.or()"},
      {"empty and", Selector::and_({}), labelled, true, "selector.and()"},
      {"or", Selector::or_({Selector::elem(StrongElem::elem()), Selector::label(label("l"))}),
       labelled, true, "selector.or(strong, <l>)"},
      {"before", Selector::before(Selector::elem(TextElem::elem()), Selector::label(label("l"))),
       labelled, false, "text.before(<l>)"},
      {"after, exclusive",
       Selector::after(Selector::elem(TextElem::elem()), Selector::label(label("l")), false),
       labelled, false, "text.after(<l>, inclusive: false)"},
      {"within", Selector::within(Selector::elem(TextElem::elem()), Selector::label(label("l"))),
       labelled, false, "text.within(<l>)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.selector.matches(c.content), c.matches) << c.name;
    EXPECT_EQ(c.selector.repr(), c.repr) << c.name;
    // Each kind of selector has to compare equal to itself, the least that equality owes.
    EXPECT_EQ(c.selector, c.selector) << c.name;
  }
  // No filter list and an empty filter list are different selectors, even though neither rules out
  // any text element.
  EXPECT_FALSE(Selector::elem(TextElem::elem()) ==
               Selector::elem(TextElem::elem(), std::vector<FieldFilter>{}));
  // Whether the bound is inclusive is part of the selector's identity.
  EXPECT_FALSE(Selector::before(Selector::label(label("a")), Selector::label(label("b")), true) ==
               Selector::before(Selector::label(label("a")), Selector::label(label("b")), false));
}

TEST(Selector, AFilterOnAnUnsetFieldFailsWithoutAChain) {
  // Delta is left unset, and matches() is given no style chain to look in. The filter then has no
  // value to compare with 3, and a missing value counts as a mismatch.
  StrongElem elem;
  elem.body = text("b");
  const Content unset = Content::pack(elem);
  const Selector by_delta = Selector::elem(
      StrongElem::elem(), std::vector<FieldFilter>{FieldFilter{0, Value::from_int(3)}});
  EXPECT_FALSE(by_delta.matches(unset));
}

}  // namespace show_test
}  // namespace selvo::library
