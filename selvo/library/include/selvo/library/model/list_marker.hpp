#pragma once
// The marker of a bullet list: markers chosen by nesting depth, or a
// function of the depth.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class StyleChain;

class ListMarker final {
 public:
  // In this order (the variant index of hashing). The list of content is
  // never empty: entry k serves lists at depth k, cycling.
  using Variant = std::variant<std::vector<Content>, Func>;

  // `markers` must not be empty.
  static ListMarker of_contents(std::vector<Content> markers);
  ListMarker(Func func) : value_(std::move(func)) {}  // NOLINT: a function is one

  const Variant& variant() const { return value_; }

  // The marker for a list at nesting depth `depth` (0 for an outermost
  // list): the entry at depth modulo the count, or the function's result,
  // called with the depth in a context of the styles and displayed.
  DiagResult<Content> resolve(Engine& engine, const StyleChain& styles, std::uint64_t depth) const;

  // One entry as content, several as an array of content, the function.
  Value into_value() const;
  std::string debug() const;

  friend bool operator==(const ListMarker&, const ListMarker&) = default;
  friend void hash_into(utils::StableHasher& hasher, const ListMarker& marker);

 private:
  explicit ListMarker(std::vector<Content> markers) : value_(std::move(markers)) {}

  Variant value_;
};

inline Value field_value(const ListMarker& marker) { return marker.into_value(); }

// Content-like values as one marker, an array as one marker per item (each
// displayed as content; "array must contain at least one marker" when
// empty), a function or a type for its constructor.
template <>
struct FromValue<ListMarker> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<ListMarker, HintedString> cast(const Value& value);
};

}  // namespace selvo::library
