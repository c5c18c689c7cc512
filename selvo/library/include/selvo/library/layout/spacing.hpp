#pragma once
// Amounts of space as elements take them: `Spacing` (a relative length or a
// fraction of the remaining space) and `Sizing` (auto, a relative length or
// a fraction), with their casts and value forms.

#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Spacing {
  std::variant<Rel, Fr> v;

  Spacing(Rel rel) : v(rel) {}  // NOLINT: relative spacing
  Spacing(Fr fr) : v(fr) {}     // NOLINT: fractional spacing

  bool is_fractional() const { return std::holds_alternative<Fr>(v); }

  friend bool operator==(const Spacing&, const Spacing&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Spacing& spacing) {
    hash_into(hasher, spacing.v);
  }
};

// A fraction as a fraction; a relative length reduced to a length when it
// has no ratio, to a ratio when it has nothing else, else as it is.
Value into_value(const Spacing& spacing);

// A length, ratio or relative length, or a fraction.
template <>
struct FromValue<Spacing> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Spacing, HintedString> cast(const Value& value);
};

struct Sizing {
  struct Auto {
    friend bool operator==(Auto, Auto) = default;
    friend void hash_into(utils::StableHasher&, Auto) {}
  };
  std::variant<Auto, Rel, Fr> v;

  Sizing() = default;
  Sizing(Rel rel) : v(rel) {}  // NOLINT: a relative size
  Sizing(Fr fr) : v(fr) {}     // NOLINT: a fractional size

  bool is_auto() const { return std::holds_alternative<Auto>(v); }
  bool is_fractional() const { return std::holds_alternative<Fr>(v); }

  friend bool operator==(const Sizing&, const Sizing&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Sizing& sizing) {
    hash_into(hasher, sizing.v);
  }
};

// auto, a relative length (never reduced), or a fraction.
Value into_value(const Sizing& sizing);

template <>
struct FromValue<Sizing> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Sizing, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
