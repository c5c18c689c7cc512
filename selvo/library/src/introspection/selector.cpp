#include "selvo/library/introspection/selector.hpp"

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/location_value.hpp"

namespace selvo::library {

namespace {

bool filters_match(const Selector::Elem& elem, const Content& content) {
  if (content.elem() != elem.element) return false;
  for (const FieldFilter& filter : elem.filters) {
    if (filter.field == FieldFilter::kLabelField) {
      std::optional<Label> label = content.label();
      if (!label || !filter.value.is(Kind::Label) || filter.value.as_label() != *label) return false;
      continue;
    }
    std::span<const ElementField> fields = content.vtable().fields;
    if (filter.field >= fields.size() || !fields[filter.field].is_built()) return false;
    std::optional<Value> value = fields[filter.field].get(content);
    if (!value || !(*value == filter.value)) return false;
  }
  return true;
}

// Holds a selector as a language value.
class SelectorBounds final : public Bounds {
 public:
  explicit SelectorBounds(Selector selector) : selector_(std::move(selector)) {}

  const Selector& selector() const { return selector_; }

  const TypeRecord& type() const override { return ElementSelector::type_record(); }
  std::string repr() const override { return selector_.repr(); }
  std::string debug() const override { return "Selector(" + selector_.repr() + ")"; }
  void hash(utils::StableHasher& hasher) const override { hash_into(hasher, selector_); }
  bool equals(const Bounds& other) const override {
    const auto* selector = dynamic_cast<const SelectorBounds*>(&other);
    return selector != nullptr && selector->selector_ == selector_;
  }

 private:
  Selector selector_;
};

}  // namespace

Selector Selector::elem(Element element, std::vector<FieldFilter> filters) {
  return Selector(Elem{element, std::move(filters)});
}
Selector Selector::label(Label label) { return Selector(label); }
Selector Selector::location(Location location) { return Selector(location); }
Selector Selector::or_(std::vector<Selector> alternatives) {
  return Selector(Or{std::move(alternatives)});
}
Selector Selector::within(Selector selector, Selector ancestor) {
  return Selector(Within{{std::move(selector), std::move(ancestor)}});
}

std::optional<Label> Selector::as_label() const {
  if (const auto* label = std::get_if<Label>(node_.get())) return *label;
  return std::nullopt;
}

std::optional<Location> Selector::as_location() const {
  if (const auto* location = std::get_if<Location>(node_.get())) return *location;
  return std::nullopt;
}

bool Selector::matches(const Content& content) const {
  struct Visit {
    const Content& content;
    bool operator()(const Elem& elem) const { return filters_match(elem, content); }
    bool operator()(Label label) const { return content.label() == label; }
    bool operator()(Location location) const { return content.location() == location; }
    bool operator()(const Or& any) const {
      for (const Selector& alternative : any.alternatives) {
        if (alternative.matches(content)) return true;
      }
      return false;
    }
    bool operator()(const Within&) const { return false; }
  };
  return std::visit(Visit{content}, *node_);
}

std::string Selector::repr() const {
  struct Visit {
    std::string operator()(const Elem& elem) const {
      return ElementSelector(elem.element, elem.filters).repr();
    }
    std::string operator()(Label label) const { return library::repr(label); }
    std::string operator()(Location) const { return "location(..)"; }
    std::string operator()(const Or& any) const {
      std::vector<std::string> parts;
      for (const Selector& alternative : any.alternatives) parts.push_back(alternative.repr());
      return "selector.or" + format_array_like(parts, false);
    }
    std::string operator()(const Within& within) const {
      return within.inner[0].repr() + ".within(" + within.inner[1].repr() + ")";
    }
  };
  return std::visit(Visit{}, *node_);
}

bool operator==(const Selector& a, const Selector& b) {
  if (a.node_ == b.node_) return true;
  if (a.node_->index() != b.node_->index()) return false;
  struct Visit {
    const Selector::Variant& other;
    bool operator()(const Selector::Elem& elem) const {
      const auto& that = std::get<Selector::Elem>(other);
      if (elem.element != that.element || elem.filters.size() != that.filters.size()) return false;
      for (std::size_t i = 0; i < elem.filters.size(); ++i) {
        if (elem.filters[i].field != that.filters[i].field) return false;
        if (!(elem.filters[i].value == that.filters[i].value)) return false;
      }
      return true;
    }
    bool operator()(Label label) const { return std::get<Label>(other) == label; }
    bool operator()(Location location) const { return std::get<Location>(other) == location; }
    bool operator()(const Selector::Or& any) const {
      return any.alternatives == std::get<Selector::Or>(other).alternatives;
    }
    bool operator()(const Selector::Within& within) const {
      return within.inner == std::get<Selector::Within>(other).inner;
    }
  };
  return std::visit(Visit{*b.node_}, *a.node_);
}

void hash_into(utils::StableHasher& hasher, const Selector& selector) {
  hasher.write_usize(selector.node_->index());
  struct Visit {
    utils::StableHasher& hasher;
    void operator()(const Selector::Elem& elem) const {
      hash_into(hasher, elem.element);
      hasher.write_usize(elem.filters.size());
      for (const FieldFilter& filter : elem.filters) {
        hash_into(hasher, filter.field);
        hash_into(hasher, filter.value);
      }
    }
    void operator()(Label label) const { hash_into(hasher, label); }
    void operator()(Location location) const { hash_into(hasher, location); }
    void operator()(const Selector::Or& any) const { hash_into(hasher, any.alternatives); }
    void operator()(const Selector::Within& within) const { hash_into(hasher, within.inner); }
  };
  std::visit(Visit{hasher}, *selector.node_);
}

Value selector_value(const Selector& selector) {
  return Value::from_dynamic(std::make_shared<const SelectorBounds>(selector));
}

std::optional<Selector> selector_from_value(const Value& value) {
  if (!value.is_dynamic()) return std::nullopt;
  const Bounds& bounds = value.as_dynamic();
  if (const auto* held = dynamic_cast<const SelectorBounds*>(&bounds)) return held->selector();
  if (const auto* elem = dynamic_cast<const ElementSelector*>(&bounds)) {
    return Selector::elem(elem->element(), elem->filters());
  }
  return std::nullopt;
}

namespace {

HintedString not_locatable(std::string_view name) {
  return HintedString{std::string(name) + " is not locatable", {}};
}

// The first element selected that realization does not locate.
std::optional<Element> unlocatable(const Selector& selector) {
  struct Visit {
    std::optional<Element> operator()(const Selector::Elem& elem) const {
      if (elem.element.capability<Locatable>() == nullptr) return elem.element;
      return std::nullopt;
    }
    std::optional<Element> operator()(Label) const { return std::nullopt; }
    std::optional<Element> operator()(Location) const { return std::nullopt; }
    std::optional<Element> operator()(const Selector::Or& any) const { return first(any.alternatives); }
    std::optional<Element> operator()(const Selector::Within& within) const { return first(within.inner); }
    static std::optional<Element> first(const std::vector<Selector>& selectors) {
      for (const Selector& selector : selectors) {
        if (auto found = unlocatable(selector)) return found;
      }
      return std::nullopt;
    }
  };
  return std::visit(Visit{}, selector.variant());
}

}  // namespace

CastInfo locatable_selector_info() {
  return CastInfo::of(Kind::Label) + CastInfo::of(Kind::Func) + CastInfo::type(Type(location_type())) +
         CastInfo::type(Type(ElementSelector::type_record()));
}

bool is_selector_like(const Value& value) {
  return value.is(Kind::Label) || value.is(Kind::Func) ||
         location_from_value(value) || selector_from_value(value) ||
         (value.is_dynamic() && value.ty().short_name() == "regex");
}

utils::Expected<Selector, HintedString> locatable_selector(const Value& value) {
  std::optional<Selector> selector;
  if (value.is(Kind::Label)) {
    selector = Selector::label(value.as_label());
  } else if (value.is(Kind::Func)) {
    std::optional<Element> element = value.as_func().element();
    if (!element) return utils::unexpected(HintedString{"expected element function", {}});
    selector = Selector::elem(*element);
  } else if (std::optional<Location> location = location_from_value(value)) {
    selector = Selector::location(*location);
  } else if (std::optional<Selector> held = selector_from_value(value)) {
    selector = std::move(held);
  } else if (value.is_dynamic() && value.ty().short_name() == "regex") {
    return utils::unexpected(not_locatable("text"));
  } else {
    return utils::unexpected(locatable_selector_info().error(value));
  }
  if (std::optional<Element> element = unlocatable(*selector)) {
    return utils::unexpected(not_locatable(element->name()));
  }
  return std::move(*selector);
}

}  // namespace selvo::library
