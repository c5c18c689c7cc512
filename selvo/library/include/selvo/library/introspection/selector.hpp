#pragma once
// The selectors that introspection asks with: elements of a kind with field
// conditions, a label, a location, any of several selectors, and a selector
// restricted to the inside of another. Selectors are immutable and shared;
// copying one copies a reference.
//
// This is the part of the language's selector that introspection needs; the
// show-rule variants (text patterns, capabilities, before and after) join it
// where selectors are built for styling.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class Selector final {
 public:
  struct Elem {
    Element element;
    std::vector<FieldFilter> filters;
  };
  struct Or {
    std::vector<Selector> alternatives;
  };
  struct Within {
    std::vector<Selector> inner;  // exactly two: the selector, then the ancestor
  };
  // In this order; the order is the variant index that hashing writes.
  using Variant = std::variant<Elem, Label, Location, Or, Within>;

  static Selector elem(Element element, std::vector<FieldFilter> filters = {});
  static Selector label(Label label);
  static Selector location(Location location);
  static Selector or_(std::vector<Selector> alternatives);
  static Selector within(Selector selector, Selector ancestor);

  const Variant& variant() const { return *node_; }
  const Elem* as_elem() const { return std::get_if<Elem>(node_.get()); }
  std::optional<Label> as_label() const;
  std::optional<Location> as_location() const;

  // Whether the element matches, for every variant but Within, which
  // depends on where the element lies (the introspector decides it).
  bool matches(const Content& content) const;

  std::string repr() const;

  friend bool operator==(const Selector& a, const Selector& b);
  friend void hash_into(utils::StableHasher& hasher, const Selector& selector);

 private:
  explicit Selector(Variant variant) : node_(std::make_shared<const Variant>(std::move(variant))) {}

  std::shared_ptr<const Variant> node_;
};

// The selector as a language value (a dynamic value of type selector), and
// back. Element selectors made by `where` are read as well.
Value selector_value(const Selector& selector);
std::optional<Selector> selector_from_value(const Value& value);
inline Value field_value(const Selector& selector) { return selector_value(selector); }

// A selector whose matches can be located, from a label, an element
// function, a location or a selector value. An element that realization
// does not locate fails with "{name} is not locatable", a regular
// expression with "text is not locatable"; other values with the cast
// error naming label, function, location and selector.
utils::Expected<Selector, HintedString> locatable_selector(const Value& value);
class CastInfo;
CastInfo locatable_selector_info();
// Whether locatable_selector takes the value's kind (it may still refuse
// the value itself).
bool is_selector_like(const Value& value);

}  // namespace selvo::library
