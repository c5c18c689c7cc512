#pragma once
// What the constructors and set rules of the elements share beyond their
// records: the styles of a record read as its constructor reads it, and the
// page breaks that every page constructor inserts.

#include <optional>
#include <utility>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {

class Args;

// The set rule of a kind that reads its arguments into a record as its
// constructor does (shorthands resolved): one property per field given.
template <class E>
DiagResult<Styles> styles_of_given(DiagResult<E> taken) {
  if (!taken) return utils::unexpected(std::move(taken).error());
  Styles styles;
  push_given_fields<E>(styles, *taken);
  return styles;
}

namespace layout {

// A shorthand's share: the field's own argument where given, else the
// shorthand's.
template <class T>
std::optional<T> first_given(std::optional<T> own, std::optional<T> shorthand) {
  return own ? std::move(own) : std::move(shorthand);
}

// The two page breaks that every page constructor inserts, built once and
// shared: a weak break, and a weak break that ends the constructor's scope.
const Content& pagebreak_weak_singleton();
const Content& pagebreak_boundary_singleton();

}  // namespace layout
}  // namespace selvo::library
