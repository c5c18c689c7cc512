#pragma once
// The kind of a figure: figures of one kind share a counter. An element
// kind (the figures whose body is a table, an image, ...) or a name of the
// document's own (never localized).

#include <variant>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class FigureKind final {
 public:
  // In this order (the variant index of hashing).
  using Variant = std::variant<Element, Str>;

  FigureKind(Element elem) : value_(elem) {}             // NOLINT: an element kind is one
  FigureKind(Str name) : value_(std::move(name)) {}      // NOLINT: so is a name

  const Element* as_elem() const { return std::get_if<Element>(&value_); }
  const Str* as_name() const { return std::get_if<Str>(&value_); }

  friend bool operator==(const FigureKind&, const FigureKind&) = default;
  friend void hash_into(utils::StableHasher& hasher, const FigureKind& kind) { hash_into(hasher, kind.value_); }

 private:
  Variant value_;
};

// The element's function, or the name.
Value into_value(const FigureKind& kind);

// A function, symbol or type standing for an element function (the element
// cast); a string.
template <>
struct FromValue<FigureKind> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<FigureKind, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
