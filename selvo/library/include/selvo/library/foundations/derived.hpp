#pragma once
// A field value paired with what was derived from it: the source as the
// user gave it and what loading it produced (a style loaded from a style
// name, a bibliography decoded from its files). Its value form is the
// source's; the derived part goes into equality and hashing by its own
// rules.

#include <optional>
#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Engine;
class Value;

template <class S, class D>
struct Derived {
  S source;
  D derived;

  friend bool operator==(const Derived&, const Derived&) = default;
  // The source first, then the derived part.
  friend void hash_into(utils::StableHasher& hasher, const Derived& pair) {
    hash_into(hasher, pair.source);
    hash_into(hasher, pair.derived);
  }
};

template <class S, class D>
Value into_value(const Derived<S, D>& pair) {
  return field_value(pair.source);
}

// What a spanned source loads into; each source type declares its
// `load_derived(Engine&, Spanned<S>)`.
template <class S>
using DerivedFrom =
    typename decltype(load_derived(std::declval<Engine&>(), std::declval<Spanned<S>>()))::value_type;

template <class T>
class Smart;

// Auto stays auto; a given source is loaded.
template <class S>
auto load_derived(Engine& engine, Spanned<Smart<S>> source) -> DiagResult<Smart<DerivedFrom<S>>> {
  if (source.v.is_auto()) return Smart<DerivedFrom<S>>::automatic();
  auto loaded = load_derived(engine, Spanned<S>{*source.v.custom(), source.span});
  if (!loaded.has_value()) return utils::unexpected(std::move(loaded).error());
  return Smart<DerivedFrom<S>>(std::move(loaded).value());
}

// Loads an argument that was given, as the generated constructors and set
// rules take the fields whose values are derived from their sources.
template <class S>
auto load_given(Engine& engine, DiagResult<std::optional<Spanned<S>>> given)
    -> DiagResult<std::optional<DerivedFrom<S>>> {
  if (!given.has_value()) return utils::unexpected(std::move(given).error());
  if (!given.value()) return std::nullopt;
  auto loaded = load_derived(engine, std::move(*given.value()));
  if (!loaded.has_value()) return utils::unexpected(std::move(loaded).error());
  return std::optional(std::move(loaded).value());
}

}  // namespace selvo::library
