// The variables of a bibliography entry: linear lookups over a few dozen
// pairs at most, where an empty value stands for an absent one.

#include "selvo/library/csl/entry.hpp"

#include <algorithm>

namespace selvo::library::csl {
namespace {

template <class V>
const V* find_variable(const std::vector<std::pair<std::string, V>>& pairs, std::string_view variable) {
  for (const auto& [name, value] : pairs) {
    if (name == variable) return &value;
  }
  return nullptr;
}

// Replaces the variable's value, appends it when new, and removes it when
// the value is empty.
template <class V>
void set_variable(std::vector<std::pair<std::string, V>>& pairs, std::string_view variable, V value,
                  bool empty) {
  const auto found = std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return pair.first == variable; });
  if (empty) {
    if (found != pairs.end()) pairs.erase(found);
    return;
  }
  if (found != pairs.end()) {
    found->second = std::move(value);
  } else {
    pairs.emplace_back(std::string(variable), std::move(value));
  }
}

}  // namespace

const std::string* Entry::text(std::string_view variable) const { return find_variable(texts_, variable); }

const std::vector<Name>* Entry::names(std::string_view variable) const { return find_variable(names_, variable); }

const Date* Entry::date(std::string_view variable) const { return find_variable(dates_, variable); }

void Entry::set_text(std::string_view variable, std::string value) {
  const bool empty = value.empty();
  set_variable(texts_, variable, std::move(value), empty);
}

void Entry::set_names(std::string_view variable, std::vector<Name> value) {
  const bool empty = value.empty();
  set_variable(names_, variable, std::move(value), empty);
}

void Entry::set_date(std::string_view variable, Date value) {
  const bool empty = value == Date{};
  set_variable(dates_, variable, std::move(value), empty);
}

}  // namespace selvo::library::csl
