/*
 * Looks up the named fields of lengths and relative lengths; other kinds and unknown names give no
 * value.
 */
#include "selvo/library/layout/unit_fields.hpp"

#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"

namespace selvo::library {

std::optional<Value> unit_field(const Value& value, std::string_view field) {
  if (value.is(Kind::Length)) {
    const Length length = value.as_length();
    if (field == "abs") return Value::from_length(Length::from_abs(length.abs));
    if (field == "em") return Value::from_float(length.em.get());
  } else if (value.is(Kind::Relative)) {
    const Rel rel = value.as_rel();
    // For 50% + 1em, `ratio` is 50% and `length` is 1em, so the em part is reached by a second
    // lookup on that length.
    if (field == "ratio") return Value::from_ratio(rel.rel);
    if (field == "length") return Value::from_length(rel.abs);
  }
  return std::nullopt;
}

}  // namespace selvo::library
