// Contexts, selectors, show rules, the built-in rule map, the export target
// and the language functions over content and selectors.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/context_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/introspection/metadata_elem.hpp"
#include "selvo/library/elements/model/asset_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/content_natives.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/tracked_context.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {
namespace show_test {

using foundations::TargetElem;
using model::StrongElem;
using testing::TestEngine;
using testing::describe;
using testing::str_value;
using text::TextElem;

Content text(std::string_view value) { return Content::pack(TextElem{Str(value)}); }

Label label(std::string_view name) { return Label(utils::PicoStr::intern(name)); }

Location location(std::uint64_t bits) { return Location(utils::Hash128{bits} << 64 | 3); }

Value func_of(Element elem) { return Value::from_func(Func::element(elem)); }

Value regex_value(std::string_view pattern) { return Regex::compile(pattern)->into_value(); }

template <class T>
std::string outcome(const utils::Expected<T, HintedString>& result) {
  if (result) return "ok";
  std::string out = result.error().message;
  for (const std::string& hint : result.error().hints) out += " | " + hint;
  return out;
}

// ---- Context ----------------------------------------------------------------------------

TEST(Context, QueriesAnswerWhatIsKnown) {
  const StyleChain chain;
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
    EXPECT_EQ(introspect ? std::string("ok") : introspect.error().message,
              c.introspect ? "ok" : "can only be used when context is known")
        << c.name;
  }
}

TEST(Context, TrackedQueriesValidateByTheirAnswers) {
  Styles list;
  StrongElem::set_delta(list, 1);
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
  EXPECT_EQ(styles_only.size(), 1u);
  EXPECT_TRUE(styles_only.validate(Context{location(2), &same}));
  EXPECT_FALSE(styles_only.validate(Context{location(1), &other}));
  EXPECT_FALSE(styles_only.validate(Context{location(1), nullptr}));

  utils::Constraint<Context> location_asked;
  ASSERT_TRUE(TrackedContext(asked, &location_asked).location());
  EXPECT_TRUE(location_asked.validate(Context{location(1), &other}));
  EXPECT_FALSE(location_asked.validate(Context{location(2), &chain}));

  utils::Constraint<Context> introspected;
  ASSERT_TRUE(TrackedContext(asked, &introspected).introspect());
  EXPECT_TRUE(introspected.validate(Context{std::nullopt, &other}));
  EXPECT_FALSE(introspected.validate(Context{}));
}

// ---- Selectors -----------------------------------------------------------------------------

TEST(Selector, TextMatchesLiterally) {
  auto selector = Selector::text("a.b");
  ASSERT_TRUE(selector);
  const Regex* regex = selector->as_regex();
  ASSERT_NE(regex, nullptr);
  EXPECT_TRUE(regex->is_match("a.b"));
  EXPECT_FALSE(regex->is_match("axb"));
  EXPECT_FALSE(selector->matches(text("a.b")));
}

TEST(Selector, ConversionErrors) {
  struct Case {
    const char* name;
    Value value;
    const char* expected;
  };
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
  const Value within = selector_value(
      Selector::within(Selector::elem(model::HeadingElem::elem()), Selector::label(label("a"))));
  const Value heading_or_text = selector_value(
      Selector::or_({Selector::elem(model::HeadingElem::elem()), *Selector::text("x")}));
  struct Case {
    const char* name;
    Value value;
    const char* locatable;
    const char* showable;
  };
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
    EXPECT_EQ(outcome(locatable_selector(c.value)), c.locatable) << c.name;
    EXPECT_EQ(outcome(showable_selector(c.value)), c.showable) << c.name;
  }
}

TEST(Selector, MatchingAndRepresentation) {
  Content labelled = text("x");
  labelled.set_label(label("l"));
  StrongElem delta_two;
  delta_two.delta = std::int64_t{2};
  delta_two.body = text("b");
  const Content strong = Content::pack(delta_two);
  const Selector by_delta = Selector::elem(
      StrongElem::elem(), std::vector<FieldFilter>{FieldFilter{0, Value::from_int(2)}});
  struct Case {
    const char* name;
    Selector selector;
    const Content& content;
    bool matches;
    const char* repr;
  };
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
    EXPECT_EQ(c.selector, c.selector) << c.name;
  }
  EXPECT_FALSE(Selector::elem(TextElem::elem()) ==
               Selector::elem(TextElem::elem(), std::vector<FieldFilter>{}));
  EXPECT_FALSE(Selector::before(Selector::label(label("a")), Selector::label(label("b")), true) ==
               Selector::before(Selector::label(label("a")), Selector::label(label("b")), false));
}

TEST(Selector, AFilterOnAnUnsetFieldFailsWithoutAChain) {
  StrongElem elem;
  elem.body = text("b");
  const Content unset = Content::pack(elem);
  const Selector by_delta = Selector::elem(
      StrongElem::elem(), std::vector<FieldFilter>{FieldFilter{0, Value::from_int(3)}});
  EXPECT_FALSE(by_delta.matches(unset));
}

// ---- Show rules --------------------------------------------------------------------------

Span range_span(std::size_t start, std::size_t end) {
  return Span::from_range(FileId::from_raw(1).value(), {start, end});
}

// Fails with one error at the span the test chose (by the function's name).
DiagResult<Value> fail_inside(Engine&, const Context&, Args& args) {
  (void)args.take();
  return utils::unexpected(DiagList{SourceDiagnostic::error(range_span(12, 14), "inner")});
}
DiagResult<Value> fail_outside(Engine&, const Context&, Args& args) {
  (void)args.take();
  return utils::unexpected(DiagList{SourceDiagnostic::error(range_span(40, 45), "outer")});
}
DiagResult<Value> give_string(Engine&, const Context&, Args& args) {
  (void)args.take();
  return str_value("made");
}
constinit const NativeFuncData kFailInside{.call = &fail_inside, .name = "fail-inside"};
constinit const NativeFuncData kFailOutside{.call = &fail_outside, .name = "fail-outside"};
constinit const NativeFuncData kGiveString{.call = &give_string, .name = "give"};

Recipe recipe(Transformation transform, bool with_selector) {
  Recipe made{range_span(100, 110), std::nullopt, std::move(transform), false};
  if (with_selector) made.selector = Selector::elem(TextElem::elem());
  return made;
}

TEST(Recipe, ShowTraceOnlyForSelectedRulesFailingOutside) {
  struct Case {
    const char* name;
    const NativeFuncData& func;
    bool with_selector;
    std::size_t trace;
  };
  const Case cases[] = {
      {"no selector", kFailOutside, false, 0},
      {"inside the content", kFailInside, true, 0},
      {"outside the content", kFailOutside, true, 1},
  };
  for (const Case& c : cases) {
    TestEngine t;
    Content target = text("t");
    target.set_span(range_span(10, 20));
    DiagResult<Content> result =
        recipe(Func(c.func), c.with_selector).apply(t.engine, t.context, target);
    ASSERT_FALSE(result) << c.name;
    ASSERT_EQ(result.error()[0].trace.size(), c.trace) << c.name;
    if (c.trace > 0) {
      EXPECT_EQ(result.error()[0].trace[0],
                (TraceEntry{TracePoint::show(SharedString("text")), range_span(10, 20)}));
    }
  }
}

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

TEST(Recipe, AttachedWithASelectorAppliedWithout) {
  TestEngine t;
  DiagResult<Content> applied =
      styled_with_recipe(text("t"), t.engine, t.context, recipe(text("new"), false));
  ASSERT_TRUE(applied);
  EXPECT_EQ(applied->repr(), "[new]");
  DiagResult<Content> attached =
      styled_with_recipe(text("t"), t.engine, t.context, recipe(text("new"), true));
  ASSERT_TRUE(attached);
  ASSERT_TRUE(attached->is<foundations::StyledElem>());
  const Styles& list = fields_of<foundations::StyledElem>(*attached).styles;
  ASSERT_EQ(list.size(), 1u);
  EXPECT_NE(list.entries()[0].recipe(), nullptr);
}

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
    std::string got = !cast ? cast.error().message
                            : std::holds_alternative<Content>(*cast) ? "content" : "function";
    EXPECT_EQ(got, c.expected) << c.name;
  }
}

// ---- Built-in rules and the target ----------------------------------------------------------

TEST(NativeRuleMap, RulesPerTarget) {
  const NativeRuleMap map;
  TestEngine t;
  const StyleChain chain;
  struct Case {
    const char* name;
    Content content;
    Target target;
    const char* expected;
  };
  const BundlePath path = BundlePath::from_text("a").value();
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
    if (!rule) {
      EXPECT_EQ(std::string("no rule"), c.expected) << c.name;
      continue;
    }
    DiagResult<Content> result = rule->apply(c.content, t.engine, chain);
    EXPECT_EQ(result ? result->repr() : describe(result), c.expected) << c.name;
  }
}

TEST(NativeRuleMap, ProgrammingErrorsAreInternalFaults) {
  NativeRuleMap map;
  try {
    map.register_rule(Target::Paged, foundations::ContextElem::elem(),
                      [](const Content&, Engine&, const StyleChain&) -> DiagResult<Content> {
                        return Content::empty();
                      });
    ADD_FAILURE() << "a duplicate registration was accepted";
  } catch (const utils::InternalError& error) {
    EXPECT_STREQ(error.what(), "duplicate native show rule for `context` on Paged target");
  }
  TestEngine t;
  const StyleChain chain;
  const Content unlocated = Content::pack(foundations::ContextElem{Func(kGiveString)});
  std::optional<NativeShowRule> rule = map.get(Target::Paged, unlocated);
  ASSERT_TRUE(rule);
  EXPECT_THROW((void)rule->apply(unlocated, t.engine, chain), utils::InternalError);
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
  const StyleChain inside = outside.chain(inner);
  struct Case {
    const char* name;
    const StyleChain* chain;
    const char* expected;
  };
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
  EXPECT_EQ(names, (std::vector<std::string>{"func", "has", "at", "fields", "location"}));

  const Scope& scope = type_scope(Type::of(Kind::Content));
  const Value strong = Value::from_content([] {
    StrongElem elem;
    elem.body = Content::pack(TextElem{Str("a")});
    return Content::pack(elem);
  }());
  auto call = [&](std::string_view method, std::vector<testing::ArgSpec> args) {
    TestEngine t;
    const Func& func = scope.get(method)->value.as_func();
    return testing::outcome(func.call_impl(t.engine, t.context, testing::make_args(std::move(args))));
  };
  EXPECT_EQ(call("at", {{"", strong, 2}, {"", str_value("delta"), 4}}),
            "field \"delta\" in strong is not known at this point and no default was specified @ 3");
  EXPECT_EQ(call("at", {{"", strong, 2}, {"", str_value("delta"), 4}, {"default", Value::from_int(0), 6}}),
            "0");
  EXPECT_EQ(call("has", {{"", strong, 2}}), "missing argument: field @ 3");
  EXPECT_EQ(call("func", {{"", strong, 2}}), "strong");
  EXPECT_EQ(call("location", {{"", strong, 2}}), "none");
  EXPECT_EQ(call("fields", {{"", strong, 2}}), "(body: [a])");
}

TEST(SelectorFunctions, OrCollectsEveryBadArgument) {
  const Scope& scope = type_scope(Type(ElementSelector::type_record()));
  const Value heading = selector_value(Selector::elem(model::HeadingElem::elem()));
  auto call = [&](std::string_view method, std::vector<testing::ArgSpec> args) {
    TestEngine t;
    const Func& func = scope.get(method)->value.as_func();
    return testing::outcome(func.call_impl(t.engine, t.context, testing::make_args(std::move(args))));
  };
  EXPECT_EQ(call("or", {{"", heading, 2}}), "selector.or(heading)");
  EXPECT_EQ(call("or", {{"", heading, 2}, {"", Value::from_int(1), 4}, {"", Value::from_int(2), 6}}),
            "expected string, function, label, regex, location, or selector, found integer @ 4 ;; "
            "expected string, function, label, regex, location, or selector, found integer @ 6");
  EXPECT_EQ(call("before", {{"", heading, 2}, {"", str_value("x"), 4}}), "text is not locatable @ 4");
  EXPECT_EQ(call("before", {{"", str_value("x"), 2}, {"", heading, 4}}),
            "regex(\"x\").before(heading)");
  EXPECT_EQ(call("after", {{"", heading, 2}, {"", heading, 4}, {"inclusive", Value::from_bool(false), 6}}),
            "heading.after(heading, inclusive: false)");
  TestEngine t;
  EXPECT_EQ(testing::outcome(Func(kSelectorConstruct)
                                 .call_impl(t.engine, t.context,
                                            testing::make_args({{"", str_value(""), 2}}))),
            "text selector is empty @ 2");
}

}  // namespace show_test
}  // namespace selvo::library
