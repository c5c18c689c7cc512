#include "selvo/library/introspection/counter.hpp"

#include <gtest/gtest.h>

#include "selvo/utils/fault.hpp"

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/layout.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {
namespace {

using testing::IntrospectionEngine;
using testing::metadata;
using testing::TagPlacer;
using testing::test_span;

std::vector<std::uint64_t> numbers(const CounterState& state) {
  return {state.numbers().begin(), state.numbers().end()};
}

std::string message(const HintedString& error) { return error.message; }

TEST(CounterState, StepsAtLevels) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::vector<std::uint64_t> start;
    std::uint64_t level;
    std::uint64_t by;
    std::vector<std::uint64_t> end;
  };
  const Case cases[] = {
      {{3, 2, 7}, 2, 1, {3, 3}},
      {{3}, 3, 1, {3, 0, 1}},
      {{2, 5}, 1, 1, {3}},
      {{2}, 3, 1, {2, 0, 1}},
      {{}, 1, 1, {1}},
      {{1, 2, 3}, 5, 2, {1, 2, 3, 0, 2}},
      {{1, 2, 3, 4, 5}, 2, 1, {1, 3}},
      {{kMax}, 1, 1, {kMax}},
      {{kMax - 1}, 1, 5, {kMax}},
  };
  for (const Case& c : cases) {
    CounterState state(std::span<const std::uint64_t>(c.start));
    state.step(c.level, c.by);
    EXPECT_EQ(numbers(state), c.end);
  }
  EXPECT_EQ(CounterState{}.first(), 1U);
  EXPECT_EQ((CounterState{4, 5}.first()), 4U);
  EXPECT_THROW(CounterState{}.step(0, 1), utils::InternalError);
}

TEST(CounterState, CastsAndConverts) {
  auto array = [](std::vector<Value> items) { return Value::from_array(Array(std::move(items))); };
  EXPECT_EQ(numbers(CounterState::cast(Value::from_int(3)).value()), std::vector<std::uint64_t>{3});
  EXPECT_EQ(numbers(CounterState::cast(array({Value::from_int(1), Value::from_int(2)})).value()),
            (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(message(CounterState::cast(Value::from_int(-1)).error()), "number must be at least zero");
  EXPECT_EQ(message(CounterState::cast(array({Value::from_int(1), Value::from_int(-2)})).error()),
            "number must be at least zero");
  EXPECT_EQ(message(CounterUpdate::cast(Value::from_str(Str("x"))).error()),
            "expected integer, array, or function, found string");
  // A one-level state reads back as an array.
  Value value = CounterState{3}.into_value();
  ASSERT_TRUE(value.is(Kind::Array));
  EXPECT_EQ(value.as_array().size(), 1U);
}

TEST(CounterKey, CastsFromValues) {
  Value page = Value::from_func(Func::element(layout::PageElem::elem()));
  Value heading = Value::from_func(Func::element(model::HeadingElem::elem()));
  Value text = Value::from_func(Func::element(text::TextElem::elem()));
  EXPECT_TRUE(CounterKey::cast(page)->is_page());
  EXPECT_EQ(CounterKey::cast(Value::from_str(Str("x")))->as_str()->view(), "x");
  EXPECT_EQ(CounterKey::cast(Value::from_symbol(Symbol::plain("y")))->as_str()->view(), "y");
  EXPECT_EQ(*CounterKey::cast(heading)->as_selector(), Selector::elem(model::HeadingElem::elem()));
  Label intro = Label::construct("intro").value();
  EXPECT_EQ(*CounterKey::cast(Value::from_label(intro))->as_selector(), Selector::label(intro));
  EXPECT_EQ(*CounterKey::cast(location_value(Location(5)))->as_selector(),
            Selector::location(Location(5)));
  EXPECT_EQ(message(CounterKey::cast(text).error()), "text is not locatable");
  EXPECT_EQ(message(CounterKey::cast(Value::from_int(1)).error()),
            "expected string, label, function, location, or selector, found integer");

  EXPECT_EQ(Counter(CounterKey::page()).repr(), "counter(page)");
  EXPECT_EQ(Counter(CounterKey::str(Str("x"))).repr(), "counter(\"x\")");
  EXPECT_EQ(field_value(Counter(CounterKey::page())), field_value(Counter(CounterKey::page())));
  EXPECT_FALSE(field_value(Counter(CounterKey::page())) == field_value(Counter(CounterKey::str(Str("page")))));
}

// Reads a counter at every placed location.
std::vector<std::vector<std::uint64_t>> read_at(const Introspector& introspector, const CounterKey& key,
                                                const std::vector<Content>& at) {
  IntrospectionEngine t(introspector);
  std::vector<std::vector<std::uint64_t>> out;
  for (const Content& element : at) {
    auto state = introspect(t.engine, CounterAtIntrospection{key, *element.location(), test_span(21)});
    out.push_back(state.has_value() ? numbers(*state) : std::vector<std::uint64_t>{999});
  }
  return out;
}

Content heading(std::uint64_t level) {
  model::HeadingElem fields;
  fields.level = Smart<NonZeroU64>(NonZeroU64{level});
  fields.body = metadata(Value::from_int(static_cast<std::int64_t>(level)));
  return Content::pack(std::move(fields));
}

TEST(Counter, HeadingsCountAtTheirLevels) {
  TagPlacer placer;
  std::vector<Content> placed;
  for (std::uint64_t level : {1, 2, 2, 1, 2}) placed.push_back(placer.place(heading(level)));
  auto introspector = placer.build();
  CounterKey key = CounterKey::selector(Selector::elem(model::HeadingElem::elem()));
  EXPECT_EQ(read_at(*introspector, key, placed),
            (std::vector<std::vector<std::uint64_t>>{{1}, {1, 1}, {1, 2}, {2}, {2, 1}}));
}

TEST(Counter, StringCounterFollowsItsUpdates) {
  Counter counter(CounterKey::str(Str("x")));
  TagPlacer placer;
  Content before = placer.place(metadata(Value()));
  std::vector<Content> placed;
  placed.push_back(placer.place(counter.step(1, test_span(2))));
  placed.push_back(placer.place(counter.step(1, test_span(3))));
  placed.push_back(placer.place(counter.update(CounterUpdate::set(CounterState{5, 2}), test_span(4))));
  placed.push_back(placer.place(counter.step(2, test_span(5))));
  auto introspector = placer.build();
  EXPECT_EQ(read_at(*introspector, counter.key(), placed),
            (std::vector<std::vector<std::uint64_t>>{{1}, {2}, {5, 2}, {5, 3}}));
  // Nothing changed it before its first update.
  EXPECT_EQ(read_at(*introspector, counter.key(), {before}), (std::vector<std::vector<std::uint64_t>>{{0}}));
  // Another counter sees none of it.
  EXPECT_EQ(read_at(*introspector, CounterKey::str(Str("y")), placed).back(), std::vector<std::uint64_t>{0});
}

TEST(Counter, PageCounterFollowsPagesAndUpdates) {
  Counter page(CounterKey::page());
  TagPlacer placer;
  std::vector<Content> marks;
  for (std::uint64_t p = 1; p <= 6; ++p) {
    if (p == 3) marks.push_back(placer.place(page.update(CounterUpdate::set(CounterState{10}), test_span(9)), p));
    marks.push_back(placer.place(metadata(Value::from_int(static_cast<std::int64_t>(p))), p));
  }
  auto introspector = placer.build();
  // The marks on pages 1 to 6 (the update sits before the mark of page 3).
  std::vector<Content> pages{marks[0], marks[1], marks[3], marks[4], marks[5], marks[6]};
  EXPECT_EQ(read_at(*introspector, page.key(), pages),
            (std::vector<std::vector<std::uint64_t>>{{1}, {2}, {10}, {11}, {12}, {13}}));
  IntrospectionEngine t(*introspector);
  auto final_state = introspect(t.engine, CounterFinalIntrospection{page.key(), *marks[0].location(), test_span(21)});
  EXPECT_EQ(numbers(*final_state), std::vector<std::uint64_t>{13});
  auto both = introspect(t.engine, CounterBothIntrospection{page.key(), *marks[4].location(), test_span(21)});
  EXPECT_EQ(numbers(*both), (std::vector<std::uint64_t>{11, 13}));

  // Page finishing numbers the same pages alike.
  ManualPageCounter counter;
  std::vector<std::uint64_t> numbered;
  for (std::uint64_t p = 1; p <= 6; ++p) {
    std::vector<ElementTag> tags;
    if (p == 3) tags.push_back(ElementTag::start(page.update(CounterUpdate::set(CounterState{10, 4}), test_span(9)), {}));
    ASSERT_TRUE(counter.visit(t.engine, tags).has_value());
    numbered.push_back(counter.logical());
    counter.step();
  }
  EXPECT_EQ(numbered, (std::vector<std::uint64_t>{1, 2, 10, 11, 12, 13}));
  EXPECT_EQ(counter.physical(), 7U);
}

TEST(Counter, PageCounterWithoutUpdatesReadsThePageNumber) {
  TagPlacer placer;
  std::vector<Content> marks;
  for (std::uint64_t p = 1; p <= 5; ++p) marks.push_back(placer.place(metadata(Value::from_int(static_cast<std::int64_t>(p))), p));
  auto introspector = placer.build();
  EXPECT_EQ(read_at(*introspector, CounterKey::page(), {marks[4]}), (std::vector<std::vector<std::uint64_t>>{{5}}));
  IntrospectionEngine t(*introspector);
  EXPECT_EQ(numbers(*introspect(t.engine, CounterFinalIntrospection{CounterKey::page(), *marks[0].location(), test_span(21)})),
            std::vector<std::uint64_t>{5});
}

DiagResult<Value> double_first(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t first, args.expect<std::int64_t>("first"));
  args.items = {};
  return Value::from_int(first * 2);
}
constinit const NativeFuncData kDoubleFirst{.call = &double_first, .name = "double-first"};

DiagResult<Value> words(Engine&, const Context&, Args& args) {
  args.items = {};
  return Value::from_str(Str("no"));
}
constinit const NativeFuncData kWords{.call = &words, .name = "words"};

TEST(Counter, FunctionUpdates) {
  Counter counter(CounterKey::str(Str("f")));
  TagPlacer placer;
  Content set = placer.place(counter.update(CounterUpdate::set(CounterState{3, 1}), test_span(2)));
  Content doubled = placer.place(counter.update(CounterUpdate::func(Func(kDoubleFirst, test_span(20))), test_span(3)));
  EXPECT_EQ(read_at(*placer.build(), counter.key(), {set, doubled}),
            (std::vector<std::vector<std::uint64_t>>{{3, 1}, {6}}));

  // A result that is no state fails every read, those before it included.
  Content failing = placer.place(counter.update(CounterUpdate::func(Func(kWords, test_span(21))), test_span(4)));
  auto introspector = placer.build();
  IntrospectionEngine t(*introspector);
  auto read = introspect(t.engine, CounterAtIntrospection{counter.key(), *set.location(), test_span(21)});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error()[0].message.str(), "expected integer or array, found string");
  EXPECT_EQ(read.error()[0].location.span, test_span(21));
  (void)failing;
}

TEST(Counter, UpdateElementsHashByKeyAndUpdate) {
  Counter a(CounterKey::str(Str("a")));
  EXPECT_EQ(a.step(1, test_span(21)), a.step(1, test_span(2)));
  EXPECT_FALSE(a.step(1, test_span(21)) == a.step(2, test_span(21)));
  EXPECT_FALSE(a.step(1, test_span(21)) == Counter(CounterKey::page()).step(1, test_span(21)));
  EXPECT_NE(a.step(1, test_span(21)).field_hash(), a.update(CounterUpdate::set(CounterState{1}), test_span(21)).field_hash());
}

}  // namespace
}  // namespace selvo::library
