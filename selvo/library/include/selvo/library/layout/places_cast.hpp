#pragma once
// Reading sides and corners from markup and writing them back, generic over
// the value of one place. A place type T needs `FromValue<T>` with its
// `castable`, which decides whether a value that is no record stands for
// every place. Each place type in use is instantiated in one source file
//   template struct FromValue<Sides<std::optional<T>>>;
// and declared `extern template` in the header its users include.
//
// Every key of a record is cast in a fixed order before leftover keys are
// checked, so the first failing key decides the error; a failure leaves no
// partial result.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/sides.hpp"

namespace selvo::library::places {

// The keys a record may hold, in the order the unexpected-key error lists
// them.
inline constexpr std::array<std::string_view, 7> kSideKeys = {"left", "top", "right", "bottom",
                                                              "x",    "y",   "rest"};
inline constexpr std::array<std::string_view, 9> kCornerKeys = {
    "top-left", "top-right", "bottom-right", "bottom-left", "left",
    "top",      "right",     "bottom",       "rest"};

enum class Form {
  // An empty dictionary: every place unset.
  Empty,
  // A dictionary holding at least one known key.
  Record,
  // A value of the place type, for every place.
  Single,
  // None of the above.
  Rejected,
};

// Decides how `value` is read. `single` (the place type's kind test) is
// asked only for values that are not records, so a place type that takes
// dictionaries too sees only those without a known key.
Form form_of(const Value& value, std::span<const std::string_view> keys,
             bool (*single)(const Value&));

// A dictionary that is no record and no place value: the unexpected-key
// error naming its own keys, without the valid ones.
HintedString unexpected_dict(const Dict& dict);

// The unexpected-key error for keys left in a record, naming the valid keys;
// nothing when every key was taken.
std::optional<HintedString> leftover(const Dict& dict, std::span<const std::string_view> keys);

// Removes the keys of `order` from `dict` one by one and casts each value
// present, stopping at the first failure.
template <class T, std::size_t N>
utils::Expected<std::array<std::optional<T>, N>, HintedString> take_all(
    Dict& dict, const std::array<std::string_view, N>& order) {
  std::array<std::optional<T>, N> taken;
  for (std::size_t i = 0; i < N; ++i) {
    std::optional<Value> raw = dict.remove(order[i]);
    if (!raw) continue;
    SELVO_TRY(auto cast, FromValue<T>::cast(*raw));
    taken[i] = std::move(cast);
  }
  return taken;
}

// The first set place of the two.
template <class T>
std::optional<T> first_set(const std::optional<T>& a, const std::optional<T>& b) {
  return a ? a : b;
}

template <class T>
utils::Expected<Sides<std::optional<T>>, HintedString> read_sides(Dict dict) {
  static constexpr std::array<std::string_view, 7> kOrder = {"rest", "x",     "y",     "left",
                                                             "top",  "right", "bottom"};
  SELVO_TRY(auto taken, take_all<T>(dict, kOrder));
  if (auto error = leftover(dict, kSideKeys)) return utils::unexpected(std::move(*error));
  auto& [rest, x, y, left, top, right, bottom] = taken;
  const std::optional<T> horizontal = first_set(x, rest);
  const std::optional<T> vertical = first_set(y, rest);
  return Sides<std::optional<T>>{first_set(left, horizontal), first_set(top, vertical),
                                 first_set(right, horizontal), first_set(bottom, vertical)};
}

template <class T>
utils::Expected<Corners<std::optional<T>>, HintedString> read_corners(Dict dict) {
  static constexpr std::array<std::string_view, 9> kOrder = {
      "rest",     "left",      "top",          "right",      "bottom",
      "top-left", "top-right", "bottom-right", "bottom-left"};
  SELVO_TRY(auto taken, take_all<T>(dict, kOrder));
  if (auto error = leftover(dict, kCornerKeys)) return utils::unexpected(std::move(*error));
  auto& [rest, l, t, r, b, top_left, top_right, bottom_right, bottom_left] = taken;
  const std::optional<T> left = first_set(l, rest);
  const std::optional<T> top = first_set(t, rest);
  const std::optional<T> right = first_set(r, rest);
  const std::optional<T> bottom = first_set(b, rest);
  // A vertical side wins over a horizontal one for the corners they share.
  return Corners<std::optional<T>>{
      first_set(top_left, first_set(top, left)), first_set(top_right, first_set(top, right)),
      first_set(bottom_right, first_set(bottom, right)),
      first_set(bottom_left, first_set(bottom, left))};
}

// Writes the set places under `keys` (in order) into a dictionary, each
// converted by `to_value`.
template <class T, class F>
Value record_value(std::span<const std::string_view> keys,
                   const std::array<const std::optional<T>*, 4>& places, F&& to_value) {
  Dict dict;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (*places[i]) dict.insert(Str(keys[i]), to_value(**places[i]));
  }
  return Value::from_dict(std::move(dict));
}

// Sides or corners (`Out`) from a value: no places, a record of places
// read by `read`, or one value of the place type for all four.
template <class Out, class T>
utils::Expected<Out, HintedString> cast_places(const Value& value,
                                               std::span<const std::string_view> keys,
                                               utils::Expected<Out, HintedString> (*read)(Dict),
                                               const CastInfo& info) {
  switch (form_of(value, keys, &detail::castable<T>)) {
    case Form::Empty: return Out{};
    case Form::Record: return read(value.as_dict());
    case Form::Single: {
      SELVO_TRY(auto one, FromValue<T>::cast(value));
      return Out::splat(std::optional<T>(std::move(one)));
    }
    case Form::Rejected: break;
  }
  if (value.is(Kind::Dict)) return utils::unexpected(unexpected_dict(value.as_dict()));
  return utils::unexpected(info.error(value));
}

}  // namespace selvo::library::places

namespace selvo::library {

template <class T>
CastInfo FromValue<Sides<std::optional<T>>>::info() {
  return FromValue<T>::info() + CastInfo::of(Kind::Dict);
}

template <class T>
bool FromValue<Sides<std::optional<T>>>::castable(const Value& value) {
  return value.is(Kind::Dict) || detail::castable<T>(value);
}

template <class T>
utils::Expected<Sides<std::optional<T>>, HintedString> FromValue<Sides<std::optional<T>>>::cast(
    const Value& value) {
  return places::cast_places<Sides<std::optional<T>>, T>(value, places::kSideKeys,
                                                         &places::read_sides<T>, info());
}

template <class T>
CastInfo FromValue<Corners<std::optional<T>>>::info() {
  return FromValue<T>::info() + CastInfo::of(Kind::Dict);
}

template <class T>
bool FromValue<Corners<std::optional<T>>>::castable(const Value& value) {
  return value.is(Kind::Dict) || detail::castable<T>(value);
}

template <class T>
utils::Expected<Corners<std::optional<T>>, HintedString>
FromValue<Corners<std::optional<T>>>::cast(const Value& value) {
  return places::cast_places<Corners<std::optional<T>>, T>(value, places::kCornerKeys,
                                                           &places::read_corners<T>, info());
}

// The value form: the one value when the four places are equal and set,
// else a dictionary of the set places ("left", "top", "right", "bottom").
template <class T, class F>
Value sides_into_value(const Sides<std::optional<T>>& sides, F&& to_value) {
  if (sides.all_equal() && sides.left) return to_value(*sides.left);
  return places::record_value<T>(
      std::span<const std::string_view>(places::kSideKeys).first(4),
      {&sides.left, &sides.top, &sides.right, &sides.bottom}, to_value);
}

// As for sides, with the keys "top-left", "top-right", "bottom-right" and
// "bottom-left".
template <class T, class F>
Value corners_into_value(const Corners<std::optional<T>>& corners, F&& to_value) {
  if (corners.all_equal() && corners.top_left) return to_value(*corners.top_left);
  return places::record_value<T>(
      std::span<const std::string_view>(places::kCornerKeys).first(4),
      {&corners.top_left, &corners.top_right, &corners.bottom_right, &corners.bottom_left},
      to_value);
}

}  // namespace selvo::library
