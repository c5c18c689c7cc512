#include "selvo/library/foundations/element.hpp"

#include "selvo/library/foundations/repr.hpp"

namespace selvo::library {

const TypeRecord& ElementSelector::type_record() {
  static constexpr TypeRecord kSelector{"selector", "selector", "Selector"};
  return kSelector;
}

std::string ElementSelector::repr() const {
  std::string out(element_.name());
  if (filters_.empty()) return out;
  std::vector<std::string> parts;
  parts.reserve(filters_.size());
  for (const FieldFilter& filter : filters_) {
    parts.push_back(std::to_string(filter.field) + ": " + library::repr(filter.value));
  }
  return out + ".where" + format_array_like(parts, false);
}

std::string ElementSelector::debug() const { return "Selector(" + repr() + ")"; }

void ElementSelector::hash(utils::StableHasher& hasher) const {
  hash_into(hasher, element_);
  hasher.write_usize(filters_.size());
  for (const FieldFilter& filter : filters_) {
    hash_into(hasher, filter.field);
    hash_into(hasher, filter.value);
  }
}

bool ElementSelector::equals(const Bounds& other) const {
  const auto* selector = dynamic_cast<const ElementSelector*>(&other);
  if (selector == nullptr || selector->element_ != element_) return false;
  if (selector->filters_.size() != filters_.size()) return false;
  for (std::size_t i = 0; i < filters_.size(); ++i) {
    if (filters_[i].field != selector->filters_[i].field) return false;
    if (!(filters_[i].value == selector->filters_[i].value)) return false;
  }
  return true;
}

}  // namespace selvo::library
