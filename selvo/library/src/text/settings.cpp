/*
 * Converts between dynamic Values and the typed settings of text: font families with their covers,
 * OpenType features, stylistic sets, edges, direction, size, spacing and costs. info() describes
 * the accepted kinds, cast() yields the typed setting or a hinted error, and into_value() goes
 * back the other way. The fold functions merge an inner setting with the one around it, and
 * hash_into feeds a setting to a stable hasher. Compound casts build on simpler ones: a font list
 * casts its families and a family casts its covers, with errors passed outward through SELVO_TRY.
 */
#include "selvo/library/text/settings.hpp"

#include <unicode/utf8.h>

#include <cmath>
#include <string>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/choice_table.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/font_casts.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::library {

namespace {


// The dict helpers report a plain message; this wraps it without hints so that it fits the error
// type of the casts.
HintedString message_error(const SharedString& message) { return unhinted(std::string(message.view())); }

// One table serves info, casting and the way back to a string, so renaming an entry changes both
// what is accepted and what into_value returns.
constexpr ChoiceEntry<TopEdgeMetric> kTopEdgeMetrics[] = {
    {"ascender", "The font's ascender, which typically exceeds the height of all glyphs.", TopEdgeMetric::Ascender},
    {"cap-height", "The approximate height of uppercase letters.", TopEdgeMetric::CapHeight},
    {"x-height", "The approximate height of non-ascending lowercase letters.", TopEdgeMetric::XHeight},
    {"baseline", "The baseline on which the letters rest.", TopEdgeMetric::Baseline},
    {"bounds", "The top edge of the glyph's bounding box.", TopEdgeMetric::Bounds},
};

constexpr ChoiceEntry<BottomEdgeMetric> kBottomEdgeMetrics[] = {
    {"baseline", "The baseline on which the letters rest.", BottomEdgeMetric::Baseline},
    {"descender", "The font's descender, which typically exceeds the depth of all glyphs.",
     BottomEdgeMetric::Descender},
    {"bounds", "The bottom edge of the glyph's bounding box.", BottomEdgeMetric::Bounds},
};

// Shared by info(), cast() and into_value(), which keeps the accepted name and the returned one
// equal.
constexpr std::string_view kLatinInCjk = "latin-in-cjk";
constexpr std::string_view kLatinInCjkDocs = "Covers all codepoints except those used both in Latin and CJK fonts.";

// Characters with a meaning of their own when they stand unescaped outside a class. A lone `*` is
// thus refused as a literal, while `-` or `a` passes.
bool is_meta(char32_t c) {
  return c == '\\' || c == '.' || c == '+' || c == '*' || c == '?' || c == '(' || c == ')' || c == '|' ||
         c == '[' || c == ']' || c == '{' || c == '}' || c == '^' || c == '$';
}

// The end of a bracketed class that starts at `pattern[0]`, or npos.
std::size_t class_end(std::string_view pattern) {
  // Index 0 is the opening bracket, so the scan starts after it. For `[^]a]` the caret at 1 and
  // the literal bracket at 2 are skipped, and the result is 4.
  std::size_t at = 1;
  if (at < pattern.size() && pattern[at] == '^') ++at;
  // A closing bracket first in the class is a literal.
  if (at < pattern.size() && pattern[at] == ']') ++at;
  while (at < pattern.size()) {
    // An escape is stepped over as a pair, so `\]` does not close the class. A backslash at the
    // very end moves `at` past the size and the scan ends with npos.
    if (pattern[at] == '\\') {
      at += 2;
    } else if (pattern.compare(at, 2, "[:") == 0) {
      // Named classes such as `[:alpha:]` are tested before a plain `[`, or they would be scanned
      // as nested classes. In `[[:alpha:]]` the `:]` is found at 8, the scan resumes at 10 and
      // returns 10.
      const std::size_t close = pattern.find(":]", at + 2);
      if (close == std::string_view::npos) return std::string_view::npos;
      at = close + 2;
    } else if (pattern[at] == '[') {
      // The recursive result counts from the inner bracket, hence the added offset plus one to
      // step past its end. In `[a[bc]]` the inner class starts at 2 and ends at 3 relative to
      // that, so the scan goes on at 6, the outer bracket.
      const std::size_t inner = class_end(pattern.substr(at));
      if (inner == std::string_view::npos) return std::string_view::npos;
      at += inner + 1;
    } else if (pattern[at] == ']') {
      return at;
    } else {
      ++at;
    }
  }
  return std::string_view::npos;
}

// Whether the whole pattern is one literal character, the dot, or one
// character class: the shapes that can be tested on a single character.
bool is_single_character_pattern(std::string_view pattern) {
  // Needed before front(), and before `size() - 1`, which would wrap to npos on an empty pattern
  // and so equal the result for an unclosed class.
  if (pattern.empty()) return false;
  if (pattern == ".") return true;
  // The class must end exactly at the last character: `[a-z]` ends at 4 of 5 characters and
  // passes, while `[ab]c` ends at 3 and fails.
  if (pattern.front() == '[') return class_end(pattern) == pattern.size() - 1;
  if (pattern.front() == '\\') {
    if (pattern.size() < 2) return false;
    const char kind = pattern[1];
    // The two-character shorthands for digits, spaces and word characters, and their negations,
    // each match one character.
    if (pattern.size() == 2 && std::string_view("dDsSwW").find(kind) != std::string_view::npos) return true;
    if (kind == 'p' || kind == 'P') {
      if (pattern.size() == 3) return std::isalpha(static_cast<unsigned char>(pattern[2])) != 0;
      return pattern[2] == '{' && pattern.back() == '}' && pattern.find('}') == pattern.size() - 1;
    }
    // Longer escapes that get this far, such as `\x41`, are refused even where they would stand
    // for one character.
    if (pattern.size() != 2) return false;
    // An escaped punctuation character, or a named control character.
    return (std::ispunct(static_cast<unsigned char>(kind)) != 0) ||
           std::string_view("nrtfva").find(kind) != std::string_view::npos;
  }
  // Decodes one code point and checks that it used up the whole pattern. A two-byte `é` leaves
  // `at` at 2, equal to the length, and passes; `ab` leaves it at 1 of 2 and fails. U8_NEXT sets
  // `c` negative on ill-formed UTF-8, which is refused as well.
  const auto length = static_cast<std::int64_t>(pattern.size());
  std::int64_t at = 0;
  UChar32 c = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(pattern.data()), at, length, c);
  return c >= 0 && at == length && !is_meta(static_cast<char32_t>(c));
}

CastInfo top_edge_metric_info() { return choice_info(kTopEdgeMetrics); }
CastInfo bottom_edge_metric_info() { return choice_info(kBottomEdgeMetrics); }

// Runs a cast and, when it fails, adds the position of the offending entry to the error. The cast
// comes as a callable so that one helper serves result types that differ, such as a tag and a
// number.
template <class F>
auto with_tag_hint(F&& cast, std::size_t index, const Value& item) -> decltype(cast()) {
  auto result = cast();
  if (!result) result.error().hints.push_back(tag_index_hint(index, item));
  return result;
}

}  // namespace

// ---- Covers and families -----------------------------------------------------------------

const Regex& Covers::as_regex() const {
  // A stored regex wins; without one the cover is the built-in latin-in-cjk. The reference points
  // either into this object or to a static, so in the first case it is valid only as long as this
  // Covers is.
  if (regex_) return *regex_;
  // Compiled on first use and kept for the rest of the program, since a function-local static is
  // initialized once, even with several threads.
  static const Regex kLatinInCjkRegex = [] {
    auto regex = Regex::compile("[^\u00B7\u2013\u2014\u2018\u2019\u201C\u201D\u2025-\u2027\u2E3A]");
    if (!regex) utils::fault("the expression of latin-in-cjk does not compile");
    return *regex;
  }();
  return kLatinInCjkRegex;
}

void hash_into(utils::StableHasher& hasher, const Covers& covers) {
  // The flag goes in first and the pattern follows only when a regex is stored. Reading regex_
  // directly, rather than as_regex(), avoids compiling the built-in expression just to hash it.
  hash_into(hasher, covers.is_latin_in_cjk());
  if (covers.regex_) hash_into(hasher, covers.regex_->pattern());
}

// Names are lowercased here, so "Noto Sans" and "noto sans" give the same family. As a result
// into_value returns the lowercase form and not the spelling that was passed in.
FontFamily FontFamily::with_coverage(std::string_view name, std::optional<Covers> covers) {
  return FontFamily{Str(to_case(name, Case::Lower)), std::move(covers)};
}

CastInfo FromValue<Covers>::info() {
  // Adding two infos joins the alternatives. The final error of cast() is built from this sum, so
  // a newly accepted kind has to be added in both places.
  return CastInfo::value(Value::from_str(Str(kLatinInCjk)), kLatinInCjkDocs) + CastInfo::type(Regex::type());
}

utils::Expected<Covers, HintedString> FromValue<Covers>::cast(const Value& value) {
  // The name is compared before the regex is tried; any other string falls through to the error at
  // the end.
  if (value.is_str() && value.as_str().view() == kLatinInCjk) return Covers::latin_in_cjk();
  if (std::optional<Regex> regex = Regex::from_value(value)) {
    // The cover is tested on one character at a time, so a pattern such as `ab` could not match
    // and is reported here.
    if (!is_single_character_pattern(regex->pattern())) {
      return utils::unexpected(HintedString{"coverage regex may only use dot, letters, and character classes",
                                            {"the regex is applied to each letter individually"}});
    }
    return Covers::regex(std::move(*regex));
  }
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<FontFamily>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Dict); }

utils::Expected<FontFamily, HintedString> FromValue<FontFamily>::cast(const Value& value) {
  if (value.is_str()) return FontFamily::with_coverage(value.as_str().view(), std::nullopt);
  if (value.is_symbol()) return FontFamily::with_coverage(value.as_symbol().get(), std::nullopt);
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  // take and finish work on this local Dict, as `value` is const.
  Dict dict = value.as_dict();
  auto name_value = dict::take(dict, "name");
  if (!name_value) return utils::unexpected(message_error(name_value.error()));
  SELVO_TRY(auto name, FromValue<Str>::cast(*name_value));
  std::optional<Covers> covers;
  // "covers" is optional: asking first lets a missing key leave the optional empty, whereas a
  // failed take of "name" ends the cast.
  if (dict.contains(std::string_view("covers"))) {
    auto covers_value = dict::take(dict, "covers");
    if (!covers_value) return utils::unexpected(message_error(covers_value.error()));
    SELVO_TRY(auto cast, FromValue<Covers>::cast(*covers_value));
    covers = std::move(cast);
  }
  static constexpr std::string_view kExpected[] = {"name", "covers"};
  // Runs after both known keys were taken, so that finish judges what remains in the dict against
  // the expected names.
  if (auto done = dict::finish(dict, kExpected); !done) return utils::unexpected(message_error(done.error()));
  return FontFamily::with_coverage(name.view(), std::move(covers));
}

CastInfo FromValue<FontList>::info() { return FromValue<FontFamily>::info() + CastInfo::of(Kind::Array); }

utils::Expected<FontList, HintedString> FromValue<FontList>::cast(const Value& value) {
  if (value.is(Kind::Array)) {
    const Array& items = value.as_array();
    // An empty array is an error, so a successful cast yields at least one family.
    if (items.empty()) return utils::unexpected(unhinted("font fallback list must not be empty"));
    FontList list;
    list.families.reserve(items.size());
    for (const Value& item : items) {
      SELVO_TRY(auto family, FromValue<FontFamily>::cast(item));
      list.families.push_back(std::move(family));
    }
    return list;
  }
  // A single family may stand without an array and becomes a list of one.
  if (value.is_str() || value.is_symbol() || value.is(Kind::Dict)) {
    SELVO_TRY(auto family, FromValue<FontFamily>::cast(value));
    return FontList{{std::move(family)}};
  }
  return utils::unexpected(info().error(value));
}

Value into_value(const FontFamily& family) {
  // A family without covers turns back into a plain string; the dictionary form appears only when
  // there is a cover to record.
  if (!family.covers) return Value::from_str(family.name);
  Dict dict;
  dict.insert(Str("name"), Value::from_str(family.name));
  dict.insert(Str("covers"), family.covers->is_latin_in_cjk() ? Value::from_str(Str(kLatinInCjk))
                                                              : family.covers->as_regex().into_value());
  return Value::from_dict(std::move(dict));
}

Value into_value(const FontList& list) {
  // Mirrors the shorthand of the cast: an array holding just "Arial" comes back as the string
  // "arial", which casts to the same list.
  if (list.families.size() == 1) return into_value(list.families.front());
  Array array;
  for (const FontFamily& family : list.families) array.push_back(into_value(family));
  return Value::from_array(std::move(array));
}

// ---- Features ----------------------------------------------------------------------------

Str tag_key(const Tag& tag) {
  // Tags are ASCII when cast, but a face's tag may hold any byte.
  const auto& bytes = tag.bytes();
  // U8_NEXT moves `at` past each character or ill-formed sequence, and `start` remembers where it
  // began so that valid bytes are copied unchanged. The key can be longer than four bytes: `a`,
  // 0xFF, `b`, `c` gives six, because the replacement character takes three.
  std::string key;
  for (std::int32_t at = 0; at < 4;) {
    const std::int32_t start = at;
    UChar32 c;
    U8_NEXT(bytes.data(), at, 4, c);
    if (c < 0) {
      key += "\uFFFD";
    } else {
      key.append(reinterpret_cast<const char*>(bytes.data()) + start, static_cast<std::size_t>(at - start));
    }
  }
  return Str(key);
}

std::string tag_index_hint(std::size_t index, const Value& item) {
  // The index counts from zero, and repr shows the item as a value, so a string appears with its
  // quotes.
  return "occurred in tag at index " + std::to_string(index) + " (`" + repr(item) + "`)";
}

// Outer entries come first and inner ones after them, without removing duplicates. With `liga` 0
// outside and `liga` 1 inside, both stay in that order, and into_value, which lets the later entry
// win, gives 1.
FontFeatures fold(const FontFeatures& inner, const FontFeatures& outer) {
  FontFeatures out = outer;
  out.entries.insert(out.entries.end(), inner.entries.begin(), inner.entries.end());
  return out;
}

void hash_into(utils::StableHasher& hasher, const FontFeatures& features) {
  // The count goes in ahead of the entries, so that the end of this list stays distinct from
  // whatever is hashed next.
  hasher.write_usize(features.entries.size());
  for (const auto& [tag, value] : features.entries) hash_fields(hasher, tag, value);
}

CastInfo FromValue<FontFeatures>::info() { return CastInfo::of(Kind::Array) + CastInfo::of(Kind::Dict); }

utils::Expected<FontFeatures, HintedString> FromValue<FontFeatures>::cast(const Value& value) {
  FontFeatures out;
  if (value.is(Kind::Array)) {
    std::size_t index = 0;
    for (const Value& item : value.as_array()) {
      auto tag = FromValue<Tag>::cast(item);
      if (!tag) {
        // Built by hand instead of through with_tag_hint, because a second hint may follow the one
        // with the index.
        HintedString error = std::move(tag).error();
        error.hints.push_back(tag_index_hint(index, item));
        const std::string_view text = item.is_str()      ? item.as_str().view()
                                      : item.is_symbol() ? item.as_symbol().get()
                                                         : std::string_view();
        // Catches the `kern=0` notation: an array can merely switch features on, while a value
        // needs the dictionary form.
        if (text.find('=') != std::string_view::npos) {
          error.hints.emplace_back("to set features with custom values, consider supplying a dictionary");
        }
        return utils::unexpected(std::move(error));
      }
      // A tag listed in an array means the feature is on, hence the value 1.
      out.entries.emplace_back(*tag, 1);
      ++index;
    }
    return out;
  }
  if (value.is(Kind::Dict)) {
    std::size_t index = 0;
    for (const auto& entry : value.as_dict()) {
      // The key is wrapped as a Value because the tag cast and the hint both take one.
      const Value key = Value::from_str(entry.first);
      SELVO_TRY(auto tag, with_tag_hint([&] { return FromValue<Tag>::cast(key); }, index, key));
      // The hint names the key even when the number is at fault, so the message points to the
      // entry to look for.
      SELVO_TRY(auto number,
          with_tag_hint([&] { return FromValue<std::uint32_t>::cast(entry.second); }, index, key));
      out.entries.emplace_back(tag, number);
      ++index;
    }
    return out;
  }
  return utils::unexpected(info().error(value));
}

Value into_value(const FontFeatures& features) {
  Dict dict;
  for (const auto& [tag, number] : features.entries) {
    const Str key = tag_key(tag);
    // The later entry overwrites the earlier one in place, which keeps the key at its first
    // position. Tags that differ only in ill-formed bytes can share a key and are merged the same
    // way.
    if (Value* existing = dict.find_mut(key.view())) {
      *existing = Value::from_int(number);
    } else {
      dict.insert(key, Value::from_int(number));
    }
  }
  return Value::from_dict(std::move(dict));
}

// ---- Stylistic sets and alternates -------------------------------------------------------

CastInfo FromValue<StylisticSets>::info() {
  return CastInfo::of(Kind::None) + CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array);
}

utils::Expected<StylisticSets, HintedString> FromValue<StylisticSets>::cast(const Value& value) {
  const auto out_of_range = [] { return utils::unexpected(unhinted("stylistic set must be between 1 and 20")); };
  if (value.is_none()) return StylisticSets{};
  if (value.is(Kind::Int)) {
    const std::int64_t n = value.as_int();
    // The range is checked before shifting, since a shift by a negative amount or by the width of
    // the type or more is undefined. Set n occupies bit n and bit 0 stays clear, so set 3 is
    // stored as 8.
    if (n < 1 || n > 20) return out_of_range();
    return StylisticSets{1u << n};
  }
  if (value.is(Kind::Array)) {
    // All items are cast before any range is checked. An array of 0 and a string therefore reports
    // the wrong type, not the 0 that comes first.
    std::vector<std::int64_t> numbers;
    for (const Value& item : value.as_array()) {
      SELVO_TRY(auto n, FromValue<std::int64_t>::cast(item));
      numbers.push_back(n);
    }
    StylisticSets sets;
    for (const std::int64_t n : numbers) {
      if (n < 1 || n > 20) return out_of_range();
      // Or-ing makes order and repetition irrelevant: 3, 1, 3 gives 8 | 2 = 10. An empty array
      // leaves no bit set, the same as none.
      sets.bits |= 1u << n;
    }
    return sets;
  }
  return utils::unexpected(info().error(value));
}

Value StylisticSets::into_array() const {
  Array array;
  // Walking the numbers upward returns the sets sorted and without duplicates, whatever order was
  // given. No sets at all give an empty array, not none.
  for (unsigned set = 1; set <= 20; ++set) {
    if (contains(set)) array.push_back(Value::from_int(set));
  }
  return Value::from_array(std::move(array));
}

Value into_value(const StylisticSets& sets) { return sets.into_array(); }

CastInfo FromValue<Alternates>::info() { return CastInfo::of(Kind::Bool) + CastInfo::of(Kind::Int); }

utils::Expected<Alternates, HintedString> FromValue<Alternates>::cast(const Value& value) {
  // Booleans are shorthand for 1 and 0; into_value returns the number, so true comes back as 1.
  if (value.is_bool()) return Alternates{value.as_bool() ? 1u : 0u};
  if (value.is(Kind::Int)) {
    SELVO_TRY(auto number, FromValue<std::uint32_t>::cast(value));
    return Alternates{number};
  }
  return utils::unexpected(info().error(value));
}

Value into_value(const Alternates& alternates) { return Value::from_int(alternates.value); }

// ---- Edges -------------------------------------------------------------------------------

CastInfo FromValue<TopEdgeMetric>::info() { return top_edge_metric_info(); }
utils::Expected<TopEdgeMetric, HintedString> FromValue<TopEdgeMetric>::cast(const Value& value) {
  return choice_cast(kTopEdgeMetrics, value);
}
CastInfo FromValue<BottomEdgeMetric>::info() { return bottom_edge_metric_info(); }
utils::Expected<BottomEdgeMetric, HintedString> FromValue<BottomEdgeMetric>::cast(const Value& value) {
  return choice_cast(kBottomEdgeMetrics, value);
}

CastInfo FromValue<TopEdge>::info() { return top_edge_metric_info() + CastInfo::of(Kind::Length); }
utils::Expected<TopEdge, HintedString> FromValue<TopEdge>::cast(const Value& value) {
  // choice_of gives an empty optional instead of an error, which lets a value that is no metric go
  // on to the length test. The final error then lists both alternatives.
  if (auto metric = choice_of(kTopEdgeMetrics, value)) return TopEdge(*metric);
  if (value.is(Kind::Length)) return TopEdge(value.as_length());
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<BottomEdge>::info() { return bottom_edge_metric_info() + CastInfo::of(Kind::Length); }
utils::Expected<BottomEdge, HintedString> FromValue<BottomEdge>::cast(const Value& value) {
  if (value.is(Kind::Length)) return BottomEdge(value.as_length());
  if (auto metric = choice_of(kBottomEdgeMetrics, value)) return BottomEdge(*metric);
  return utils::unexpected(info().error(value));
}

Value into_value(TopEdgeMetric metric) { return Value::from_str(Str(choice_name_in(kTopEdgeMetrics, metric))); }
Value into_value(BottomEdgeMetric metric) {
  return Value::from_str(Str(choice_name_in(kBottomEdgeMetrics, metric)));
}
Value into_value(const TopEdge& edge) {
  return std::visit([](const auto& e) -> Value {
    // The branch is chosen at compile time for each alternative of the variant. The other branch
    // passes a metric, for which the TopEdgeMetric overload is the exact match, so this function
    // does not call itself.
    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Length>) {
      return Value::from_length(e);
    } else {
      return into_value(e);
    }
  }, edge);
}
Value into_value(const BottomEdge& edge) {
  return std::visit([](const auto& e) -> Value {
    if constexpr (std::is_same_v<std::decay_t<decltype(e)>, Length>) {
      return Value::from_length(e);
    } else {
      return into_value(e);
    }
  }, edge);
}

// ---- Direction, size, spacing and costs --------------------------------------------------

void hash_into(utils::StableHasher& hasher, const TextDir& dir) {
  // Whether a direction is present is hashed before the direction itself, which keeps auto apart
  // from an explicit value.
  hash_into(hasher, dir.dir.has_value());
  if (dir.dir) hash_into(hasher, *dir.dir);
}

CastInfo FromValue<TextDir>::info() { return FromValue<Dir>::info() + CastInfo::of(Kind::Auto); }

utils::Expected<TextDir, HintedString> FromValue<TextDir>::cast(const Value& value) {
  if (value.is_auto()) return TextDir{};
  // The error of the inner cast is dropped in favour of the one below, which also mentions auto. A
  // vertical direction is a valid Dir and so gets a message of its own.
  if (auto dir = FromValue<Dir>::cast(value)) {
    if (!dir->is_horizontal()) return utils::unexpected(unhinted("text direction must be horizontal"));
    return TextDir{*dir};
  }
  return utils::unexpected(info().error(value));
}

Value into_value(const TextDir& dir) { return dir.dir ? dir.dir->into_value() : Value::auto_(); }

// Expresses the inner size relative to the outer one: its em part scales both parts of the outer
// size, then its absolute part is added. An inner 0.5em + 2 inside an outer 1em + 12 gives 0.5 *
// 12 + 2 = 8 absolute and 0.5em.
TextSize fold(const TextSize& inner, const TextSize& outer) {
  // Zero times infinity is NaN in floating point; it counts as zero here.
  const auto product = [](double a, double b) {
    const double p = a * b;
    return std::isnan(p) ? 0.0 : p;
  };
  const double e1 = inner.length.em.get();
  return TextSize{Length{Abs::raw(product(e1, outer.length.abs.to_raw()) + inner.length.abs.to_raw()),
                         Em(product(e1, outer.length.em.get()))}};
}

CastInfo FromValue<TextSize>::info() { return CastInfo::of(Kind::Length); }

utils::Expected<TextSize, HintedString> FromValue<TextSize>::cast(const Value& value) {
  if (value.is(Kind::Length)) return TextSize{value.as_length()};
  return utils::unexpected(info().error(value));
}

Value into_value(const TextSize& size) { return Value::from_length(size.length); }

CastInfo FromValue<CjkLatinSpacing>::info() { return CastInfo::of(Kind::None) + CastInfo::of(Kind::Auto); }

utils::Expected<CjkLatinSpacing, HintedString> FromValue<CjkLatinSpacing>::cast(const Value& value) {
  if (value.is_auto()) return CjkLatinSpacing::Auto;
  if (value.is_none()) return CjkLatinSpacing::None;
  return utils::unexpected(info().error(value));
}

Value into_value(CjkLatinSpacing spacing) {
  return spacing == CjkLatinSpacing::Auto ? Value::auto_() : Value::none();
}

// Merged field by field: a cost set inside wins, and an unset one takes the outer value. An inner
// runt with an outer widow keeps both.
Costs fold(const Costs& inner, const Costs& outer) {
  return {inner.hyphenation ? inner.hyphenation : outer.hyphenation, inner.runt ? inner.runt : outer.runt,
          inner.widow ? inner.widow : outer.widow, inner.orphan ? inner.orphan : outer.orphan};
}

namespace {

// The two arrays run in parallel: key i names the member at index i. Cast and into_value both rely
// on this, so an entry must be added or moved in both arrays alike.
constexpr std::string_view kCostKeys[] = {"hyphenation", "runt", "widow", "orphan"};
constexpr std::optional<Ratio> Costs::*kCostFields[] = {&Costs::hyphenation, &Costs::runt, &Costs::widow,
                                                        &Costs::orphan};

}  // namespace

CastInfo FromValue<Costs>::info() { return CastInfo::of(Kind::Dict); }

utils::Expected<Costs, HintedString> FromValue<Costs>::cast(const Value& value) {
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  Dict dict = value.as_dict();
  Costs costs;
  for (std::size_t i = 0; i < std::size(kCostKeys); ++i) {
    // An absent key leaves its field empty, which fold later reads as "take the outer cost".
    if (!dict.contains(kCostKeys[i])) continue;
    auto taken = dict::take(dict, kCostKeys[i]);
    if (!taken) return utils::unexpected(message_error(taken.error()));
    SELVO_TRY(auto ratio, FromValue<Ratio>::cast(*taken));
    costs.*kCostFields[i] = ratio;
  }
  if (auto done = dict::finish(dict, kCostKeys); !done) return utils::unexpected(message_error(done.error()));
  return costs;
}

Value into_value(const Costs& costs) {
  Dict dict;
  for (std::size_t i = 0; i < std::size(kCostKeys); ++i) {
    // Unset costs are written out as one, so the dictionary has all four keys. Casting it again
    // yields four set costs, which no longer give way to outer ones in fold.
    dict.insert(Str(kCostKeys[i]), Value::from_ratio((costs.*kCostFields[i]).value_or(Ratio::one())));
  }
  return Value::from_dict(std::move(dict));
}

}  // namespace selvo::library
