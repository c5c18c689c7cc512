#pragma once
// `auto` or a value of T, as the arguments of colour, gradient and stroke
// functions take it: auto leaves the choice to the function or to outer
// styles.

#include <optional>
#include <utility>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"

namespace selvo::library {

template <class T>
struct AutoOr {
  std::optional<T> value;  // nullopt: auto

  friend bool operator==(const AutoOr&, const AutoOr&) = default;
};

// Auto, or what T takes with T's own refusals; any other value is refused
// with the list of T's kinds and auto.
template <class T>
struct FromValue<AutoOr<T>> {
  static CastInfo info() { return FromValue<T>::info() + CastInfo::of(Kind::Auto); }
  static bool castable(const Value& value) {
    return value.is(Kind::Auto) || detail::castable<T>(value);
  }
  static utils::Expected<AutoOr<T>, HintedString> cast(const Value& value) {
    if (value.is(Kind::Auto)) return AutoOr<T>{};
    if (!detail::castable<T>(value)) return utils::unexpected(info().error(value));
    auto inner = FromValue<T>::cast(value);
    if (!inner.has_value()) return utils::unexpected(std::move(inner).error());
    return AutoOr<T>{std::move(inner).value()};
  }
};

}  // namespace selvo::library
