// List markers, outline indents and the paragraph settings given as
// dictionaries: their casts, values, markers by depth, folding and hashing.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/math/primes_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/library/model/list_marker.hpp"
#include "selvo/library/model/outline_indent.hpp"
#include "selvo/library/model/par_values.hpp"
#include "selvo/library/model/supplement.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library {
namespace model_values_test {

using testing::str_value;

Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

// The depth as text: what a marker function in these tests returns.
DiagResult<Value> depth_text(Engine&, const Context&, Args& args) {
  // Takes the depth out of the arguments and, if it is missing or no integer, returns the error
  // from this function at once.
  SELVO_TRY(auto depth, args.expect<std::int64_t>("depth"));
  return Value::from_str(Str("d" + std::to_string(depth)));
}

// The name given here is what repr prints for the function, which is how the cast tables below
// recognise it as "depth-text".
constinit const NativeFuncData kDepthText{.call = &depth_text, .name = "depth-text"};

// Sends a value through the cast and back, so one expected string checks both FromValue and
// into_value. On failure the string is the error message, without any hints.
template <class T>
std::string cast_outcome(const Value& value) {
  auto got = FromValue<T>::cast(value);
  return got ? repr(got->into_value()) : got.error().message;
}

TEST(ListMarker, Casts) {
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // A single marker reads back as bare content, not as an array of one. Array items are displayed
  // one by one, so the integer 2 becomes [2]. None turns into empty content, whereas an empty
  // array is refused, as it would leave no marker to choose for any depth.
  const Case cases[] = {
      {"a string", str_value("-"), "[-]"},
      {"none is an empty marker", Value::none(), "[]"},
      {"content", Value::from_content(Content::pack(text::TextElem{Str("*")})), "[*]"},
      {"an array displays its items", array_of({str_value("a"), Value::from_int(2)}), "([a], [2])"},
      {"an empty array", array_of({}), "array must contain at least one marker"},
      {"a function", func_value(Func(kDepthText)), "depth-text"},
      {"a length", Value::from_length(Length::zero()),
       "expected content, array, or function, found length"},
  };
  for (const Case& c : cases) EXPECT_EQ(cast_outcome<ListMarker>(c.value), c.outcome) << c.name;
}

TEST(ListMarker, ByDepth) {
  testing::TestEngine t;
  // Three markers make the wrap-around visible in the table below.
  const ListMarker three = FromValue<ListMarker>::cast(
                               array_of({str_value("a"), str_value("b"), str_value("c")}))
                               .value();
  const ListMarker by_func = ListMarker(Func(kDepthText));
  struct Case {
    // Points at the markers above, which must outlive the table.
    const ListMarker* marker;
    std::uint64_t depth;
    const char* text;
  };
  // A list is cycled through by depth modulo its length: with three markers depth 3 gives 3 % 3 =
  // 0, so "a", and depth 7 gives 7 % 3 = 1, so "b". A function receives the depth unreduced, so 4
  // gives "d4", and its string result is displayed as content.
  const Case cases[] = {{&three, 0, "a"}, {&three, 2, "c"}, {&three, 3, "a"}, {&three, 7, "b"},
                        {&by_func, 0, "d0"}, {&by_func, 4, "d4"}};
  const StyleChain styles;
  for (const Case& c : cases) {
    DiagResult<Content> marker = c.marker->resolve(t.engine, styles, c.depth);
    // Resolving can fail, as a marker function may return an error, so success is asserted before
    // the content is read.
    ASSERT_TRUE(marker.has_value()) << c.depth;
    EXPECT_EQ(marker->plain_text(), c.text) << c.depth;
  }
}

TEST(ListMarker, EqualityAndHash) {
  // Builds the markers through the cast, so two equal lists here are separately made contents and
  // equality cannot rest on a shared object.
  auto marker = [](std::vector<Value> items) {
    return FromValue<ListMarker>::cast(array_of(std::move(items))).value();
  };
  auto hash_of = [](const ListMarker& m) {
    utils::StableHasher hasher;
    hash_into(hasher, m);
    return hasher.finish128();
  };
  const ListMarker ab = marker({str_value("a"), str_value("b")});
  EXPECT_EQ(ab, marker({str_value("a"), str_value("b")}));
  // Equal markers must hash equally, even when they were built apart.
  EXPECT_EQ(hash_of(ab), hash_of(marker({str_value("a"), str_value("b")})));
  // Order counts as well as contents: the same two markers swapped make a different list, since
  // the depth picks by position.
  EXPECT_NE(ab, marker({str_value("b"), str_value("a")}));
  EXPECT_NE(ab, marker({str_value("a")}));
  EXPECT_NE(hash_of(ab), hash_of(marker({str_value("a")})));
}

TEST(OutlineIndent, Casts) {
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // A length or a ratio is widened to a relative length with the other part at zero, so 2pt reads
  // back as "0% + 2pt" and not as the length given.
  const Case cases[] = {
      {"a length", Value::from_length(Length::from_abs(Abs::pt(2))), "0% + 2pt"},
      {"a ratio", Value::from_ratio(Ratio(0.5)), "50% + 0pt"},
      {"a function", func_value(Func(kDepthText)), "depth-text"},
      {"a string", str_value("x"), "expected relative length or function, found string"},
  };
  for (const Case& c : cases) EXPECT_EQ(cast_outcome<OutlineIndent>(c.value), c.outcome) << c.name;
}


// The values are moved out of the list, which is taken by value for that reason.
Value dict_of(std::vector<std::pair<std::string_view, Value>> entries) {
  Dict dict;
  for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
  return Value::from_dict(std::move(dict));
}

Value pt(double points) { return Value::from_length(Length::from_abs(Abs::pt(points))); }
// Ratios are stored as fractions, so pct(200) is Ratio(2).
Value pct(double percent) { return Value::from_ratio(Ratio(percent / 100)); }

TEST(FirstLineIndent, Casts) {
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // A part that was not given stays unset and is left out when the value is read back: a plain 2pt
  // gives no "all" entry, and an empty dictionary gives "(:)". This keeps "not given" apart from
  // false or zero, which folding depends on. A ratio is refused, as the amount is a plain length.
  const Case cases[] = {
      {"a length is the amount alone", pt(2), "(amount: 2pt)"},
      {"both parts", dict_of({{"amount", pt(1)}, {"all", Value::from_bool(true)}}),
       "(amount: 1pt, all: true)"},
      {"an empty dictionary", dict_of({}), "(:)"},
      {"a bad amount", dict_of({{"amount", Value::from_int(1)}}), "expected length, found integer"},
      {"another key", dict_of({{"all", Value::from_bool(true)}, {"x", Value::none()}}),
       "unexpected key \"x\", valid keys are \"amount\" and \"all\""},
      {"a ratio", pct(5), "expected length or dictionary, found ratio"},
  };
  for (const Case& c : cases) EXPECT_EQ(cast_outcome<FirstLineIndent>(c.value), c.outcome) << c.name;
}

TEST(JustificationLimits, Casts) {
  // Makes the inner dictionary with both bounds. Rows that test a missing or an extra bound spell
  // the dictionary out instead.
  auto bounds = [](Value min, Value max) { return dict_of({{"min", std::move(min)}, {"max", std::move(max)}}); };
  struct Case {
    const char* name;
    Value value;
    const char* outcome;
  };
  // Spacing needs a ratio above zero, so a plain 1pt, whose ratio is 0, is refused; 150% - 1pt
  // passes that check and fails on its length. A tracking minimum may not be above zero. Bounds
  // are not compared with each other, so a minimum of 200% with a maximum of 50% is accepted.
  // Errors about a bound's value name the bound and its entry, while errors about the dictionary's
  // shape stand alone.
  const Case cases[] = {
      {"nothing", dict_of({}), "(:)"},
      {"tracking only", dict_of({{"tracking", bounds(pt(-1), pt(2))}}),
       "(tracking: (min: -1pt, max: 2pt))"},
      {"unordered spacing", dict_of({{"spacing", bounds(pct(200), pct(50))}}),
       "(spacing: (min: 200% + 0pt, max: 50% + 0pt))"},
      {"a plain length as a spacing bound", dict_of({{"spacing", bounds(pt(1), pct(150))}}),
       "`min` value of `spacing` is invalid (ratio must be positive)"},
      {"a spacing maximum below zero", dict_of({{"spacing", bounds(pct(50), Value::from_rel(Rel{Ratio(1.5), Length::from_abs(Abs::pt(-1))}))}}),
       "`max` value of `spacing` is invalid (length must be positive or zero)"},
      {"a positive tracking minimum", dict_of({{"tracking", bounds(pt(1), pt(2))}}),
       "`min` value of `tracking` is invalid (length must be negative or zero)"},
      {"a tracking bound of the wrong type", dict_of({{"tracking", bounds(pt(0), pct(2))}}),
       "`max` value of `tracking` is invalid (expected length, found ratio)"},
      {"a missing bound", dict_of({{"tracking", dict_of({{"min", pt(0)}})}}),
       "dictionary does not contain key \"max\""},
      {"another bound", dict_of({{"tracking", dict_of({{"min", pt(0)}, {"max", pt(0)}, {"mid", pt(0)}})}}),
       "unexpected key \"mid\", valid keys are \"min\" and \"max\""},
      {"an entry that is no dictionary", dict_of({{"spacing", pt(1)}}),
       "expected dictionary, found length"},
      {"another entry", dict_of({{"kerning", pt(1)}}),
       "unexpected key \"kerning\", valid keys are \"spacing\" and \"tracking\""},
      {"not a dictionary", pt(1), "expected dictionary, found length"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cast_outcome<JustificationLimits>(c.value), c.outcome) << c.name;
  }
}

// Each part folds on its own: the inner one where given, else the outer.
TEST(ParValues, FoldPartByPartOverTheDefault) {
  using model::ParElem;
  Styles outer;
  // The two style sets are complementary: the outer one gives only "all" and the spacing, the
  // inner one only the amount and the tracking. Any part lost in folding would show up as a
  // default.
  ParElem::set_first_line_indent(outer, FirstLineIndent{std::nullopt, true});
  ParElem::set_justification_limits(
      outer, JustificationLimits{JustificationLimits::Limits<Rel>{Rel::from_ratio(Ratio(0.5)),
                                                                  Rel::from_ratio(Ratio(2))},
                                 std::nullopt});
  Styles inner;
  ParElem::set_first_line_indent(inner, FirstLineIndent{Length::from_abs(Abs::pt(3)), std::nullopt});
  ParElem::set_justification_limits(
      inner, JustificationLimits{std::nullopt, JustificationLimits::Limits<Length>{
                                                   Length::from_abs(Abs::pt(-1)), Length::zero()}});
  const StyleChain root(outer);
  // The inner styles are chained onto the outer ones, so their parts are looked at first.
  const StyleChain chain = root.chain(inner);
  // The 3pt comes from the inner rule and the true from the outer one.
  EXPECT_EQ(repr(get_par_first_line_indent(chain).into_value()), "(amount: 3pt, all: true)");
  // With no rules at all, the parts come from the default, which has both of them set.
  EXPECT_EQ(repr(get_par_first_line_indent(StyleChain()).into_value()), "(amount: 0pt, all: false)");
  EXPECT_EQ(repr(get_par_justification_limits(chain).into_value()),
            "(\n  spacing: (min: 50% + 0pt, max: 200% + 0pt),\n  tracking: (min: -1pt, max: 0pt),\n)");
  // Here nothing gives the spacing, so its bounds come from the default, while the tracking still
  // comes from the rule.
  EXPECT_EQ(repr(get_par_justification_limits(StyleChain(inner)).into_value()),
            "(\n  spacing: (min: 66.67% + 0pt, max: 150% + 0pt),\n  tracking: (min: -1pt, max: 0pt),\n)");
}

// The depths given without making the values are those of the values.
TEST(ParValues, DepthsAreThoseOfTheirValues) {
  using Spacing = JustificationLimits::Limits<Rel>;
  using Tracking = JustificationLimits::Limits<Length>;
  const Spacing spacing{Rel::from_ratio(Ratio(0.5)), Rel::from_ratio(Ratio(2))};
  const Tracking tracking{Length::from_abs(Abs::pt(-1)), Length::zero()};
  // Covers the four combinations of the two optional parts: neither, each one alone, and both.
  const JustificationLimits limits[] = {
      {}, {spacing, std::nullopt}, {std::nullopt, tracking}, {spacing, tracking}};
  for (const JustificationLimits& given : limits) {
    // The depth is computed in two ways that must agree: nesting_depth works on the settings
    // directly, while field_value builds the whole value and measures it. A change to the shape of
    // the dictionary therefore has to be made in both.
    EXPECT_EQ(nesting_depth(given), field_value(given).depth()) << given.debug();
  }
  // One indent has both parts unset and one has both set, so the empty dictionary is measured as
  // well as the filled one.
  const FirstLineIndent indents[] = {{}, {Length::from_abs(Abs::pt(3)), true}};
  for (const FirstLineIndent& given : indents) {
    EXPECT_EQ(nesting_depth(given), field_value(given).depth()) << given.debug();
  }
}


DiagResult<Value> returns_none(Engine&, const Context&, Args& args) {
  // Drops the arguments it was called with, because it reads none of them and they would otherwise
  // be left over after the call.
  args.items.clear();
  return Value::none();
}
DiagResult<Value> returns_name(Engine&, const Context&, Args& args) {
  // The element is taken as content, so its plain text can go into the result: the element "x"
  // gives "Fig. x".
  SELVO_TRY(auto element, args.expect<Content>("element"));
  return Value::from_str(Str("Fig. " + element.plain_text()));
}
constinit const NativeFuncData kReturnsNone{.call = &returns_none, .name = "returns-none"};
constinit const NativeFuncData kReturnsName{.call = &returns_name, .name = "returns-name"};

// A supplement's content is itself; a function's result is displayed.
TEST(Supplement, Resolve) {
  testing::TestEngine t;
  const StyleChain styles;
  const Content element = Content::pack(text::TextElem{Str("x")});
  struct Case {
    const char* name;
    Supplement supplement;
    const char* shown;
  };
  // Plain content ignores the element it is resolved for. A function is called with the element,
  // and its result is displayed, so a string becomes text and none becomes empty content rather
  // than an error.
  const Case cases[] = {
      {"content", Supplement(Content::pack(text::TextElem{Str("Table")})), "[Table]"},
      {"a function giving a string", Supplement(Func(kReturnsName)), "[Fig. x]"},
      {"a function giving none", Supplement(Func(kReturnsNone)), "[]"},
  };
  for (const Case& c : cases) {
    DiagResult<Content> shown = c.supplement.resolve(t.engine, styles, element);
    ASSERT_TRUE(shown.has_value()) << c.name;
    EXPECT_EQ(repr(Value::from_content(*shown)), c.shown) << c.name;
  }
}


// What the field accessors answer for fields of the plain value kinds: unset
// is nothing (not none), auto and none are values, counts past the signed
// range read as floats.
TEST(ValueKindFields, HasAndGet) {
  model::QuoteElem quote_auto;
  // A default Smart is auto. Assigning it makes the field set, unlike in a freshly made QuoteElem,
  // where the field is unset.
  quote_auto.quotes = Smart<bool>();
  model::QuoteElem quote_label;
  quote_label.attribution = std::optional<Attribution>(Attribution(Label(utils::PicoStr::intern("src"))));
  model::OutlineElem outline_none;
  // The typed empty optional sets the depth to none. The element made without this line has no
  // depth at all, and the table tells the two apart.
  outline_none.depth = std::optional<NonZeroU64>();
  math::EquationElem block;
  block.block = true;
  struct Case {
    const char* name;
    Content content;
    std::string_view field;
    const char* value;  // null: unset
  };
  // The last count is 2^64 - 1, which does not fit a signed 64-bit integer and reads as the float
  // nearest to it. The count 3 fits and stays an integer.
  const Case cases[] = {
      {"quotes unset", Content::pack(model::QuoteElem{}), "quotes", nullptr},
      {"quotes auto", Content::pack(quote_auto), "quotes", "auto"},
      {"attribution as a label", Content::pack(quote_label), "attribution", "<src>"},
      {"outline depth unset", Content::pack(model::OutlineElem{}), "depth", nullptr},
      {"outline depth none", Content::pack(outline_none), "depth", "none"},
      {"equation block unset", Content::pack(math::EquationElem{}), "block", nullptr},
      {"equation block set", Content::pack(block), "block", "true"},
      {"a small count", Content::pack(math::PrimesElem{3}), "count", "3"},
      {"a count past the signed range", Content::pack(math::PrimesElem{~std::uint64_t{0}}), "count",
       "1.8446744073709552e19"},
  };
  for (const Case& c : cases) {
    // The id found by name is also the index into the kind's field table. It is dereferenced
    // unchecked, so each name in the table above must be a real field of its element.
    const ElementField& field = c.content.vtable().fields[*c.content.elem().field_id(c.field)];
    // has and get must agree: a null expectation means has is false and get returns nothing, while
    // auto and none count as present.
    EXPECT_EQ(field.has(c.content), c.value != nullptr) << c.name;
    std::optional<Value> got = field.get(c.content);
    // Unset is spelled "nothing" on both sides, so it cannot be confused with the value none and
    // the null pointer is not turned into a string.
    EXPECT_EQ(got ? repr(*got) : "nothing", c.value != nullptr ? c.value : "nothing") << c.name;
  }
}

}  // namespace model_values_test
}  // namespace selvo::library
