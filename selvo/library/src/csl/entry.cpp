// The bibliography entry's variable tables.

#include "selvo/library/csl/entry.hpp"

#include <algorithm>

namespace selvo::library::csl {
namespace {

template <class Table>
auto* find_variable(Table& table, std::string_view variable) {
  const auto found =
      std::find_if(table.begin(), table.end(), [&](const auto& pair) { return pair.first == variable; });
  return found == table.end() ? nullptr : &found->second;
}

template <class Table, class Value>
void set_variable(Table& table, std::string_view variable, Value value, bool empty) {
  const auto found =
      std::find_if(table.begin(), table.end(), [&](const auto& pair) { return pair.first == variable; });
  if (empty) {
    if (found != table.end()) table.erase(found);
  } else if (found != table.end()) {
    found->second = std::move(value);
  } else {
    table.emplace_back(std::string(variable), std::move(value));
  }
}

}  // namespace

const std::string* Entry::text(std::string_view variable) const { return find_variable(texts_, variable); }
const std::vector<Name>* Entry::names(std::string_view variable) const {
  return find_variable(names_, variable);
}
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
