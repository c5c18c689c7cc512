/*
 * Implements selectors as trees of variant nodes: building them, matching them against one
 * element, printing, comparing and hashing them, and converting them to and from language values.
 * selector_cast does the general conversion; locatable_selector and showable_selector first test
 * the kind of value, then cast, then walk the finished tree for nodes their use does not allow.
 * Equality and hashing must look at the same parts of a node. The visitors are written per node
 * kind, so a new kind has to be considered in each of them.
 */
#include "selvo/library/introspection/selector.hpp"

#include <algorithm>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/regex.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/introspection/location_value.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {

// Holds a selector as a language value.
class SelectorBounds final : public Bounds {
 public:
  explicit SelectorBounds(Selector selector) : selector_(std::move(selector)) {}

  const Selector& selector() const { return selector_; }

  // Reports the type record of ElementSelector, so both holder classes appear as one type in the
  // language. Code that needs the selector has to tell the two apart by their concrete class.
  const TypeRecord& type() const override { return ElementSelector::type_record(); }
  std::string repr() const override { return selector_.repr(); }
  std::string debug() const override { return "Selector(" + selector_.repr() + ")"; }
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, selector_); }
  bool equals(const Bounds& other) const override;
  // The qualifier is needed because this member's own name hides the free function.
  std::uint32_t nesting_depth() const override { return library::nesting_depth(selector_); }

 private:
  Selector selector_;
};

// The selector that a dynamic value of type selector holds: made by the
// selector functions or by `where` (which always gives a filter list, even
// an empty one).
std::optional<Selector> selector_of_bounds(const Bounds& bounds) {
  // A dynamic_cast on a pointer gives null for another class, so the two holders are tried in turn
  // and an unrelated dynamic value ends as nullopt.
  if (const auto* held = dynamic_cast<const SelectorBounds*>(&bounds)) return held->selector();
  if (const auto* elem = dynamic_cast<const ElementSelector*>(&bounds)) {
    return Selector::elem(elem->element(), elem->filters());
  }
  return std::nullopt;
}

// Converts the other side before comparing, so a selector held here can equal an ElementSelector
// with the same element and filters, although the classes differ.
bool SelectorBounds::equals(const Bounds& other) const {
  std::optional<Selector> selector = selector_of_bounds(other);
  return selector && *selector == selector_;
}

// Stops at the first child that matches. An empty list matches nothing.
bool any_matches(const std::vector<Selector>& children, const Content& content,
                 const StyleChain* styles) {
  for (const Selector& child : children) {
    if (child.matches(content, styles)) return true;
  }
  return false;
}

// Stops at the first child that fails. An empty list matches everything.
bool all_match(const std::vector<Selector>& children, const Content& content,
               const StyleChain* styles) {
  for (const Selector& child : children) {
    if (!child.matches(content, styles)) return false;
  }
  return true;
}

std::string repr_list(std::string_view head, const std::vector<Selector>& children) {
  std::vector<std::string> parts;
  parts.reserve(children.size());
  for (const Selector& child : children) parts.push_back(child.repr());
  return std::string(head) + format_array_like(parts, false);
}

// Keeps three cases apart: an element called heading prints as "heading" without a filter list, as
// "heading.where(:)" with an empty list, and otherwise with its name and value pairs after
// ".where".
std::string repr_filters(const Selector::Elem& elem) {
  std::string out(elem.element.name());
  if (!elem.filters) return out;
  if (elem.filters->empty()) return out + ".where(:)";
  std::vector<std::string> parts;
  parts.reserve(elem.filters->size());
  for (const FieldFilter& filter : *elem.filters) {
    parts.push_back(std::string(property_field_name(elem.element, filter.field)) + ": " +
                    repr(filter.value));
  }
  return out + ".where" + format_array_like(parts, false);
}

// Compares position by position, so order counts: filters on fields 0 and 1 differ from the same
// filters given as 1 and 0. hash_into walks the list in the same order.
bool filters_equal(const std::vector<FieldFilter>& a, const std::vector<FieldFilter>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].field != b[i].field || !(a[i].value == b[i].value)) return false;
  }
  return true;
}

bool is_regex(const Value& value) { return value.is_dynamic() && Regex::from_value(value); }

}  // namespace

// ---- Construction ---------------------------------------------------------------

Selector Selector::elem(Element element, std::optional<std::vector<FieldFilter>> filters) {
  // No filter list and an empty one remain different selectors here: they print, compare and hash
  // differently.
  return Selector(Elem{element, std::move(filters)});
}
Selector Selector::location(Location location) { return Selector(location); }
Selector Selector::label(Label label) { return Selector(label); }
Selector Selector::can(CapabilityId capability) { return Selector(Can{capability}); }
Selector Selector::or_(std::vector<Selector> children) { return Selector(Or{std::move(children)}); }
Selector Selector::and_(std::vector<Selector> children) {
  return Selector(And{std::move(children)});
}
Selector Selector::before(Selector selector, Selector end, bool inclusive) {
  return Selector(Before{std::move(selector), std::move(end), inclusive});
}
Selector Selector::after(Selector selector, Selector start, bool inclusive) {
  return Selector(After{std::move(selector), std::move(start), inclusive});
}
Selector Selector::within(Selector selector, Selector ancestor) {
  return Selector(Within{std::move(selector), std::move(ancestor)});
}

// Stores literal text as an escaped pattern, so text and regular expressions share the Text node
// and all code that handles it. Escaping makes the dot in "a.b" stand for a real dot only. Empty
// text is refused because its pattern would match at every position.
utils::Expected<Selector, HintedString> Selector::text(std::string_view text) {
  if (text.empty()) return utils::unexpected(unhinted("text selector is empty"));
  MessageResult<Regex> regex = Regex::compile(Regex::escape(text));
  // An escaped pattern is plain text, which always compiles.
  if (!regex) utils::fault("escaped text did not compile as a pattern");
  return Selector(Text{std::make_shared<const Regex>(std::move(regex).value())});
}

utils::Expected<Selector, HintedString> Selector::regex(const Regex& regex) {
  // An empty pattern also matches empty text, so it has to be caught first to get its own message.
  if (regex.pattern().empty()) return utils::unexpected(unhinted("regex selector is empty"));
  // Refuses patterns that can match without consuming a character: "a*" fails here, while "a+"
  // passes.
  if (regex.is_match("")) return utils::unexpected(unhinted("regex matches empty text"));
  // Copies the regex into shared storage, so the selector does not depend on the caller's object.
  return Selector(Text{std::make_shared<const Regex>(regex)});
}

// Gives the depth of a node as one for itself plus that of its deepest part. An element without
// filters measures 1; a filter value of depth 3 raises it to 4.
std::uint32_t Selector::measure(const Variant& variant) {
  return 1 + std::visit(
                 [](const auto& node) -> std::uint32_t {
                   using T = std::decay_t<decltype(node)>;
                   if constexpr (std::is_same_v<T, Elem>) {
                     std::uint32_t deepest = 0;
                     if (node.filters) {
                       // Filter values can be nested structures, so they add to the depth just as
                       // child selectors do.
                       for (const FieldFilter& filter : *node.filters) {
                         deepest = std::max(deepest, filter.value.depth());
                       }
                     }
                     return deepest;
                   } else if constexpr (std::is_same_v<T, Or> || std::is_same_v<T, And>) {
                     return nesting_depth(node.children);
                   } else if constexpr (std::is_same_v<T, Before>) {
                     return std::max(nesting_depth(node.selector), nesting_depth(node.end));
                   } else if constexpr (std::is_same_v<T, After>) {
                     return std::max(nesting_depth(node.selector), nesting_depth(node.start));
                   } else if constexpr (std::is_same_v<T, Within>) {
                     return std::max(nesting_depth(node.selector), nesting_depth(node.ancestor));
                   } else {
                     // Locations, labels, texts and capabilities hold no nested parts. A new node
                     // kind with children would also land here without a compile error and count
                     // as flat, so it needs its own branch.
                     return 0;
                   }
                 },
                 variant);
}

std::optional<Label> Selector::as_label() const {
  if (const auto* label = std::get_if<Label>(node_.get())) return *label;
  return std::nullopt;
}

// Lets callers such as resolve_unique skip the search when the selector already names its target.
std::optional<Location> Selector::as_location() const {
  if (const auto* location = std::get_if<Location>(node_.get())) return *location;
  return std::nullopt;
}

// The pointer is borrowed from the node's shared regex, so it must not outlive the selectors that
// hold it. Other node kinds give null.
const Regex* Selector::as_regex() const {
  if (const auto* text = std::get_if<Text>(node_.get())) return text->regex.get();
  return nullptr;
}

// ---- Matching -------------------------------------------------------------------

bool Selector::matches(const Content& content, const StyleChain* styles) const {
  // Judges one element on its own, without looking at its neighbours or ancestors. The styles are
  // passed down unchanged through Or and And and are used only by element filters.
  struct Visit {
    const Content& content;
    const StyleChain* styles;
    bool operator()(const Elem& elem) const {
      // The element is compared first because filter fields are numbered per element and have no
      // meaning on content of another kind.
      if (content.elem() != elem.element) return false;
      return !elem.filters || !field_filter_fails(content, styles, *elem.filters);
    }
    // Content without a location yields an empty optional, which equals no actual location.
    bool operator()(Location location) const { return content.location() == location; }
    bool operator()(Label label) const { return content.label() == label; }
    bool operator()(const Can& can) const {
      return content.vtable().capability(can.capability) != nullptr;
    }
    bool operator()(const Or& any) const { return any_matches(any.children, content, styles); }
    bool operator()(const And& all) const { return all_match(all.children, content, styles); }
    // Text, order and ancestry cannot be decided from one element here, so these four answer
    // false. An Or can still match through another child, but an And that contains one of them
    // never does.
    bool operator()(const Text&) const { return false; }
    bool operator()(const Before&) const { return false; }
    bool operator()(const After&) const { return false; }
    bool operator()(const Within&) const { return false; }
  };
  return std::visit(Visit{content, styles}, *node_);
}

// ---- Representation, equality, hashing ----------------------------------------------

std::string Selector::repr() const {
  struct Visit {
    std::string operator()(const Elem& elem) const { return repr_filters(elem); }
    // Locations and capabilities are printed as elided placeholders, so their output does not tell
    // two of them apart. Compare the selectors, not their text.
    std::string operator()(Location) const { return "location(..)"; }
    // Without the qualifier the name would resolve to the member function Selector::repr, which
    // takes no argument.
    std::string operator()(Label label) const { return library::repr(label); }
    std::string operator()(const Text& text) const { return text.regex->repr(); }
    std::string operator()(const Can&) const { return "selector(..)"; }
    std::string operator()(const Or& any) const { return repr_list("selector.or", any.children); }
    std::string operator()(const And& all) const { return repr_list("selector.and", all.children); }
    std::string operator()(const Before& before) const {
      return order_repr(before.selector, "before", before.end, before.inclusive);
    }
    std::string operator()(const After& after) const {
      return order_repr(after.selector, "after", after.start, after.inclusive);
    }
    std::string operator()(const Within& within) const {
      return within.selector.repr() + ".within(" + within.ancestor.repr() + ")";
    }
    // Shared by Before and After. Inclusive bounds are left unmentioned, so heading before figure
    // prints as "heading.before(figure)", and with an exclusive bound as "heading.before(figure,
    // inclusive: false)".
    static std::string order_repr(const Selector& selector, std::string_view method,
                                  const Selector& other, bool inclusive) {
      std::string out = selector.repr() + "." + std::string(method) + "(" + other.repr();
      if (!inclusive) out += ", inclusive: false";
      return out + ")";
    }
  };
  return std::visit(Visit{}, *node_);
}

bool operator==(const Selector& a, const Selector& b) {
  // Selectors that share a node are equal without walking the tree.
  if (a.node_ == b.node_) return true;
  // The visitor below reads the other side with std::get, which throws if it holds another
  // alternative. This test guarantees that both hold the same one.
  if (a.node_->index() != b.node_->index()) return false;
  struct Visit {
    const Selector::Variant& other;
    bool operator()(const Selector::Elem& elem) const {
      const auto& that = std::get<Selector::Elem>(other);
      // After this test both sides have a filter list or both lack one, so the line below may
      // dereference the second after testing only the first.
      if (elem.element != that.element || elem.filters.has_value() != that.filters.has_value()) {
        return false;
      }
      return !elem.filters || filters_equal(*elem.filters, *that.filters);
    }
    bool operator()(Location location) const { return std::get<Location>(other) == location; }
    bool operator()(Label label) const { return std::get<Label>(other) == label; }
    bool operator()(const Selector::Text& text) const {
      // Compares the patterns, not the regex objects, so two separately compiled copies of one
      // pattern are equal. A literal text and a regex also compare equal if their patterns
      // coincide.
      return text.regex->pattern() == std::get<Selector::Text>(other).regex->pattern();
    }
    bool operator()(const Selector::Can& can) const {
      return can.capability == std::get<Selector::Can>(other).capability;
    }
    bool operator()(const Selector::Or& any) const {
      // Compares children in order and recurses into them: an Or of a and b is not equal to an Or
      // of b and a.
      return any.children == std::get<Selector::Or>(other).children;
    }
    bool operator()(const Selector::And& all) const {
      return all.children == std::get<Selector::And>(other).children;
    }
    bool operator()(const Selector::Before& before) const {
      const auto& that = std::get<Selector::Before>(other);
      // The flag goes first because it is cheap, while the selectors may need a deep comparison.
      return before.inclusive == that.inclusive && before.selector == that.selector &&
             before.end == that.end;
    }
    bool operator()(const Selector::After& after) const {
      const auto& that = std::get<Selector::After>(other);
      return after.inclusive == that.inclusive && after.selector == that.selector &&
             after.start == that.start;
    }
    bool operator()(const Selector::Within& within) const {
      const auto& that = std::get<Selector::Within>(other);
      return within.selector == that.selector && within.ancestor == that.ancestor;
    }
  };
  return std::visit(Visit{*b.node_}, *a.node_);
}

// Has to stay in step with operator==: selectors that compare equal must feed the same data in the
// same order.
void hash_into(utils::StableHasher& hasher, const Selector& selector) {
  // The node kind goes in first, so an Or and an And with the same children hash differently.
  hasher.write_usize(selector.node_->index());
  struct Visit {
    utils::StableHasher& hasher;
    void operator()(const Selector::Elem& elem) const {
      hash_into(hasher, elem.element);
      // Marks whether a list exists. A missing list writes 0, while an empty one writes 1 and then
      // its size 0, which keeps the two apart as equality does.
      hasher.write_usize(elem.filters ? 1 : 0);
      if (!elem.filters) return;
      // The size marks where the filters end, so they cannot run together with data hashed after
      // this node.
      hasher.write_usize(elem.filters->size());
      for (const FieldFilter& filter : *elem.filters) {
        hash_into(hasher, filter.field);
        hash_into(hasher, filter.value);
      }
    }
    void operator()(Location location) const { hash_into(hasher, location); }
    void operator()(Label label) const { hash_into(hasher, label); }
    // Uses the pattern text, as equality does. Hashing the pointer would give equal selectors
    // different hashes.
    void operator()(const Selector::Text& text) const { hash_into(hasher, text.regex->pattern()); }
    void operator()(const Selector::Can& can) const { hash_into(hasher, can.capability); }
    void operator()(const Selector::Or& any) const { hash_into(hasher, any.children); }
    void operator()(const Selector::And& all) const { hash_into(hasher, all.children); }
    void operator()(const Selector::Before& before) const {
      hash_into(hasher, before.selector);
      hash_into(hasher, before.end);
      hash_into(hasher, before.inclusive);
    }
    void operator()(const Selector::After& after) const {
      hash_into(hasher, after.selector);
      hash_into(hasher, after.start);
      hash_into(hasher, after.inclusive);
    }
    void operator()(const Selector::Within& within) const {
      hash_into(hasher, within.selector);
      hash_into(hasher, within.ancestor);
    }
  };
  std::visit(Visit{hasher}, *selector.node_);
}

// ---- Values -----------------------------------------------------------------------

Value selector_value(const Selector& selector) {
  // Wraps a copy in a SelectorBounds even for a plain element selector. selector_from_value
  // reverses this.
  return Value::from_dynamic(std::make_shared<const SelectorBounds>(selector));
}

// Only unwraps values that already are selectors. Strings, labels and functions give nullopt here
// and are left to selector_cast.
std::optional<Selector> selector_from_value(const Value& value) {
  if (!value.is_dynamic()) return std::nullopt;
  return selector_of_bounds(value.as_dynamic());
}

// Supplies the wording of the error at the end of selector_cast. The branches there decide what is
// accepted, not this list.
CastInfo selector_info() {
  return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Func) + CastInfo::of(Kind::Label) +
         CastInfo::type(Regex::type()) + CastInfo::type(Type(location_type())) +
         CastInfo::type(Type(ElementSelector::type_record()));
}

utils::Expected<Selector, HintedString> selector_cast(const Value& value) {
  // Existing selectors pass through unchanged before any conversion is tried.
  if (std::optional<Selector> selector = selector_from_value(value)) return std::move(*selector);
  if (value.is(Kind::Str)) return Selector::text(value.as_str().view());
  // A symbol is treated as the text it stands for.
  if (value.is(Kind::Symbol)) return Selector::text(value.as_symbol().get());
  if (value.is(Kind::Func) || value.is(Kind::Type)) {
    // Types take the same path as functions and must first convert to a Func. A function with no
    // element behind it is then refused with its own message.
    SELVO_TRY(Func func, FromValue<Func>::cast(value));
    // Creates the selector without a filter list, so it is not equal to the one that `where` gives
    // without conditions.
    if (std::optional<Element> element = func.element()) return Selector::elem(*element);
    return utils::unexpected(unhinted("only element functions can be used as selectors"));
  }
  if (value.is(Kind::Label)) return Selector::label(value.as_label());
  if (value.is_dynamic()) {
    // Once the value is a regex, the answer of Selector::regex is final: its refusal is returned
    // and no other conversion is tried.
    if (std::optional<Regex> regex = Regex::from_value(value)) return Selector::regex(*regex);
    if (std::optional<Location> location = location_from_value(value)) {
      return Selector::location(*location);
    }
  }
  return utils::unexpected(selector_info().error(value));
}

namespace {

// The first reason the selector cannot be located.
std::optional<HintedString> not_locatable(const Selector& selector) {
  struct Visit {
    std::optional<HintedString> operator()(const Selector::Elem& elem) const {
      // Being locatable is not enough: an element with QueryHidden is refused too, and with the
      // same message.
      if (elem.element.capability<Locatable>() != nullptr &&
          elem.element.capability<QueryHidden>() == nullptr) {
        return std::nullopt;
      }
      return unhinted(std::string(elem.element.name()) + " is not locatable");
    }
    std::optional<HintedString> operator()(Location) const { return std::nullopt; }
    std::optional<HintedString> operator()(Label) const { return std::nullopt; }
    std::optional<HintedString> operator()(const Selector::Text&) const {
      return unhinted("text is not locatable");
    }
    std::optional<HintedString> operator()(const Selector::Can&) const {
      return unhinted("capability is not locatable");
    }
    std::optional<HintedString> operator()(const Selector::Or& any) const {
      // One unsuitable child refuses the whole list, even in an Or whose other children could be
      // located.
      return first(any.children);
    }
    std::optional<HintedString> operator()(const Selector::And& all) const {
      return first(all.children);
    }
    std::optional<HintedString> operator()(const Selector::Before& before) const {
      // The bound is checked like the selector itself, so headings before a text are refused
      // because of the text.
      return first({before.selector, before.end});
    }
    std::optional<HintedString> operator()(const Selector::After& after) const {
      return first({after.selector, after.start});
    }
    std::optional<HintedString> operator()(const Selector::Within& within) const {
      return first({within.selector, within.ancestor});
    }
    static std::optional<HintedString> first(const std::vector<Selector>& children) {
      // Walks depth first and in order, so the reported reason belongs to the first unsuitable
      // node.
      for (const Selector& child : children) {
        if (auto reason = not_locatable(child)) return reason;
      }
      return std::nullopt;
    }
  };
  return std::visit(Visit{}, selector.variant());
}

// The first reason a show rule cannot use the selector.
std::optional<HintedString> not_showable(const Selector& selector, bool nested) {
  // The nested flag is true for children of Or and And. It affects only Text nodes, which are
  // accepted alone but not inside a list.
  const HintedString refused = unhinted("this selector cannot be used with show");
  struct Visit {
    bool nested;
    const HintedString& refused;
    std::optional<HintedString> operator()(const Selector::Elem&) const { return std::nullopt; }
    std::optional<HintedString> operator()(Label) const { return std::nullopt; }
    std::optional<HintedString> operator()(const Selector::Text&) const {
      // Showing "abc" alone passes, but an Or of "abc" and an element is refused.
      if (nested) return refused;
      return std::nullopt;
    }
    std::optional<HintedString> operator()(Location) const { return refused; }
    std::optional<HintedString> operator()(const Selector::Can&) const { return refused; }
    std::optional<HintedString> operator()(const Selector::Before&) const { return refused; }
    std::optional<HintedString> operator()(const Selector::After&) const { return refused; }
    std::optional<HintedString> operator()(const Selector::Within&) const {
      return HintedString{"this selector cannot currently be used with show",
                          {"support for this is planned for the future"}};
    }
    std::optional<HintedString> operator()(const Selector::Or& any) const {
      return children(any.children);
    }
    std::optional<HintedString> operator()(const Selector::And& all) const {
      return children(all.children);
    }
    static std::optional<HintedString> children(const std::vector<Selector>& list) {
      for (const Selector& child : list) {
        // Passes true regardless of the current level, so a text stays refused however deep the
        // lists go.
        if (auto reason = not_showable(child, true)) return reason;
      }
      return std::nullopt;
    }
  };
  return std::visit(Visit{nested, refused}, selector.variant());
}

// The kinds both checked casts take before converting.
bool names_selector(const Value& value) {
  // Looks at the kind only, so a value can pass and still fail in selector_cast. Both checked
  // casts use it to report a wrong kind with their own list of expected types instead of the
  // general one.
  return value.is(Kind::Symbol) || value.is(Kind::Str) || value.is(Kind::Label) ||
         value.is(Kind::Func) || value.is(Kind::Type) || location_from_value(value) ||
         selector_from_value(value) || is_regex(value);
}

}  // namespace

CastInfo locatable_selector_info() {
  return CastInfo::of(Kind::Label) + CastInfo::of(Kind::Func) + CastInfo::type(Type(location_type())) +
         CastInfo::type(Type(ElementSelector::type_record()));
}

// True does not promise a successful cast: an empty string and a function without an element are
// also selector-like.
bool is_selector_like(const Value& value) { return names_selector(value); }

utils::Expected<Selector, HintedString> locatable_selector(const Value& value) {
  // Strings and regexes pass this gate although the expected types do not list them. "abc" becomes
  // a Text node and is then refused as "text is not locatable", which says more than a type error.
  if (!names_selector(value)) return utils::unexpected(locatable_selector_info().error(value));
  utils::Expected<Selector, HintedString> selector = selector_cast(value);
  if (!selector) return selector;
  if (std::optional<HintedString> reason = not_locatable(*selector)) {
    return utils::unexpected(std::move(*reason));
  }
  return selector;
}

CastInfo showable_selector_info() {
  return CastInfo::of(Kind::Symbol) + CastInfo::of(Kind::Str) + CastInfo::of(Kind::Label) +
         CastInfo::of(Kind::Func) + CastInfo::type(Regex::type()) +
         CastInfo::type(Type(ElementSelector::type_record()));
}

utils::Expected<ShowableSelector, HintedString> showable_selector(const Value& value) {
  if (!names_selector(value)) return utils::unexpected(showable_selector_info().error(value));
  SELVO_TRY(Selector selector, selector_cast(value));
  // Starts at the top level with false, where a single Text node is still allowed. Locations got
  // past the kind test and are turned away here.
  if (std::optional<HintedString> reason = not_showable(selector, false)) {
    return utils::unexpected(std::move(*reason));
  }
  // The wrapper type records that the checks have passed, so code that takes a ShowableSelector
  // need not repeat them.
  return ShowableSelector{std::move(selector)};
}

}  // namespace selvo::library
