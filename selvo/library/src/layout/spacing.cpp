/*
 * Converts Spacing and Sizing to and from values. Spacing is a fraction or a relative length, and
 * Sizing adds auto to these.
 */
#include "selvo/library/layout/spacing.hpp"

namespace selvo::library {

namespace {

// Callers must check castable first, since the error case is not handled here.
Rel rel_of(const Value& value) { return FromValue<Rel>::cast(value).value(); }

}  // namespace

Value into_value(const Spacing& spacing) {
  if (const Fr* fr = std::get_if<Fr>(&spacing.v)) return Value::from_fr(*fr);
  const Rel& rel = std::get<Rel>(spacing.v);
  // The narrowest kind is chosen, so 0% + 5pt becomes a length and 50% + 0pt a ratio. When both
  // parts are zero the result is a length, because this test comes first.
  if (rel.rel.is_zero()) return Value::from_length(rel.abs);
  if (rel.abs.is_zero()) return Value::from_ratio(rel.rel);
  return Value::from_rel(rel);
}

CastInfo FromValue<Spacing>::info() { return FromValue<Rel>::info() + CastInfo::of(Kind::Fraction); }

bool FromValue<Spacing>::castable(const Value& value) {
  return FromValue<Rel>::castable(value) || value.is(Kind::Fraction);
}

utils::Expected<Spacing, HintedString> FromValue<Spacing>::cast(const Value& value) {
  if (value.is(Kind::Fraction)) return Spacing(value.as_fr());
  if (FromValue<Rel>::castable(value)) return Spacing(rel_of(value));
  return utils::unexpected(info().error(value));
}

Value into_value(const Sizing& sizing) {
  // Unlike Spacing, a relative size is not narrowed: 50% + 0pt stays a relative length.
  if (const Rel* rel = std::get_if<Rel>(&sizing.v)) return Value::from_rel(*rel);
  if (const Fr* fr = std::get_if<Fr>(&sizing.v)) return Value::from_fr(*fr);
  return Value::auto_();
}

CastInfo FromValue<Sizing>::info() {
  return CastInfo::of(Kind::Auto) + FromValue<Rel>::info() + CastInfo::of(Kind::Fraction);
}

bool FromValue<Sizing>::castable(const Value& value) {
  return value.is(Kind::Auto) || FromValue<Spacing>::castable(value);
}

utils::Expected<Sizing, HintedString> FromValue<Sizing>::cast(const Value& value) {
  // A default Sizing is the auto case, which is also what into_value falls back to.
  if (value.is(Kind::Auto)) return Sizing();
  if (value.is(Kind::Fraction)) return Sizing(value.as_fr());
  if (FromValue<Rel>::castable(value)) return Sizing(rel_of(value));
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
