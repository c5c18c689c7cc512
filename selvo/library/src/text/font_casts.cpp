/*
 * Converts between script values and the font settings for style, weight, stretch, axis tags and
 * axis variations. For each of these types, info() describes the accepted input and cast() checks
 * a value, returning either the typed setting or an error with hints; input of the wrong kind gets
 * an error built from info(). The into_value overloads go the other way. Style and weight names
 * come from two tables whose order carries meaning in both directions, while variations are cast
 * entry by entry through the tag and axis casts.
 */
#include "selvo/library/text/font_casts.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/text/settings.hpp"

namespace selvo::library {

namespace {

struct CastName {
  std::string_view name;
  std::string_view docs;
};

// The position is the numeric value of the FontStyle enumerator, since both conversions cast
// between index and enum. Reordering rows here without the enum would silently swap styles.
constexpr std::array<CastName, 3> kFontStyles = {{
    {"normal", "The default, typically upright style."},
    {"italic", "A cursive style with custom letterform."},
    {"oblique", "Just a slanted version of the normal style."},
}};

// Row i stands for weight (i + 1) * 100, so the rows must stay in ascending steps of 100 with no
// gaps.
constexpr std::array<CastName, 9> kWeights = {{
    {"thin", "Thin weight (100)."},
    {"extralight", "Extra light weight (200)."},
    {"light", "Light weight (300)."},
    {"regular", "Regular weight (400)."},
    {"medium", "Medium weight (500)."},
    {"semibold", "Semibold weight (600)."},
    {"bold", "Bold weight (700)."},
    {"extrabold", "Extrabold weight (800)."},
    {"black", "Black weight (900)."},
}};

template <std::size_t N>
CastInfo named_values(CastInfo info, const std::array<CastName, N>& names) {
  for (const CastName& named : names) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(named.name)), named.docs);
  }
  return info;
}

// The index of a string value among the names, matched byte for byte.
template <std::size_t N>
std::optional<std::size_t> find_name(const Value& v, const std::array<CastName, N>& names) {
  // Other kinds give no match rather than an error, so callers can fall through to their own
  // message.
  if (!v.is(Kind::Str)) return std::nullopt;
  const std::string_view text = v.as_str();
  for (std::size_t i = 0; i < N; ++i) {
    if (names[i].name == text) return i;
  }
  return std::nullopt;
}

}  // namespace

CastInfo FromValue<FontStyle>::info() {
  // No general kind is accepted here, so the description starts from the first name and the loop
  // adds the rest from index 1.
  CastInfo info = CastInfo::value(Value::from_str(Str(kFontStyles[0].name)), kFontStyles[0].docs);
  for (std::size_t i = 1; i < kFontStyles.size(); ++i) {
    info = std::move(info) + CastInfo::value(Value::from_str(Str(kFontStyles[i].name)), kFontStyles[i].docs);
  }
  return info;
}

utils::Expected<FontStyle, HintedString> FromValue<FontStyle>::cast(const Value& v) {
  if (auto index = find_name(v, kFontStyles)) return static_cast<FontStyle>(*index);
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<FontWeight>::info() { return named_values(CastInfo::of(Kind::Int), kWeights); }

utils::Expected<FontWeight, HintedString> FromValue<FontWeight>::cast(const Value& v) {
  if (v.is(Kind::Int)) {
    // Out-of-range integers are pulled to the nearest end, not rejected: 50 becomes 100 and 1200
    // becomes 900. In-between numbers such as 450 are kept.
    const std::int64_t raw = std::clamp<std::int64_t>(v.as_int(), 0, 65535);
    return FontWeight{static_cast<std::uint16_t>(std::clamp<std::int64_t>(raw, 100, 900))};
  }
  if (auto index = find_name(v, kWeights)) {
    // "bold" is at index 6, which gives 700.
    return FontWeight{static_cast<std::uint16_t>((*index + 1) * 100)};
  }
  return utils::unexpected(info().error(v));
}

CastInfo FromValue<FontStretch>::info() { return CastInfo::of(Kind::Ratio); }

utils::Expected<FontStretch, HintedString> FromValue<FontStretch>::cast(const Value& v) {
  if (!v.is(Kind::Ratio)) return utils::unexpected(info().error(v));
  const double ratio = std::clamp(v.as_ratio().get(), 0.5, 2.0);
  // The conversion drops any fraction of a thousandth: a ratio of 0.6667 is stored as 666.
  return FontStretch{static_cast<std::uint16_t>(ratio * 1000.0)};
}

Value into_value(FontStyle style) { return Value::from_str(Str(kFontStyles[static_cast<std::size_t>(style)].name)); }

Value into_value(FontWeight weight) {
  // Only exact hundreds in range have a name: 700 gives index 6, "bold", while 450 is returned as
  // an integer. The lower bound also keeps a weight of 0 from indexing before the table.
  if (weight.number % 100 == 0 && weight.number >= 100 && weight.number <= 900) {
    return Value::from_str(Str(kWeights[weight.number / 100 - 1].name));
  }
  return Value::from_int(weight.number);
}

Value into_value(FontStretch stretch) { return Value::from_ratio(Ratio(stretch.thousandths / 1000.0)); }

CastInfo FromValue<Tag>::info() { return CastInfo::of(Kind::Str); }

utils::Expected<Tag, HintedString> FromValue<Tag>::cast(const Value& v) {
  std::string_view text;
  if (v.is(Kind::Str)) {
    text = v.as_str();
  } else if (v.is(Kind::Symbol)) {
    text = v.as_symbol().get();
  } else {
    return utils::unexpected(info().error(v));
  }
  auto tag = parse_tag(text);
  if (!tag) {
    HintedString error{tag.error().message, {}};
    // An empty hint is left out so that the error carries no blank hint.
    if (!tag.error().hint.empty()) error.hints.push_back(tag.error().hint);
    return utils::unexpected(std::move(error));
  }
  return *tag;
}

utils::Expected<AxisValue, HintedString> axis_value_from_value(const Value& v) {
  SELVO_TRY(auto number, FromValue<double>::cast(v));
  return static_cast<AxisValue>(number);
}

CastInfo FromValue<FontVariations>::info() { return CastInfo::of(Kind::Dict); }

utils::Expected<FontVariations, HintedString> FromValue<FontVariations>::cast(const Value& v) {
  if (!v.is(Kind::Dict)) return utils::unexpected(info().error(v));
  FontVariations out;
  // Position of the entry being cast, counted from zero and advanced only after success, so a hint
  // names the entry that failed.
  std::size_t index = 0;
  for (const auto& entry : v.as_dict()) {
    // Named, not a structured binding: lambdas of clang 14 cannot capture one.
    const Str& key = entry.first;
    const Value& value = entry.second;
    // Adds the entry's position and key to an error from either its tag or its value. The first
    // failure ends the cast, and the settings gathered so far are dropped.
    auto with_hint = [&](HintedString error) {
      error.hints.push_back(tag_index_hint(index, Value::from_str(key)));
      return utils::unexpected(std::move(error));
    };
    auto tag = FromValue<Tag>::cast(Value::from_str(key));
    if (!tag) return with_hint(tag.error());
    auto axis = axis_value_from_value(value);
    if (!axis) return with_hint(axis.error());
    out.push(*tag, *axis);
    ++index;
  }
  return out;
}

Value into_value(const FontVariations& variations) {
  Dict dict;
  for (const AxisSetting& entry : variations.entries()) {
    dict.insert(tag_key(entry.tag), Value::from_float(entry.value));
  }
  return Value::from_dict(std::move(dict));
}

}  // namespace selvo::library
