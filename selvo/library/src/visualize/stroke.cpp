// Caps, joins, dash patterns and strokes: the names of the language, the
// predefined patterns, the checks on written values, resolution,
// completion and hashing.

#include "selvo/library/visualize/stroke.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace selvo::library {

// Strokes pass through two stages here: resolve turns font-relative lengths into absolute ones
// while keeping unset properties unset, and unwrap_or then fills the gaps from a fallback and
// gives each "dot" its final length. The check functions only accept or reject a value, and
// neither stage calls them, so they have to run before a stroke gets that far. Named patterns come
// from one table, built on first use and shared afterwards. Hashing of partial strokes writes a
// flag before each optional value, so that an unset property and a set one feed different words.
const std::array<NamedVariant, 3> kLineCapNames = {{
    {"butt", "Square stroke cap with the edge at the stroke's end point."},
    {"round", "Circular stroke cap centered at the stroke's end point."},
    {"square", "Square stroke cap centered at the stroke's end point."},
}};

const std::array<NamedVariant, 3> kLineJoinNames = {{
    {"miter",
     "Segments are joined with sharp edges. Sharp bends exceeding the miter limit are bevelled "
     "instead."},
    {"round", "Segments are joined with circular corners."},
    {"bevel",
     "Segments are joined with a bevel (a straight edge connecting the butts of the joined "
     "segments)."},
}};

namespace {

// One entry of a predefined pattern: "dot" (0) or a length in points.
struct Entry {
  double points;  // 0 stands for "dot"
};
struct PatternRow {
  std::string_view name;
  std::vector<Entry> entries;
};

// Zero works as a marker here, so a predefined row cannot hold a real dash of length zero.
// "dash-dotted", written 3, 2, 0, 2, becomes 3pt, 2pt, line width, 2pt.
DashLength<Length> entry(Entry e) {
  if (e.points == 0) return LineWidth{};
  return Length::from_abs(Abs::pt(e.points));
}

}  // namespace

const std::vector<NamedDashPattern>& named_dash_patterns() {
  // A function-local static is initialised once, even when threads race to the first call, and the
  // returned reference stays valid until program exit.
  static const std::vector<NamedDashPattern> kPatterns = [] {
    const std::vector<PatternRow> rows = {
        {"solid", {}},
        {"dotted", {{0}, {2}}},
        {"densely-dotted", {{0}, {1}}},
        {"loosely-dotted", {{0}, {4}}},
        {"dashed", {{3}, {3}}},
        {"densely-dashed", {{3}, {2}}},
        {"loosely-dashed", {{3}, {6}}},
        {"dash-dotted", {{3}, {2}, {0}, {2}}},
        {"densely-dash-dotted", {{3}, {1}, {0}, {1}}},
        {"loosely-dash-dotted", {{3}, {4}, {0}, {4}}},
    };
    std::vector<NamedDashPattern> out;
    for (const PatternRow& row : rows) {
      LengthDashPattern pattern;
      for (Entry e : row.entries) pattern.array.push_back(entry(e));
      // The name is a view of a string literal, so it outlives the temporary rows. The phase is
      // left as LengthDashPattern initialises it.
      out.push_back({row.name, std::move(pattern)});
    }
    return out;
  }();
  return kPatterns;
}

// Returns a copy, so the caller may change it without touching the shared table. The match is
// exact, and an unknown name gives nullopt.
std::optional<LengthDashPattern> named_dash_pattern(std::string_view name) {
  for (const NamedDashPattern& named : named_dash_patterns()) {
    if (named.name == name) return named.pattern;
  }
  return std::nullopt;
}

utils::Expected<void, HintedString> check_dash_array(const std::vector<DashLength<Length>>& array) {
  // The empty array is the solid pattern, as "solid" is.
  if (array.empty()) return {};
  // Single zeros are allowed as long as something in the array has length: 0pt, 3pt passes, while
  // 0pt, 0pt is rejected.
  bool any_length = false;
  for (const DashLength<Length>& item : array) {
    const auto* length = std::get_if<Length>(&item);
    if (length == nullptr) {
      any_length = true;  // a "dot" is the thickness, which is positive
      continue;
    }
    // The parts are tested separately because their sum depends on a font size not known yet.
    // Hence 20pt - 1em is refused, even though it would be positive at 10pt.
    if (length->abs.to_raw() < 0 || length->em.get() < 0) {
      return utils::unexpected(HintedString{"dash lengths must not be negative", {}});
    }
    if (!length->is_zero()) any_length = true;
  }
  if (!any_length) {
    return utils::unexpected(HintedString{"dash array must contain a non-zero length", {}});
  }
  return {};
}

utils::Expected<void, HintedString> check_thickness(const Length& thickness) {
  bool negative = thickness.abs.to_raw() < 0 || thickness.em.get() < 0;
  if (negative || thickness.is_zero()) {
    return utils::unexpected(HintedString{"stroke thickness must be positive",
                                          {"try using `none` to draw no stroke"}});
  }
  return {};
}

// With a 10pt font, a thickness of 1pt + 0.5em becomes 6pt. A "dot" stays symbolic, since the
// thickness may still be unset at this point.
Stroke<Abs> resolve(const Stroke<Length>& stroke, Abs font_size) {
  Stroke<Abs> out;
  out.paint = stroke.paint;
  if (stroke.thickness) out.thickness = stroke.thickness->resolve(font_size);
  out.cap = stroke.cap;
  out.join = stroke.join;
  if (stroke.dash) {
    if (!*stroke.dash) {
      // The dash has two levels: an unset outer optional means "not specified", a set outer one
      // with an empty inner means "explicitly no dashes". Assigning nullopt here would clear the
      // outer level and let the fallback's dash through in unwrap_or.
      out.dash = std::optional<AbsDashPattern>();
    } else {
      AbsDashPattern pattern;
      pattern.array.reserve((*stroke.dash)->array.size());
      for (const DashLength<Length>& item : (*stroke.dash)->array) {
        if (const auto* length = std::get_if<Length>(&item)) {
          pattern.array.push_back(length->resolve(font_size));
        } else {
          pattern.array.push_back(LineWidth{});
        }
      }
      pattern.phase = (*stroke.dash)->phase.resolve(font_size);
      out.dash = std::optional<AbsDashPattern>(std::move(pattern));
    }
  }
  out.miter_limit = stroke.miter_limit;
  return out;
}

FixedStroke unwrap_or(Stroke<Abs> stroke, FixedStroke fallback) {
  // Settled before the dashes, because each "dot" takes this value. With a thickness of 2pt, the
  // array dot, 4pt becomes 2pt, 4pt, whether the 2pt came from the stroke or the fallback.
  Abs thickness = stroke.thickness.value_or(fallback.thickness);
  std::optional<FixedDashPattern> dash = std::move(fallback.dash);
  if (stroke.dash) {
    // A specified dash replaces the fallback's completely, phase included. If the inner optional
    // is empty, the result stays undashed.
    dash.reset();
    if (*stroke.dash) {
      FixedDashPattern pattern;
      pattern.array.reserve((*stroke.dash)->array.size());
      for (const DashLength<Abs>& item : (*stroke.dash)->array) {
        const auto* length = std::get_if<Abs>(&item);
        pattern.array.push_back(length != nullptr ? *length : thickness);
      }
      pattern.phase = (*stroke.dash)->phase;
      dash = std::move(pattern);
    }
  }
  return {stroke.paint ? std::move(*stroke.paint) : std::move(fallback.paint),
          thickness,
          stroke.cap.value_or(fallback.cap),
          stroke.join.value_or(fallback.join),
          std::move(dash),
          stroke.miter_limit.value_or(fallback.miter_limit)};
}

namespace {

// A length as its hash feeds it: the absolute part, then the em part.
void put_length(utils::WordRun& words, const Length& length) {
  words.put(hash_word(length.abs));
  words.put(hash_word(length.em));
}
void put_length(utils::WordRun& words, Abs length) { words.put(hash_word(length)); }

// Every property after the paint is words: flags, enumerations as their
// index, numbers as their bits.
template <class T>
void put_after_paint(utils::WordRun& words, const Stroke<T>& stroke) {
  auto flag = [&](bool set) { words.put(set ? 1 : 0); };
  flag(stroke.thickness.has_value());
  if (stroke.thickness) put_length(words, *stroke.thickness);
  flag(stroke.cap.has_value());
  if (stroke.cap) words.put(static_cast<std::uint64_t>(*stroke.cap));
  flag(stroke.join.has_value());
  if (stroke.join) words.put(static_cast<std::uint64_t>(*stroke.join));
  flag(stroke.dash.has_value());
  if (stroke.dash) {
    // This second flag keeps an explicit "no dashes" apart from an unspecified dash.
    flag(stroke.dash->has_value());
    if (*stroke.dash) {
      const auto& pattern = **stroke.dash;
      // The count goes first so that the end of the array cannot be confused with the phase that
      // follows.
      words.put(pattern.array.size());
      for (const DashLength<T>& item : pattern.array) {
        // The variant index tells a "dot" from a length; a "dot" has nothing further to write.
        words.put(item.index());
        if (const auto* length = std::get_if<T>(&item)) put_length(words, *length);
      }
      put_length(words, pattern.phase);
    }
  }
  flag(stroke.miter_limit.has_value());
  if (stroke.miter_limit) words.put(std::bit_cast<std::uint64_t>(*stroke.miter_limit));
}

// So is a process colour's paint: a table's cells feed four strokes each,
// in one write apiece.
template <class T>
void hash_stroke(utils::StableHasher& hasher, const Stroke<T>& stroke) {
  utils::WordRun words(hasher);
  words.put(stroke.paint.has_value() ? 1 : 0);
  if (stroke.paint && !stroke.paint->put_words(words)) {
    // Words already gathered, including the paint flag, must reach the hasher before the paint
    // writes to it directly; otherwise the order of the input would change.
    words.feed();
    hash_into(hasher, *stroke.paint);
  }
  put_after_paint(words, stroke);
}

}  // namespace

// Cap, join and miter limit are plain values here, so only the dash needs a presence flag.
void hash_into(utils::StableHasher& hasher, const FixedStroke& stroke) {
  hash_fields(hasher, stroke.paint, stroke.thickness, static_cast<std::uint8_t>(stroke.cap),
              static_cast<std::uint8_t>(stroke.join), stroke.miter_limit);
  hash_into(hasher, stroke.dash.has_value());
  if (stroke.dash) hash_fields(hasher, stroke.dash->array, stroke.dash->phase);
}

void hash_into(utils::StableHasher& hasher, const Stroke<Length>& stroke) {
  hash_stroke(hasher, stroke);
}
bool put_words(utils::WordRun& words, const Stroke<Length>& stroke) {
  // Refuses before writing anything, so on false the run is unchanged and the caller can hash the
  // stroke another way. On true, the words are the same sequence that hash_stroke writes for such
  // a paint, and the two must stay in step.
  if (stroke.paint && !stroke.paint->fed_as_words()) return false;
  words.put(stroke.paint.has_value() ? 1 : 0);
  if (stroke.paint) stroke.paint->put_words(words);
  put_after_paint(words, stroke);
  return true;
}
void hash_into(utils::StableHasher& hasher, const Stroke<Abs>& stroke) {
  hash_stroke(hasher, stroke);
}

}  // namespace selvo::library
