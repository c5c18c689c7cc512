#pragma once
// The values of the paragraph settings that combine set rules part by part:
// the bounds of justification and the first-line indent. Each casts from
// the dictionary (or length) a set rule receives, reads back as a
// dictionary, and folds along a style chain.

#include <optional>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// A minimum and a maximum; not required to be ordered.
template <class T>
struct Limits {
  T min;
  T max;

  friend bool operator==(const Limits&, const Limits&) = default;
  friend void hash_into(utils::StableHasher& hasher, const Limits& limits) {
    hash_fields(hasher, limits.min, limits.max);
  }
};

// How far justification may shrink or grow word spaces (relative to their
// normal width) and the space between characters; each entry given whole
// or not at all.
struct JustificationLimits {
  std::optional<Limits<Rel>> spacing;
  std::optional<Limits<Length>> tracking;

  // Per entry, the inner one where it is given, else the outer one; a
  // minimum and a maximum are never mixed between rules.
  friend JustificationLimits fold(const JustificationLimits& inner, const JustificationLimits& outer);

  friend bool operator==(const JustificationLimits&, const JustificationLimits&) = default;
  friend void hash_into(utils::StableHasher& hasher, const JustificationLimits& limits) {
    hash_fields(hasher, limits.spacing, limits.tracking);
  }
};

// The indent of a paragraph's first line, and whether every paragraph gets
// it (not only one that directly follows another paragraph).
struct FirstLineIndent {
  std::optional<Length> amount;
  std::optional<bool> all;

  // Per part, the inner one where it is given, else the outer one.
  friend FirstLineIndent fold(const FirstLineIndent& inner, const FirstLineIndent& outer);

  friend bool operator==(const FirstLineIndent&, const FirstLineIndent&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FirstLineIndent& indent) {
    hash_fields(hasher, indent.amount, indent.all);
  }
};

// A dictionary of "spacing" (relative lengths) and "tracking" (lengths),
// each a dictionary of "min" and "max". A bound that fails its cast or its
// check fails with "`min` value of `spacing` is invalid (...)": a minimum
// may not be positive, a maximum not negative, and a spacing bound needs a
// positive ratio.
template <>
struct FromValue<JustificationLimits> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<JustificationLimits, HintedString> cast(const Value& value);
};
// A length (the amount alone), or a dictionary of the optional "amount"
// and "all".
template <>
struct FromValue<FirstLineIndent> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<FirstLineIndent, HintedString> cast(const Value& value);
};

// Dictionaries of the entries and parts that are given.
Value into_value(const JustificationLimits& limits);
Value into_value(const FirstLineIndent& indent);

}  // namespace selvo::library
