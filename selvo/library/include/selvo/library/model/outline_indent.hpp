#pragma once
// How the entries of an outline are indented: by a relative length per
// level, or by a function.

#include <string>
#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class OutlineIndent final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Rel, Func>;

  OutlineIndent(Rel rel) : value_(rel) {}                // NOLINT: a length is one
  OutlineIndent(Func func) : value_(std::move(func)) {}  // NOLINT: so is a function

  const Variant& variant() const { return value_; }
  const Rel* as_rel() const { return std::get_if<Rel>(&value_); }
  const Func* as_func() const { return std::get_if<Func>(&value_); }

  Value into_value() const;
  std::string debug() const;

  friend bool operator==(const OutlineIndent&, const OutlineIndent&) = default;
  friend void hash_into(utils::StableHasher& hasher, const OutlineIndent& indent);

 private:
  Variant value_;
};

inline Value field_value(const OutlineIndent& indent) { return indent.into_value(); }

// A length, ratio or relative length; else what the function cast takes (a
// symbol, function or type).
template <>
struct FromValue<OutlineIndent> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<OutlineIndent, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
