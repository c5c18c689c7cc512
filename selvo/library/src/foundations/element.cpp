#include "selvo/library/foundations/element.hpp"

#include <algorithm>

#include "selvo/library/foundations/ops.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

const TypeRecord& ElementSelector::type_record() {
  static constexpr TypeRecord kSelector{"selector", "selector", "Selector"};
  return kSelector;
}

std::string ElementSelector::repr() const {
  // Made by `where`, so always with a filter list, shown as a dictionary
  // even when empty: a list with no filters is not the same selector as the
  // element function's.
  std::string out(element_.name());
  if (filters_.empty()) return out + ".where(:)";
  std::vector<std::string> parts;
  parts.reserve(filters_.size());
  for (const FieldFilter& filter : filters_) {
    std::string part(property_field_name(element_, filter.field));
    parts.push_back(part + ": " + library::repr(filter.value));
  }
  return out + ".where" + format_array_like(parts, false);
}

std::string ElementSelector::debug() const { return "Selector(" + repr() + ")"; }

void ElementSelector::hash(utils::StableHasher& hasher) const {
  hasher.write_usize(kElementVariant);
  hash_into(hasher, element_);
  hasher.write_usize(1);
  hasher.write_usize(filters_.size());
  for (const FieldFilter& filter : filters_) {
    hash_into(hasher, filter.field);
    hash_into(hasher, filter.value);
  }
}

std::uint32_t ElementSelector::nesting_depth() const {
  std::uint32_t deepest = 0;
  for (const FieldFilter& filter : filters_) deepest = std::max(deepest, filter.value.depth());
  return deepest + 1;
}

bool ElementSelector::equals(const Bounds& other) const {
  const auto* selector = dynamic_cast<const ElementSelector*>(&other);
  // A selector value built by `selector` knows how to compare with this one;
  // equality must not depend on the order of the operands.
  if (selector == nullptr) return &other.type() == &type_record() && other.equals(*this);
  if (selector->element_ != element_) return false;
  if (selector->filters_.size() != filters_.size()) return false;
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i].field != selector->filters_[i].field) return false;
    if (!(filters_[i].value == selector->filters_[i].value)) return false;
  }
  return true;
}

bool field_filter_fails(const Content& content, const StyleChain* styles,
                        std::span<const FieldFilter> filters) {
  std::span<const ElementField> fields = content.vtable().fields;
  for (const FieldFilter& filter : filters) {
    std::optional<Value> actual;
    if (filter.field == FieldFilter::kLabelField && content.label()) {
      actual = Value::from_label(*content.label());
    } else if (filter.field < fields.size()) {
      const ElementField& field = fields[filter.field];
      // A field whose accessors are not built yet cannot be read: it fails.
      if (styles != nullptr && field.reads_styles()) {
        actual = field.get_with_styles(content, *styles);
      } else if (styles == nullptr && field.is_built()) {
        actual = field.get(content);
      }
    }
    if (!actual || !ops::equal(*actual, filter.value)) return true;
  }
  return false;
}

}  // namespace selvo::library
