#pragma once
// The casts of the automatic wrapper and of spanned targets, beside the
// optional and list wrappers of args.hpp. Wrappers decide auto and none
// before they ask the inner type, and they nest: a smart optional T lists
// T's alternatives, then none, then auto; an optional smart T lists T's
// alternatives, then auto, then none.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/element_glue.hpp"

namespace selvo::library {

// Auto or none and nothing else; none is the custom value.
struct AutoOrNone {
  bool none = false;
  friend bool operator==(AutoOrNone, AutoOrNone) = default;
};

template <>
struct FromValue<AutoOrNone> {
  static CastInfo info() { return CastInfo::empty_union() + CastInfo::of(Kind::None) + CastInfo::of(Kind::Auto); }
  static bool castable(const Value& value) { return value.is_none() || value.is_auto(); }
  static utils::Expected<AutoOrNone, HintedString> cast(const Value& value) {
    if (value.is_none()) return AutoOrNone{true};
    if (value.is_auto()) return AutoOrNone{false};
    return utils::unexpected(info().error(value));
  }
};

// A settable field as an absent or given argument leaves it.
template <class T>
Settable<T> settable_from(std::optional<T> given) {
  return given ? Settable<T>(std::move(*given)) : Settable<T>();
}

// A list given as one item or as an array of items.
template <class T>
struct OneOrMultiple {
  std::vector<T> items;

  friend bool operator==(const OneOrMultiple&, const OneOrMultiple&) = default;
  friend void hash_into(utils::StableHasher& hasher, const OneOrMultiple& list) {
    hash_into(hasher, list.items);
  }
};

template <class T>
Value field_value(const OneOrMultiple<T>& list) {
  return field_value(list.items);
}

// One item is a list of one; an array's items are cast in order and the
// first that fails ends the cast with its failure (reported at the array).
template <class T>
struct FromValue<OneOrMultiple<T>> {
  static CastInfo info() { return FromValue<T>::info() + CastInfo::of(Kind::Array); }
  static bool castable(const Value& value) {
    return value.is(Kind::Array) || detail::castable<T>(value);
  }
  static utils::Expected<OneOrMultiple<T>, HintedString> cast(const Value& value) {
    if (detail::castable<T>(value)) {
      SELVO_TRY(auto one, FromValue<T>::cast(value));
      return OneOrMultiple<T>{{std::move(one)}};
    }
    if (!value.is(Kind::Array)) return utils::unexpected(info().error(value));
    SELVO_TRY(auto items, FromValue<std::vector<T>>::cast(value));
    return OneOrMultiple<T>{std::move(items)};
  }
};

}  // namespace selvo::library
