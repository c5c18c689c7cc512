#include "selvo/library/foundations/ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/visualize/stroke_value.hpp"
#include "selvo/utils/find.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

bool operator==(const Value& a, const Value& b) { return ops::equal(a, b); }

namespace ops {
namespace {

using utils::unexpected;

std::string name(const Value& v) { return std::string(v.ty().long_name()); }

Result too_large() { return unexpected(unhinted("value is too large")); }

Result mismatch(const char* head, const Value& a, const char* mid, const Value& b) {
  return unexpected(unhinted(head + name(a) + mid + name(b)));
}

Result from_decimal(std::optional<Decimal> d) {
  if (!d) return too_large();
  return Value::from_decimal(*d);
}

Result from_duration(std::optional<Duration> d) {
  if (!d) return too_large();
  return Value::from_duration(*d);
}

Result from_datetime(std::optional<Datetime> d) {
  if (!d) return too_large();
  return Value::from_datetime(*d);
}

// Decimal arithmetic with an int on either side, converted exactly.
std::optional<Decimal> as_decimal(const Value& v) {
  if (v.is(Kind::Decimal)) return v.as_decimal();
  if (v.is(Kind::Int)) return Decimal::from_i64(v.as_int());
  return std::nullopt;
}

std::optional<double> as_number(const Value& v) {
  if (v.is(Kind::Int)) return static_cast<double>(v.as_int());
  if (v.is(Kind::Float)) return v.as_float();
  return std::nullopt;
}

// Int with int, int with float, float with float; decimals with ints or
// decimals. Nothing for any other pair.
template <class IntOp, class FloatOp, class DecOp>
std::optional<Result> numeric(const Value& a, const Value& b, IntOp int_op, FloatOp float_op,
                              DecOp dec_op) {
  if (a.is(Kind::Int) && b.is(Kind::Int)) {
    std::int64_t out;
    if (int_op(a.as_int(), b.as_int(), &out)) return too_large();
    return Value::from_int(out);
  }
  if ((a.is(Kind::Int) || a.is(Kind::Float)) && (b.is(Kind::Int) || b.is(Kind::Float))) {
    return Value::from_float(float_op(*as_number(a), *as_number(b)));
  }
  if ((a.is(Kind::Decimal) && (b.is(Kind::Int) || b.is(Kind::Decimal))) ||
      (a.is(Kind::Int) && b.is(Kind::Decimal))) {
    return from_decimal(dec_op(*as_decimal(a), *as_decimal(b)));
  }
  return std::nullopt;
}

// A repeat count: a non-negative int.
utils::Expected<std::uint64_t, HintedString> count(const Value& v) {
  return FromValue<std::uint64_t>::cast(v);
}

Result repeat_str(const Str& text, const Value& n) {
  SELVO_TRY(auto times, count(n));
  MessageResult<Str> repeated = str::repeat(text, times);
  if (!repeated) return unexpected(unhinted(repeated.error().str()));
  return Value::from_str(std::move(*repeated));
}

// Every repeat is a vector of handles to the one box, so the bound is that
// of an array of handles.
Result repeat_content(const Content& content, const Value& n) {
  SELVO_TRY(auto times, count(n));
  if (times > kMaxBufferBytes / sizeof(Content)) {
    return unexpected(unhinted("cannot repeat this content " + std::to_string(times) + " times"));
  }
  return Value::from_content(content.repeat(static_cast<std::size_t>(times)));
}

// Strings, symbols and content joined into content when one side is
// content: text and symbol elements for the others.
std::optional<Result> join_content(Value& a, Value& b) {
  const auto displays = [](const Value& v) {
    return v.is(Kind::Content) || v.is(Kind::Str) || v.is(Kind::Symbol);
  };
  if (!(a.is(Kind::Content) || b.is(Kind::Content)) || !displays(a) || !displays(b)) {
    return std::nullopt;
  }
  Content left = display_content(a);
  a = Value();  // drop our reference so an unshared sequence grows in place
  Content right = display_content(b);
  b = Value();
  const auto items = [](const Content& content) -> std::size_t {
    const auto* sequence = content.to_packed<foundations::SequenceElem>();
    return sequence != nullptr ? (*sequence)->children.size() : 1;
  };
  if (items(right) > kMaxSequenceLength - std::min(items(left), kMaxSequenceLength)) {
    return unexpected(unhinted("cannot join content of " + std::to_string(items(left)) + " and " +
                              std::to_string(items(right)) + " items"));
  }
  return Value::from_content(Content::add(std::move(left), std::move(right)));
}

Result repeat_array(const Array& array, const Value& n) {
  SELVO_TRY(auto times, count(n));
  unsigned __int128 total = static_cast<unsigned __int128>(array.size()) * times;
  if (total > kMaxBufferBytes / sizeof(Value)) {
    return unexpected(unhinted("cannot repeat this array " + std::to_string(times) + " times"));
  }
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(total));
  for (std::uint64_t i = 0; i < times && !array.empty(); ++i) {
    out.insert(out.end(), array.begin(), array.end());
  }
  return Value::from_array(Array(std::move(out)));
}

Result scale_duration(const Duration& d, double factor) {
  return from_duration(d.checked_mul(factor));
}

// Pairs that `+` and the join share (everything `+` does with strings,
// bytes and collections).
std::optional<Result> concat(Value& a, Value& b) {
  const bool a_text = a.is(Kind::Str) || a.is(Kind::Symbol);
  const bool b_text = b.is(Kind::Str) || b.is(Kind::Symbol);
  if (a_text && b_text) {
    Str left = a.is(Kind::Str) ? a.as_str() : Str(a.as_symbol().get());
    a = Value();  // drop our reference so an unshared buffer grows in place
    const std::string_view right = b.is(Kind::Str) ? b.as_str().view() : b.as_symbol().get();
    if (right.size() > kMaxBufferBytes - std::min(left.size(), kMaxBufferBytes)) {
      return unexpected(unhinted("cannot join strings of " + std::to_string(left.size()) + " and " +
                                std::to_string(right.size()) + " bytes"));
    }
    left.append(right);
    return Value::from_str(std::move(left));
  }
  if (a.is(Kind::Bytes) && b.is(Kind::Bytes)) {
    if (b.as_bytes().size() > kMaxBufferBytes - std::min(a.as_bytes().size(), kMaxBufferBytes)) {
      return unexpected(unhinted("cannot join bytes of " + std::to_string(a.as_bytes().size()) +
                                " and " + std::to_string(b.as_bytes().size()) + " bytes"));
    }
    Bytes joined = a.as_bytes();
    a = Value();  // drop our reference so an unshared buffer grows in place
    joined.add_assign(b.as_bytes());
    return Value::from_bytes(std::move(joined));
  }
  // Both grow `a` in place (its items are copied first only when shared),
  // and the depths of the sides give the result's without a walk.
  if (a.is(Kind::Array) && b.is(Kind::Array)) {
    if (b.as_array().size() > kMaxArrayLength - std::min(a.as_array().size(), kMaxArrayLength)) {
      return unexpected(unhinted("cannot join arrays of " + std::to_string(a.as_array().size()) +
                                " and " + std::to_string(b.as_array().size()) + " items"));
    }
    if (a.as_array().empty()) return std::move(b);
    Value joined = std::move(a);
    auto& items = joined.as_array_mut().make_mut();
    items.insert(items.end(), b.as_array().begin(), b.as_array().end());
    joined.raise_depth(b.depth() - 1);
    return joined;
  }
  if (a.is(Kind::Dict) && b.is(Kind::Dict)) {
    if (a.as_dict().empty()) return std::move(b);
    Value joined = std::move(a);
    Dict& entries = joined.as_dict_mut();
    for (const auto& [key, value] : b.as_dict()) entries.insert(key, value);
    joined.raise_depth(b.depth() - 1);
    return joined;
  }
  if (a.is(Kind::Args) && b.is(Kind::Args)) {
    return Value::from_args(a.as_args() + b.as_args());
  }
  return join_content(a, b);
}

// ---- Units of layout ---------------------------------------------------------
//
// Lengths, angles, ratios, relative lengths and fractions. Their numbers are
// never NaN: every result is built through the units' own arithmetic, which
// stores 0 in place of a NaN.

// The number a unit is scaled by: an int, a float, or a ratio's value.
std::optional<double> factor(const Value& v) {
  if (v.is(Kind::Ratio)) return v.as_ratio().get();
  return as_number(v);
}

// A length, ratio or relative length as a relative length.
std::optional<Rel> as_relative(const Value& v) {
  switch (v.kind()) {
    case Kind::Length: return Rel::from_length(v.as_length());
    case Kind::Ratio: return Rel::from_ratio(v.as_ratio());
    case Kind::Relative: return v.as_rel();
    default: return std::nullopt;
  }
}

// `+` and `-` of units: like with like keeps its kind; any other pair of a
// length, a ratio and a relative length gives a relative length.
template <class Op>
std::optional<Value> combine_units(const Value& a, const Value& b, Op op) {
  if (a.kind() == b.kind()) {
    switch (a.kind()) {
      case Kind::Length: return Value::from_length(op(a.as_length(), b.as_length()));
      case Kind::Angle: return Value::from_angle(op(a.as_angle(), b.as_angle()));
      case Kind::Ratio: return Value::from_ratio(op(a.as_ratio(), b.as_ratio()));
      case Kind::Fraction: return Value::from_fr(op(a.as_fr(), b.as_fr()));
      default: break;
    }
  }
  std::optional<Rel> x = as_relative(a);
  std::optional<Rel> y = as_relative(b);
  if (x && y) return Value::from_rel(op(*x, *y));
  return std::nullopt;
}

// A unit scaled by a number (every part of a length or relative length);
// nothing when `v` is not a unit.
std::optional<Value> scale_unit(const Value& v, double f) {
  switch (v.kind()) {
    case Kind::Length: return Value::from_length(v.as_length() * f);
    case Kind::Angle: return Value::from_angle(v.as_angle() * f);
    case Kind::Ratio: return Value::from_ratio(v.as_ratio() * f);
    case Kind::Relative: return Value::from_rel(v.as_rel() * f);
    case Kind::Fraction: return Value::from_fr(v.as_fr() * f);
    default: return std::nullopt;
  }
}

std::optional<Value> divide_unit(const Value& v, double f) {
  switch (v.kind()) {
    case Kind::Length: return Value::from_length(v.as_length() / f);
    case Kind::Angle: return Value::from_angle(v.as_angle() / f);
    case Kind::Ratio: return Value::from_ratio(v.as_ratio() / f);
    case Kind::Relative: return Value::from_rel(v.as_rel() / f);
    case Kind::Fraction: return Value::from_fr(v.as_fr() / f);
    default: return std::nullopt;
  }
}

Result length_quotient(const Length& a, const Length& b) {
  std::optional<double> q = try_div(a, b);
  if (!q) return unexpected(unhinted("cannot divide these two lengths"));
  return Value::from_float(*q);
}

// `/` with a unit on the left, after the zero test; nothing for a pair
// that has no row.
std::optional<Result> divide_units(const Value& a, const Value& b) {
  if (auto n = as_number(b)) return divide_unit(a, *n);
  const Kind ka = a.kind();
  const Kind kb = b.kind();
  if (ka == kb) {
    switch (ka) {
      case Kind::Length: return length_quotient(a.as_length(), b.as_length());
      case Kind::Angle: return Value::from_float(a.as_angle() / b.as_angle());
      case Kind::Ratio: return Value::from_float(a.as_ratio() / b.as_ratio());
      case Kind::Fraction: return Value::from_float(a.as_fr() / b.as_fr());
      case Kind::Relative: {
        std::optional<double> q = try_div(a.as_rel(), b.as_rel());
        if (!q) return unexpected(unhinted("cannot divide these two relative lengths"));
        return Value::from_float(*q);
      }
      default: return std::nullopt;
    }
  }
  // A relative length meets a length or a ratio only when it is one.
  if (ka == Kind::Length && kb == Kind::Relative && b.as_rel().rel.is_zero()) {
    return length_quotient(a.as_length(), b.as_rel().abs);
  }
  if (ka == Kind::Relative && kb == Kind::Length && a.as_rel().rel.is_zero()) {
    return length_quotient(a.as_rel().abs, b.as_length());
  }
  if (ka == Kind::Ratio && kb == Kind::Relative && b.as_rel().abs.is_zero()) {
    return Value::from_float(a.as_ratio() / b.as_rel().rel);
  }
  if (ka == Kind::Relative && kb == Kind::Ratio && a.as_rel().abs.is_zero()) {
    return Value::from_float(a.as_rel().rel / b.as_ratio());
  }
  return std::nullopt;
}

bool is_zero_divisor(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: return v.as_int() == 0;
    case Kind::Float: return v.as_float() == 0.0;
    case Kind::Decimal: return v.as_decimal().is_zero();
    case Kind::Duration: return v.as_duration().is_zero();
    case Kind::Length: return v.as_length().is_zero();
    case Kind::Angle: return v.as_angle().is_zero();
    case Kind::Ratio: return v.as_ratio().is_zero();
    case Kind::Relative: return v.as_rel().is_zero();
    case Kind::Fraction: return v.as_fr().is_zero();
    default: return false;
  }
}

// Equality of two payloads of one kind.
bool same_kind_equal(const Array& x, const Array& y) {
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (!equal(x[i], y[i])) return false;
  }
  return true;
}
bool same_kind_equal(const Dict& a, const Dict& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const Value* other = b.find(key);
    if (other == nullptr || !equal(value, *other)) return false;
  }
  return true;
}
bool same_kind_equal(const std::shared_ptr<const Args>& x, const std::shared_ptr<const Args>& y) {
  return *x == *y;
}
bool same_kind_equal(const std::shared_ptr<const Color>& x, const std::shared_ptr<const Color>& y) {
  return *x == *y;
}
bool same_kind_equal(const std::shared_ptr<const Bounds>& x,
                     const std::shared_ptr<const Bounds>& y) {
  return x->equals(*y);
}
// A styles value equals nothing, itself included.
bool same_kind_equal(const Styles&, const Styles&) { return false; }
// Every other payload compares as its type does (floats: NaN is unequal to
// itself).
template <class T>
bool same_kind_equal(const T& x, const T& y) {
  return x == y;
}

std::string float_repr(double f) { return format_float(f, std::nullopt, true, ""); }

utils::MessageResult<std::strong_ordering> compare_floats(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) {
    return unexpected("cannot compare " + float_repr(a) + " with " + float_repr(b));
  }
  if (a < b) return std::strong_ordering::less;
  if (a > b) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

// The partial order of lengths, or the message naming both.
utils::MessageResult<std::strong_ordering> compare_lengths(const Length& a,
                                                                   const Length& b) {
  std::optional<std::strong_ordering> order = selvo::library::compare(a, b);
  if (!order) return unexpected("cannot compare " + repr(a) + " with " + repr(b));
  return *order;
}

}  // namespace

// ---- Unary and logical operators ---------------------------------------------

Result pos(Value value) {
  switch (value.kind()) {
    case Kind::Int:
    case Kind::Float:
    case Kind::Length:
    case Kind::Angle:
    case Kind::Ratio:
    case Kind::Relative:
    case Kind::Fraction:
    case Kind::Decimal: return value;
    case Kind::Symbol:
    case Kind::Str:
    case Kind::Bytes:
    case Kind::Datetime:
    case Kind::Content:
    case Kind::Array:
    case Kind::Dict:
      return unexpected(unhinted("cannot apply unary '+' to " + name(value)));
    default:
      if (value.ty().short_name() == "alignment") {
        return unexpected(unhinted("cannot apply unary '+' to " + name(value)));
      }
      return unexpected(unhinted("cannot apply '+' to " + name(value)));
  }
}

Result neg(Value value) {
  switch (value.kind()) {
    case Kind::Int:
      if (value.as_int() == INT64_MIN) return too_large();
      return Value::from_int(-value.as_int());
    case Kind::Float: return Value::from_float(-value.as_float());
    case Kind::Length: return Value::from_length(-value.as_length());
    case Kind::Angle: return Value::from_angle(-value.as_angle());
    case Kind::Ratio: return Value::from_ratio(-value.as_ratio());
    case Kind::Relative: return Value::from_rel(-value.as_rel());
    case Kind::Fraction: return Value::from_fr(-value.as_fr());
    case Kind::Decimal: return Value::from_decimal(-value.as_decimal());
    case Kind::Duration: return from_duration(value.as_duration().checked_neg());
    case Kind::Datetime:
      return unexpected(unhinted("cannot apply unary '-' to " + name(value)));
    default: return unexpected(unhinted("cannot apply '-' to " + name(value)));
  }
}

Result not_(Value value) {
  if (value.is(Kind::Bool)) return Value::from_bool(!value.as_bool());
  return unexpected(unhinted("cannot apply 'not' to " + name(value)));
}

Result and_(Value lhs, Value rhs) {
  if (lhs.is(Kind::Bool) && rhs.is(Kind::Bool)) {
    return Value::from_bool(lhs.as_bool() && rhs.as_bool());
  }
  return mismatch("cannot apply 'and' to ", lhs, " and ", rhs);
}

Result or_(Value lhs, Value rhs) {
  if (lhs.is(Kind::Bool) && rhs.is(Kind::Bool)) {
    return Value::from_bool(lhs.as_bool() || rhs.as_bool());
  }
  return mismatch("cannot apply 'or' to ", lhs, " and ", rhs);
}

// ---- Arithmetic ------------------------------------------------------------------

namespace {

std::optional<Value> length_with_paint(const Value& length, const Value& paint) {
  if (!length.is(Kind::Length)) return std::nullopt;
  std::optional<Paint> p = paint_of(paint);
  if (!p) return std::nullopt;
  Stroke<Length> stroke;
  stroke.paint = std::move(*p);
  stroke.thickness = length.as_length();
  return stroke_into_value(std::move(stroke));
}

// The checked integer operations.
constexpr auto kCheckedAdd = [](auto a, auto b, auto* out) {
  return __builtin_add_overflow(a, b, out);
};
constexpr auto kCheckedSub = [](auto a, auto b, auto* out) {
  return __builtin_sub_overflow(a, b, out);
};
constexpr auto kCheckedMul = [](auto a, auto b, auto* out) {
  return __builtin_mul_overflow(a, b, out);
};

// Whether both are integers and `int_op` gives their result in *out
// without overflow: the usual case of counters and loops, answered before
// the general dispatch and without its optional result.
template <class IntOp>
bool small_ints(const Value& a, const Value& b, IntOp int_op, std::int64_t* out) {
  return a.is(Kind::Int) && b.is(Kind::Int) && !int_op(a.as_int(), b.as_int(), out);
}

}  // namespace

Result add(Value lhs, Value rhs) {
  if (std::int64_t out = 0; small_ints(lhs, rhs, kCheckedAdd, &out)) return Value::from_int(out);
  if (rhs.is_none()) return lhs;
  if (lhs.is_none()) return rhs;
  if (auto r = numeric(
          lhs, rhs, kCheckedAdd, [](double a, double b) { return a + b; },
          [](const Decimal& a, const Decimal& b) { return a.checked_add(b); })) {
    return std::move(*r);
  }
  if (auto r = concat(lhs, rhs)) return std::move(*r);
  if (auto r = combine_units(lhs, rhs, [](const auto& a, const auto& b) { return a + b; })) {
    return std::move(*r);
  }
  if (lhs.is(Kind::Datetime) && rhs.is(Kind::Duration)) {
    return from_datetime(lhs.as_datetime().checked_add(rhs.as_duration()));
  }
  if (lhs.is(Kind::Duration) && rhs.is(Kind::Datetime)) {
    return from_datetime(rhs.as_datetime().checked_add(lhs.as_duration()));
  }
  if (lhs.is(Kind::Duration) && rhs.is(Kind::Duration)) {
    return from_duration(lhs.as_duration().checked_add(rhs.as_duration()));
  }
  // A thickness and a paint, in either order, make a stroke with just those
  // two set.
  if (auto stroke = length_with_paint(lhs, rhs)) return std::move(*stroke);
  if (auto stroke = length_with_paint(rhs, lhs)) return std::move(*stroke);
  if (lhs.is(Kind::Dyn) && rhs.is(Kind::Dyn)) {
    std::optional<Alignment> a = Alignment::from_value(lhs);
    std::optional<Alignment> b = Alignment::from_value(rhs);
    if (a && b) {
      MessageResult<Alignment> sum = a->add(*b);
      if (!sum) return unexpected(unhinted(std::string(sum.error().view())));
      return sum->into_value();
    }
  }
  return mismatch("cannot add ", lhs, " and ", rhs);
}

Result sub(Value lhs, Value rhs) {
  if (std::int64_t out = 0; small_ints(lhs, rhs, kCheckedSub, &out)) return Value::from_int(out);
  if (auto r = numeric(
          lhs, rhs, kCheckedSub, [](double a, double b) { return a - b; },
          [](const Decimal& a, const Decimal& b) { return a.checked_sub(b); })) {
    return std::move(*r);
  }
  if (auto r = combine_units(lhs, rhs, [](const auto& a, const auto& b) { return a - b; })) {
    return std::move(*r);
  }
  if (lhs.is(Kind::Datetime) && rhs.is(Kind::Datetime)) {
    auto d = lhs.as_datetime().difference(rhs.as_datetime());
    if (!d) return unexpected(unhinted(d.error().str()));
    return Value::from_duration(*d);
  }
  if (lhs.is(Kind::Datetime) && rhs.is(Kind::Duration)) {
    return from_datetime(lhs.as_datetime().checked_sub(rhs.as_duration()));
  }
  if (lhs.is(Kind::Duration) && rhs.is(Kind::Duration)) {
    return from_duration(lhs.as_duration().checked_sub(rhs.as_duration()));
  }
  return mismatch("cannot subtract ", rhs, " from ", lhs);
}

Result mul(Value lhs, Value rhs) {
  if (std::int64_t out = 0; small_ints(lhs, rhs, kCheckedMul, &out)) return Value::from_int(out);
  if (auto r = numeric(
          lhs, rhs, kCheckedMul, [](double a, double b) { return a * b; },
          [](const Decimal& a, const Decimal& b) { return a.checked_mul(b); })) {
    return std::move(*r);
  }
  const bool l_int = lhs.is(Kind::Int);
  const bool r_int = rhs.is(Kind::Int);
  if (l_int && rhs.is(Kind::Str)) return repeat_str(rhs.as_str(), lhs);
  if (lhs.is(Kind::Str) && r_int) return repeat_str(lhs.as_str(), rhs);
  if (l_int && rhs.is(Kind::Array)) return repeat_array(rhs.as_array(), lhs);
  if (lhs.is(Kind::Array) && r_int) return repeat_array(lhs.as_array(), rhs);
  if (l_int && rhs.is(Kind::Content)) return repeat_content(rhs.as_content(), lhs);
  if (lhs.is(Kind::Content) && r_int) return repeat_content(lhs.as_content(), rhs);
  if (auto n = as_number(lhs); n && rhs.is(Kind::Duration)) {
    return scale_duration(rhs.as_duration(), *n);
  }
  if (auto n = as_number(rhs); n && lhs.is(Kind::Duration)) {
    return scale_duration(lhs.as_duration(), *n);
  }
  // A unit times an int, a float or a ratio, on either side (a ratio times
  // a ratio is their product).
  if (auto f = factor(rhs)) {
    if (auto r = scale_unit(lhs, *f)) return std::move(*r);
  }
  if (auto f = factor(lhs)) {
    if (auto r = scale_unit(rhs, *f)) return std::move(*r);
  }
  return mismatch("cannot multiply ", lhs, " with ", rhs);
}

Result div(Value lhs, Value rhs) {
  if (is_zero_divisor(rhs)) return unexpected(unhinted("cannot divide by zero"));
  if (auto r = numeric(
          lhs, rhs, [](auto, auto, auto*) { return true; },
          [](double a, double b) { return a / b; },
          [](const Decimal& a, const Decimal& b) { return a.checked_div(b); })) {
    if (lhs.is(Kind::Int) && rhs.is(Kind::Int)) {
      return Value::from_float(static_cast<double>(lhs.as_int()) /
                               static_cast<double>(rhs.as_int()));
    }
    return std::move(*r);
  }
  if (lhs.is(Kind::Duration)) {
    if (auto n = as_number(rhs)) return from_duration(lhs.as_duration().checked_div(*n));
    if (rhs.is(Kind::Duration)) return Value::from_float(lhs.as_duration().div(rhs.as_duration()));
  }
  if (auto r = divide_units(lhs, rhs)) return std::move(*r);
  return mismatch("cannot divide ", lhs, " by ", rhs);
}

utils::MessageResult<Value> join(Value lhs, Value rhs) {
  if (rhs.is_none()) return lhs;
  if (lhs.is_none()) return rhs;
  if (auto r = concat(lhs, rhs)) {
    if (!*r) return unexpected(std::move(r->error().message));
    return std::move(r->value());
  }
  return unexpected("cannot join " + name(lhs) + " with " + name(rhs));
}

// ---- Equality, ordering, containment -----------------------------------------

bool equal(const Value& a, const Value& b) {
  const Kind ka = a.kind();
  const Kind kb = b.kind();
  if (ka == Kind::Int && kb == Kind::Float) return static_cast<double>(a.as_int()) == b.as_float();
  if (ka == Kind::Float && kb == Kind::Int) return a.as_float() == static_cast<double>(b.as_int());
  if (ka == Kind::Int && kb == Kind::Decimal) return Decimal::from_i64(a.as_int()) == b.as_decimal();
  if (ka == Kind::Decimal && kb == Kind::Int) return a.as_decimal() == Decimal::from_i64(b.as_int());
  // A relative length equals a length or a ratio when it is one.
  if (kb == Kind::Relative && (ka == Kind::Length || ka == Kind::Ratio)) {
    return *as_relative(a) == b.as_rel();
  }
  if (ka == Kind::Relative && (kb == Kind::Length || kb == Kind::Ratio)) {
    return a.as_rel() == *as_relative(b);
  }
  if (ka != kb) return false;
  // A gradient or a tiling is a paint, not a value one can compare: it
  // equals nothing, itself included (as styles do).
  if (ka == Kind::Gradient || ka == Kind::Tiling) return false;
  return a.visit([&b]<class T>(const T& x) { return same_kind_equal(x, b.payload<T>()); });
}

utils::MessageResult<std::strong_ordering> compare(const Value& a, const Value& b) {
  const Kind ka = a.kind();
  const Kind kb = b.kind();
  auto cannot = [&]() -> utils::MessageResult<std::strong_ordering> {
    return unexpected("cannot compare " + name(a) + " and " + name(b));
  };
  if ((ka == Kind::Int || ka == Kind::Float) && (kb == Kind::Int || kb == Kind::Float)) {
    if (ka == Kind::Int && kb == Kind::Int) return a.as_int() <=> b.as_int();
    return compare_floats(*as_number(a), *as_number(b));
  }
  if ((ka == Kind::Int || ka == Kind::Decimal) && (kb == Kind::Int || kb == Kind::Decimal)) {
    return *as_decimal(a) <=> *as_decimal(b);
  }
  // A relative length is ordered against a length when its ratio is zero,
  // and against a ratio when its length is zero.
  if (ka == Kind::Length && kb == Kind::Relative) {
    if (!b.as_rel().rel.is_zero()) return cannot();
    return compare_lengths(a.as_length(), b.as_rel().abs);
  }
  if (ka == Kind::Relative && kb == Kind::Length) {
    if (!a.as_rel().rel.is_zero()) return cannot();
    return compare_lengths(a.as_rel().abs, b.as_length());
  }
  if (ka == Kind::Ratio && kb == Kind::Relative) {
    if (!b.as_rel().abs.is_zero()) return cannot();
    return a.as_ratio() <=> b.as_rel().rel;
  }
  if (ka == Kind::Relative && kb == Kind::Ratio) {
    if (!a.as_rel().abs.is_zero()) return cannot();
    return a.as_rel().rel <=> b.as_ratio();
  }
  if (ka != kb) return cannot();
  switch (ka) {
    case Kind::Bool: return a.as_bool() <=> b.as_bool();
    case Kind::Length: return compare_lengths(a.as_length(), b.as_length());
    case Kind::Angle: return a.as_angle() <=> b.as_angle();
    case Kind::Ratio: return a.as_ratio() <=> b.as_ratio();
    case Kind::Fraction: return a.as_fr() <=> b.as_fr();
    case Kind::Relative: {
      const Rel x = a.as_rel();
      const Rel y = b.as_rel();
      std::optional<std::strong_ordering> order;
      if (x.rel.is_zero() && y.rel.is_zero()) {
        order = selvo::library::compare(x.abs, y.abs);
      } else if (x.abs.is_zero() && y.abs.is_zero()) {
        order = x.rel <=> y.rel;
      }
      if (!order) return unexpected("cannot compare " + repr(x) + " with " + repr(y));
      return *order;
    }
    case Kind::Version: return a.as_version() <=> b.as_version();
    case Kind::Str: return a.as_str().view() <=> b.as_str().view();
    case Kind::Duration: return a.as_duration() <=> b.as_duration();
    case Kind::Datetime: {
      std::optional<std::strong_ordering> order = a.as_datetime().compare(b.as_datetime());
      if (!order) {
        return unexpected("cannot compare " + std::string(kind_name(a.as_datetime().kind())) +
                          " and " + std::string(kind_name(b.as_datetime().kind())));
      }
      return *order;
    }
    case Kind::Array: {
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      const std::size_t n = std::min(x.size(), y.size());
      for (std::size_t i = 0; i < n; ++i) {
        auto order = compare(x[i], y[i]);
        if (!order || *order != 0) return order;
      }
      return x.size() <=> y.size();
    }
    default: return cannot();
  }
}

Containment contains(const Value& needle, const Value& collection) {
  auto answer = [](bool found) {
    return found ? Containment::Contained : Containment::NotContained;
  };
  if (needle.is(Kind::Str) && collection.is(Kind::Str)) {
    return answer(utils::find_bytes(collection.as_str().view(), needle.as_str().view()) !=
                  std::string_view::npos);
  }
  if (needle.is(Kind::Str) && collection.is(Kind::Dict)) {
    return answer(collection.as_dict().contains(needle.as_str().view()));
  }
  if (needle.is(Kind::Str) && collection.is(Kind::Module)) {
    return answer(collection.as_module().scope().get(needle.as_str().view()) != nullptr);
  }
  if (needle.is(Kind::Dyn) && collection.is(Kind::Str)) {
    std::optional<bool> found = needle.as_dynamic().find_in(collection.as_str().view());
    return found ? answer(*found) : Containment::NotApplicable;
  }
  if (collection.is(Kind::Array)) {
    for (const Value& item : collection.as_array()) {
      if (equal(needle, item)) return Containment::Contained;
    }
    return Containment::NotContained;
  }
  return Containment::NotApplicable;
}

Result eq(Value lhs, Value rhs) { return Value::from_bool(equal(lhs, rhs)); }
Result neq(Value lhs, Value rhs) { return Value::from_bool(!equal(lhs, rhs)); }

namespace {

template <class Test>
Result ordered(const Value& lhs, const Value& rhs, Test test) {
  auto order = compare(lhs, rhs);
  if (!order) return unexpected(unhinted(order.error().str()));
  return Value::from_bool(test(*order));
}

}  // namespace

Result lt(Value lhs, Value rhs) { return ordered(lhs, rhs, [](auto o) { return o < 0; }); }
Result leq(Value lhs, Value rhs) { return ordered(lhs, rhs, [](auto o) { return o <= 0; }); }
Result gt(Value lhs, Value rhs) { return ordered(lhs, rhs, [](auto o) { return o > 0; }); }
Result geq(Value lhs, Value rhs) { return ordered(lhs, rhs, [](auto o) { return o >= 0; }); }

Result in_(Value needle, Value collection) {
  switch (contains(needle, collection)) {
    case Containment::Contained: return Value::from_bool(true);
    case Containment::NotContained: return Value::from_bool(false);
    case Containment::NotApplicable: break;
  }
  return mismatch("cannot apply 'in' to ", needle, " and ", collection);
}

Result not_in(Value needle, Value collection) {
  switch (contains(needle, collection)) {
    case Containment::Contained: return Value::from_bool(false);
    case Containment::NotContained: return Value::from_bool(true);
    case Containment::NotApplicable: break;
  }
  return mismatch("cannot apply 'not in' to ", needle, " and ", collection);
}

}  // namespace ops
}  // namespace selvo::library
