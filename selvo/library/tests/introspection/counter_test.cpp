/*
 * Checks how counters step, convert from values, follow a document and turn into displayed text.
 * The document-based tests share one path: elements go through a TagPlacer in document order,
 * build() turns what was placed so far into an introspector, and an IntrospectionEngine around it
 * answers the counter introspections. The elements that place() returns are the ones to keep,
 * because reads take their location from them. Counter updates are content too, so they must be
 * placed before the introspector that should see them is built. Small native functions stand in
 * for user functions, both as updates and as numberings.
 */
#include "selvo/library/introspection/counter.hpp"

#include <gtest/gtest.h>

#include "selvo/utils/fault.hpp"

#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/introspection/counter_display_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {
namespace counter_test {

using testing::IntrospectionEngine;
using testing::metadata;
using testing::TagPlacer;
using testing::test_span;

// Copies the levels into a plain vector, so that expectations can compare a state with a literal
// list.
std::vector<std::uint64_t> numbers(const CounterState& state) {
  return {state.numbers().begin(), state.numbers().end()};
}

std::string message(const HintedString& error) { return error.message; }

// A step at level L keeps the first L - 1 levels, adds to level L and drops what lies deeper.
// Levels that did not exist yet are filled with zero first: {3} stepped at level 3 becomes {3, 0,
// 0} and then {3, 0, 1}.
TEST(CounterState, StepsAtLevels) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::vector<std::uint64_t> start;
    std::uint64_t level;
    std::uint64_t by;
    std::vector<std::uint64_t> end;
  };
  // The last two rows fix the upper bound: adding saturates at the largest 64-bit value and does
  // not wrap, so kMax - 1 stepped by 5 stays at kMax.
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
    // A fresh state is built for each row because step() changes the state in place.
    CounterState state(std::span<const std::uint64_t>(c.start));
    state.step(c.level, c.by);
    EXPECT_EQ(numbers(state), c.end);
  }
  // An empty state reports 1 as its first number, although stepping it at level 1 also gives {1}:
  // the step starts from a filled-in zero, not from this default.
  EXPECT_EQ(CounterState{}.first(), 1U);
  EXPECT_EQ((CounterState{4, 5}.first()), 4U);
  // Levels count from 1, so level 0 is a broken precondition and is reported by an exception, not
  // by an error value.
  EXPECT_THROW(CounterState{}.step(0, 1), utils::InternalError);
}

TEST(CounterState, CastsAndConverts) {
  auto array = [](std::vector<Value> items) { return Value::from_array(Array(std::move(items))); };
  // A lone integer is the short form of a one-level state.
  EXPECT_EQ(numbers(CounterState::cast(Value::from_int(3)).value()), std::vector<std::uint64_t>{3});
  EXPECT_EQ(numbers(CounterState::cast(array({Value::from_int(1), Value::from_int(2)})).value()),
            (std::vector<std::uint64_t>{1, 2}));
  // The sign is checked for the lone integer and again for the items of an array, with the same
  // message, so a negative number cannot slip in at a deeper level.
  EXPECT_EQ(message(CounterState::cast(Value::from_int(-1)).error()), "number must be at least zero");
  EXPECT_EQ(message(CounterState::cast(array({Value::from_int(1), Value::from_int(-2)})).error()),
            "number must be at least zero");
  // An update accepts a function besides the forms of a state, which is why this message names one
  // more kind than the message for a function's result in FunctionUpdates.
  EXPECT_EQ(message(CounterUpdate::cast(Value::from_str(Str("x"))).error()),
            "expected integer, array, or function, found string");
  // A one-level state reads back as an array.
  Value value = CounterState{3}.into_value();
  // Must stop the test on failure, since the next line reads the value as an array.
  ASSERT_TRUE(value.is(Kind::Array));
  EXPECT_EQ(value.as_array().size(), 1U);
}

// Three sorts of key come out of the cast: the page key, string keys and selector keys. The page
// element's function is the special case, giving the page key where the heading's function gives a
// selector.
TEST(CounterKey, CastsFromValues) {
  Value page = Value::from_func(Func::element(layout::PageElem::elem()));
  Value heading = Value::from_func(Func::element(model::HeadingElem::elem()));
  Value text = Value::from_func(Func::element(text::TextElem::elem()));
  EXPECT_TRUE(CounterKey::cast(page)->is_page());
  EXPECT_EQ(CounterKey::cast(Value::from_str(Str("x")))->as_str()->view(), "x");
  // A symbol is taken as its text, so it names the same kind of counter as a string does.
  EXPECT_EQ(CounterKey::cast(Value::from_symbol(Symbol::plain("y")))->as_str()->view(), "y");
  EXPECT_EQ(*CounterKey::cast(heading)->as_selector(), Selector::elem(model::HeadingElem::elem()));
  Label intro = Label::construct("intro").value();
  EXPECT_EQ(*CounterKey::cast(Value::from_label(intro))->as_selector(), Selector::label(intro));
  EXPECT_EQ(*CounterKey::cast(location_value(Location(5)))->as_selector(),
            Selector::location(Location(5)));
  // Being an element is not enough: a counter finds its elements by location, so an element that
  // cannot be located is refused when the key is made.
  EXPECT_EQ(message(CounterKey::cast(text).error()), "text is not locatable");
  // A type stands for its constructor, which must be an element.
  EXPECT_EQ(message(CounterKey::cast(Value::from_type(Type::of(Kind::Int))).error()),
            "only element functions can be used as selectors");
  // Every selector form that can be located is a key.
  Selector both = Selector::or_({Selector::elem(model::HeadingElem::elem()), Selector::elem(model::FigureElem::elem())});
  EXPECT_EQ(*CounterKey::cast(selector_value(both))->as_selector(), both);
  // The locatable check reaches selector values as well, so wrapping something in a selector does
  // not get round it.
  EXPECT_EQ(message(CounterKey::cast(selector_value(Selector::can<Locatable>())).error()),
            "capability is not locatable");
  EXPECT_EQ(message(CounterKey::cast(Value::from_int(1)).error()),
            "expected string, label, function, location, or selector, found integer");

  EXPECT_EQ(Counter(CounterKey::page()).repr(), "counter(page)");
  EXPECT_EQ(Counter(CounterKey::str(Str("x"))).repr(), "counter(\"x\")");
  EXPECT_EQ(field_value(Counter(CounterKey::page())), field_value(Counter(CounterKey::page())));
  // A string key that happens to spell "page" must stay apart from the page key, or a user's
  // counter of that name would follow the page numbers.
  EXPECT_FALSE(field_value(Counter(CounterKey::page())) == field_value(Counter(CounterKey::str(Str("page")))));
}

// Reads a counter at every placed location.
std::vector<std::vector<std::uint64_t>> read_at(const Introspector& introspector, const CounterKey& key,
                                                const std::vector<Content>& at) {
  // One engine serves all the reads of a call, and the result has one entry per element, in the
  // order given.
  IntrospectionEngine t(introspector);
  std::vector<std::vector<std::uint64_t>> out;
  for (const Content& element : at) {
    // The location is dereferenced unchecked, so the elements passed in must be ones that place()
    // returned.
    auto state = introspect(t.engine, CounterAtIntrospection{key, *element.location(), test_span(21)});
    // A failed read becomes {999}, a value no expectation here uses, so the comparison fails at
    // that entry while the other reads still show up in the output.
    out.push_back(state.has_value() ? numbers(*state) : std::vector<std::uint64_t>{999});
  }
  return out;
}

// A heading at the level; numbered unless `numbering` is none.
Content heading(std::uint64_t level, std::optional<Numbering> numbering = Numbering::pattern("1.a")) {
  // The level must not be zero, as it is stored in a non-zero type. Passing std::nullopt as the
  // numbering gives an unnumbered heading, which is different from leaving the argument out.
  model::HeadingElem fields;
  fields.level = Smart<NonZeroU64>(NonZeroU64{level});
  fields.numbering = std::move(numbering);
  fields.body = metadata(Value::from_int(static_cast<std::int64_t>(level)));
  return Content::pack(std::move(fields));
}

TEST(Counter, HeadingsCountAtTheirLevels) {
  TagPlacer placer;
  std::vector<Content> placed;
  for (std::uint64_t level : {1, 2, 2, 1, 2}) placed.push_back(placer.place(heading(level)));
  auto introspector = placer.build();
  CounterKey key = CounterKey::selector(Selector::elem(model::HeadingElem::elem()));
  // A read at a heading includes that heading's own step. The second level-1 heading moves {1, 2}
  // to {2} and drops the sublevel, so the level-2 heading after it starts again at {2, 1}.
  EXPECT_EQ(read_at(*introspector, key, placed),
            (std::vector<std::vector<std::uint64_t>>{{1}, {1, 1}, {1, 2}, {2}, {2, 1}}));
}

// The unnumbered level-2 heading reads {1}, the state left by the heading before it, and the
// numbered one after it gets {1, 1}, not {1, 2}.
TEST(Counter, UnnumberedHeadingsLeaveTheCounter) {
  TagPlacer placer;
  std::vector<Content> placed;
  placed.push_back(placer.place(heading(1)));
  placed.push_back(placer.place(heading(2, std::nullopt)));
  placed.push_back(placer.place(heading(2)));
  auto introspector = placer.build();
  CounterKey key = CounterKey::selector(Selector::elem(model::HeadingElem::elem()));
  EXPECT_EQ(read_at(*introspector, key, placed),
            (std::vector<std::vector<std::uint64_t>>{{1}, {1}, {1, 1}}));
}

// What each numbered kind contributes to a counter that passes over it.
TEST(Counter, CountingRulesOfNumberedElements) {
  // Turns the optional update into text, so that an element that leaves the counter alone can be
  // compared in the same way as one that steps it.
  auto step = [](const Content& element) -> std::string {
    std::optional<CounterUpdate> update = count_update(element);
    return update ? update->debug() : "none";
  };
  model::HeadingElem by_depth;
  // No level is set here, so it follows from depth and offset: 2 + 1 = 3, the same step as a
  // heading with an explicit level 3.
  by_depth.depth = NonZeroU64{2};
  by_depth.offset = std::uint64_t{1};
  by_depth.numbering = std::optional<Numbering>(Numbering::pattern("1"));
  model::HeadingElem unnumbered;
  model::FigureElem figure;
  model::FigureElem unnumbered_figure;
  // Sets the numbering to none explicitly. The figure above leaves the field unset and still
  // steps, so a figure is numbered unless told otherwise.
  unnumbered_figure.numbering = std::optional<Numbering>();
  math::EquationElem inline_equation;
  inline_equation.numbering = std::optional<Numbering>(Numbering::pattern("(1)"));
  // The copy has to be made before inline_equation is moved into its content below. Between them
  // the three equations show that both conditions are needed: a numbering without block and block
  // without a numbering each give no step.
  math::EquationElem block_equation = inline_equation;
  block_equation.block = true;
  math::EquationElem unnumbered_block;
  unnumbered_block.block = true;
  EXPECT_EQ(step(heading(3)), "Step(3)");
  EXPECT_EQ(step(Content::pack(std::move(by_depth))), "Step(3)");
  EXPECT_EQ(step(Content::pack(std::move(unnumbered))), "none");
  EXPECT_EQ(step(Content::pack(std::move(figure))), "Step(1)");
  EXPECT_EQ(step(Content::pack(std::move(unnumbered_figure))), "none");
  EXPECT_EQ(step(Content::pack(std::move(inline_equation))), "none");
  EXPECT_EQ(step(Content::pack(std::move(block_equation))), "Step(1)");
  EXPECT_EQ(step(Content::pack(std::move(unnumbered_block))), "none");
  EXPECT_EQ(step(Content::pack(model::FootnoteElem{{}, FootnoteBody(metadata(Value()))})), "Step(1)");
  // A footnote whose body is a label adds nothing, while one with a body of its own counts once.
  EXPECT_EQ(step(Content::pack(model::FootnoteElem{{}, FootnoteBody(Label::construct("note").value())})),
            "none");
  // An element without a numbering of its own still counts one step when a counter passes over it.
  EXPECT_EQ(step(metadata(Value())), "Step(1)");
}

// A string counter begins at {0} and changes only through updates placed for its key. The updates
// below take it through {1}, {2}, the set value {5, 2}, and then {5, 3}, as the last step is at
// level 2.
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
    // The update goes in ahead of page 3's own mark, so that mark already reads the new value. It
    // also shifts the indices: marks[2] is the update, and the marks of pages 3 to 6 are marks[3]
    // to marks[6].
    if (p == 3) marks.push_back(placer.place(page.update(CounterUpdate::set(CounterState{10}), test_span(9)), p));
    marks.push_back(placer.place(metadata(Value::from_int(static_cast<std::int64_t>(p))), p));
  }
  auto introspector = placer.build();
  // The marks on pages 1 to 6 (the update sits before the mark of page 3).
  std::vector<Content> pages{marks[0], marks[1], marks[3], marks[4], marks[5], marks[6]};
  // After the update the counter goes on by one per page from the set value: page 3 reads 10 and
  // page 6 reads 10 + 3 = 13.
  EXPECT_EQ(read_at(*introspector, page.key(), pages),
            (std::vector<std::vector<std::uint64_t>>{{1}, {2}, {10}, {11}, {12}, {13}}));
  IntrospectionEngine t(*introspector);
  // The final value does not depend on where it is asked for: the location is on page 1, yet the
  // answer is page 6's 13.
  auto final_state = introspect(t.engine, CounterFinalIntrospection{page.key(), *marks[0].location(), test_span(21)});
  EXPECT_EQ(numbers(*final_state), std::vector<std::uint64_t>{13});
  // This read puts the first numbers of the current and the final state into a single state: 11 at
  // the mark of page 4, and 13 at the end.
  auto both = introspect(t.engine, CounterBothIntrospection{page.key(), *marks[4].location(), test_span(21)});
  EXPECT_EQ(numbers(*both), (std::vector<std::uint64_t>{11, 13}));

  // Page finishing numbers the same pages alike.
  ManualPageCounter counter;
  std::vector<std::uint64_t> numbered;
  for (std::uint64_t p = 1; p <= 6; ++p) {
    std::vector<ElementTag> tags;
    // The set state has a second level here, but the logical page number uses just the first, so
    // page 3 is still 10.
    if (p == 3) tags.push_back(ElementTag::start(page.update(CounterUpdate::set(CounterState{10, 4}), test_span(9)), {}));
    // The order within a page matters: visit() applies the page's updates, then logical() is read,
    // then step() moves to the next page. Reading before the visit would give page 3 the number 3.
    ASSERT_TRUE(counter.visit(t.engine, tags).has_value());
    numbered.push_back(counter.logical());
    counter.step();
  }
  EXPECT_EQ(numbered, (std::vector<std::uint64_t>{1, 2, 10, 11, 12, 13}));
  // The physical count starts at 1 and takes six steps, untouched by the update that moved the
  // logical one.
  EXPECT_EQ(counter.physical(), 7U);
}

TEST(Counter, PageCounterWithoutUpdatesReadsThePageNumber) {
  TagPlacer placer;
  std::vector<Content> marks;
  for (std::uint64_t p = 1; p <= 5; ++p) marks.push_back(placer.place(metadata(Value::from_int(static_cast<std::int64_t>(p))), p));
  auto introspector = placer.build();
  // With no update in the document, the counter equals the physical page, 5 for the mark on page
  // 5.
  EXPECT_EQ(read_at(*introspector, CounterKey::page(), {marks[4]}), (std::vector<std::vector<std::uint64_t>>{{5}}));
  IntrospectionEngine t(*introspector);
  EXPECT_EQ(numbers(*introspect(t.engine, CounterFinalIntrospection{CounterKey::page(), *marks[0].location(), test_span(21)})),
            std::vector<std::uint64_t>{5});
}

// The state arrives with one argument per level, so {3, 1} gives 3 as the first. The rest is
// cleared because the function does not use it, and the integer returned becomes a one-level
// state.
DiagResult<Value> double_first(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t first, args.expect<std::int64_t>("first"));
  args.items = {};
  return Value::from_int(first * 2);
}
constinit const NativeFuncData kDoubleFirst{.call = &double_first, .name = "double-first"};

// Returns a string on purpose, a value that cannot be cast to a state.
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
  // Builds an introspector from the two updates placed so far; the placer stays usable and is
  // built again below. The function turns {3, 1} into 3 * 2 = 6, and the old second level does not
  // survive.
  EXPECT_EQ(read_at(*placer.build(), counter.key(), {set, doubled}),
            (std::vector<std::vector<std::uint64_t>>{{3, 1}, {6}}));

  // A result that is no state fails every read, those before it included.
  Content failing = placer.place(counter.update(CounterUpdate::func(Func(kWords, test_span(21))), test_span(4)));
  auto introspector = placer.build();
  IntrospectionEngine t(*introspector);
  // The same location gave {3, 1} from the introspector built before the failing update was
  // placed.
  auto read = introspect(t.engine, CounterAtIntrospection{counter.key(), *set.location(), test_span(21)});
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error()[0].message.str(), "expected integer or array, found string");
  EXPECT_EQ(read.error()[0].location.span, test_span(21));
  (void)failing;
}

TEST(Counter, UpdateElementsHashByKeyAndUpdate) {
  Counter a(CounterKey::str(Str("a")));
  // The span takes no part in equality, so the same update written at two places compares equal;
  // the level and the key do take part.
  EXPECT_EQ(a.step(1, test_span(21)), a.step(1, test_span(2)));
  EXPECT_FALSE(a.step(1, test_span(21)) == a.step(2, test_span(21)));
  EXPECT_FALSE(a.step(1, test_span(21)) == Counter(CounterKey::page()).step(1, test_span(21)));
  // A first step and a set to 1 would both bring a string counter to {1}, but they are different
  // updates and must hash differently.
  EXPECT_NE(a.step(1, test_span(21)).field_hash(), a.update(CounterUpdate::set(CounterState{1}), test_span(21)).field_hash());
}

// ---- Displaying -------------------------------------------------------------------------------

DiagResult<Value> all_numbers(Engine&, const Context&, Args& args) {
  // Returns its arguments as an array, which makes visible exactly which numbers a display hands
  // to a numbering function.
  SELVO_TRY(std::vector<std::int64_t> numbers, args.all<std::int64_t>());
  std::vector<Value> items;
  for (std::int64_t n : numbers) items.push_back(Value::from_int(n));
  return Value::from_array(Array(std::move(items)));
}
constinit const NativeFuncData kAllNumbers{.call = &all_numbers, .name = "all-numbers"};

DiagResult<Value> where_called(Engine&, const Context& context, Args& args) {
  args.items = {};
  // Gives none when the context has no location, so a test can tell whether the display passed one
  // on.
  return context.location ? location_value(*context.location) : Value();
}
constinit const NativeFuncData kWhereCalled{.call = &where_called, .name = "where-called"};

// Folds both outcomes into one string: the first error's bare message, or the repr of the value.
// Strings come out in quotes, which keeps displayed text apart from an error message.
std::string shown(const DiagResult<Value>& value) {
  if (!value.has_value()) return value.error()[0].message.str();
  return repr(*value);
}

TEST(CounterDisplay, ChoosesTheNumbering) {
  Styles none;
  const StyleChain plain(none);
  Styles numbered;
  model::HeadingElem::set_numbering(numbered, std::optional<Numbering>(Numbering::pattern("I.a")));
  const StyleChain headings(numbered);

  TagPlacer placer;
  Content first = placer.place(heading(1));
  // This heading brings the state to {1, 1}, and `after` reads the same state. The differences in
  // the displays below thus come from the numbering chosen, not from the count.
  Content second = placer.place(heading(2, Numbering::pattern("1-1")));
  Content after = placer.place(metadata(Value()));
  Counter string_counter(CounterKey::str(Str("s")));
  // A level-2 step on a counter still at {0} gives {0, 1}, hence the "0.1" expected below.
  Content stepped = placer.place(string_counter.step(2, test_span(4)));
  auto introspector = placer.build();
  IntrospectionEngine t(*introspector);
  const Counter headings_counter(CounterKey::selector(Selector::elem(model::HeadingElem::elem())));
  // Leaves the numbering on auto, so the choice falls to display(). The styles are passed by
  // pointer because a context may have none, a case tried below with nullptr.
  auto display = [&](const Counter& counter, const Content& at, const StyleChain* styles) {
    Context context{*at.location(), styles};
    return shown(counter.display(t.engine, context, std::nullopt, Smart<Numbering>(), false, test_span(30)));
  };
  // At a heading: its own numbering; elsewhere the styles' or "1.1".
  EXPECT_EQ(display(headings_counter, first, &plain), "\"1\"");
  EXPECT_EQ(display(headings_counter, second, &plain), "\"1-1\"");
  EXPECT_EQ(display(headings_counter, after, &headings), "\"I.a\"");
  EXPECT_EQ(display(headings_counter, after, &plain), "\"1.1\"");
  EXPECT_EQ(display(headings_counter, after, nullptr), "\"1.1\"");
  // A string counter always uses "1.1".
  EXPECT_EQ(display(string_counter, stepped, &headings), "\"0.1\"");
  // A given numbering is used as it is.
  Context context{*after.location(), &plain};
  // The state {1, 1} has more levels than the pattern has counting symbols, so "(a" is repeated
  // for the second level and the closing ")" comes once at the end.
  EXPECT_EQ(shown(headings_counter.display(t.engine, context, std::nullopt,
                                           Smart<Numbering>(Numbering::pattern("(a)")), false,
                                           test_span(30))),
            "\"(a(a)\"");
  // Without a location in the context, and without `at`.
  EXPECT_EQ(shown(headings_counter.display(t.engine, Context{}, std::nullopt, Smart<Numbering>(), false,
                                           test_span(30))),
            "can only be used when context is known");
}

TEST(CounterDisplay, BothAndAt) {
  Counter page(CounterKey::page());
  TagPlacer placer;
  std::vector<Content> marks;
  for (std::uint64_t p = 1; p <= 4; ++p) {
    marks.push_back(placer.place(metadata(Value::from_int(static_cast<std::int64_t>(p))), p));
  }
  // One entry per page, in page order: pages 1 and 2 have numberings of their own, pages 3 and 4
  // have none.
  auto introspector = placer.build({PageInfo{Numbering::pattern("1 / 1"), std::nullopt},
                                    PageInfo{Numbering::pattern("i"), std::nullopt}, PageInfo{},
                                    PageInfo{}});
  IntrospectionEngine t(*introspector);
  Styles none;
  const StyleChain plain(none);
  Context at_second{*marks[1].location(), &plain};
  // A function receives the current and the final page.
  EXPECT_EQ(shown(page.display(t.engine, at_second, std::nullopt, Smart<Numbering>(Numbering(Func(kAllNumbers))),
                               true, test_span(30))),
            "(2, 4)");
  // Auto takes the page's numbering.
  Context at_first{*marks[0].location(), &plain};
  // With both numbers requested, the pattern "1 / 1" is filled with the current page 1 and the
  // final page 4.
  EXPECT_EQ(shown(page.display(t.engine, at_first, std::nullopt, Smart<Numbering>(), true, test_span(30))),
            "\"1 / 4\"");
  EXPECT_EQ(shown(page.display(t.engine, at_second, std::nullopt, Smart<Numbering>(), false, test_span(30))),
            "\"ii\"");
  // `at` works without a context location, and a function sees that place.
  EXPECT_EQ(shown(page.display(t.engine, Context{}, *marks[3].location(),
                               Smart<Numbering>(Numbering(Func(kWhereCalled))), false, test_span(30))),
            repr(location_value(*marks[3].location())));
  // Page 3 has no numbering and the context carries no styles, so the number appears in plain
  // form.
  EXPECT_EQ(shown(page.display(t.engine, Context{}, *marks[2].location(), Smart<Numbering>(), false,
                               test_span(30))),
            "\"3\"");
}

TEST(CounterDisplay, ShowRuleAndDisplayAt) {
  Counter counter(CounterKey::str(Str("n")));
  TagPlacer placer;
  // The returned content is not needed; the update only has to stand before the mark for reads
  // there to give {4}.
  placer.place(counter.update(CounterUpdate::set(CounterState{4}), test_span(2)));
  Content mark = placer.place(metadata(Value()));
  auto introspector = placer.build();
  IntrospectionEngine t(*introspector);
  Styles none;
  const StyleChain plain(none);
  // The element is given the mark's location because the show rule gets no separate place to read
  // at. There the counter is {4}, which "(i)" turns into "(iv)".
  Content display =
      Content::pack(introspection::CounterDisplayElem{counter, Smart<Numbering>(Numbering::pattern("(i)")), false})
          .located(*mark.location());
  DiagResult<Content> shown_content = counter_display_rule(display, t.engine, plain);
  ASSERT_TRUE(shown_content.has_value());
  EXPECT_EQ(*shown_content, display_content(Value::from_str(Str("(iv)"))));
  // Takes the location and numbering directly, without a context, and reads the same {4}, now
  // shown as "4.".
  DiagResult<Content> at = counter.display_at(t.engine, *mark.location(), plain, Numbering::pattern("1."), test_span(5));
  ASSERT_TRUE(at.has_value());
  EXPECT_EQ(*at, display_content(Value::from_str(Str("4."))));
  // Reading the counter was recorded for the convergence check.
  EXPECT_FALSE(t.sink.introspections().empty());
}

}  // namespace counter_test
}  // namespace selvo::library
