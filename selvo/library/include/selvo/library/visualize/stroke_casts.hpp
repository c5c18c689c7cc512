#pragma once
// Casts of paint and stroke arguments: paints, caps, joins, dash lengths and
// patterns, strokes (from a stroke, a length, a paint or a dictionary of
// properties) and per-side strokes. Thicknesses and dash arrays written by
// documents are checked here, where they enter.

#include <optional>
#include <string>

#include "selvo/library/visualize/paint_cast.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/layout/places.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/visualize/stroke.hpp"
#include "selvo/library/visualize/stroke_value.hpp"

namespace selvo::library {

template <class T>
class Smart;

// One of the named caps and joins; the test is that the value names one, so
// that any other string gets the description of the names.
template <>
struct FromValue<LineCap> {
  static CastInfo info();
  static bool castable(const Value& v);
  static utils::Expected<LineCap, HintedString> cast(const Value& v);
};
template <>
struct FromValue<LineJoin> {
  static CastInfo info();
  static bool castable(const Value& v);
  static utils::Expected<LineJoin, HintedString> cast(const Value& v);
};
// "dot" or a length.
SELVO_DECLARE_FROM_VALUE(DashLength<Length>);
// A predefined name, an array of dash lengths, or a dictionary of "array"
// and "phase"; a written array must pass `check_dash_array`.
template <>
struct FromValue<LengthDashPattern> {
  static CastInfo info();
  static bool castable(const Value& value) {
    return value.is(Kind::Str) || value.is(Kind::Array) || value.is(Kind::Dict);
  }
  static utils::Expected<LengthDashPattern, HintedString> cast(const Value& value);
};

// A thickness written by a document: a positive length.
struct StrokeThickness {
  Length length;
};
template <>
struct FromValue<StrokeThickness> {
  static CastInfo info();
  static bool castable(const Value& value) { return value.is(Kind::Length); }
  static utils::Expected<StrokeThickness, HintedString> cast(const Value& value);
};

template <>
struct FromValue<Stroke<Length>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Stroke<Length>, HintedString> cast(const Value& value);
};

// Reads the six properties of a stroke in their order ("paint", "thickness",
// "cap", "join", "dash", "miter-limit") through `take`, called as
// `take.template operator()<Smart<T>>(name)` and answering the cast value
// when the property was given (an Expected of an optional, with the error
// type E). Absent and auto leave a property unset; the first failure ends
// the reading. The stroke constructor reads its named arguments and the
// cast reads a dictionary this way.
template <class E, class Take>
utils::Expected<Stroke<Length>, E> read_stroke(Take&& take) {
  Stroke<Length> out;
  std::optional<E> error;
  auto read = [&]<class T>(std::string_view name, auto set) {
    if (error) return;
    auto got = take.template operator()<Smart<T>>(name);
    if (!got.has_value()) {
      error = std::move(got).error();
    } else if (*got && (*got)->custom()) {
      set(*(*got)->custom());
    }
  };
  read.template operator()<Paint>("paint", [&](Paint paint) { out.paint = std::move(paint); });
  read.template operator()<StrokeThickness>(
      "thickness", [&](StrokeThickness thickness) { out.thickness = thickness.length; });
  read.template operator()<LineCap>("cap", [&](LineCap cap) { out.cap = cap; });
  read.template operator()<LineJoin>("join", [&](LineJoin join) { out.join = join; });
  read.template operator()<std::optional<LengthDashPattern>>(
      "dash", [&](std::optional<LengthDashPattern> dash) { out.dash = std::move(dash); });
  read.template operator()<double>("miter-limit", [&](double limit) {
    out.miter_limit = limit == limit ? limit : 0.0;  // never NaN
  });
  if (error) return utils::unexpected(std::move(*error));
  return out;
}

// One side's stroke in a per-side set: explicitly none (no stroke on that
// side, whatever outer styles say) or a stroke. An unset side is the outer
// optional of the set. Cast by the optional's cast: none, or a stroke.
using SideStroke = std::optional<Stroke<Length>>;
using SideStrokes = Sides<std::optional<SideStroke>>;

// What hashing a set feeds, put into a run of words when every stroke's
// feed is words alone; otherwise nothing, and false. The cells of a long
// table share a few sets, which every cell's hash feeds.
bool put_words(utils::WordRun& words, const SideStrokes& sides);

// How strokes combine when styles fold (inner: nearer to the content).
// Part by part: each property of the inner stroke unless it is auto.
Stroke<Length> fold(Stroke<Length> inner, const Stroke<Length>& outer);
// None on either side keeps the inner value; two strokes merge part by part.
SideStroke fold(SideStroke inner, const SideStroke& outer);
// Auto on either side keeps the inner value; else as above.
Smart<Stroke<Length>> fold(Smart<Stroke<Length>> inner, const Smart<Stroke<Length>>& outer);
Smart<SideStroke> fold(Smart<SideStroke> inner, const Smart<SideStroke>& outer);
// Auto on either side keeps the inner value; else side by side.
Smart<SideStrokes> fold(Smart<SideStrokes> inner, const Smart<SideStrokes>& outer);

// Two set sides merge as above.
template <>
struct FoldPlace<SideStroke> {
  static SideStroke fold(SideStroke inner, const SideStroke& outer) {
    return library::fold(std::move(inner), outer);
  }
};

// "None", or "Stroke" and the stroke's code form.
std::string debug(const SideStroke& side);

inline Value field_value(const Stroke<Length>& stroke) { return stroke_into_value(stroke); }

extern template struct FromValue<SideStrokes>;

// One stroke value (or none) when the four sides are equal and set, else a
// dictionary of the set sides.
Value into_value(const SideStrokes& sides);

}  // namespace selvo::library

namespace selvo::utils {
template <>
inline constexpr bool kPutsWords<library::SideStrokes> = true;
}  // namespace selvo::utils
