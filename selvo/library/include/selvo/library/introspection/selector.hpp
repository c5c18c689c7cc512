#pragma once
// Selectors: which elements a show rule transforms and which elements a
// query finds. Elements of a kind with field conditions, a location, a
// label, a run of text (a regular expression), a capability, any or all of
// several selectors, the matches before or after another selector's first
// match, and the matches inside another selector's matches. Selectors are
// immutable and shared; copying one copies a reference.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/label.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/utils/drop.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

class CastInfo;
class Regex;
class StyleChain;

class Selector final {
 public:
  // The payloads, in variant order (the order hashing writes).
  struct Elem {
    Element element;
    // Absent and empty are different selectors.
    std::optional<std::vector<FieldFilter>> filters;
  };
  struct Text {
    std::shared_ptr<const Regex> regex;
  };
  struct Can {
    CapabilityId capability;
  };
  struct Or;
  struct And;
  struct Before;
  struct After;
  struct Within;
  using Variant =
      std::variant<Elem, Location, Label, Text, Can, Or, And, Before, After, Within>;

  static Selector elem(Element element,
                       std::optional<std::vector<FieldFilter>> filters = std::nullopt);
  static Selector location(Location location);
  static Selector label(Label label);
  static Selector can(CapabilityId capability);
  template <class C>
  static Selector can() {
    return can(C::kId);
  }
  static Selector or_(std::vector<Selector> children);
  static Selector and_(std::vector<Selector> children);
  static Selector before(Selector selector, Selector end, bool inclusive = true);
  static Selector after(Selector selector, Selector start, bool inclusive = true);
  static Selector within(Selector selector, Selector ancestor);
  // A selector of the literal text: "text selector is empty" when empty.
  static utils::Expected<Selector, HintedString> text(std::string_view text);
  // "regex selector is empty", "regex matches empty text".
  static utils::Expected<Selector, HintedString> regex(const Regex& regex);

  inline const Variant& variant() const;
  inline const Elem* as_elem() const;
  std::optional<Label> as_label() const;
  std::optional<Location> as_location() const;
  // The regular expression of a text selector, else null.
  const Regex* as_regex() const;

  // Whether the content matches. With a chain, element filters read unset
  // settable fields from it; without, they fail. Text, before, after and
  // within selectors match no single element (realization and the
  // introspector decide them).
  bool matches(const Content& content, const StyleChain* styles = nullptr) const;

  std::string repr() const;

  friend bool operator==(const Selector& a, const Selector& b);
  friend void hash_into(utils::StableHasher& hasher, const Selector& selector);
  // See Value::depth: one more than the deepest selector or filter value in it.
  friend std::uint32_t nesting_depth(const Selector& selector) { return selector.depth_; }

 private:
  explicit Selector(Variant variant);
  static std::uint32_t measure(const Variant& variant);

  std::shared_ptr<const Variant> node_;
  std::uint32_t depth_;
};

struct Selector::Or {
  std::vector<Selector> children;
};
struct Selector::And {
  std::vector<Selector> children;
};
struct Selector::Before {
  Selector selector;
  Selector end;
  bool inclusive;
};
struct Selector::After {
  Selector selector;
  Selector start;
  bool inclusive;
};
struct Selector::Within {
  Selector selector;
  Selector ancestor;
};

inline Selector::Selector(Variant variant)
    : node_(new const Variant(std::move(variant)), utils::DeferredDelete<const Variant>{}),
      depth_(measure(*node_)) {}
inline const Selector::Variant& Selector::variant() const { return *node_; }
inline const Selector::Elem* Selector::as_elem() const { return std::get_if<Elem>(node_.get()); }

// The selector as a language value (a dynamic value of type selector), and
// back. Element selectors made by `where` are read as well.
Value selector_value(const Selector& selector);
std::optional<Selector> selector_from_value(const Value& value);
inline Value field_value(const Selector& selector) { return selector_value(selector); }

// Any value that names a selector: a selector, a string or symbol (its
// text), an element function or type, a label, a regular expression or a
// location.
utils::Expected<Selector, HintedString> selector_cast(const Value& value);
CastInfo selector_info();

// A selector whose matches can be located, from a label, an element
// function, a location or a selector value (strings and regular expressions
// are taken but refused). An element that realization does not locate, or
// that queries do not see, fails with "{name} is not locatable", text with
// "text is not locatable"; other values with the cast error naming label,
// function, location and selector.
utils::Expected<Selector, HintedString> locatable_selector(const Value& value);
CastInfo locatable_selector_info();
// Whether locatable_selector takes the value's kind (it may still refuse
// the value itself).
bool is_selector_like(const Value& value);

// A selector that a show rule may use: elements, labels, and text on its
// own; "this selector cannot be used with show" for the others.
struct ShowableSelector {
  Selector selector;
};
utils::Expected<ShowableSelector, HintedString> showable_selector(const Value& value);
CastInfo showable_selector_info();

}  // namespace selvo::library
