#pragma once
// A child of a stack: spacing (relative or fractional) or content.

#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/fr.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct StackChild {
  std::variant<Rel, Fr, Content> v;

  friend bool operator==(const StackChild&, const StackChild&) = default;
  friend void hash_into(utils::StableHasher& hasher, const StackChild& child) {
    hash_into(hasher, child.v);
  }
};

// Spacing as the spacing's value form; content as itself.
Value into_value(const StackChild& child);

// A length, ratio, relative length or fraction as spacing; none, a symbol,
// a string or content as content.
template <>
struct FromValue<StackChild> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<StackChild, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
