/*
 * Turns dynamic values into stroke properties and whole strokes, and merges partly set strokes. A
 * cast tests the value's kind, hands nested parts to the casts of their own types, and on a kind
 * it can't use builds its error from the same `info()` that describes the accepted input.
 * Dictionaries are read destructively: known keys are removed first, so whatever remains is an
 * unknown key. The `fold` overloads peel off one wrapper at a time, auto, then sides or none,
 * until two actual strokes meet.
 */
#include "selvo/library/visualize/stroke_casts.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/library/layout/places_cast.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

template <class E, std::size_t N>
CastInfo names_info(const std::array<NamedVariant, N>& names) {
  // Starts from an empty union and adds one literal per name, so the error text lists the choices
  // in table order.
  CastInfo info = CastInfo::empty_union();
  for (const NamedVariant& name : names) {
    info = info + CastInfo::value(Value::from_str(Str(name.name)), name.docs);
  }
  return info;
}

// The position of the name that a string value gives, if it gives one.
template <std::size_t N>
std::optional<std::size_t> name_index(const Value& v, const std::array<NamedVariant, N>& names) {
  if (!v.is(Kind::Str)) return std::nullopt;
  for (std::size_t i = 0; i < N; ++i) {
    if (v.as_str().view() == names[i].name) return i;
  }
  return std::nullopt;
}

template <class E, std::size_t N>
utils::Expected<E, HintedString> from_names(const Value& v, const std::array<NamedVariant, N>& names,
                                            const CastInfo& info) {
  // The table position becomes the enumerator, so the name tables must list their entries in the
  // enum's numeric order: the entry at index 1 casts to the enumerator with value 1.
  if (auto index = name_index(v, names)) return static_cast<E>(*index);
  return unexpected(info.error(v));
}

constexpr std::array<std::string_view, 2> kPatternKeys = {"array", "phase"};
constexpr std::array<std::string_view, 6> kStrokeKeys = {"paint", "thickness", "cap",
                                                         "join",  "dash",      "miter-limit"};

// Call only while the dictionary still holds unread keys. The result of `finish` is used as an
// error without a test.
HintedString leftover_keys(const Dict& dict, std::span<const std::string_view> expected) {
  auto finished = dict::finish(dict, expected);
  return HintedString{std::string(finished.error().view()), {}};
}

// Removes `name` from the dictionary and casts its value, if present.
struct DictTake {
  // A reference, so that removals show in the caller's dictionary, where they are checked for
  // leftovers.
  Dict& dict;
  template <class T>
  utils::Expected<std::optional<T>, HintedString> operator()(std::string_view name) const {
    std::optional<Value> raw = dict.remove(name);
    // A missing key is an empty optional, not an error; the caller decides whether the key is
    // required.
    if (!raw) return std::optional<T>();
    SELVO_TRY(auto cast, FromValue<T>::cast(*raw));
    return std::optional<T>(std::move(cast));
  }
};

}  // namespace

CastInfo FromValue<LineCap>::info() { return names_info<LineCap>(kLineCapNames); }
bool FromValue<LineCap>::castable(const Value& v) { return name_index(v, kLineCapNames).has_value(); }
utils::Expected<LineCap, HintedString> FromValue<LineCap>::cast(const Value& v) {
  return from_names<LineCap>(v, kLineCapNames, info());
}

CastInfo FromValue<LineJoin>::info() { return names_info<LineJoin>(kLineJoinNames); }
bool FromValue<LineJoin>::castable(const Value& v) { return name_index(v, kLineJoinNames).has_value(); }
utils::Expected<LineJoin, HintedString> FromValue<LineJoin>::cast(const Value& v) {
  return from_names<LineJoin>(v, kLineJoinNames, info());
}

CastInfo FromValue<DashLength<Length>>::info() {
  return CastInfo::value(Value::from_str(Str("dot")), "The stroke's own thickness.") +
         CastInfo::of(Kind::Length);
}
utils::Expected<DashLength<Length>, HintedString> FromValue<DashLength<Length>>::cast(
    const Value& v) {
  // Only this exact string is taken. It stays symbolic as `LineWidth`, because the thickness it
  // refers to isn't known during the cast.
  if (v.is(Kind::Str) && v.as_str().view() == "dot") return DashLength<Length>(LineWidth{});
  if (v.is(Kind::Length)) return DashLength<Length>(v.as_length());
  return unexpected(info().error(v));
}

CastInfo FromValue<LengthDashPattern>::info() {
  CastInfo info = CastInfo::empty_union();
  for (const NamedDashPattern& named : named_dash_patterns()) {
    info = info + CastInfo::value(Value::from_str(Str(named.name)), "");
  }
  return info + CastInfo::of(Kind::Array) + CastInfo::of(Kind::Dict);
}
utils::Expected<LengthDashPattern, HintedString> FromValue<LengthDashPattern>::cast(
    const Value& v) {
  if (v.is(Kind::Str)) {
    // Named patterns are returned as they are; `check_dash_array` runs only on arrays that the
    // user wrote.
    if (auto named = named_dash_pattern(v.as_str().view())) return *named;
    return unexpected(info().error(v));
  }
  // Shared by the array and dictionary forms, so both pass the same check. A bare array gets a
  // zero phase.
  auto written = [](std::vector<DashLength<Length>> array,
                    Length phase) -> utils::Expected<LengthDashPattern, HintedString> {
    SELVO_CHECK(check_dash_array(array));
    return LengthDashPattern{std::move(array), phase};
  };
  if (v.is(Kind::Array)) {
    SELVO_TRY(auto array, FromValue<std::vector<DashLength<Length>>>::cast(v));
    return written(std::move(array), Length());
  }
  if (v.is(Kind::Dict)) {
    // A local dictionary, as `take` removes keys from it.
    Dict dict = v.as_dict();
    DictTake take{dict};
    SELVO_TRY(auto array, take.operator()<std::vector<DashLength<Length>>>("array"));
    SELVO_TRY(auto phase, take.operator()<Length>("phase"));
    // Leftovers are reported before a missing array. With `(arry: (1pt,))` the user hears about
    // the unknown key `arry`, which is the more useful message, and not that `array` is missing.
    if (!dict.empty()) return unexpected(leftover_keys(dict, kPatternKeys));
    if (!array) return unexpected(HintedString{std::string(dict::missing_key("array").view()), {}});
    return written(std::move(*array), phase.value_or(Length()));
  }
  return unexpected(info().error(v));
}

CastInfo FromValue<StrokeThickness>::info() { return CastInfo::of(Kind::Length); }
utils::Expected<StrokeThickness, HintedString> FromValue<StrokeThickness>::cast(const Value& v) {
  if (!v.is(Kind::Length)) return unexpected(info().error(v));
  // Both a bare length and the thickness of a `StrokeThickness` cast pass through this check, so
  // the kind alone doesn't guarantee success.
  SELVO_CHECK(check_thickness(v.as_length()));
  return StrokeThickness{v.as_length()};
}

CastInfo FromValue<Stroke<Length>>::info() {
  return CastInfo::of(Kind::Length) + FromValue<Paint>::info() + CastInfo::of(Kind::Dict) +
         CastInfo::type(Type(stroke_type_record()));
}
bool FromValue<Stroke<Length>>::castable(const Value& v) {
  // Judges lengths and dictionaries by kind alone. `cast` can still fail on them, for instance on
  // an unknown key or a rejected thickness.
  return stroke_of(v) != nullptr || v.is(Kind::Length) || v.is(Kind::Dict) ||
         paint_of(v).has_value();
}
utils::Expected<Stroke<Length>, HintedString> FromValue<Stroke<Length>>::cast(const Value& v) {
  if (const Stroke<Length>* stroke = stroke_of(v)) return *stroke;
  // A lone paint sets just that property. The others stay unset, so a later fold can fill them
  // from the outer stroke.
  if (auto paint = paint_of(v)) {
    Stroke<Length> out;
    out.paint = std::move(*paint);
    return out;
  }
  if (v.is(Kind::Length)) {
    SELVO_TRY(auto thickness, FromValue<StrokeThickness>::cast(v));
    Stroke<Length> out;
    out.thickness = thickness.length;
    return out;
  }
  if (v.is(Kind::Dict)) {
    Dict dict = v.as_dict();
    // `read_stroke` pulls its properties through the functor, which empties `dict` as it goes. The
    // leftover test is therefore meaningful only after it has returned.
    auto stroke = read_stroke<HintedString>(DictTake{dict});
    if (!stroke) return unexpected(std::move(stroke).error());
    if (!dict.empty()) return unexpected(leftover_keys(dict, kStrokeKeys));
    return stroke;
  }
  return unexpected(info().error(v));
}

std::string debug(const SideStroke& side) {
  return side ? "Stroke" + repr(*side) : std::string("None");
}

Stroke<Length> fold(Stroke<Length> inner, const Stroke<Length>& outer) { return inner.fold(outer); }

SideStroke fold(SideStroke inner, const SideStroke& outer) {
  // None on either side ends the merge with the inner value. An inner none stays none even when
  // the outer side has a stroke, so a side can be switched off.
  if (!inner || !outer) return inner;
  return inner->fold(*outer);
}

Smart<Stroke<Length>> fold(Smart<Stroke<Length>> inner, const Smart<Stroke<Length>>& outer) {
  // An explicit inner auto is kept and not replaced by the outer stroke; properties are merged
  // only when both are custom.
  if (inner.is_auto() || outer.is_auto()) return inner;
  return inner.custom()->fold(*outer.custom());
}

Smart<SideStroke> fold(Smart<SideStroke> inner, const Smart<SideStroke>& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return fold(*inner.custom(), *outer.custom());
}

Smart<SideStrokes> fold(Smart<SideStrokes> inner, const Smart<SideStrokes>& outer) {
  if (inner.is_auto() || outer.is_auto()) return inner;
  return fold(*inner.custom(), *outer.custom());
}

bool put_words(utils::WordRun& words, const SideStrokes& sides) {
  // The order left, top, right, bottom is part of the fed sequence; changing it changes the words
  // for the same sides.
  const std::array<const std::optional<SideStroke>*, 4> all = {&sides.left, &sides.top, &sides.right, &sides.bottom};
  // Checked first, so that a set it cannot put leaves the run as it was.
  for (const std::optional<SideStroke>* side : all) {
    // The three dereferences peel off "side given", "side not none" and the stroke itself. Only a
    // paint can make the whole set unfit.
    if (*side && **side && (***side).paint && !(***side).paint->fed_as_words()) return false;
  }
  // As the optionals feed: a flag, then what they hold.
  for (const std::optional<SideStroke>* side : all) {
    // Two flags keep the states apart: an absent side feeds 0, a side set to none feeds 1 0, and a
    // stroke feeds 1 1 and then its own words.
    words.put(side->has_value() ? 1 : 0);
    if (!*side) continue;
    words.put((*side)->has_value() ? 1 : 0);
    if (**side) put_words(words, ***side);
  }
  return true;
}

template struct FromValue<SideStrokes>;

Value into_value(const SideStrokes& sides) {
  // A side that is none must map to the none value here, since there is no stroke to wrap.
  return sides_into_value(sides, [](const SideStroke& side) {
    return side ? stroke_into_value(*side) : Value::none();
  });
}

}  // namespace selvo::library
