/*
 * Runs the operators on values of many kinds and compares the outcome with an expected text. Short
 * builders make the operands, `check` sends a table of cases through one binary operator, and
 * `show` turns either a result or an error into a string. The tables mix pairs that work with
 * pairs that must be refused, so the wording of the messages and the order in which they name the
 * operands are fixed as well. What such a text cannot show, such as equality of values, untouched
 * copies and hashes, is tested by direct calls.
 */
#include "selvo/library/foundations/ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/gradient.hpp"

namespace selvo::library {
namespace ops_test {

// One case of a binary operator: the operands and either the expected
// result's representation (with its type's short name before a colon) or
// the expected message.
struct BinCase {
  Value lhs;
  Value rhs;
  std::string expected;
};

// An error is reduced to its message and a value to type name and representation, so 1 + 2 shows
// as `int:3`. The type name matters where values print alike: a string result and a decimal result
// can never pass for each other, and a result of the wrong kind fails the case.
std::string show(const ops::Result& r) {
  if (!r) return r.error().message;
  return std::string(r->ty().short_name()) + ":" + repr(*r);
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value f(double v) { return Value::from_float(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value b(bool v) { return Value::from_bool(v); }
// The parse result is dereferenced unchecked, so the text must be a valid decimal. Its trailing
// zeros matter: `1.00` divided by `1` is expected to print as `1.00`.
Value d(std::string_view v) { return Value::from_decimal(*Decimal::parse(v)); }
// The parts are seconds and nanoseconds; `dur(86400)` is one day and `dur(1, 5)` is five
// nanoseconds more than a second.
Value dur(std::int64_t secs, std::int64_t nanos = 0) {
  return Value::from_duration(*Duration::from_parts(secs, nanos));
}
// A date without a time; the next builder makes a time without a date. Both are of the datetime
// kind, so the refusals to subtract or compare a date and a time depend on which parts are set,
// not on the kind.
Value date(int y, int m, int day) { return Value::from_datetime(*Datetime::from_ymd(y, m, day)); }
Value time_of_day(int h, int m, int sec) { return Value::from_datetime(*Datetime::from_hms(h, m, sec)); }
Value bytes(std::vector<std::uint8_t> v) { return Value::from_bytes(Bytes(std::move(v))); }
Value arr(std::initializer_list<Value> items) { return Value::from_array(Array(items)); }
Value sym(std::string_view text) { return Value::from_symbol(Symbol::plain(text)); }
Value none() { return Value::none(); }
Value type_of(Kind k) { return Value::from_type(Type::of(k)); }
// Units of layout: points and ems, percentages, degrees and fractions.
Value len(double points, double ems) { return Value::from_length({Abs::pt(points), Em(ems)}); }
// This and the next builder leave the other part of the length at zero, so `pt(0)` and `em(0)` are
// the same length while `pt(1)` and `em(1)` cannot be ordered.
Value pt(double points) { return len(points, 0); }
Value em(double ems) { return len(0, ems); }
// The ratio is stored as a share of one: `pct(50)` holds 0.5 and prints as `50%`.
Value pct(double percent) { return Value::from_ratio(Ratio(percent / 100)); }
// The result is a relative length even when one part is zero. `rel(0, 1)` is therefore a different
// kind from `pt(1)`, and `rel(50, 0)` from `pct(50)`, which lets the tables test how the kinds
// mix.
Value rel(double percent, double points, double ems = 0) {
  return Value::from_rel({Ratio(percent / 100), {Abs::pt(points), Em(ems)}});
}
Value deg(double degrees) { return Value::from_angle(Angle::deg(degrees)); }
Value fr(double shares) { return Value::from_fr(Fr(shares)); }
// Two calls give two separate gradients with identical content, as the equality cases need.
Value red_to_blue() {
  return Value::from_gradient(Gradient(LinearGradient{
      {{Color(colors::kRed), Ratio(0)}, {Color(colors::kBlue), Ratio(1)}}, Angle::zero(),
      ProcessColorSpace::Oklab, std::nullopt, true}));
}

// NaN differs from itself, so results holding it can only be compared through their text,
// `float.nan`.
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The operator is a template parameter, so lambdas can be passed as well as functions. The
// expectation does not stop at a mismatch; one run reports all failing rows of a table, each named
// by its two operands.
template <class Op>
void check(const char* op_name, Op op, const std::vector<BinCase>& cases) {
  for (const BinCase& c : cases) {
    EXPECT_EQ(show(op(c.lhs, c.rhs)), c.expected)
        << op_name << " " << repr(c.lhs) << ", " << repr(c.rhs);
  }
}

// Adding none gives back the other operand, on either side. An integer joins the kind of its
// partner, so 1 + 0.5 is a float or a decimal, but a float and a decimal refuse each other.
// Integers and decimals that leave their range give an error instead of wrapping or rounding.
TEST(Ops, Add) {
  // The key `b` is in both dictionaries; the sum keeps the right side's 3.
  Dict left{{Str("a"), i(1)}, {Str("b"), i(2)}};
  Dict right{{Str("b"), i(3)}, {Str("c"), i(4)}};
  // A length, a ratio and a relative length may be mixed, and the result widens to a relative
  // length: `rel(10, 1)` plus `rel(5, 0, 1)` adds part by part to 15% + 1pt + 1em. Two ratios stay
  // a ratio. A day added to 31 January 2024 gives 1 February, with the operands in either order.
  check("add", ops::add,
        {
            {i(1), none(), "int:1"},
            {none(), s("a"), "str:\"a\""},
            {none(), none(), "none:none"},
            {i(1), i(2), "int:3"},
            {i(INT64_MAX), i(1), "value is too large"},
            {i(1), f(0.5), "float:1.5"},
            {f(0.5), i(1), "float:1.5"},
            {f(0.5), f(0.25), "float:0.75"},
            {i(1), d("0.5"), "decimal:decimal(\"1.5\")"},
            {d("0.5"), i(1), "decimal:decimal(\"1.5\")"},
            {d("0.5"), d("0.25"), "decimal:decimal(\"0.75\")"},
            {d("79228162514264337593543950335"), i(1), "value is too large"},
            {f(1.0), d("1"), "cannot add float and decimal"},
            {sym("a"), sym("b"), "str:\"ab\""},
            {sym("a"), s("b"), "str:\"ab\""},
            {s("a"), sym("b"), "str:\"ab\""},
            {s("a"), s("b"), "str:\"ab\""},
            {bytes({1}), bytes({2}), "bytes:bytes(2)"},
            {date(2024, 1, 31), dur(86400), "datetime:datetime(year: 2024, month: 2, day: 1)"},
            {dur(86400), date(2024, 1, 31), "datetime:datetime(year: 2024, month: 2, day: 1)"},
            {dur(60), dur(30), "duration:duration(minutes: 1, seconds: 30)"},
            {arr({i(1)}), arr({i(2)}), "array:(1, 2)"},
            {Value::from_dict(left), Value::from_dict(right), "dictionary:(a: 1, b: 3, c: 4)"},
            {s("a"), i(1), "cannot add string and integer"},
            {b(true), b(false), "cannot add boolean and boolean"},
            {dur(1), i(1), "cannot add duration and integer"},
            {type_of(Kind::Int), type_of(Kind::Int), "cannot add type and type"},
            {pt(1), pt(2), "length:3pt"},
            {pt(2), em(1), "length:2pt + 1em"},
            {pt(1), none(), "length:1pt"},
            {pt(1), pct(10), "relative:10% + 1pt"},
            {pct(10), pt(1), "relative:10% + 1pt"},
            {pt(1), rel(10, 2), "relative:10% + 3pt"},
            {pct(10), pct(20), "ratio:30%"},
            {pct(10), rel(20, 1), "relative:30% + 1pt"},
            {rel(10, 1), pt(1), "relative:10% + 2pt"},
            {rel(10, 1), pct(5), "relative:15% + 1pt"},
            {rel(10, 1), rel(5, 0, 1), "relative:15% + 1pt + 1em"},
            {deg(30), deg(15), "angle:45deg"},
            {fr(1), fr(2), "fraction:3fr"},
            {pt(1), i(1), "cannot add length and integer"},
            {i(1), pt(1), "cannot add integer and length"},
            {deg(1), pt(1), "cannot add angle and length"},
            {fr(1), pct(1), "cannot add fraction and ratio"},
            {deg(1), rel(1, 1), "cannot add angle and relative length"},
        });
}

// A horizontal and a vertical alignment combine into a 2D one. Two on the same axis are refused,
// and so is anything added to an alignment that already has both axes.
TEST(Ops, AddAlignments) {
  const Value left = into_value(HAlignment::Left);
  const Value right = into_value(HAlignment::Right);
  const Value top = into_value(VAlignment::Top);
  const Value bottom = into_value(VAlignment::Bottom);
  // Made with the operator under test and dereferenced unchecked; if left + top failed, the later
  // rows would have no operand.
  const Value left_top = *ops::add(left, top);
  const Value regex = Regex::compile("a")->into_value();
  // The combined value prints its horizontal part first, whichever came first. The messages for
  // one axis with a 2D alignment do not follow the operand order either: `left_top, right` and
  // `right, left_top` give the same text.
  check("+", ops::add,
        {
            {left, top, "alignment:left + top"},
            {top, left, "alignment:left + top"},
            {top, bottom, "cannot add two vertical alignments"},
            {left, right, "cannot add two horizontal alignments"},
            {left_top, right, "cannot add a horizontal and a 2D alignment"},
            {right, left_top, "cannot add a horizontal and a 2D alignment"},
            {left_top, bottom, "cannot add a vertical and a 2D alignment"},
            {left_top, left_top, "cannot add two 2D alignments"},
            {left, regex, "cannot add alignment and regex"},
            {regex, regex, "cannot add regex and regex"},
        });
  // The table compares only printed text; this compares the two values themselves.
  EXPECT_EQ(*ops::add(left, top), *ops::add(top, left));
}

// Unlike in addition, none is not neutral here and is refused on both sides. Order matters too: a
// datetime minus a duration is a datetime, but a duration minus a datetime is an error, although
// their sum works both ways.
TEST(Ops, Sub) {
  // Two dates give a duration: 8 January minus 1 January is seven days, printed as one week. For
  // units, a part missing on the left counts as zero, so `pt(1)` minus `rel(10, 3)` is -10% and
  // 1pt - 3pt = -2pt. Parts that cancel disappear: 2pt + 1em minus 2pt leaves a plain 1em.
  check("sub", ops::sub,
        {
            {i(3), i(5), "int:-2"},
            {i(INT64_MIN), i(1), "value is too large"},
            {i(1), f(0.5), "float:0.5"},
            {f(1.0), i(2), "float:-1.0"},
            {f(1.0), f(0.5), "float:0.5"},
            {i(1), d("0.5"), "decimal:decimal(\"0.5\")"},
            {d("1.5"), i(1), "decimal:decimal(\"0.5\")"},
            {d("1.5"), d("0.25"), "decimal:decimal(\"1.25\")"},
            {date(2024, 1, 8), date(2024, 1, 1), "duration:duration(weeks: 1)"},
            {date(2024, 1, 1), time_of_day(1, 0, 0), "cannot subtract time from date"},
            {date(2024, 1, 1), dur(86400), "datetime:datetime(year: 2023, month: 12, day: 31)"},
            {dur(90), dur(30), "duration:duration(minutes: 1)"},
            {none(), i(1), "cannot subtract integer from none"},
            {s("a"), i(1), "cannot subtract integer from string"},
            {i(1), none(), "cannot subtract none from integer"},
            {dur(1), date(2024, 1, 1), "cannot subtract datetime from duration"},
            {len(2, 1), pt(2), "length:1em"},
            {pt(1), pct(10), "relative:-10% + 1pt"},
            {pt(1), rel(10, 3), "relative:-10% + -2pt"},
            {pct(10), pt(1), "relative:10% + -1pt"},
            {pct(30), rel(10, 1), "relative:20% + -1pt"},
            {rel(30, 2), pt(1), "relative:30% + 1pt"},
            {rel(30, 2), pct(10), "relative:20% + 2pt"},
            {rel(30, 2), rel(10, 1), "relative:20% + 1pt"},
            {deg(90), deg(45), "angle:45deg"},
            {pct(50), pct(20), "ratio:30%"},
            {fr(3), fr(1), "fraction:2fr"},
            // Infinity minus infinity is no NaN but zero.
            {pt(kInf), pt(kInf), "length:0pt"},
            {pt(1), none(), "cannot subtract none from length"},
            {pt(1), deg(1), "cannot subtract angle from length"},
            {fr(1), pt(1), "cannot subtract length from fraction"},
        });
}

// An integer repeats a string or an array, on either side; a negative count is an error and a zero
// count gives an empty string. A float cannot be a count, though it can scale a duration: 60
// seconds times 1.5 is a minute and a half. Decimals keep their digits, so 2 times 1.5 prints as
// 3.0.
TEST(Ops, Mul) {
  // A number or a ratio scales every part of a unit: `rel(10, 2)` times 50% is 5% + 1pt, and 50%
  // times 50% is 25%. Two lengths, two angles or two fractions have no product. Infinity times
  // zero is NaN in floating point, which is why an infinite length times 0 is expected to come out
  // as 0pt.
  check("mul", ops::mul,
        {
            {i(6), i(7), "int:42"},
            {i(INT64_MAX), i(2), "value is too large"},
            {i(2), f(0.25), "float:0.5"},
            {f(0.25), i(2), "float:0.5"},
            {f(0.5), f(0.5), "float:0.25"},
            {i(2), s("ab"), "str:\"abab\""},
            {s("ab"), i(2), "str:\"abab\""},
            {s("ab"), i(0), "str:\"\""},
            {i(-1), s("ab"), "number must be at least zero"},
            {f(2.0), s("ab"), "cannot multiply float with string"},
            {i(2), d("1.5"), "decimal:decimal(\"3.0\")"},
            {d("1.5"), i(2), "decimal:decimal(\"3.0\")"},
            {d("1.5"), d("1.5"), "decimal:decimal(\"2.25\")"},
            {d("79228162514264337593543950335"), i(2), "value is too large"},
            {i(2), dur(30), "duration:duration(minutes: 1)"},
            {f(0.5), dur(60), "duration:duration(seconds: 30)"},
            {dur(60), i(2), "duration:duration(minutes: 2)"},
            {dur(60), f(1.5), "duration:duration(minutes: 1, seconds: 30)"},
            {i(2), arr({i(1)}), "array:(1, 1)"},
            {arr({i(1), i(2)}), i(2), "array:(1, 2, 1, 2)"},
            {arr({i(1)}), i(-3), "number must be at least zero"},
            {dur(1), dur(1), "cannot multiply duration with duration"},
            {s("a"), s("b"), "cannot multiply string with string"},
            {i(2), pt(3), "length:6pt"},
            {i(-1), pt(3), "length:-3pt"},
            {f(0.5), len(2, 1), "length:1pt + 0.5em"},
            {pt(2), i(3), "length:6pt"},
            {pt(2), pct(50), "length:1pt"},
            {pct(50), pt(2), "length:1pt"},
            {deg(10), f(1.5), "angle:15deg"},
            {deg(10), pct(50), "angle:5deg"},
            {pct(50), deg(90), "angle:45deg"},
            {pct(50), pct(50), "ratio:25%"},
            {pct(50), i(2), "ratio:100%"},
            {i(2), pct(50), "ratio:100%"},
            {f(0.5), pct(50), "ratio:25%"},
            {pct(50), rel(10, 2), "relative:5% + 1pt"},
            {rel(10, 2), i(2), "relative:20% + 4pt"},
            {rel(10, 2), pct(50), "relative:5% + 1pt"},
            {f(2), rel(10, 2, 1), "relative:20% + 4pt + 2em"},
            {fr(1), f(0.5), "fraction:0.5fr"},
            {pct(50), fr(2), "fraction:1fr"},
            // No NaN gets into a length; an overflow stays infinite.
            {pt(0), f(kNan), "length:0pt"},
            {pt(kInf), i(0), "length:0pt"},
            {pt(1e300), f(1e300), "length:float.inf * 1pt"},
            {pt(1), pt(1), "cannot multiply length with length"},
            {deg(1), pt(1), "cannot multiply angle with length"},
            {fr(1), fr(1), "cannot multiply fraction with fraction"},
            {pt(1), d("2"), "cannot multiply length with decimal"},
            {i(2), Value::from_dict(Dict{}), "cannot multiply integer with dictionary"},
        });
}

// Huge repeats must come back as an error with the count in the message. Were the memory requested
// first, the test itself could run out of it.
TEST(Ops, RepeatsThatWouldExhaustMemoryFail) {
  // Two bytes times the largest 64-bit integer overflows the length computation.
  EXPECT_EQ(show(ops::mul(s("ab"), i(INT64_MAX))),
            "cannot repeat this string 9223372036854775807 times");
  // One byte times 2^40 fits easily in 64 bits and is still refused, so a check for arithmetic
  // overflow alone would not pass. The 1 is widened before the shift because a shift by 40 needs
  // more than 32 bits.
  EXPECT_EQ(show(ops::mul(i(std::int64_t{1} << 40), s("x"))),
            "cannot repeat this string 1099511627776 times");
  EXPECT_EQ(show(ops::mul(arr({i(1)}), i(INT64_MAX))),
            "cannot repeat this array 9223372036854775807 times");
  // Repeating nothing is cheap whatever the count.
  EXPECT_EQ(show(ops::mul(s(""), i(INT64_MAX))), "str:\"\"");
  EXPECT_EQ(show(ops::mul(arr({}), i(INT64_MAX))), "array:()");
}

// Two integers divide into a float even when nothing remains: 6 / 3 is 2.0. An integer with a
// decimal stays a decimal, and one third is cut at 28 digits. A divisor of -0.0 or 0.00 counts as
// zero, while NaN does not and gives NaN.
TEST(Ops, Div) {
  // Dividing a unit by its own kind gives a plain float. Two lengths need a common unit: 2em / 1em
  // is 2.0, 1em / 1pt is refused, and a zero length fits either, so 0pt / 4em is 0.0. A relative
  // length divides with a length only if its ratio is zero, and with a ratio only if its length is
  // zero: `rel(0, 1)` by `pt(2)` is 0.5, `rel(10, 1)` by `pt(1)` is refused.
  check("div", ops::div,
        {
            {i(7), i(2), "float:3.5"},
            {i(6), i(3), "float:2.0"},
            {i(1), f(0.5), "float:2.0"},
            {f(1.0), i(4), "float:0.25"},
            {f(1.0), f(4.0), "float:0.25"},
            {i(1), d("4"), "decimal:decimal(\"0.25\")"},
            {d("1"), i(3), "decimal:decimal(\"0.3333333333333333333333333333\")"},
            {d("1.00"), d("1"), "decimal:decimal(\"1.00\")"},
            {dur(60), i(2), "duration:duration(seconds: 30)"},
            {dur(60), f(0.5), "duration:duration(minutes: 2)"},
            {dur(90), dur(60), "float:1.5"},
            {i(5), i(0), "cannot divide by zero"},
            {s("a"), i(0), "cannot divide by zero"},
            {f(1.0), f(0.0), "cannot divide by zero"},
            {i(1), f(-0.0), "cannot divide by zero"},
            {d("1"), d("0.00"), "cannot divide by zero"},
            {dur(1), dur(0), "cannot divide by zero"},
            {f(1.0), f(kNan), "float:float.nan"},
            {s("a"), i(2), "cannot divide string by integer"},
            {f(1.0), d("1"), "cannot divide float by decimal"},
            {i(1), dur(1), "cannot divide integer by duration"},
            {pt(2), pt(1), "float:2.0"},
            {em(2), em(1), "float:2.0"},
            {pt(0), em(4), "float:0.0"},
            {em(1), pt(1), "cannot divide these two lengths"},
            {len(1, 1), pt(1), "cannot divide these two lengths"},
            {rel(0, 1), pt(2), "float:0.5"},
            {rel(0, 0, 1), pt(2), "cannot divide these two lengths"},
            {rel(10, 1), pt(1), "cannot divide relative length by length"},
            {pt(1), rel(0, 2), "float:0.5"},
            {pt(1), rel(10, 2), "cannot divide length by relative length"},
            {rel(50, 0), rel(25, 0), "float:2.0"},
            {rel(50, 1), rel(25, 0), "cannot divide these two relative lengths"},
            {rel(0, 2), rel(0, 1), "float:2.0"},
            {rel(0, 2), rel(0, 0, 1), "cannot divide these two relative lengths"},
            {pct(50), rel(25, 0), "float:2.0"},
            {pct(50), rel(25, 1), "cannot divide ratio by relative length"},
            {rel(50, 0), pct(25), "float:2.0"},
            {rel(50, 1), pct(25), "cannot divide relative length by ratio"},
            {deg(90), deg(45), "float:2.0"},
            {pct(50), pct(25), "float:2.0"},
            {fr(3), fr(2), "float:1.5"},
            {pt(3), i(2), "length:1.5pt"},
            {len(3, 1), f(2), "length:1.5pt + 0.5em"},
            {deg(90), i(2), "angle:45deg"},
            {pct(50), f(2), "ratio:25%"},
            {rel(50, 2), i(2), "relative:25% + 1pt"},
            {fr(1), i(4), "fraction:0.25fr"},
            {pt(1), f(kNan), "length:0pt"},
            {pt(1), f(kInf), "length:0pt"},
            {pt(1), pct(50), "cannot divide length by ratio"},
            {deg(1), pt(1), "cannot divide angle by length"},
            {i(1), pt(1), "cannot divide integer by length"},
            // Zero divisors of every unit, tested before the pair.
            {pt(1), pt(0), "cannot divide by zero"},
            {pt(1), Value::from_length(-Length()), "cannot divide by zero"},
            {s("a"), deg(0), "cannot divide by zero"},
            {pt(1), pct(0), "cannot divide by zero"},
            {pt(1), rel(0, 0), "cannot divide by zero"},
            {fr(1), fr(0), "cannot divide by zero"},
        });
}

// Puts one operand through all three unary operators. Every kind that refuses an operator has its
// own message, and the texts are compared whole, including whether they say `unary`.
TEST(Ops, Unary) {
  struct Case {
    Value operand;
    std::string pos;
    std::string neg;
    // The trailing underscore is needed because `not` is a reserved word in C++.
    std::string not_;
  };
  // The smallest 64-bit integer has no positive counterpart, so its negation is too large while
  // `+` returns it unchanged. Negating the float 0.0 shows the sign as -0.0, but a zero length
  // still prints as 0pt. A duration can be negated, part by part, yet takes no `+`.
  const std::vector<Case> cases = {
      {i(5), "int:5", "int:-5", "cannot apply 'not' to integer"},
      {i(INT64_MIN), "int:-9223372036854775808", "value is too large",
       "cannot apply 'not' to integer"},
      {f(0.0), "float:0.0", "float:-0.0", "cannot apply 'not' to float"},
      {f(kNan), "float:float.nan", "float:float.nan", "cannot apply 'not' to float"},
      {d("1.5"), "decimal:decimal(\"1.5\")", "decimal:decimal(\"-1.5\")",
       "cannot apply 'not' to decimal"},
      {dur(90), "cannot apply '+' to duration", "duration:duration(minutes: -1, seconds: -30)",
       "cannot apply 'not' to duration"},
      {b(true), "cannot apply '+' to boolean", "cannot apply '-' to boolean", "bool:false"},
      {none(), "cannot apply '+' to none", "cannot apply '-' to none", "cannot apply 'not' to none"},
      {s("a"), "cannot apply unary '+' to string", "cannot apply '-' to string",
       "cannot apply 'not' to string"},
      {sym("a"), "cannot apply unary '+' to symbol", "cannot apply '-' to symbol",
       "cannot apply 'not' to symbol"},
      {bytes({1}), "cannot apply unary '+' to bytes", "cannot apply '-' to bytes",
       "cannot apply 'not' to bytes"},
      {date(2024, 1, 1), "cannot apply unary '+' to datetime",
       "cannot apply unary '-' to datetime", "cannot apply 'not' to datetime"},
      {arr({}), "cannot apply unary '+' to array", "cannot apply '-' to array",
       "cannot apply 'not' to array"},
      {Value::from_dict(Dict{}), "cannot apply unary '+' to dictionary",
       "cannot apply '-' to dictionary", "cannot apply 'not' to dictionary"},
      {type_of(Kind::Int), "cannot apply '+' to type", "cannot apply '-' to type",
       "cannot apply 'not' to type"},
      {len(1, 2), "length:1pt + 2em", "length:-1pt + -2em", "cannot apply 'not' to length"},
      {pt(0), "length:0pt", "length:0pt", "cannot apply 'not' to length"},
      {deg(45), "angle:45deg", "angle:-45deg", "cannot apply 'not' to angle"},
      {pct(50), "ratio:50%", "ratio:-50%", "cannot apply 'not' to ratio"},
      {rel(10, 1, 1), "relative:10% + 1pt + 1em", "relative:-10% + -1pt + -1em",
       "cannot apply 'not' to relative length"},
      {fr(1), "fraction:1fr", "fraction:-1fr", "cannot apply 'not' to fraction"},
  };
  // The operand is const and used by all three calls, then printed if one of them fails.
  for (const Case& c : cases) {
    EXPECT_EQ(show(ops::pos(c.operand)), c.pos) << repr(c.operand);
    EXPECT_EQ(show(ops::neg(c.operand)), c.neg) << repr(c.operand);
    EXPECT_EQ(show(ops::not_(c.operand)), c.not_) << repr(c.operand);
  }
}

// Both operands must be booleans. An integer is not read as true or false, and the right side is
// checked even after a left side of true.
TEST(Ops, Logic) {
  check("and", ops::and_,
        {
            {b(true), b(true), "bool:true"},
            {b(true), b(false), "bool:false"},
            {b(true), i(1), "cannot apply 'and' to boolean and integer"},
            {i(1), b(true), "cannot apply 'and' to integer and boolean"},
        });
  // The left side is false in each row, so the outcome rests on the right one.
  check("or", ops::or_,
        {
            {b(false), b(false), "bool:false"},
            {b(false), b(true), "bool:true"},
            {b(false), none(), "cannot apply 'or' to boolean and none"},
        });
}

// Joining accepts fewer pairs than addition: strings, symbols, bytes, arrays and dictionaries
// combine, and none gives back the other side, but two integers, durations or lengths are refused
// although they can be added.
TEST(Ops, Join) {
  // `ops::join` reports its error in a different type from the other operators. The lambda rewraps
  // the text as a `HintedString` without hints, so that `show` and `check` can be used here too.
  auto join = [](Value a, Value b) -> ops::Result {
    auto r = ops::join(std::move(a), std::move(b));
    if (!r) return utils::unexpected(HintedString{r.error().str(), {}});
    return std::move(*r);
  };
  // Both dictionaries have the same single key; the right side's 2 replaces the 1.
  Dict left{{Str("a"), i(1)}};
  Dict right{{Str("a"), i(2)}};
  check("join", join,
        {
            {s("a"), s("b"), "str:\"ab\""},
            {sym("a"), s("b"), "str:\"ab\""},
            {s("a"), sym("b"), "str:\"ab\""},
            {sym("a"), sym("b"), "str:\"ab\""},
            {i(1), none(), "int:1"},
            {none(), i(1), "int:1"},
            {bytes({1}), bytes({2, 3}), "bytes:bytes(3)"},
            {arr({i(1)}), arr({i(2)}), "array:(1, 2)"},
            {Value::from_dict(left), Value::from_dict(right), "dictionary:(a: 2)"},
            {i(1), i(2), "cannot join integer with integer"},
            {s("a"), i(1), "cannot join string with integer"},
            {dur(1), dur(1), "cannot join duration with duration"},
            {pt(1), none(), "length:1pt"},
            {pt(1), pt(1), "cannot join length with length"},
            {pct(1), s("a"), "cannot join ratio with string"},
        });
}

// A second holder of an array or of bytes must keep its old content when the first is used in an
// operation that appends.
TEST(Ops, AppendLeavesOtherHoldersUntouched) {
  Value a = arr({i(1)});
  // A second holder of the same array. If the addition grew shared storage in place, this copy
  // would print as (1, 2).
  Value keep = a;
  auto sum = ops::add(a, arr({i(2)}));
  EXPECT_EQ(repr(keep), "(1,)");
  EXPECT_EQ(repr(*sum), "(1, 2)");
  // The same check for bytes, through join instead of add: the copy stays at one byte and the
  // result has two.
  Value bytes_a = bytes({1});
  Value bytes_keep = bytes_a;
  auto joined = ops::join(bytes_a, bytes({2}));
  EXPECT_EQ(bytes_keep.as_bytes().size(), 1u);
  EXPECT_EQ(joined->as_bytes().size(), 2u);
}

// Comparing for equality never fails in these cases: kinds that do not match give false, where
// ordering gives an error.
TEST(Ops, Equality) {
  // The same pairs in a different order; two dictionaries are equal whatever the order of their
  // keys.
  Dict ab{{Str("a"), i(1)}, {Str("b"), i(2)}};
  Dict ba{{Str("b"), i(2)}, {Str("a"), i(1)}};
  Dict a_only{{Str("a"), i(1)}};
  struct Case {
    Value lhs;
    Value rhs;
    bool equal;
  };
  // An integer is compared with a float as a float, so 2^53 + 1 equals 9007199254740992.0: a
  // double cannot hold the odd number and rounds it to 2^53. Decimals ignore trailing zeros, and a
  // decimal never equals a float here. Items of arrays follow the same rules, so (1, "x") equals
  // (1.0, "x") and an array holding NaN differs from its like. A relative length equals a length
  // or a ratio only if its other part is zero: `rel(0, 1)` equals 1pt, `rel(10, 1)` does not.
  const std::vector<Case> cases = {
      {none(), none(), true},
      {Value::auto_(), Value::auto_(), true},
      {none(), Value::auto_(), false},
      {b(true), b(true), true},
      {i(1), i(1), true},
      {i(1), f(1.0), true},
      {f(1.0), i(1), true},
      {i((std::int64_t{1} << 53) + 1), f(9007199254740992.0), true},
      {i(1), d("1.00"), true},
      {d("1.0"), i(1), true},
      {d("1.0"), d("1.00"), true},
      {d("1"), f(1.0), false},
      {f(kNan), f(kNan), false},
      {f(0.0), f(-0.0), true},
      {s("a"), s("a"), true},
      {s("a"), sym("a"), false},
      {sym("a"), sym("a"), true},
      {bytes({97, 98, 99}), Value::from_bytes(Bytes(Str("abc"))), true},
      {bytes({97}), bytes({98}), false},
      {date(2024, 1, 1), date(2024, 1, 1), true},
      {dur(1, 5), dur(1, 5), true},
      {dur(1, 5), dur(1, 6), false},
      {arr({i(1), s("x")}), arr({f(1.0), s("x")}), true},
      {arr({i(1)}), arr({i(1), i(2)}), false},
      {arr({f(kNan)}), arr({f(kNan)}), false},
      {Value::from_dict(ab), Value::from_dict(ba), true},
      {Value::from_dict(ab), Value::from_dict(a_only), false},
      {type_of(Kind::Int), type_of(Kind::Int), true},
      {type_of(Kind::Int), type_of(Kind::Float), false},
      {s("1"), i(1), false},
      {pt(1), pt(1), true},
      {pt(1), em(1), false},
      {pt(0), em(0), true},
      {pt(0), Value::from_length(-Length()), true},
      {len(1, 1), len(1, 1), true},
      {pt(1), i(1), false},
      {pt(1), rel(0, 1), true},
      {rel(0, 1), pt(1), true},
      {pt(1), rel(10, 1), false},
      {pct(50), rel(50, 0), true},
      {rel(50, 0), pct(50), true},
      {pct(50), rel(50, 1), false},
      {pct(50), rel(50, 0, 1), false},
      {rel(10, 1, 2), rel(10, 1, 2), true},
      {rel(10, 1), rel(10, 2), false},
      {rel(10, 1), rel(20, 1), false},
      {pct(100), f(1.0), false},
      {deg(90), deg(90), true},
      {deg(0), pt(0), false},
      {fr(1), fr(1), true},
      {fr(1), i(1), false},
      // A gradient equals nothing, not even itself or an array holding it.
      {red_to_blue(), red_to_blue(), false},
      {arr({red_to_blue()}), arr({red_to_blue()}), false},
  };
  // Here both operands are one and the same object, so a shortcut that takes an object as equal to
  // itself would fail, while the rows above compare separate gradients.
  const Value gradient = red_to_blue();
  EXPECT_FALSE(ops::equal(gradient, gradient));
  for (const Case& c : cases) {
    EXPECT_EQ(ops::equal(c.lhs, c.rhs), c.equal) << repr(c.lhs) << " == " << repr(c.rhs);
    // `eq` and `neq` wrap the answer in a result, dereferenced unchecked because no pair in the
    // table may fail. `neq` must be the exact opposite, so NaN is unequal to NaN.
    EXPECT_EQ(ops::eq(c.lhs, c.rhs)->as_bool(), c.equal);
    EXPECT_EQ(ops::neq(c.lhs, c.rhs)->as_bool(), !c.equal);
  }
}

// Ordering covers fewer kinds than equality. None, auto, symbols, bytes, dictionaries and types
// have no order even among themselves, and a pair without one is an error, not false.
TEST(Ops, Ordering) {
  auto lt = [](Value a, Value b) { return ops::lt(std::move(a), std::move(b)); };
  // Arrays are decided at the first item that differs: (1, "a") against (2, 3) ends at 1 < 2, but
  // against (1, 3) it goes on to a string and an integer and fails. A shorter array comes before a
  // longer one that starts with it. Strings go by character code, so "Z" is before "a". Lengths
  // need a common unit, and relative lengths must differ in one part at most: 10% + 1pt against
  // 20% + 0pt is refused. NaN has no order, and its integer partner is named as 1.0, after
  // conversion.
  check("lt", lt,
        {
            {b(false), b(true), "bool:true"},
            {i(1), i(2), "bool:true"},
            {i(1), f(1.5), "bool:true"},
            {f(1.5), i(1), "bool:false"},
            {f(kNan), i(1), "cannot compare float.nan with 1.0"},
            {i(1), f(kNan), "cannot compare 1.0 with float.nan"},
            {i(1), d("1.5"), "bool:true"},
            {d("1.50"), d("1.5"), "bool:false"},
            {d("1"), f(2.0), "cannot compare decimal and float"},
            {f(2.0), d("1"), "cannot compare float and decimal"},
            {s("Z"), s("a"), "bool:true"},
            {s("ab"), s("abc"), "bool:true"},
            {date(2024, 1, 1), date(2024, 1, 2), "bool:true"},
            {time_of_day(1, 0, 0), time_of_day(2, 0, 0), "bool:true"},
            {date(2024, 1, 1), time_of_day(1, 0, 0), "cannot compare date and time"},
            {dur(1, 0), dur(1, 5), "bool:true"},
            {arr({i(1), s("a")}), arr({i(2), i(3)}), "bool:true"},
            {arr({i(1), s("a")}), arr({i(1), i(3)}), "cannot compare string and integer"},
            {arr({i(1)}), arr({i(1), i(0)}), "bool:true"},
            {none(), none(), "cannot compare none and none"},
            {Value::auto_(), Value::auto_(), "cannot compare auto and auto"},
            {sym("a"), sym("b"), "cannot compare symbol and symbol"},
            {bytes({1}), bytes({2}), "cannot compare bytes and bytes"},
            {Value::from_dict(Dict{}), Value::from_dict(Dict{}),
             "cannot compare dictionary and dictionary"},
            {type_of(Kind::Int), type_of(Kind::Int), "cannot compare type and type"},
            {s("a"), i(1), "cannot compare string and integer"},
            {pt(1), pt(2), "bool:true"},
            {em(1), em(2), "bool:true"},
            {pt(0), em(1), "bool:true"},
            {pt(1), em(1), "cannot compare 1pt with 1em"},
            {len(1, 1), pt(2), "cannot compare 1pt + 1em with 2pt"},
            {pt(1), rel(0, 2), "bool:true"},
            {rel(0, 2), pt(1), "bool:false"},
            {rel(0, 1), em(1), "cannot compare 1pt with 1em"},
            {pt(1), rel(50, 1), "cannot compare length and relative length"},
            {rel(50, 1), pt(1), "cannot compare relative length and length"},
            {pct(10), rel(20, 0), "bool:true"},
            {rel(20, 0), pct(10), "bool:false"},
            {pct(10), rel(20, 1), "cannot compare ratio and relative length"},
            {rel(20, 1), pct(10), "cannot compare relative length and ratio"},
            {rel(10, 0), rel(20, 0), "bool:true"},
            {rel(0, 1), rel(0, 2), "bool:true"},
            {rel(0, 1), rel(0, 0, 1), "cannot compare 0% + 1pt with 0% + 1em"},
            {rel(10, 1), rel(20, 0), "cannot compare 10% + 1pt with 20% + 0pt"},
            {deg(10), deg(20), "bool:true"},
            {pct(10), pct(20), "bool:true"},
            {fr(2), fr(1), "bool:false"},
            {pt(1), i(1), "cannot compare length and integer"},
            {pct(50), f(0.5), "cannot compare ratio and float"},
            {deg(1), pct(1), "cannot compare angle and ratio"},
        });
  // The remaining operators follow the same rules. Equal operands tell `leq` from `lt`, and 0pt
  // and 0em count as equal.
  EXPECT_EQ(show(ops::leq(i(2), i(2))), "bool:true");
  EXPECT_EQ(show(ops::leq(pt(0), em(0))), "bool:true");
  EXPECT_EQ(show(ops::gt(rel(0, 2), pt(1))), "bool:true");
  // The message names the operands as they were written, also for `gt`; swapping them to reuse
  // `lt` would turn the text around.
  EXPECT_EQ(show(ops::gt(len(1, 1), pt(2))), "cannot compare 1pt + 1em with 2pt");
  EXPECT_EQ(show(ops::gt(i(3), i(2))), "bool:true");
  EXPECT_EQ(show(ops::geq(i(1), i(2))), "bool:false");
  EXPECT_EQ(show(ops::geq(none(), i(2))), "cannot compare none and integer");
  // The three-way comparison gives zero for equal arrays, with each integer matched to its float.
  EXPECT_TRUE(ops::compare(arr({i(1), i(2)}), arr({f(1.0), f(2.0)})).value() == 0);
}

// What `in` means depends on the right side: part of a string, a key of a dictionary, or an equal
// item of an array. Only a string can be looked up in a string or a dictionary; an integer there
// is an error. An array takes any kind and simply answers false if nothing matches.
TEST(Ops, Containment) {
  Dict dict{{Str("key"), i(1)}};
  // Array items are matched by loose equality, so 1.0 is found in an array holding 1, and 1pt in
  // one holding a relative length of 0% + 1pt. The dictionary rows look at keys, never at the
  // value 1.
  check("in", ops::in_,
        {
            {s(""), s("abc"), "bool:true"},
            {s("bc"), s("abc"), "bool:true"},
            {s("x"), s("abc"), "bool:false"},
            {s("key"), Value::from_dict(dict), "bool:true"},
            {s("other"), Value::from_dict(dict), "bool:false"},
            {f(1.0), arr({i(1)}), "bool:true"},
            {i(2), arr({i(1)}), "bool:false"},
            {i(1), Value::from_dict(dict), "cannot apply 'in' to integer and dictionary"},
            {i(1), s("1"), "cannot apply 'in' to integer and string"},
            {pt(1), arr({rel(0, 1)}), "bool:true"},
            {pct(1), arr({pt(1)}), "bool:false"},
        });
  // The answer is reversed but an error is not: the refused pair stays refused, and its message
  // names `not in`.
  check("not in", ops::not_in,
        {
            {s("x"), s("abc"), "bool:true"},
            {i(1), arr({i(1)}), "bool:false"},
            {i(1), s("abc"), "cannot apply 'not in' to integer and string"},
        });
}

}  // namespace ops_test
}  // namespace selvo::library

namespace selvo::library {
namespace ops_test {

Value version(std::vector<std::uint32_t> parts) { return Value::from_version(Version(std::move(parts))); }
// The label is dereferenced unchecked, so the name must be one that `construct` accepts.
Value label(std::string_view name) { return Value::from_label(*Label::construct(name)); }

// Versions have equality and an order but no sum; labels have equality only, so even a label
// against itself cannot be ordered.
TEST(Ops, VersionsAndLabels) {
  // Parts missing at the end count as zero: 1.2 equals 1.2.0, and neither is less or greater than
  // the other.
  EXPECT_TRUE(ops::equal(version({1, 2}), version({1, 2, 0})));
  EXPECT_EQ(show(ops::lt(version({1, 2}), version({1, 2, 0}))), "bool:false");
  EXPECT_EQ(show(ops::gt(version({1, 2}), version({1, 2, 0}))), "bool:false");
  // Parts are compared as numbers; compared as text, 10 would come before 2.
  EXPECT_EQ(show(ops::lt(version({1, 2}), version({1, 10}))), "bool:true");
  // The largest 32-bit unsigned part. Read as a signed number it would be -1 and the version would
  // wrongly sort before 1.0.
  EXPECT_EQ(show(ops::lt(version({4294967295u}), version({1, 0}))), "bool:false");
  EXPECT_TRUE(ops::equal(label("intro"), label("intro")));
  EXPECT_FALSE(ops::equal(label("intro"), label("outro")));
  EXPECT_EQ(show(ops::lt(label("a"), label("a"))), "cannot compare label and label");
  EXPECT_EQ(show(ops::add(version({1}), version({2}))), "cannot add version and version");
  EXPECT_EQ(show(ops::pos(label("a"))), "cannot apply '+' to label");
}

// Spells out what goes into a version's hash by feeding the hasher by hand: the number of the
// kind, the count of parts, then each part as four bytes. A change in the order or width of any of
// these makes the hashes differ.
TEST(Ops, VersionHashAndDisplay) {
  utils::StableHasher h;
  h.write_usize(static_cast<std::uint64_t>(Kind::Version));
  h.write_usize(2);
  std::uint32_t one = 1, two = 2;
  // Writes the four bytes as they lie in memory, so the variables must be exactly 32 bits wide.
  h.write(&one, 4);
  h.write(&two, 4);
  EXPECT_EQ(utils::hash128(version({1, 2})), h.finish128());
  // For display, a version is plain text with dots between its parts, while a label asks for the
  // raw element.
  EXPECT_EQ(display_form(version({1, 2, 3})).text, "1.2.3");
  EXPECT_EQ(display_form(version({1, 2, 3})).element, DisplayForm::Element::Text);
  EXPECT_EQ(display_form(label("intro")).element, DisplayForm::Element::Raw);
  EXPECT_EQ(FromValue<Label>::cast(label("x")).value(), *Label::construct("x"));
}

}  // namespace ops_test
}  // namespace selvo::library
