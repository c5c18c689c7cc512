// Show rules, the built-in rule map, the export target and the language
// functions over content and selectors.

#include <gtest/gtest.h>

#include "show_support.hpp"

namespace selvo::library {
namespace show_test {

// ---- Show rules --------------------------------------------------------------------------

Span range_span(std::size_t start, std::size_t end) {
  // Every span made here lies in the file with raw id 1, so two spans differ by their byte range
  // alone. The trace test needs that, because it asks whether one range lies inside another.
  return Span::from_range(FileId::from_raw(1).value(), {start, end});
}

// Fails with one error at the span the test chose (by the function's name).
DiagResult<Value> fail_inside(Engine&, const Context&, Args& args) {
  (void)args.take();
  // The range 12..14 lies inside the 10..20 that the trace test gives its target, so this error
  // counts as coming from within the shown content.
  return utils::unexpected(DiagList{SourceDiagnostic::error(range_span(12, 14), "inner")});
}
DiagResult<Value> fail_outside(Engine&, const Context&, Args& args) {
  (void)args.take();
  // The range 40..45 shares nothing with the target's 10..20, so this error counts as coming from
  // outside the shown content.
  return utils::unexpected(DiagList{SourceDiagnostic::error(range_span(40, 45), "outer")});
}
DiagResult<Value> give_string(Engine&, const Context&, Args& args) {
  (void)args.take();
  // A string rather than content, so that the recipe has to convert what a function returns; the
  // tests expect to read it back as [made].
  return str_value("made");
}
// constinit makes the compiler reject any initializer that would have to run at startup, so these
// records are complete before the first test uses them.
constinit const NativeFuncData kFailInside{.call = &fail_inside, .name = "fail-inside"};
constinit const NativeFuncData kFailOutside{.call = &fail_outside, .name = "fail-outside"};
constinit const NativeFuncData kGiveString{.call = &give_string, .name = "give"};

// Builds a rule whose own span is 100..110, apart from the ranges of the targets and the errors. A
// result that carries 100..110 therefore got its span from the rule.
Recipe recipe(Transformation transform, bool with_selector) {
  Recipe made{range_span(100, 110), std::nullopt, std::move(transform), false};
  // The tests below call the recipe directly on a text element, which this selector matches. What
  // they vary is whether a selector is present.
  if (with_selector) made.selector = Selector::elem(TextElem::elem());
  return made;
}

// A failing rule adds a trace entry when two conditions hold together: it has a selector, and the
// error lies outside the target's span. Each of the first two cases breaks one condition, and the
// third meets both.
TEST(Recipe, ShowTraceOnlyForSelectedRulesFailingOutside) {
  struct Case {
    const char* name;
    const NativeFuncData& func;
    bool with_selector;
    std::size_t trace;
  };
  // Case one fails at 40..45, outside 10..20, and still gets no trace, so the missing selector
  // alone suppresses it. Case two has the selector but fails at 12..14, inside the target. Case
  // three has the selector and fails outside, which gives one entry.
  const Case cases[] = {
      {"no selector", kFailOutside, false, 0},
      {"inside the content", kFailInside, true, 0},
      {"outside the content", kFailOutside, true, 1},
  };
  for (const Case& c : cases) {
    TestEngine t;
    Content target = text("t");
    // The target's span is what the error's span is measured against, and it is also the span that
    // the trace entry reports.
    target.set_span(range_span(10, 20));
    DiagResult<Content> result =
        recipe(Func(c.func), c.with_selector).apply(t.engine, t.context, target);
    ASSERT_FALSE(result) << c.name;
    // An assertion that ends the test, because the check below reads trace[0] and needs the entry
    // to exist.
    ASSERT_EQ(result.error()[0].trace.size(), c.trace) << c.name;
    if (c.trace > 0) {
      // The entry names the shown element and points at the target, 10..20, not at the rule's
      // 100..110 or the error's 40..45.
      EXPECT_EQ(result.error()[0].trace[0],
                (TraceEntry{TracePoint::show(SharedString("text")), range_span(10, 20)}));
    }
  }
}

// Covers the three kinds of transformation: fixed content, a function and a list of styles. A
// result without a span of its own takes the rule's, while a span that is already there is kept.
TEST(Recipe, ResultsAndTheirSpans) {
  TestEngine t;
  Content spanned = text("own");
  spanned.set_span(range_span(1, 2));
  Styles styles;
  StrongElem::set_delta(styles, 5);
  struct Case {
    const char* name;
    Transformation transform;
    const char* repr;
    Span span;
  };
  // Of the four results, the second alone had a span before the rule ran, so it keeps 1..2; the
  // others end with the rule's 100..110. Styles do not replace the target but wrap it, which is
  // why [t] is still inside the last result.
  const Case cases[] = {
      {"fixed content without a span", text("fixed"), "[fixed]", range_span(100, 110)},
      {"fixed content with a span", spanned, "[own]", range_span(1, 2)},
      {"a function's string", Func(kGiveString), "[made]", range_span(100, 110)},
      {"styles", styles, "styled(child: [t], ..)", range_span(100, 110)},
  };
  for (const Case& c : cases) {
    DiagResult<Content> result = recipe(c.transform, true).apply(t.engine, t.context, text("t"));
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->repr(), c.repr) << c.name;
    EXPECT_EQ(result->span(), c.span) << c.name;
  }
}

// The selector decides when a recipe acts. Without one it transforms the content at once; with one
// it is stored as a style around the content, to be tried later on what matches.
TEST(Recipe, AttachedWithASelectorAppliedWithout) {
  TestEngine t;
  DiagResult<Content> applied =
      styled_with_recipe(text("t"), t.engine, t.context, recipe(text("new"), false));
  ASSERT_TRUE(applied);
  // The text t is gone, since the recipe has already run.
  EXPECT_EQ(applied->repr(), "[new]");
  DiagResult<Content> attached =
      styled_with_recipe(text("t"), t.engine, t.context, recipe(text("new"), true));
  ASSERT_TRUE(attached);
  // Checked before fields_of reads the element as a StyledElem, which would be meaningless for
  // another type.
  ASSERT_TRUE(attached->is<foundations::StyledElem>());
  const Styles& list = fields_of<foundations::StyledElem>(*attached).styles;
  ASSERT_EQ(list.size(), 1u);
  // An entry of a style list may be a property or a recipe; a non-null recipe() tells that this
  // one is the rule.
  EXPECT_NE(list.entries()[0].recipe(), nullptr);
}

// A string and none are both taken as content, while a function stays a function to be called
// later. Other values are refused with a message that names both accepted types.
TEST(Transformation, Casts) {
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
  const Case cases[] = {
      {"a string", str_value("s"), "content"},
      {"none", Value(), "content"},
      {"a function", func_of(TextElem::elem()), "function"},
      {"a length", Value::from_length(Length::from_abs(Abs::pt(1))),
       "expected content or function, found length"},
      {"a dictionary", Value::from_dict(Dict()), "expected content or function, found dictionary"},
  };
  for (const Case& c : cases) {
    auto cast = transformation_from_value(c.value);
    // An error yields its message and a success the name of the alternative held, so one expected
    // column covers both outcomes.
    std::string got = !cast ? cast.error().message
                            : std::holds_alternative<Content>(*cast) ? "content" : "function";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// ---- Built-in rules and the target ----------------------------------------------------------

TEST(NativeRuleMap, RulesPerTarget) {
  // A default-constructed map already holds the built-in rules; nothing is registered in this
  // test.
  const NativeRuleMap map;
  TestEngine t;
  const StyleChain chain;
  struct Case {
    const char* name;
    Content content;
    Target target;
    const char* expected;
  };
  // The asset and document elements both need a path, so one valid path serves every case.
  const BundlePath path = BundlePath::from_text("a").value();
  // A rule may exist just to refuse: assets under paged and documents under html have rules that
  // return an error with hints. An asset under bundle has no rule at all, which is a different
  // answer from a rule that fails.
  const Case cases[] = {
      {"metadata", Content::pack(introspection::MetadataElem{Value()}), Target::Bundle, "[]"},
      {"asset under paged", Content::pack(model::AssetElem{.path = path}), Target::Paged,
       "assets are only supported in the bundle target @ 1 | try enabling the bundle target"},
      {"document under html", Content::pack(model::DocumentElem{.path = path}), Target::Html,
       "constructing a document is only supported in the bundle target @ 1 | try enabling the "
       "bundle target | or use a `set document(..)` rule to configure metadata"},
      {"asset under bundle", Content::pack(model::AssetElem{.path = path}), Target::Bundle, "no rule"},
      {"text", text("x"), Target::Paged, "no rule"},
  };
  for (const Case& c : cases) {
    std::optional<NativeShowRule> rule = map.get(c.target, c.content);
    // An empty result means that the map has no rule for this target and element. The text is
    // compared too, so a case that expects a rule fails here instead of being skipped.
    if (!rule) {
      EXPECT_EQ(std::string("no rule"), c.expected) << c.name;
      continue;
    }
    DiagResult<Content> result = rule->apply(c.content, t.engine, chain);
    // Rules that succeed are compared by the content's representation, and rules that fail by
    // their error and hints.
    EXPECT_EQ(result ? result->repr() : describe(result), c.expected) << c.name;
  }
}

// Misuse by the program is thrown as InternalError, unlike mistakes in a document, which come back
// as a DiagResult. Two kinds of misuse are tried: registering a rule twice and showing a context
// element that has no location.
TEST(NativeRuleMap, ProgrammingErrorsAreInternalFaults) {
  NativeRuleMap map;
  try {
    // The map is born with a rule for context on the paged target, so this first explicit
    // registration is already the duplicate.
    map.register_rule(Target::Paged, foundations::ContextElem::elem(),
                      [](const Content&, Engine&, const StyleChain&) -> DiagResult<Content> {
                        return Content::empty();
                      });
    // Reached when register_rule returns normally; without it the test would pass silently
    // although nothing was thrown.
    ADD_FAILURE() << "a duplicate registration was accepted";
  } catch (const utils::InternalError& error) {
    EXPECT_STREQ(error.what(), "duplicate native show rule for `context` on Paged target");
  }
  TestEngine t;
  const StyleChain chain;
  const Content unlocated = Content::pack(foundations::ContextElem{Func(kGiveString)});
  std::optional<NativeShowRule> rule = map.get(Target::Paged, unlocated);
  ASSERT_TRUE(rule);
  // The element was packed but not given a location, and the rule for context refuses to run
  // without one.
  EXPECT_THROW((void)rule->apply(unlocated, t.engine, chain), utils::InternalError);
  // The copy receives the location, so the outcome differs from the call above by that one fact.
  // The context's function then runs, and its string is shown as content.
  DiagResult<Content> shown =
      rule->apply(Content(unlocated).located(location(5)), t.engine, chain);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->repr(), "[made]");
}

TEST(Target, DefaultAndOverride) {
  Styles outer;
  TargetElem::set_target(outer, Target::Paged);
  Styles inner;
  TargetElem::set_target(inner, Target::Html);
  const StyleChain empty;
  const StyleChain outside(outer);
  // Settings of the inner list are found before those of the outer one, so this chain answers html
  // although paged is set further out.
  const StyleChain inside = outside.chain(inner);
  struct Case {
    const char* name;
    const StyleChain* chain;
    const char* expected;
  };
  // The first two cases give the same answer for different reasons: an empty chain falls back on
  // the field's default, paged, while the second reads a value that was set. A null chain is no
  // empty chain; it means that there is no context, and the call fails.
  const Case cases[] = {
      {"nothing set", &empty, "\"paged\""},
      {"outer paged", &outside, "\"paged\""},
      {"inner html", &inside, "\"html\""},
      {"no context", nullptr,
       "can only be used when context is known @ 3 | try wrapping this in a `context` "
       "expression | the `context` expression should wrap everything that depends on this "
       "function"},
  };
  for (const Case& c : cases) {
    TestEngine t;
    t.context.styles = c.chain;
    DiagResult<Value> got = Func(kNativeTarget).call_impl(t.engine, t.context, testing::make_args({}));
    EXPECT_EQ(testing::outcome(got), c.expected) << c.name;
  }
  // Target names are matched exactly: bundle is accepted, while Paged with a capital and the
  // unknown name pdf are refused.
  EXPECT_EQ(outcome(FromValue<Target>::cast(str_value("bundle"))), "ok");
  EXPECT_NE(outcome(FromValue<Target>::cast(str_value("Paged"))), "ok");
  EXPECT_NE(outcome(FromValue<Target>::cast(str_value("pdf"))), "ok");
}

// ---- Language functions ---------------------------------------------------------------------

TEST(ContentMethods, ScopeOrderAndCalls) {
  std::vector<std::string> names;
  for (const auto& [name, binding] : type_scope(Type::of(Kind::Content))) {
    names.push_back(std::string(name.view()));
  }
  // Comparing the whole vector fixes the order of the methods as well as their names, so an added,
  // removed or moved method fails here.
  EXPECT_EQ(names, (std::vector<std::string>{"func", "has", "at", "fields", "location"}));

  const Scope& scope = type_scope(Type::of(Kind::Content));
  // The strong element has a body but no delta. The calls below depend on that, as they tell a
  // field that is set from one that is not.
  const Value strong = Value::from_content([] {
    StrongElem elem;
    elem.body = Content::pack(TextElem{Str("a")});
    return Content::pack(elem);
  }());
  // Calls a method the way the language does, with the content itself as the first positional
  // argument. Each argument has a name (empty for a positional one), a value and the number that
  // errors show after the @ sign.
  auto call = [&](std::string_view method, std::vector<testing::ArgSpec> args) {
    TestEngine t;
    const Func& func = scope.get(method)->value.as_func();
    return testing::outcome(func.call_impl(t.engine, t.context, testing::make_args(std::move(args))));
  };
  // The unset delta is reported as unknown; its style default is not filled in. The error carries
  // 3, which is neither argument's number (2 and 4), so it blames the call and not an argument.
  EXPECT_EQ(call("at", {{"", strong, 2}, {"", str_value("delta"), 4}}),
            "field \"delta\" in strong is not known at this point and no default was specified @ 3");
  EXPECT_EQ(call("at", {{"", strong, 2}, {"", str_value("delta"), 4}, {"default", Value::from_int(0), 6}}),
            "0");
  EXPECT_EQ(call("has", {{"", strong, 2}}), "missing argument: field @ 3");
  EXPECT_EQ(call("func", {{"", strong, 2}}), "strong");
  // The element was packed without a location, so the answer is none and not an error.
  EXPECT_EQ(call("location", {{"", strong, 2}}), "none");
  // Lists what is set on the instance, so delta does not appear.
  EXPECT_EQ(call("fields", {{"", strong, 2}}), "(body: [a])");
}

// Each argument is converted to a selector on its own, and the conversion errors of all of them
// are reported together instead of stopping at the first.
TEST(SelectorFunctions, OrCollectsEveryBadArgument) {
  const Scope& scope = type_scope(Type(ElementSelector::type_record()));
  const Value heading = selector_value(Selector::elem(model::HeadingElem::elem()));
  auto call = [&](std::string_view method, std::vector<testing::ArgSpec> args) {
    TestEngine t;
    const Func& func = scope.get(method)->value.as_func();
    return testing::outcome(func.call_impl(t.engine, t.context, testing::make_args(std::move(args))));
  };
  EXPECT_EQ(call("or", {{"", heading, 2}}), "selector.or(heading)");
  // The heading at 2 is valid; the integers at 4 and 6 each produce an error with their own
  // number, joined in argument order.
  EXPECT_EQ(call("or", {{"", heading, 2}, {"", Value::from_int(1), 4}, {"", Value::from_int(2), 6}}),
            "expected string, function, label, regex, location, or selector, found integer @ 4 ;; "
            "expected string, function, label, regex, location, or selector, found integer @ 6");
  // The same string is refused as the second argument here but accepted as the first one in the
  // next check: the end of the range must be locatable, and text is not.
  EXPECT_EQ(call("before", {{"", heading, 2}, {"", str_value("x"), 4}}), "text is not locatable @ 4");
  EXPECT_EQ(call("before", {{"", str_value("x"), 2}, {"", heading, 4}}),
            "regex(\"x\").before(heading)");
  // An exclusive bound appears in the representation, while the default, inclusive one in the
  // check above is left out.
  EXPECT_EQ(call("after", {{"", heading, 2}, {"", heading, 4}, {"inclusive", Value::from_bool(false), 6}}),
            "heading.after(heading, inclusive: false)");
  TestEngine t;
  // The constructor reports an empty text selector at its argument, number 2, not at the call.
  EXPECT_EQ(testing::outcome(Func(kSelectorConstruct)
                                 .call_impl(t.engine, t.context,
                                            testing::make_args({{"", str_value(""), 2}}))),
            "text selector is empty @ 2");
}

}  // namespace show_test
}  // namespace selvo::library
