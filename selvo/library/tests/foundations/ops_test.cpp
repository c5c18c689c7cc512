#include "selvo/library/foundations/ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {
namespace {

// One case of a binary operator: the operands and either the expected
// result's representation (with its type's short name before a colon) or
// the expected message.
struct BinCase {
  Value lhs;
  Value rhs;
  std::string expected;
};

std::string show(const ops::Result& r) {
  if (!r) return r.error().message;
  return std::string(r->ty().short_name()) + ":" + repr(*r);
}

Value i(std::int64_t v) { return Value::from_int(v); }
Value f(double v) { return Value::from_float(v); }
Value s(std::string_view v) { return Value::from_str(Str(v)); }
Value b(bool v) { return Value::from_bool(v); }
Value d(std::string_view v) { return Value::from_decimal(*Decimal::parse(v)); }
Value dur(std::int64_t secs, std::int64_t nanos = 0) {
  return Value::from_duration(*Duration::from_parts(secs, nanos));
}
Value date(int y, int m, int day) { return Value::from_datetime(*Datetime::from_ymd(y, m, day)); }
Value time_of_day(int h, int m, int sec) { return Value::from_datetime(*Datetime::from_hms(h, m, sec)); }
Value bytes(std::vector<std::uint8_t> v) { return Value::from_bytes(Bytes(std::move(v))); }
Value arr(std::initializer_list<Value> items) { return Value::from_array(Array(items)); }
Value sym(std::string_view text) { return Value::from_symbol(Symbol::plain(text)); }
Value none() { return Value::none(); }
Value type_of(Kind k) { return Value::from_type(Type::of(k)); }

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

template <class Op>
void check(const char* op_name, Op op, const std::vector<BinCase>& cases) {
  for (const BinCase& c : cases) {
    EXPECT_EQ(show(op(c.lhs, c.rhs)), c.expected)
        << op_name << " " << repr(c.lhs) << ", " << repr(c.rhs);
  }
}

TEST(Ops, Add) {
  Dict left{{Str("a"), i(1)}, {Str("b"), i(2)}};
  Dict right{{Str("b"), i(3)}, {Str("c"), i(4)}};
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
        });
}

TEST(Ops, Sub) {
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
        });
}

TEST(Ops, Mul) {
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
        });
}

TEST(Ops, RepeatsThatWouldExhaustMemoryFail) {
  EXPECT_EQ(show(ops::mul(s("ab"), i(INT64_MAX))),
            "cannot repeat this string 9223372036854775807 times");
  EXPECT_EQ(show(ops::mul(i(std::int64_t{1} << 40), s("x"))),
            "cannot repeat this string 1099511627776 times");
  EXPECT_EQ(show(ops::mul(arr({i(1)}), i(INT64_MAX))),
            "cannot repeat this array 9223372036854775807 times");
  // Repeating nothing is cheap whatever the count.
  EXPECT_EQ(show(ops::mul(s(""), i(INT64_MAX))), "str:\"\"");
  EXPECT_EQ(show(ops::mul(arr({}), i(INT64_MAX))), "array:()");
}

TEST(Ops, Div) {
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
        });
}

TEST(Ops, Unary) {
  struct Case {
    Value operand;
    std::string pos;
    std::string neg;
    std::string not_;
  };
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(show(ops::pos(c.operand)), c.pos) << repr(c.operand);
    EXPECT_EQ(show(ops::neg(c.operand)), c.neg) << repr(c.operand);
    EXPECT_EQ(show(ops::not_(c.operand)), c.not_) << repr(c.operand);
  }
}

TEST(Ops, Logic) {
  check("and", ops::and_,
        {
            {b(true), b(true), "bool:true"},
            {b(true), b(false), "bool:false"},
            {b(true), i(1), "cannot apply 'and' to boolean and integer"},
            {i(1), b(true), "cannot apply 'and' to integer and boolean"},
        });
  check("or", ops::or_,
        {
            {b(false), b(false), "bool:false"},
            {b(false), b(true), "bool:true"},
            {b(false), none(), "cannot apply 'or' to boolean and none"},
        });
}

TEST(Ops, Join) {
  auto join = [](Value a, Value b) -> ops::Result {
    auto r = ops::join(std::move(a), std::move(b));
    if (!r) return utils::unexpected(HintedString{r.error(), {}});
    return std::move(*r);
  };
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
        });
}

TEST(Ops, AppendLeavesOtherHoldersUntouched) {
  Value a = arr({i(1)});
  Value keep = a;
  auto sum = ops::add(a, arr({i(2)}));
  EXPECT_EQ(repr(keep), "(1,)");
  EXPECT_EQ(repr(*sum), "(1, 2)");
  Value bytes_a = bytes({1});
  Value bytes_keep = bytes_a;
  auto joined = ops::join(bytes_a, bytes({2}));
  EXPECT_EQ(bytes_keep.as_bytes().size(), 1u);
  EXPECT_EQ(joined->as_bytes().size(), 2u);
}

TEST(Ops, Equality) {
  Dict ab{{Str("a"), i(1)}, {Str("b"), i(2)}};
  Dict ba{{Str("b"), i(2)}, {Str("a"), i(1)}};
  Dict a_only{{Str("a"), i(1)}};
  struct Case {
    Value lhs;
    Value rhs;
    bool equal;
  };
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ops::equal(c.lhs, c.rhs), c.equal) << repr(c.lhs) << " == " << repr(c.rhs);
    EXPECT_EQ(ops::eq(c.lhs, c.rhs)->as_bool(), c.equal);
    EXPECT_EQ(ops::neq(c.lhs, c.rhs)->as_bool(), !c.equal);
  }
}

TEST(Ops, Ordering) {
  auto lt = [](Value a, Value b) { return ops::lt(std::move(a), std::move(b)); };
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
        });
  EXPECT_EQ(show(ops::leq(i(2), i(2))), "bool:true");
  EXPECT_EQ(show(ops::gt(i(3), i(2))), "bool:true");
  EXPECT_EQ(show(ops::geq(i(1), i(2))), "bool:false");
  EXPECT_EQ(show(ops::geq(none(), i(2))), "cannot compare none and integer");
  EXPECT_TRUE(ops::compare(arr({i(1), i(2)}), arr({f(1.0), f(2.0)})).value() == 0);
}

TEST(Ops, Containment) {
  Dict dict{{Str("key"), i(1)}};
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
        });
  check("not in", ops::not_in,
        {
            {s("x"), s("abc"), "bool:true"},
            {i(1), arr({i(1)}), "bool:false"},
            {i(1), s("abc"), "cannot apply 'not in' to integer and string"},
        });
}

}  // namespace
}  // namespace selvo::library

namespace selvo::library {
namespace {

Value version(std::vector<std::uint32_t> parts) { return Value::from_version(Version(std::move(parts))); }
Value label(std::string_view name) { return Value::from_label(*Label::construct(name)); }

TEST(Ops, VersionsAndLabels) {
  EXPECT_TRUE(ops::equal(version({1, 2}), version({1, 2, 0})));
  EXPECT_EQ(show(ops::lt(version({1, 2}), version({1, 2, 0}))), "bool:false");
  EXPECT_EQ(show(ops::gt(version({1, 2}), version({1, 2, 0}))), "bool:false");
  EXPECT_EQ(show(ops::lt(version({1, 2}), version({1, 10}))), "bool:true");
  EXPECT_EQ(show(ops::lt(version({4294967295u}), version({1, 0}))), "bool:false");
  EXPECT_TRUE(ops::equal(label("intro"), label("intro")));
  EXPECT_FALSE(ops::equal(label("intro"), label("outro")));
  EXPECT_EQ(show(ops::lt(label("a"), label("a"))), "cannot compare label and label");
  EXPECT_EQ(show(ops::add(version({1}), version({2}))), "cannot add version and version");
  EXPECT_EQ(show(ops::pos(label("a"))), "cannot apply '+' to label");
}

TEST(Ops, VersionHashAndDisplay) {
  utils::StableHasher h;
  h.write_usize(static_cast<std::uint64_t>(Kind::Version));
  h.write_usize(2);
  std::uint32_t one = 1, two = 2;
  h.write(&one, 4);
  h.write(&two, 4);
  EXPECT_EQ(utils::hash128(version({1, 2})), h.finish128());
  EXPECT_EQ(display_form(version({1, 2, 3})).text, "1.2.3");
  EXPECT_EQ(display_form(version({1, 2, 3})).element, DisplayForm::Element::Text);
  EXPECT_EQ(display_form(label("intro")).element, DisplayForm::Element::Raw);
  EXPECT_EQ(FromValue<Label>::cast(label("x")).value(), *Label::construct("x"));
}

}  // namespace
}  // namespace selvo::library
