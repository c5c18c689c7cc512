#pragma once
// What sides and corners share: the debug text of one place, and how two
// places combine when styles fold.
//
// Element fields hold sides and corners of optional values: an unset place
// was not given, takes the outer style's place when styles fold and is left
// out when the whole is turned back into a value.

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace selvo::library {

class CastInfo;
class Value;
struct HintedString;
template <class T>
struct FromValue;

// How a set inner place and a set outer place combine when styles fold:
// the inner value wins. A value that merges part by part with the outer one
// specialises this.
template <class T>
struct FoldPlace {
  static T fold(T inner, const T& outer) {
    (void)outer;
    return inner;
  }
};

// Side by side: an unset inner place takes the outer one, an unset outer
// place keeps the inner one, and two set places combine by `FoldPlace`.
template <class T>
std::optional<T> fold_place(std::optional<T> inner, const std::optional<T>& outer) {
  if (!inner) return outer;
  if (!outer) return inner;
  return FoldPlace<T>::fold(std::move(*inner), *outer);
}

namespace detail {

template <class T>
std::string debug_place(const T& value) {
  return debug(value);
}

// Only the place's own optional is "unset": an optional value inside it
// (a side explicitly without stroke) prints by its own `debug`.
template <class T>
std::string debug_place(const std::optional<T>& value) {
  return value ? debug(*value) : std::string("unset");
}

// "<name>::splat(a)" when the four places are equal, else
// "<name>(<field>: a, ...)". Built by appending: g++ 12 misreports chains of
// string additions at -O3.
template <class T>
std::string debug_places(std::string_view name, bool equal,
                         const std::array<std::string_view, 4>& fields,
                         const std::array<const T*, 4>& places) {
  std::string out(name);
  if (equal) {
    out += "::splat(";
    out += debug_place(*places[0]);
  } else {
    out += '(';
    for (std::size_t i = 0; i < 4; ++i) {
      if (i > 0) out += ", ";
      out += fields[i];
      out += ": ";
      out += debug_place(*places[i]);
    }
  }
  out += ')';
  return out;
}

}  // namespace detail

}  // namespace selvo::library
