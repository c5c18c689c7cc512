/*
 * Compares, divides and prints lengths made of an absolute part and a part in ems. The two parts
 * can't be weighed against each other without a font size, so comparison and division give no
 * result when both are involved.
 */
#include "selvo/library/layout/length.hpp"

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

// 1pt against 2em has no order, and neither have two equal lengths that mix both parts.
std::optional<std::strong_ordering> compare(const Length& a, const Length& b) {
  if (a.em.is_zero() && b.em.is_zero()) return a.abs <=> b.abs;
  if (a.abs.is_zero() && b.abs.is_zero()) return a.em <=> b.em;
  return std::nullopt;
}

// 3em by 2em gives 1.5 and 12pt by 4pt gives 3, while 12pt by 2em gives nothing.
std::optional<double> try_div(const Length& a, const Length& b) {
  if (a.abs.is_zero() && b.abs.is_zero()) return a.em / b.em;
  if (a.em.is_zero() && b.em.is_zero()) return a.abs / b.abs;
  return std::nullopt;
}

// Zero prints as zero points whatever the signs of its parts (no "-0pt").

std::string repr(const Length& length) {
  if (length.is_zero()) return "0pt";
  std::string abs = format_float(length.abs.to_pt(), 2, false, "pt");
  if (length.em.is_zero()) return abs;
  std::string em = format_float(length.em.get(), 2, false, "em");
  if (length.abs.is_zero()) return em;
  return abs + " + " + em;
}

std::string debug(const Length& length) {
  if (length.is_zero()) return "0.0pt";
  if (length.em.is_zero()) return debug(length.abs);
  if (length.abs.is_zero()) return debug(length.em);
  return debug(length.abs) + " + " + debug(length.em);
}

}  // namespace selvo::library
