#pragma once
// The small settings of paragraphs that are given as dictionaries: the
// indent of first lines and the limits of justification. Both fold part by
// part along the style chain.

#include <cstdint>
#include <optional>
#include <string>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

struct FirstLineIndent {
  std::optional<Length> amount;
  // Indent every paragraph, not only one that directly follows another.
  std::optional<bool> all;

  // Each part the inner one where present, else the outer one.
  static FirstLineIndent fold(FirstLineIndent inner, const FirstLineIndent& outer);

  // A dictionary of the present parts: `amount`, then `all`.
  Value into_value() const;
  std::string debug() const;

  friend bool operator==(const FirstLineIndent&, const FirstLineIndent&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FirstLineIndent& indent) {
    utils::hash_fields(hasher, indent.amount, indent.all);
  }
};

// The bounds of how far word spaces (relative to their normal width) and
// letter spacing may shrink or grow while justifying. Not required to be
// ordered.
struct JustificationLimits {
  template <class T>
  struct Limits {
    T min;
    T max;

    friend bool operator==(const Limits&, const Limits&) = default;
    friend void hash_into(utils::StableHasher& hasher, const Limits& limits) {
      utils::hash_fields(hasher, limits.min, limits.max);
    }
  };

  std::optional<Limits<Rel>> spacing;
  std::optional<Limits<Length>> tracking;

  // Each entry the inner one where present, else the outer one.
  static JustificationLimits fold(JustificationLimits inner, const JustificationLimits& outer);

  // A dictionary of the present entries, each a dictionary of `min` and `max`.
  Value into_value() const;
  std::string debug() const;

  friend bool operator==(const JustificationLimits&, const JustificationLimits&) = default;
  friend void hash_into(utils::StableHasher& hasher, const JustificationLimits& limits) {
    utils::hash_fields(hasher, limits.spacing, limits.tracking);
  }
};

inline Value field_value(const FirstLineIndent& indent) { return indent.into_value(); }
inline Value field_value(const JustificationLimits& limits) { return limits.into_value(); }

// The depths of their value forms, known without making them: realization
// asks for them whenever it settles a paragraph's fields.
inline std::uint32_t nesting_depth(const FirstLineIndent&) { return 1; }
inline std::uint32_t nesting_depth(const JustificationLimits& limits) {
  return limits.spacing || limits.tracking ? 2 : 1;
}

// The checks of a lower and an upper bound of justification: a bound
// passes unchanged or fails with its message. A length's absolute and em
// parts are tested apart; a relative bound's ratio must be positive first.
utils::MessageResult<Length> checked_min(Length length);
utils::MessageResult<Length> checked_max(Length length);
utils::MessageResult<Rel> checked_min(Rel rel);
utils::MessageResult<Rel> checked_max(Rel rel);

// A length (the amount alone), or a dictionary of the optional `amount`
// and `all`.
template <>
struct FromValue<FirstLineIndent> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<FirstLineIndent, HintedString> cast(const Value& value);
};

// A dictionary of the optional `spacing` and `tracking`, each a dictionary
// of `min` and `max`.
template <>
struct FromValue<JustificationLimits> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<JustificationLimits, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
