/*
 * Divides and prints values made of a ratio and an absolute part.
 */
#include "selvo/library/layout/rel.hpp"

namespace selvo::library {

std::optional<double> try_div(const Rel& a, const Rel& b) {
  // A quotient exists when both values lack the same part: 50% by 25% gives 2, but 50% by 10pt
  // gives nothing.
  if (a.rel.is_zero() && b.rel.is_zero()) return try_div(a.abs, b.abs);
  if (a.abs.is_zero() && b.abs.is_zero()) return a.rel / b.rel;
  return std::nullopt;
}

std::string repr(const Rel& value) { return repr(value.rel) + " + " + repr(value.abs); }

std::string debug(const Rel& value) {
  if (value.rel.is_zero()) return debug(value.abs);
  if (value.abs.is_zero()) return debug(value.rel);
  return debug(value.rel) + " + " + debug(value.abs);
}

}  // namespace selvo::library
