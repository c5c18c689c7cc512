#pragma once
// The shared bodies of the casts of named choices (choices.cpp): a table of
// the strings, their documentation and the variants they name.

#include <cstddef>
#include <optional>
#include <string_view>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

template <class E>
struct ChoiceEntry {
  std::string_view name;
  std::string_view docs;
  E variant;
};

// Every string with its documentation, in table order.
template <class E, std::size_t N>
CastInfo choice_info(const ChoiceEntry<E> (&entries)[N]) {
  CastInfo info = CastInfo::empty_union();
  for (const ChoiceEntry<E>& entry : entries) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(entry.name)), entry.docs);
  }
  return info;
}

// The variant a string names, compared exactly; a symbol names none.
template <class E, std::size_t N>
std::optional<E> choice_of(const ChoiceEntry<E> (&entries)[N], const Value& value) {
  if (!value.is(Kind::Str)) return std::nullopt;
  std::string_view text = value.as_str().view();
  for (const ChoiceEntry<E>& entry : entries) {
    if (entry.name == text) return entry.variant;
  }
  return std::nullopt;
}

template <class E, std::size_t N>
utils::Expected<E, HintedString> choice_cast(const ChoiceEntry<E> (&entries)[N], const Value& value) {
  if (auto variant = choice_of(entries, value)) return *variant;
  return utils::unexpected(choice_info(entries).error(value));
}

template <class E, std::size_t N>
std::string_view choice_name_in(const ChoiceEntry<E> (&entries)[N], E variant) {
  for (const ChoiceEntry<E>& entry : entries) {
    if (entry.variant == variant) return entry.name;
  }
  utils::fault("a choice without a name");
}

}  // namespace selvo::library
