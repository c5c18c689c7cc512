#include "selvo/library/foundations/calc_natives.hpp"

#include <compare>
#include <initializer_list>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundations/spanned_args.hpp"
#include "selvo/library/foundations/calc_module.hpp"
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

namespace selvo::library {

// ---- Casts ---------------------------------------------------------------------------

CastInfo FromValue<calc::Num>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Float); }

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

utils::Expected<calc::ToAbs, HintedString> FromValue<calc::ToAbs>::cast(const Value& v) {
  switch (v.kind()) {
    case Kind::Int: {
      auto result = calc::abs(v.as_int());
      if (!result) return utils::unexpected(HintedString{result.error().message, {}});
      return calc::ToAbs{Value::from_int(*result)};
    }
    case Kind::Float: return calc::ToAbs{Value::from_float(calc::abs(v.as_float()))};
    case Kind::Decimal: return calc::ToAbs{Value::from_decimal(calc::abs(v.as_decimal()))};
    case Kind::Length: {
      const Length length = v.as_length();
      // The absolute part goes in raw units, so nothing is lost on the way.
      auto result = calc::abs(calc::LengthParts{length.abs.to_raw(), length.em.get()});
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

constexpr std::string_view kCalcSource = "foundations/calc_natives.cpp";

CastInfo returns_number() { return FromValue<DecNum>::info(); }
CastInfo returns_float() { return CastInfo::of(Kind::Float); }
CastInfo returns_angle() { return CastInfo::of(Kind::Angle); }
CastInfo returns_bool() { return CastInfo::of(Kind::Bool); }

#include "calc_natives_table.inc"

// ---- From typed results to values and diagnostics -----------------------------------

// The span of the argument that a parameter's errors point at.
struct At {
  std::string_view param;
  Span span;
};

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
    if (!found && error.item < items.size()) {
      span = items[error.item];
      found = true;
    }
    if (!found) {
      utils::fault("calc error points at an argument without a span: " + std::string(error.param));
    }
  }
  HintedString text{error.message, {}};
  if (!error.hint.empty()) text.hints.emplace_back(error.hint);
  return error_at_span(span, text);
}

// An error without a parameter goes to the call's span, one with a parameter
// to that argument's span.
template <class T>
DiagResult<T> located(CalcResult<T> result, Span call, std::initializer_list<At> at = {},
                      std::span<const Span> items = {}) {
  if (result.has_value()) return std::move(result).value();
  return utils::unexpected(failure(result.error(), call, at, items));
}

Value number_value(const DecNum& number) {
  if (const auto* i = std::get_if<std::int64_t>(&number)) return Value::from_int(*i);
  if (const auto* f = std::get_if<double>(&number)) return Value::from_float(*f);
  return Value::from_decimal(std::get<Decimal>(number));
}

// An angle never holds NaN: a NaN number of radians gives the angle 0.
Value angle_value(double radians) { return Value::from_angle(Angle::rad(radians)); }

// ---- Call glue, in binding order -----------------------------------------------------

DiagResult<Value> abs_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToAbs value, take(args, kabs_value));
  SELVO_CHECK(finish_call(args));
  return std::move(value.value);
}

DiagResult<Value> pow_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(DecNum base, take(args, kpow_base));
  SELVO_TRY(Spanned<Num> exponent, take_spanned(args, kpow_exponent));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(DecNum result,
            located(calc::pow(base, exponent.v), args.span, {{"exponent", exponent.span}}));
  return number_value(result);
}

DiagResult<Value> exp_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<Num> exponent, take_spanned(args, kexp_exponent));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::exp(exponent.v), args.span, {{"exponent", exponent.span}}));
  return Value::from_float(result);
}

DiagResult<Value> sqrt_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<Num> value, take_spanned(args, ksqrt_value));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::sqrt(value.v), args.span, {{"value", value.span}}));
  return Value::from_float(result);
}

DiagResult<Value> root_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(double radicand, take(args, kroot_radicand));
  SELVO_TRY(Spanned<std::int64_t> index, take_spanned(args, kroot_index));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::root(radicand, index.v), args.span, {{"index", index.span}}));
  return Value::from_float(result);
}

template <double (*Op)(double), const Positional<AngleLike>* Param>
DiagResult<Value> direct_trig_call(Args& args) {
  SELVO_TRY(AngleLike angle, take(args, *Param));
  SELVO_CHECK(finish_call(args));
  return Value::from_float(Op(angle.radians));
}

DiagResult<Value> sin_call(Engine&, const Context&, Args& args) {
  return direct_trig_call<&calc::sin, &ksin_angle>(args);
}
DiagResult<Value> cos_call(Engine&, const Context&, Args& args) {
  return direct_trig_call<&calc::cos, &kcos_angle>(args);
}
DiagResult<Value> tan_call(Engine&, const Context&, Args& args) {
  return direct_trig_call<&calc::tan, &ktan_angle>(args);
}

template <CalcResult<double> (*Op)(const Num&), const Positional<Num>* Param>
DiagResult<Value> inverse_trig_call(Args& args) {
  SELVO_TRY(Spanned<Num> value, take_spanned(args, *Param));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double radians, located(Op(value.v), args.span, {{"value", value.span}}));
  return angle_value(radians);
}

DiagResult<Value> asin_call(Engine&, const Context&, Args& args) {
  return inverse_trig_call<&calc::asin, &kasin_value>(args);
}
DiagResult<Value> acos_call(Engine&, const Context&, Args& args) {
  return inverse_trig_call<&calc::acos, &kacos_value>(args);
}

DiagResult<Value> atan_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Num value, take(args, katan_value));
  SELVO_CHECK(finish_call(args));
  return angle_value(calc::atan(value));
}

DiagResult<Value> atan2_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Num x, take(args, katan2_x));
  SELVO_TRY(Num y, take(args, katan2_y));
  SELVO_CHECK(finish_call(args));
  return angle_value(calc::atan2(x, y));
}

template <double (*Op)(double), const Positional<double>* Param>
DiagResult<Value> float_call(Args& args) {
  SELVO_TRY(double value, take(args, *Param));
  SELVO_CHECK(finish_call(args));
  return Value::from_float(Op(value));
}

DiagResult<Value> sinh_call(Engine&, const Context&, Args& args) {
  return float_call<&calc::sinh, &ksinh_value>(args);
}
DiagResult<Value> cosh_call(Engine&, const Context&, Args& args) {
  return float_call<&calc::cosh, &kcosh_value>(args);
}
DiagResult<Value> tanh_call(Engine&, const Context&, Args& args) {
  return float_call<&calc::tanh, &ktanh_value>(args);
}
DiagResult<Value> asinh_call(Engine&, const Context&, Args& args) {
  return float_call<&calc::asinh, &kasinh_value>(args);
}
DiagResult<Value> erf_call(Engine&, const Context&, Args& args) {
  return float_call<&calc::erf, &kerf_value>(args);
}

template <CalcResult<double> (*Op)(double), const Positional<double>* Param>
DiagResult<Value> checked_float_call(Args& args) {
  SELVO_TRY(Spanned<double> value, take_spanned(args, *Param));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(Op(value.v), args.span, {{"value", value.span}}));
  return Value::from_float(result);
}

DiagResult<Value> acosh_call(Engine&, const Context&, Args& args) {
  return checked_float_call<&calc::acosh, &kacosh_value>(args);
}
DiagResult<Value> atanh_call(Engine&, const Context&, Args& args) {
  return checked_float_call<&calc::atanh, &katanh_value>(args);
}

DiagResult<Value> log_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<Num> value, take_spanned(args, klog_value));
  const Span base_span = named_value_span(args, "base");
  SELVO_TRY(double base, take(args, klog_base));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::log(value.v, base), args.span,
                                   {{"value", value.span}, {"base", base_span}}));
  return Value::from_float(result);
}

DiagResult<Value> ln_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(Spanned<Num> value, take_spanned(args, kln_value));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::ln(value.v), args.span, {{"value", value.span}}));
  return Value::from_float(result);
}

DiagResult<Value> fact_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::uint64_t number, take(args, kfact_number));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, located(calc::fact(number), args.span));
  return Value::from_int(result);
}

DiagResult<Value> perm_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::uint64_t base, take(args, kperm_base));
  SELVO_TRY(std::uint64_t numbers, take(args, kperm_numbers));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, located(calc::perm(base, numbers), args.span));
  return Value::from_int(result);
}

DiagResult<Value> binom_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::uint64_t n, take(args, kbinom_n));
  SELVO_TRY(std::uint64_t k, take(args, kbinom_k));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, located(calc::binom(n, k), args.span));
  return Value::from_int(result);
}

template <CalcResult<std::int64_t> (*Op)(std::int64_t, std::int64_t),
          const Positional<std::int64_t>* A, const Positional<std::int64_t>* B>
DiagResult<Value> int_pair_call(Args& args) {
  SELVO_TRY(std::int64_t a, take(args, *A));
  SELVO_TRY(std::int64_t b, take(args, *B));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, located(Op(a, b), args.span));
  return Value::from_int(result);
}

DiagResult<Value> gcd_call(Engine&, const Context&, Args& args) {
  return int_pair_call<&calc::gcd, &kgcd_a, &kgcd_b>(args);
}
DiagResult<Value> lcm_call(Engine&, const Context&, Args& args) {
  return int_pair_call<&calc::lcm, &klcm_a, &klcm_b>(args);
}

template <CalcResult<std::int64_t> (*Op)(const DecNum&), const Positional<DecNum>* Param>
DiagResult<Value> to_int_call(Args& args) {
  SELVO_TRY(DecNum value, take(args, *Param));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(std::int64_t result, located(Op(value), args.span));
  return Value::from_int(result);
}

DiagResult<Value> floor_call(Engine&, const Context&, Args& args) {
  return to_int_call<&calc::floor, &kfloor_value>(args);
}
DiagResult<Value> ceil_call(Engine&, const Context&, Args& args) {
  return to_int_call<&calc::ceil, &kceil_value>(args);
}
DiagResult<Value> trunc_call(Engine&, const Context&, Args& args) {
  return to_int_call<&calc::trunc, &ktrunc_value>(args);
}

DiagResult<Value> fract_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(DecNum value, take(args, kfract_value));
  SELVO_CHECK(finish_call(args));
  return number_value(calc::fract(value));
}

DiagResult<Value> round_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(DecNum value, take(args, kround_value));
  SELVO_TRY(std::int64_t digits, take(args, kround_digits));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(DecNum result, located(calc::round(value, digits), args.span));
  return number_value(result);
}

DiagResult<Value> clamp_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(DecNum value, take(args, kclamp_value));
  SELVO_TRY(DecNum min, take(args, kclamp_min));
  SELVO_TRY(Spanned<DecNum> max, take_spanned(args, kclamp_max));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(DecNum result, located(calc::clamp(value, min, max.v), args.span, {{"max", max.span}}));
  return number_value(result);
}

DiagResult<Value> extremum_call(Args& args, Goal goal) {
  SELVO_TRY(std::vector<Spanned<Value>> values, take_all_spanned<Value>(args));
  SELVO_CHECK(finish_call(args));
  std::vector<Span> spans;
  spans.reserve(values.size());
  for (const Spanned<Value>& value : values) spans.push_back(value.span);
  auto compare = [&values](std::size_t i, std::size_t best)
      -> utils::Expected<std::partial_ordering, std::string> {
    auto ordering = ops::compare(values[i].v, values[best].v);
    if (!ordering.has_value()) return utils::unexpected(std::move(ordering).error());
    return std::partial_ordering(*ordering);
  };
  SELVO_TRY(std::size_t index, located(extremum(values.size(), goal, compare), args.span, {}, spans));
  return std::move(values[index].v);
}

DiagResult<Value> min_call(Engine&, const Context&, Args& args) {
  return extremum_call(args, Goal::min);
}
DiagResult<Value> max_call(Engine&, const Context&, Args& args) {
  return extremum_call(args, Goal::max);
}

DiagResult<Value> even_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t value, take(args, keven_value));
  SELVO_CHECK(finish_call(args));
  return Value::from_bool(calc::even(value));
}

DiagResult<Value> odd_call(Engine&, const Context&, Args& args) {
  SELVO_TRY(std::int64_t value, take(args, kodd_value));
  SELVO_CHECK(finish_call(args));
  return Value::from_bool(calc::odd(value));
}

template <class R, CalcResult<R> (*Op)(const DecNum&, const DecNum&),
          const Positional<DecNum>* Dividend, const Positional<DecNum>* Divisor>
DiagResult<Value> division_call(Args& args) {
  SELVO_TRY(DecNum dividend, take(args, *Dividend));
  SELVO_TRY(Spanned<DecNum> divisor, take_spanned(args, *Divisor));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(R result, located(Op(dividend, divisor.v), args.span, {{"divisor", divisor.span}}));
  if constexpr (std::is_same_v<R, std::int64_t>) {
    return Value::from_int(result);
  } else {
    return number_value(result);
  }
}

DiagResult<Value> rem_call(Engine&, const Context&, Args& args) {
  return division_call<DecNum, &calc::rem, &krem_dividend, &krem_divisor>(args);
}
DiagResult<Value> div_euclid_call(Engine&, const Context&, Args& args) {
  return division_call<DecNum, &calc::div_euclid, &kdiv_euclid_dividend, &kdiv_euclid_divisor>(
      args);
}
DiagResult<Value> rem_euclid_call(Engine&, const Context&, Args& args) {
  return division_call<DecNum, &calc::rem_euclid, &krem_euclid_dividend, &krem_euclid_divisor>(
      args);
}
DiagResult<Value> quo_call(Engine&, const Context&, Args& args) {
  return division_call<std::int64_t, &calc::quo, &kquo_dividend, &kquo_divisor>(args);
}

DiagResult<Value> norm_call(Engine&, const Context&, Args& args) {
  const Span p_span = named_value_span(args, "p");
  SELVO_TRY(double p, take(args, knorm_p));
  SELVO_TRY(std::vector<double> values, take(args, knorm_values));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(double result, located(calc::norm(p, values), args.span, {{"p", p_span}}));
  return Value::from_float(result);
}

}  // namespace

Module module() {
  Scope scope;
  for (const NativeFuncData* function : kCalcFunctions) scope.bind_native_func(*function);
  for (const ConstantRecord& constant : constant_records()) {
    scope.define(Str(constant.name), Value::from_float(constant.value));
  }
  return Module::named(SharedString("calc"), std::move(scope));
}

}  // namespace selvo::library::calc
