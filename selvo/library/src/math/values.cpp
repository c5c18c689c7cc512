// The values of math styling: alphabets and accents.

#include "selvo/library/math/values.hpp"

#include <span>
#include <string>

#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

// A combining mark and the spacing forms that stand for it, in the order
// in which a lookup tries them.
struct CombiningRow {
  char32_t mark;
  std::span<const std::string_view> spacing;
};

constexpr std::string_view kGrave[] = {"`"};
constexpr std::string_view kAcute[] = {"\u00B4"};
constexpr std::string_view kHat[] = {"^", "\u02C6"};
constexpr std::string_view kTilde[] = {"~", "\u223C", "\u02DC"};
constexpr std::string_view kMacron[] = {"\u00AF"};
constexpr std::string_view kDash[] = {"-", "\u2013", "\u203E", "\u2212"};
constexpr std::string_view kBreve[] = {"\u02D8"};
constexpr std::string_view kDot[] = {".", "\u02D9", "\u22C5"};
constexpr std::string_view kDiaeresis[] = {"\u00A8"};
constexpr std::string_view kCircle[] = {"\u2218", "\u25CB"};
constexpr std::string_view kDoubleAcute[] = {"\u02DD"};
constexpr std::string_view kCaron[] = {"\u02C7"};
constexpr std::string_view kArrowLeft[] = {"\u2190"};
constexpr std::string_view kArrowRight[] = {"\u2192", "\u27F6"};
constexpr std::string_view kArrowBoth[] = {"\u2194", "\u2194\uFE0E", "\u27F7"};
constexpr std::string_view kHarpoonLeft[] = {"\u21BC"};
constexpr std::string_view kHarpoonRight[] = {"\u21C0"};

constexpr CombiningRow kCombining[] = {
    {U'\u0300', kGrave},       {U'\u0301', kAcute},        {U'\u0302', kHat},
    {U'\u0303', kTilde},       {U'\u0304', kMacron},       {U'\u0305', kDash},
    {U'\u0306', kBreve},       {U'\u0307', kDot},          {U'\u0308', kDiaeresis},
    {U'\u20DB', {}},           {U'\u20DC', {}},            {U'\u030A', kCircle},
    {U'\u030B', kDoubleAcute}, {U'\u030C', kCaron},        {U'\u20D6', kArrowLeft},
    {U'\u20D7', kArrowRight},  {U'\u20E1', kArrowBoth},    {U'\u20D0', kHarpoonLeft},
    {U'\u20D1', kHarpoonRight},
};

// The one character of `text`, if it has exactly one.
std::optional<char32_t> single_char(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const utils::utf8::Decoded first = utils::utf8::decode(text, 0);
  if (first.len != text.size()) return std::nullopt;
  return first.c;
}

utils::Expected<Accent, HintedString> accent_of(std::string_view text, std::string_view error) {
  if (std::optional<char32_t> mark = Accent::combining(text)) return Accent{*mark};
  if (std::optional<char32_t> c = single_char(text)) return Accent{*c};
  return utils::unexpected(HintedString{std::string(error), {}});
}

}  // namespace

std::string_view debug(MathAlphabet alphabet) {
  constexpr std::string_view kNames[] = {"Serif",        "Fraktur",  "SansSerif", "Monospace",
                                         "DoubleStruck", "Chancery", "Roundhand"};
  const auto code = static_cast<std::size_t>(alphabet);
  return code < std::size(kNames) ? kNames[code] : "?";
}

std::optional<char32_t> Accent::combining(std::string_view text) {
  if (std::optional<char32_t> c = single_char(text)) {
    const std::string own = utils::utf8::encode(*c);
    for (const CombiningRow& row : kCombining) {
      if (row.mark == *c) return row.mark;
      for (std::string_view form : row.spacing) {
        if (form == own) return row.mark;
      }
    }
    return std::nullopt;
  }
  for (const CombiningRow& row : kCombining) {
    for (std::string_view form : row.spacing) {
      if (form == text) return row.mark;
    }
  }
  return std::nullopt;
}

static_assert(std::size(kCombining) == Accent::kMarks);

char32_t Accent::mark(std::size_t row) { return kCombining[row].mark; }

Value into_value(const Accent& accent) {
  return Value::from_symbol(Symbol::runtime_char(accent.c));
}

CastInfo FromValue<Accent>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Content); }

bool FromValue<Accent>::castable(const Value& value) {
  return value.is_str() || value.is_symbol() || value.is_none() || value.is_content();
}

utils::Expected<Accent, HintedString> FromValue<Accent>::cast(const Value& value) {
  constexpr std::string_view kNotOneChar = "expected exactly one character";
  constexpr std::string_view kNotOneSymbol = "expected a single-codepoint symbol";
  if (value.is_str()) return accent_of(value.as_str().view(), kNotOneChar);
  if (value.is_symbol()) return accent_of(value.as_symbol().get(), kNotOneChar);
  if (value.is_none() || value.is_content()) {
    if (value.is_content()) {
      const Content& content = value.as_content();
      if (const auto* symbol = content.to_packed<foundations::SymbolElem>()) {
        return accent_of((*symbol)->text.view(), kNotOneSymbol);
      }
    }
    return utils::unexpected(HintedString{std::string(kNotOneSymbol), {}});
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library

namespace selvo::utils {

library::Value field_value(MathClass math_class) {
  switch (math_class) {
    case MathClass::Normal: return library::Value::from_str(library::Str("normal"));
    case MathClass::Punctuation: return library::Value::from_str(library::Str("punctuation"));
    case MathClass::Opening: return library::Value::from_str(library::Str("opening"));
    case MathClass::Closing: return library::Value::from_str(library::Str("closing"));
    case MathClass::Fence: return library::Value::from_str(library::Str("fence"));
    case MathClass::Large: return library::Value::from_str(library::Str("large"));
    case MathClass::Relation: return library::Value::from_str(library::Str("relation"));
    case MathClass::Unary: return library::Value::from_str(library::Str("unary"));
    case MathClass::Binary: return library::Value::from_str(library::Str("binary"));
    case MathClass::Vary: return library::Value::from_str(library::Str("vary"));
    default: return library::Value();
  }
}

}  // namespace selvo::utils
