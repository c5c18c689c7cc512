// The values that math and model fields store: what their casts give, how
// they read back as values, and how set rules combine them along a chain.

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "nested_styles.hpp"
#include "selvo/library/elements/math/mat_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/math/values.hpp"
#include "selvo/library/model/attribution.hpp"
#include "selvo/library/model/figure_kind.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library {
namespace field_values_test {

Length pt(double points) { return Length::from_abs(Abs::pt(points)); }
Value str_value(std::string_view text) { return Value::from_str(Str(text)); }
Value array_of(std::vector<Value> items) { return Value::from_array(Array(std::move(items))); }

template <class T>
T cast_ok(const Value& value) {
  auto cast = FromValue<T>::cast(value);
  if (!cast.has_value()) throw std::runtime_error("cast failed: " + cast.error().message);
  return std::move(cast).value();
}

// The pair a cast gives, as the code points of its two delimiters (0 for
// none).
std::pair<char32_t, char32_t> pair_of(const Value& value) {
  auto cast = FromValue<DelimiterPair>::cast(value);
  EXPECT_TRUE(cast.has_value());
  if (!cast.has_value()) return {};
  return {cast->open.c.value_or(0), cast->close.c.value_or(0)};
}

TEST(Delimiters, OneDelimiterFindsItsCounterpart) {
  struct Case {
    Value given;
    char32_t open;
    char32_t close;
  };
  const Case cases[] = {
      {str_value("["), U'[', U']'},
      {str_value("]"), U']', U'['},
      {str_value("{"), U'{', U'}'},
      {str_value("}"), U'}', U'{'},
      {str_value("|"), U'|', U'|'},
      {Value(), 0, 0},
      {str_value(")"), U')', U'('},
      {str_value("("), U'(', U')'},
      {str_value("\u27E8"), U'\u27E8', U'\u27E9'},
      {str_value("\u23B0"), U'\u23B0', U'\u23B1'},
      {str_value("\u27C5"), U'\u27C5', U'\u27C6'},
      {str_value("\u23B1"), U'\u23B1', U'\u23B0'},
      {str_value("\u27C6"), U'\u27C6', U'\u27C5'},
      {Value::from_symbol(Symbol::plain("\u2016")), U'\u2016', U'\u2016'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(repr(c.given));
    EXPECT_EQ(pair_of(c.given), std::make_pair(c.open, c.close));
  }
}

TEST(Delimiters, TwoAreTakenAsTheyAre) {
  EXPECT_EQ(pair_of(array_of({str_value("("), Value()})), std::make_pair(U'(', char32_t{0}));
  EXPECT_EQ(pair_of(array_of({str_value("]"), str_value("[")})), std::make_pair(U']', U'['));
}

TEST(Delimiters, ReadBackAsAnArrayOfTwo) {
  EXPECT_EQ(repr(into_value(DelimiterPair{{U'('}, {U')'}})), "(\"(\", \")\")");
  EXPECT_EQ(repr(into_value(DelimiterPair{{U'['}, {}})), "(\"[\", none)");
}

TEST(Augments, ReadBackAsAnIntegerOrADictionary) {
  struct Case {
    Value given;
    std::string shown;
  };
  auto dict_of = [](std::vector<std::pair<std::string_view, Value>> entries) {
    Dict dict;
    for (auto& [key, value] : entries) dict.insert(Str(key), std::move(value));
    return Value::from_dict(std::move(dict));
  };
  const Case cases[] = {
      {Value::from_int(2), "2"},
      {dict_of({{"vline", Value::from_int(2)}}), "2"},
      {dict_of({{"vline", array_of({Value::from_int(2)})}}), "2"},
      {dict_of({{"hline", Value::from_int(1)}}), "(hline: (1,), vline: (), stroke: auto)"},
      {dict_of({{"other", Value::from_int(1)}}), "(hline: (), vline: (), stroke: auto)"},
      {dict_of({{"vline", array_of({Value::from_int(1), Value::from_int(-1)})}}),
       "(hline: (), vline: (1, -1), stroke: auto)"},
      {dict_of({{"vline", Value::from_int(1)}, {"stroke", Value::from_length(pt(2))}}),
       "(hline: (), vline: (1,), stroke: 2pt)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(repr(into_value(cast_ok<Augment>(c.given))), c.shown);
  }
}

TEST(Augments, OneOffsetIsOneOffsetHoweverGiven) {
  EXPECT_EQ(AugmentOffsets(3), AugmentOffsets(std::vector<std::int64_t>{3}));
  EXPECT_NE(AugmentOffsets(3), AugmentOffsets(std::vector<std::int64_t>{3, 3}));
  EXPECT_TRUE(AugmentOffsets(std::vector<std::int64_t>{}).empty());
  EXPECT_EQ(AugmentOffsets(std::vector<std::int64_t>{1, 2}).items().size(), 2U);
}

Stroke<Length> red() {
  Stroke<Length> stroke;
  stroke.paint = Paint(colors::kRed);
  return stroke;
}

Stroke<Length> thick(double points) { return Stroke<Length>::with_thickness(pt(points)); }

template <class T>
using Nested = NestedStyles<T>;

TEST(Augments, FoldKeepsTheInnerLines) {
  using math::MatElem;
  const Augment outer_red{AugmentOffsets(5), AugmentOffsets(4), red()};
  const Augment inner_lines{{}, AugmentOffsets(1), {}};
  const Augment inner_thick{{}, AugmentOffsets(2), thick(2)};
  struct Case {
    const char* label;
    std::vector<std::optional<Augment>> values;  // outermost first
    std::optional<Augment> expected;
  };
  const Case cases[] = {
      {"no rule", {}, std::nullopt},
      {"lines inside a red stroke", {outer_red, inner_lines}, Augment{{}, AugmentOffsets(1), red()}},
      {"a stroke inside auto", {inner_lines, inner_thick}, inner_thick},
      {"strokes fold part by part", {outer_red, inner_thick},
       Augment{{}, AugmentOffsets(2), thick(2).fold(red())}},
      {"none inside", {outer_red, std::nullopt}, std::nullopt},
      {"none outside", {std::nullopt, inner_lines}, inner_lines},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Nested<std::optional<Augment>> nested(c.values, &MatElem::set_augment);
    EXPECT_EQ(get_mat_augment(nested.chain()), c.expected);
  }
}

TEST(ModelValues, ValueForms) {
  const Label label(utils::PicoStr::intern("source"));
  EXPECT_EQ(field_value(Attribution(label)), Value::from_label(label));
  const Content body = Content::pack(text::TextElem{Str("A")});
  EXPECT_EQ(field_value(Attribution(body)), Value::from_content(body));
  EXPECT_EQ(repr(into_value(FigureKind(Str("algorithm")))), "\"algorithm\"");
  EXPECT_EQ(repr(into_value(FigureKind(model::TableElem::elem()))), "table");
  EXPECT_EQ(repr(into_value(CancelAngle(Angle::deg(30)))), "30deg");
}

TEST(ModelValues, CastsKeepWhatWasGiven) {
  auto attribution = cast_ok<Attribution>(Value::from_label(Label(utils::PicoStr::intern("a"))));
  EXPECT_TRUE(attribution.as_label().has_value());
  EXPECT_NE(cast_ok<Attribution>(str_value("A")).as_content(), nullptr);
  const FigureKind table = cast_ok<FigureKind>(Value::from_func(Func::element(model::TableElem::elem())));
  ASSERT_NE(table.as_elem(), nullptr);
  EXPECT_EQ(*table.as_elem(), model::TableElem::elem());
  const FigureKind named = cast_ok<FigureKind>(str_value("algorithm"));
  ASSERT_NE(named.as_name(), nullptr);
  EXPECT_EQ(named.as_name()->view(), "algorithm");
  // A string is a name, never the element of that name.
  EXPECT_EQ(cast_ok<FigureKind>(str_value("table")).as_elem(), nullptr);
  ASSERT_NE(cast_ok<CancelAngle>(Value::from_angle(Angle::deg(10))).as_angle(), nullptr);
}

}  // namespace field_values_test
}  // namespace selvo::library
