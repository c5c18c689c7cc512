#pragma once
// How deep counted nodes nest in a value or in an element's fields (see
// `Value::depth`): one overload of `nesting_depth` per type that can hold
// nested values, 0 for every other type. Each overload reads the depths its
// parts keep, so measuring a node costs its own size, never its depth.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <tuple>
#include <variant>
#include <vector>

#include "selvo/utils/ordered_map.hpp"
#include "selvo/utils/shared_string.hpp"
#include "selvo/utils/shared_vec.hpp"

namespace selvo::library {

class Args;
class Content;
class Func;
class Selector;
class Styles;
class Value;

std::uint32_t nesting_depth(const Content& content);
std::uint32_t nesting_depth(const Value& value);
std::uint32_t nesting_depth(const Styles& styles);
std::uint32_t nesting_depth(const Func& func);
std::uint32_t nesting_depth(const Selector& selector);
std::uint32_t nesting_depth(const Args& args);
// One more than the deepest item.
std::uint32_t nesting_depth(const utils::SharedVec<Value>& array);
std::uint32_t nesting_depth(const utils::OrderedMap<utils::SharedString, Value>& dict);

// A type with no overload of its own nests as its value form does (the
// `field_value` that element fields have), so a field type that can hold
// values is never counted as a leaf; a type without either holds none.
template <class T>
std::uint32_t nesting_depth(const T&) {
  return 0;
}
template <class T>
  requires requires(const T& held) { field_value(held); }
std::uint32_t nesting_depth(const T& held) {
  return nesting_depth(field_value(held));
}

template <class T>
std::uint32_t nesting_depth(const std::optional<T>& option) {
  return option ? nesting_depth(*option) : 0;
}

template <class T>
std::uint32_t nesting_depth(const std::vector<T>& items) {
  std::uint32_t deepest = 0;
  for (const T& item : items) deepest = std::max(deepest, nesting_depth(item));
  return deepest;
}

template <class... T>
std::uint32_t nesting_depth(const std::variant<T...>& variant) {
  return std::visit([](const auto& held) -> std::uint32_t { return nesting_depth(held); },
                    variant);
}

// The deepest of an element's stored fields (its `stored()` tuple).
template <class... T>
std::uint32_t fields_depth(const std::tuple<T...>& fields) {
  return std::apply(
      [](const auto&... field) -> std::uint32_t {
        std::uint32_t deepest = 0;
        ((deepest = std::max(deepest, nesting_depth(field))), ...);
        return deepest;
      },
      fields);
}

}  // namespace selvo::library
