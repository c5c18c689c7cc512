/*
 * Connects the typed calculations to the values and diagnostics of the language. The casts turn a
 * Value into the argument type a calculation takes, or into an error naming the accepted kinds. A
 * body then runs the calculation and passes a result that can fail through located(), which
 * unwraps it or attaches a source span to the error. For that, the parameter name in the CalcError
 * has to match a name the body lists beside a span. module() binds the natives into a scope and
 * wraps it as the calc module.
 */
#include "selvo/library/foundations/calc_natives.hpp"

#include <compare>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/em.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// ---- Casts ---------------------------------------------------------------------------

CastInfo FromValue<calc::Num>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float); }

// A decimal is not accepted here, unlike in the DecNum cast, so it ends in the error. That error
// is built from info(), so the kinds tested here and the kinds listed there have to change
// together.
utils::Expected<calc::Num, HintedString> FromValue<calc::Num>::cast(const Value& v) {
  if (v.is(Kind::Int)) return calc::Num(v.as_int());
  if (v.is(Kind::Float)) return calc::Num(v.as_float());
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<calc::DecNum>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) + CastInfo::of(Kind::Decimal);
}

utils::Expected<calc::DecNum, HintedString> FromValue<calc::DecNum>::cast(const Value& v) {
  if (v.is(Kind::Int)) return calc::DecNum(v.as_int());
  if (v.is(Kind::Float)) return calc::DecNum(v.as_float());
  if (v.is(Kind::Decimal)) return calc::DecNum(v.as_decimal());
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<calc::AngleLike>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) + CastInfo::of(Kind::Angle);
}

utils::Expected<calc::AngleLike, HintedString> FromValue<calc::AngleLike>::cast(const Value& v) {
  // A bare number is taken as radians, the unit an angle is converted to below, so the
  // trigonometric bodies only ever see radians.
  if (v.is(Kind::Int)) return calc::AngleLike{static_cast<double>(v.as_int())};
  if (v.is(Kind::Float)) return calc::AngleLike{v.as_float()};
  if (v.is(Kind::Angle)) return calc::AngleLike{v.as_angle().to_rad()};
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<calc::ToAbs>::info() {
  return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float) + CastInfo::of(Kind::Length) +
         CastInfo::of(Kind::Angle) + CastInfo::of(Kind::Ratio) + CastInfo::of(Kind::Fraction) +
         CastInfo::of(Kind::Decimal);
}

// The absolute value is taken during the cast itself, and the result is wrapped again in the kind
// it came in as. calc_abs therefore has nothing left to compute.
utils::Expected<calc::ToAbs, HintedString> FromValue<calc::ToAbs>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: {
      auto result = calc::abs(v.as_int());
      // Only the message is carried over. The parameter name in the CalcError is dropped, since a
      // cast returns a HintedString, which is built here from text and hints alone.
      if (!result) return utils::unexpected(HintedString{result.error().message, {}});
      return calc::ToAbs{Value::from_int(*result)};
    }
    case Kind::Float: return calc::ToAbs{Value::from_float(calc::abs(v.as_float()))};
    case Kind::Decimal: return calc::ToAbs{Value::from_decimal(calc::abs(v.as_decimal()))};
    case Kind::Length: {
      const Length length = v.as_length();
      // The absolute part goes in raw units, so nothing is lost on the way.
      auto result = calc::abs(calc::LengthParts{length.abs.to_raw(), length.em.get()});
      // Fails when both the absolute and the em part are non-zero.
      if (!result) return utils::unexpected(HintedString{result.error().message, {}});
      return calc::ToAbs{Value::from_length(Length{Abs::raw(result->abs), Em(result->em)})};
    }
    case Kind::Angle:
      return calc::ToAbs{Value::from_angle(Angle::rad(calc::abs(v.as_angle().to_rad())))};
    case Kind::Ratio: return calc::ToAbs{Value::from_ratio(Ratio(calc::abs(v.as_ratio().get())))};
    case Kind::Fraction: return calc::ToAbs{Value::from_fr(Fr(calc::abs(v.as_fr().get())))};
    default: return utils::unexpected(info().error(v));
  }
}

}  // namespace selvo::library

namespace selvo::library::calc {
namespace {

// Reuses the DecNum cast's list, so the declared result kinds are those number_value can produce:
// int, float and decimal.
CastInfo returns_number() { return FromValue<DecNum>::info(); }
CastInfo returns_angle() { return CastInfo::of(Kind::Angle); }

}  // namespace

#include "calc_natives.inc"

namespace {

// ---- From typed results to values and diagnostics -----------------------------------

// The span of the argument that a parameter's errors point at.
struct At {
  // Compared by content with CalcError::param, so it has to be spelled exactly as in the
  // calculation's call to fail(), for example "divisor".
  std::string_view param;
  Span span;
};

// Picks the span in a fixed order: the call for an error without a parameter, then the named place
// in `at`, then the entry of `items` at the error's index. The index is consulted only when a
// parameter is set and no name matched.
DiagList failure(const CalcError& error, Span call, std::initializer_list<At> at,
                 std::span<const Span> items) {
  Span span = call;
  if (!error.param.empty()) {
    bool found = false;
    for (const At& place : at) {
      if (place.param == error.param) {
        span = place.span;
        found = true;
      }
    }
    // Serves variadic arguments, which have a position and no name of their own. The bound matters
    // because fail() sets the index to 0 even where the body passed no items.
    if (!found && error.item < items.size()) {
      span = items[error.item];
      found = true;
    }
    // A mismatch between a calculation's parameter name and the body's list is a mistake in the
    // program, not in the user's input, so it goes to fault() instead of silently pointing at the
    // call.
    if (!found) {
      utils::fault("calc error points at an argument without a span: " + std::string(error.param));
    }
  }
  HintedString text{error.message, {}};
  // An empty hint means there is none; adding it would attach a blank hint to the diagnostic.
  if (!error.hint.empty()) text.hints.emplace_back(error.hint);
  return error_at_span(span, text);
}

// An error without a parameter goes to the call's span, one with a parameter
// to that argument's span.
template <class T>
DiagResult<T> located(CalcResult<T> result, Span call, std::initializer_list<At> at = {},
                      std::span<const Span> items = {}) {
  // The result was taken by value, so its content can be moved out. failure() runs only on the
  // error path.
  if (result.has_value()) return std::move(result).value();
  return utils::unexpected(failure(result.error(), call, at, items));
}

// Keeps the kind of the number: the int 2 stays an int and 2.0 stays a float. The final std::get
// relies on decimal being the only alternative left.
Value number_value(const DecNum& number) {
  if (const auto* i = std::get_if<std::int64_t>(&number)) return Value::from_int(*i);
  if (const auto* f = std::get_if<double>(&number)) return Value::from_float(*f);
  return Value::from_decimal(std::get<Decimal>(number));
}

// An angle never holds NaN: a NaN number of radians gives the angle 0.
Value angle_value(double radians) { return Value::from_angle(Angle::rad(radians)); }

// ---- Bodies, in binding order ---------------------------------------------------------

DiagResult<Value> calc_abs(const CallSite&, ToAbs value) { return std::move(value.value); }

// Only the exponent arrives with a span, so it is the one argument an error can be pinned to; an
// error without a parameter is shown at the whole call. The exponent is a Num, so a decimal is
// already refused by the cast, while the base may be one.
DiagResult<Value> calc_pow(const CallSite& call, DecNum base, Spanned<Num> exponent) {
  SELVO_TRY(DecNum result, located(calc::pow(base, exponent.v), call.span, {{"exponent", exponent.span}}));
  return number_value(result);
}

DiagResult<Value> calc_exp(const CallSite& call, Spanned<Num> exponent) {
  SELVO_TRY(double result, located(calc::exp(exponent.v), call.span, {{"exponent", exponent.span}}));
  return Value::from_float(result);
}

DiagResult<Value> calc_sqrt(const CallSite& call, Spanned<Num> value) {
  SELVO_TRY(double result, located(calc::sqrt(value.v), call.span, {{"value", value.span}}));
  return Value::from_float(result);
}

// The radicand comes as a plain double without a span, so an error naming it would find no place
// in failure(); only "index" is listed.
DiagResult<Value> calc_root(const CallSite& call, double radicand, Spanned<std::int64_t> index) {
  SELVO_TRY(double result, located(calc::root(radicand, index.v), call.span, {{"index", index.span}}));
  return Value::from_float(result);
}

DiagResult<Value> calc_sin(const CallSite&, AngleLike angle) { return Value::from_float(calc::sin(angle.radians)); }
DiagResult<Value> calc_cos(const CallSite&, AngleLike angle) { return Value::from_float(calc::cos(angle.radians)); }
DiagResult<Value> calc_tan(const CallSite&, AngleLike angle) { return Value::from_float(calc::tan(angle.radians)); }

// An inverse function whose errors point at its one argument.
DiagResult<Value> inverse_trig(CalcResult<double> result, const CallSite& call, Span value) {
  SELVO_TRY(double radians, located(std::move(result), call.span, {{"value", value}}));
  return angle_value(radians);
}

DiagResult<Value> calc_asin(const CallSite& call, Spanned<Num> value) {
  return inverse_trig(calc::asin(value.v), call, value.span);
}
DiagResult<Value> calc_acos(const CallSite& call, Spanned<Num> value) {
  return inverse_trig(calc::acos(value.v), call, value.span);
}

DiagResult<Value> calc_atan(const CallSite&, Num value) { return angle_value(calc::atan(value)); }
// Passes x before y, the reverse of the order std::atan2 takes.
DiagResult<Value> calc_atan2(const CallSite&, Num x, Num y) { return angle_value(calc::atan2(x, y)); }

DiagResult<Value> calc_sinh(const CallSite&, double value) { return Value::from_float(calc::sinh(value)); }
DiagResult<Value> calc_cosh(const CallSite&, double value) { return Value::from_float(calc::cosh(value)); }
DiagResult<Value> calc_tanh(const CallSite&, double value) { return Value::from_float(calc::tanh(value)); }
DiagResult<Value> calc_asinh(const CallSite&, double value) { return Value::from_float(calc::asinh(value)); }

// A float function whose errors point at its one argument.
DiagResult<Value> checked_float(CalcResult<double> result, const CallSite& call, Span value) {
  SELVO_TRY(double out, located(std::move(result), call.span, {{"value", value}}));
  return Value::from_float(out);
}

DiagResult<Value> calc_acosh(const CallSite& call, Spanned<double> value) {
  return checked_float(calc::acosh(value.v), call, value.span);
}
DiagResult<Value> calc_atanh(const CallSite& call, Spanned<double> value) {
  return checked_float(calc::atanh(value.v), call, value.span);
}

DiagResult<Value> calc_log(const CallSite& call, Spanned<Num> value, Spanned<double> base) {
  // Either argument can be at fault, so both are listed and the name in the error selects the
  // span.
  SELVO_TRY(double result, located(calc::log(value.v, base.v), call.span,
                                   {{"value", value.span}, {"base", base.span}}));
  return Value::from_float(result);
}

DiagResult<Value> calc_ln(const CallSite& call, Spanned<Num> value) {
  return checked_float(calc::ln(value.v), call, value.span);
}

DiagResult<Value> calc_erf(const CallSite&, double value) { return Value::from_float(calc::erf(value)); }

// An integer result whose errors point at the call.
DiagResult<Value> int_result(CalcResult<std::int64_t> result, const CallSite& call) {
  SELVO_TRY(std::int64_t out, located(std::move(result), call.span));
  return Value::from_int(out);
}

DiagResult<Value> calc_fact(const CallSite& call, std::uint64_t number) {
  return int_result(calc::fact(number), call);
}
DiagResult<Value> calc_perm(const CallSite& call, std::uint64_t base, std::uint64_t numbers) {
  return int_result(calc::perm(base, numbers), call);
}
DiagResult<Value> calc_binom(const CallSite& call, std::uint64_t n, std::uint64_t k) {
  return int_result(calc::binom(n, k), call);
}
DiagResult<Value> calc_gcd(const CallSite& call, std::int64_t a, std::int64_t b) {
  return int_result(calc::gcd(a, b), call);
}
DiagResult<Value> calc_lcm(const CallSite& call, std::int64_t a, std::int64_t b) {
  return int_result(calc::lcm(a, b), call);
}
DiagResult<Value> calc_floor(const CallSite& call, DecNum value) { return int_result(calc::floor(value), call); }
DiagResult<Value> calc_ceil(const CallSite& call, DecNum value) { return int_result(calc::ceil(value), call); }
DiagResult<Value> calc_trunc(const CallSite& call, DecNum value) { return int_result(calc::trunc(value), call); }

DiagResult<Value> calc_fract(const CallSite&, DecNum value) { return number_value(calc::fract(value)); }

DiagResult<Value> calc_round(const CallSite& call, DecNum value, std::int64_t digits) {
  // As in int_result, no argument is listed, so an error can only be placed at the call.
  SELVO_TRY(DecNum result, located(calc::round(value, digits), call.span));
  return number_value(result);
}

DiagResult<Value> calc_clamp(const CallSite& call, DecNum value, DecNum min, Spanned<DecNum> max) {
  // The reversed-bounds error is reported under "max", so that is the bound that needs its span.
  // The decimal-and-float error carries no parameter and goes to the call.
  SELVO_TRY(DecNum result, located(calc::clamp(value, min, max.v), call.span, {{"max", max.span}}));
  return number_value(result);
}

DiagResult<Value> extremum_of(const CallSite& call, std::vector<Spanned<Value>> values, Goal goal) {
  // The spans are copied out in argument order, so position i in `spans` belongs to values[i] and
  // the index in an error finds the right argument. With no arguments the list is empty, and an
  // error about that must not name a parameter.
  std::vector<Span> spans;
  spans.reserve(values.size());
  for (const Spanned<Value>& value : values) spans.push_back(value.span);
  // Captures `values` by reference and works on indices, so extremum() needs to know nothing about
  // Value. The elements must stay in place until it returns.
  auto compare = [&values](std::size_t i, std::size_t best)
      -> utils::MessageResult<std::partial_ordering> {
    // A pair that cannot be compared returns its message from the lambda, and so from extremum()
    // as an error, instead of an ordering.
    SELVO_TRY(auto ordering, ops::compare(values[i].v, values[best].v));
    return std::partial_ordering(ordering);
  };
  SELVO_TRY(std::size_t index, located(extremum(values.size(), goal, compare), call.span, {}, spans));
  // Moving is possible only now, after the last comparison. The chosen argument is returned as it
  // was given, so its kind is kept: if the int 1 wins against 2.5, the result is the int 1.
  return std::move(values[index].v);
}

DiagResult<Value> calc_min(const CallSite& call, std::vector<Spanned<Value>> values) {
  return extremum_of(call, std::move(values), Goal::Min);
}
DiagResult<Value> calc_max(const CallSite& call, std::vector<Spanned<Value>> values) {
  return extremum_of(call, std::move(values), Goal::Max);
}

DiagResult<Value> calc_even(const CallSite&, std::int64_t value) { return Value::from_bool(calc::even(value)); }
DiagResult<Value> calc_odd(const CallSite&, std::int64_t value) { return Value::from_bool(calc::odd(value)); }

// A division whose errors point at the divisor.
template <class R>
DiagResult<Value> quotient(CalcResult<R> result, const CallSite& call, Span divisor) {
  // A zero divisor is reported under "divisor" and lands on that argument. Overflows and mixed
  // decimal and float operands carry no parameter and land on the call.
  SELVO_TRY(R out, located(std::move(result), call.span, {{"divisor", divisor}}));
  // quo yields an int64 and the other divisions a DecNum. The branch is chosen at compile time,
  // because from_int is meant for the int64 and would be handed a DecNum otherwise.
  if constexpr (std::is_same_v<R, std::int64_t>) {
    return Value::from_int(out);
  } else {
    return number_value(out);
  }
}

DiagResult<Value> calc_rem(const CallSite& call, DecNum dividend, Spanned<DecNum> divisor) {
  return quotient(calc::rem(dividend, divisor.v), call, divisor.span);
}
DiagResult<Value> calc_div_euclid(const CallSite& call, DecNum dividend, Spanned<DecNum> divisor) {
  return quotient(calc::div_euclid(dividend, divisor.v), call, divisor.span);
}
DiagResult<Value> calc_rem_euclid(const CallSite& call, DecNum dividend, Spanned<DecNum> divisor) {
  return quotient(calc::rem_euclid(dividend, divisor.v), call, divisor.span);
}
DiagResult<Value> calc_quo(const CallSite& call, DecNum dividend, Spanned<DecNum> divisor) {
  return quotient(calc::quo(dividend, divisor.v), call, divisor.span);
}

DiagResult<Value> calc_norm(const CallSite& call, Spanned<double> p, std::vector<double> values) {
  // Only p has a span. The values were cast to plain doubles, so an error about one of them could
  // not be placed.
  SELVO_TRY(double result, located(calc::norm(p.v, values), call.span, {{"p", p.span}}));
  return Value::from_float(result);
}

}  // namespace

Module module() {
  Scope scope;
  // The scope has to be filled before it is moved into the module on the next line.
  bind_calc_natives(scope);
  return Module::named(SharedString("calc"), std::move(scope));
}

}  // namespace selvo::library::calc
