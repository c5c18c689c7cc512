// The values of math styling: alphabets, accents, cancel angles, delimiters
// and augmentations.

#include "selvo/library/math/values.hpp"

#include <span>
#include <string>

#include "selvo/library/elements/foundations/symbol_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/visualize/stroke_casts.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

// A combining mark and the spacing forms that stand for it, in the order
// in which a lookup tries them.
struct CombiningRow {
  char32_t mark;
  // A view of one of the constexpr arrays below, so a row owns nothing. It is empty for a mark
  // without spacing forms, which a lookup then finds by the mark itself alone.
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
// The second form ends in the variation selector U+FE0E and so has two codepoints. It is the one
// form in these arrays that `single_char` rejects, and the reason `Accent::combining` has a second
// loop.
constexpr std::string_view kArrowBoth[] = {"\u2194", "\u2194\uFE0E", "\u27F7"};
constexpr std::string_view kHarpoonLeft[] = {"\u21BC"};
constexpr std::string_view kHarpoonRight[] = {"\u21C0"};

// The rows are reached by position through `Accent::mark`, so moving one changes which mark a
// given row number returns. No spacing form stands in two rows, so the order does not affect what
// a lookup finds.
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
  // An empty text has no character at offset 0, so it must leave before the decode.
  if (text.empty()) return std::nullopt;
  const utils::utf8::Decoded first = utils::utf8::decode(text, 0);
  // A decoded length short of the whole text means that more follows. For U+2194 with U+FE0E, the
  // first character takes 3 of the 6 bytes, so the text counts as more than one character.
  if (first.len != text.size()) return std::nullopt;
  return first.c;
}

// Tries the table before the plain character, and the order matters: "^" becomes the mark U+0302,
// where `single_char` alone would keep the caret. A character outside the table, such as "a",
// becomes the accent as it is. `error` is the message for a text that passes neither test, such as
// "ab" or an empty one.
utils::Expected<Accent, HintedString> accent_of(std::string_view text, std::string_view error) {
  if (std::optional<char32_t> mark = Accent::combining(text)) return Accent{*mark};
  if (std::optional<char32_t> c = single_char(text)) return Accent{*c};
  return utils::unexpected(HintedString{std::string(error), {}});
}

}  // namespace

std::string_view debug(MathAlphabet alphabet) {
  // Indexed by the enumerator's number, so the names must stay in the order of `MathAlphabet`. A
  // number past the end gives "?" instead of reading outside the array.
  constexpr std::string_view kNames[] = {"Serif",        "Fraktur",  "SansSerif", "Monospace",
                                         "DoubleStruck", "Chancery", "Roundhand"};
  const auto code = static_cast<std::size_t>(alphabet);
  return code < std::size(kNames) ? kNames[code] : "?";
}

// Returns the mark whether the text is the mark itself or one of its spacing forms: both U+0302
// and "^" give U+0302. Looking up a mark again therefore returns the same mark.
std::optional<char32_t> Accent::combining(std::string_view text) {
  if (std::optional<char32_t> c = single_char(text)) {
    const std::string own = utils::utf8::encode(*c);
    for (const CombiningRow& row : kCombining) {
      if (row.mark == *c) return row.mark;
      for (std::string_view form : row.spacing) {
        if (form == own) return row.mark;
      }
    }
    // One character that matched no row ends here, since the loop below could not match it either.
    return std::nullopt;
  }
  // Reached by texts that are empty or longer than one character, so whole strings are compared.
  for (const CombiningRow& row : kCombining) {
    for (std::string_view form : row.spacing) {
      if (form == text) return row.mark;
    }
  }
  return std::nullopt;
}

// Ties the table to the public count: adding or removing a row without changing `Accent::kMarks`
// stops the build.
static_assert(std::size(kCombining) == Accent::kMarks);

// `row` is used as an index unchecked, so callers must keep it below `Accent::kMarks`.
char32_t Accent::mark(std::size_t row) { return kCombining[row].mark; }

Value into_value(const Accent& accent) {
  return Value::from_symbol(Symbol::runtime_char(accent.c));
}

CastInfo FromValue<Accent>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Content); }

// Wider than what the cast can turn into an accent: none and content of whatever element pass
// here, and the cast then decides on them.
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
      // Content yields an accent when it is a packed symbol element whose text `accent_of` takes.
      // Other content, and none, fall through to the error below, which asks for a symbol instead
      // of listing the accepted kinds.
      if (const auto* symbol = content.to_packed<foundations::SymbolElem>()) {
        return accent_of((*symbol)->text.view(), kNotOneSymbol);
      }
    }
    return utils::unexpected(HintedString{std::string(kNotOneSymbol), {}});
  }
  return utils::unexpected(info().error(value));
}

// ---- Cancel angles ----------------------------------------------------------------------

Value into_value(const CancelAngle& angle) {
  // The angle is asked for first, and a null answer means that the function is held, which is why
  // `as_func` is dereferenced without a test.
  if (const Angle* fixed = angle.as_angle()) return Value::from_angle(*fixed);
  return Value::from_func(*angle.as_func());
}

CastInfo FromValue<CancelAngle>::info() { return CastInfo::of(Kind::Angle) + CastInfo::of(Kind::Func); }

bool FromValue<CancelAngle>::castable(const Value& value) {
  return value.is(Kind::Angle) || FromValue<Func>::castable(value);
}

utils::Expected<CancelAngle, HintedString> FromValue<CancelAngle>::cast(const Value& value) {
  if (value.is(Kind::Angle)) return CancelAngle(value.as_angle());
  // Tested before the function cast so that a wrong kind gets an error naming both angle and
  // function.
  if (!FromValue<Func>::castable(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto func, FromValue<Func>::cast(value));
  return CancelAngle(std::move(func));
}

// ---- Delimiters --------------------------------------------------------------------------

namespace {

// Unicode scalar values run up to 0x10FFFF without the surrogates 0xD800 to 0xDFFF.
bool is_scalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// Guards the steps to a neighbouring codepoint in `counterpart`: 0xD7FF + 1 is 0xD800, a
// surrogate, and gives no character instead of one that cannot be encoded.
std::optional<char32_t> scalar_or_none(char32_t c) {
  return is_scalar(c) ? std::optional<char32_t>(c) : std::nullopt;
}

}  // namespace

// Accepts a character by its math class alone. A character without a class fails as well, because
// an empty optional equals none of the three. So "(" passes as opening, while a letter gives the
// error with its representation.
utils::Expected<Delimiter, HintedString> Delimiter::of_char(char32_t c) {
  using utils::MathClass;
  const std::optional<MathClass> math_class = utils::default_math_class(c);
  if (math_class == MathClass::Opening || math_class == MathClass::Closing || math_class == MathClass::Fence) {
    return Delimiter{c};
  }
  return utils::unexpected(HintedString{"invalid delimiter: " + str::char_repr(c), {}});
}

Delimiter Delimiter::counterpart() const {
  // No delimiter on one side pairs with no delimiter on the other.
  if (!c) return {};
  // Square brackets and braces need their own cases because their partners are two codepoints
  // apart: "[" is 0x5B and "]" is 0x5D, so the step of one below would land on the backslash.
  switch (*c) {
    case U'[': return {U']'};
    case U']': return {U'['};
    case U'{': return {U'}'};
    case U'}': return {U'{'};
    default: break;
  }
  const std::optional<utils::MathClass> math_class = utils::default_math_class(*c);
  // Other pairs are taken to be neighbours, opening first: "(" is 0x28 and gives 0x29, which is
  // ")", and the closing case steps back the same way.
  if (math_class == utils::MathClass::Opening) return {scalar_or_none(*c + 1)};
  if (math_class == utils::MathClass::Closing) return {*c == 0 ? std::nullopt : scalar_or_none(*c - 1)};
  // A fence such as "|" is its own partner.
  return *this;
}

Value into_value(const Delimiter& delimiter) {
  if (!delimiter.c) return Value();
  return Value::from_str(Str(utils::utf8::encode(*delimiter.c)));
}

CastInfo FromValue<Delimiter>::info() {
  return CastInfo::empty_union() + CastInfo::of(Kind::None) + CastInfo::of(Kind::Symbol) + CastInfo::of(Kind::Str);
}

bool FromValue<Delimiter>::castable(const Value& value) {
  return value.is_none() || value.is(Kind::Symbol) || value.is(Kind::Str);
}

// None is a valid delimiter and means that nothing is drawn on that side. Symbols and strings each
// come down to one character, and both then pass the class test of `of_char`.
utils::Expected<Delimiter, HintedString> FromValue<Delimiter>::cast(const Value& value) {
  if (value.is_none()) return Delimiter{};
  if (value.is(Kind::Symbol)) {
    std::optional<char32_t> c = single_char(value.as_symbol().get());
    if (!c) return utils::unexpected(HintedString{"expected a single-codepoint symbol", {}});
    return Delimiter::of_char(*c);
  }
  if (value.is(Kind::Str)) {
    SELVO_TRY(auto c, FromValue<Char>::cast(value));
    return Delimiter::of_char(c.code);
  }
  return utils::unexpected(info().error(value));
}

// Writes both sides even when the second could be derived from the first, so a pair with unrelated
// sides keeps its meaning when cast back.
Value into_value(const DelimiterPair& pair) {
  return Value::from_array(Array({into_value(pair.open), into_value(pair.close)}));
}

CastInfo FromValue<DelimiterPair>::info() { return CastInfo::of(Kind::Array) + FromValue<Delimiter>::info(); }

bool FromValue<DelimiterPair>::castable(const Value& value) {
  return value.is(Kind::Array) || FromValue<Delimiter>::castable(value);
}

// An array sets the two sides independently, so "(" with none is allowed and no matching is
// checked. A single value sets the opening side and derives the other: "(" gives "(" and ")", "]"
// gives "]" and "[", and none gives none twice.
utils::Expected<DelimiterPair, HintedString> FromValue<DelimiterPair>::cast(const Value& value) {
  if (value.is(Kind::Array)) {
    const Array& items = value.as_array();
    if (items.size() != 2) {
      return utils::unexpected(
          HintedString{"expected 2 delimiters, found " + std::to_string(items.size()), {}});
    }
    SELVO_TRY(auto open, FromValue<Delimiter>::cast(items[0]));
    SELVO_TRY(auto close, FromValue<Delimiter>::cast(items[1]));
    return DelimiterPair{open, close};
  }
  if (!FromValue<Delimiter>::castable(value)) return utils::unexpected(info().error(value));
  SELVO_TRY(auto open, FromValue<Delimiter>::cast(value));
  return DelimiterPair{open, open.counterpart()};
}

// ---- Augmentations -----------------------------------------------------------------------

AugmentOffsets::AugmentOffsets(std::vector<std::int64_t> offsets) {
  // One offset is kept in the object itself and leaves `many_` empty; `has_one_` tells this apart
  // from an empty list, which goes to the vector.
  if (offsets.size() == 1) {
    one_ = offsets[0];
    has_one_ = true;
  } else {
    many_ = std::move(offsets);
  }
}

Value into_value(const AugmentOffsets& offsets) {
  std::vector<Value> items;
  items.reserve(offsets.items().size());
  for (std::int64_t offset : offsets.items()) items.push_back(Value::from_int(offset));
  return Value::from_array(Array(std::move(items)));
}

CastInfo FromValue<AugmentOffsets>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Array); }

bool FromValue<AugmentOffsets>::castable(const Value& value) {
  return value.is(Kind::Int) || value.is(Kind::Array);
}

// An integer stands for a list of one. In an array the first item that is not an integer fails the
// whole cast.
utils::Expected<AugmentOffsets, HintedString> FromValue<AugmentOffsets>::cast(const Value& value) {
  if (value.is(Kind::Int)) return AugmentOffsets(value.as_int());
  if (!value.is(Kind::Array)) return utils::unexpected(info().error(value));
  std::vector<std::int64_t> offsets;
  offsets.reserve(value.as_array().size());
  for (const Value& item : value.as_array()) {
    SELVO_TRY(auto offset, FromValue<std::int64_t>::cast(item));
    offsets.push_back(offset);
  }
  return AugmentOffsets(std::move(offsets));
}

// Merges the stroke alone; the line offsets stay those of `inner`. An auto inner stroke takes the
// outer one, two custom strokes fold part by part, and a custom inner stroke over an auto outer
// one stays unchanged.
Augment fold(Augment inner, const Augment& outer) {
  if (inner.stroke.is_auto()) {
    inner.stroke = outer.stroke;
  } else if (!outer.stroke.is_auto()) {
    inner.stroke = inner.stroke.custom()->fold(*outer.stroke.custom());
  }
  return inner;
}

std::optional<Augment> fold(std::optional<Augment> inner, const std::optional<Augment>& outer) {
  // An inner value of no augmentation wins over an outer augmentation, so setting none really
  // removes the lines.
  if (!inner || !outer) return inner;
  return fold(std::move(*inner), *outer);
}

Value into_value(const Augment& augment) {
  // The short form is used when it loses nothing: one vertical offset 2 with no horizontal lines
  // and an auto stroke reads as 2, which the cast turns back into the same augmentation.
  if (augment.stroke.is_auto() && augment.hline.empty() && augment.vline.items().size() == 1) {
    return Value::from_int(augment.vline.items()[0]);
  }
  Dict dict;
  dict.insert(Str("hline"), into_value(augment.hline));
  dict.insert(Str("vline"), into_value(augment.vline));
  dict.insert(Str("stroke"), augment.stroke.is_auto() ? Value::auto_() : stroke_into_value(*augment.stroke.custom()));
  return Value::from_dict(std::move(dict));
}

CastInfo FromValue<Augment>::info() { return CastInfo::of(Kind::Int) + CastInfo::of(Kind::Dict); }

bool FromValue<Augment>::castable(const Value& value) { return value.is(Kind::Int) || value.is(Kind::Dict); }

utils::Expected<Augment, HintedString> FromValue<Augment>::cast(const Value& value) {
  // The fields are filled in the order hline, vline, stroke, so a bare integer is a vertical line.
  if (value.is(Kind::Int)) return Augment{{}, AugmentOffsets(value.as_int()), {}};
  if (!value.is(Kind::Dict)) return utils::unexpected(info().error(value));
  const Dict& dict = value.as_dict();
  Augment augment;
  // Pointers to members let both keys share one reading step. A key that is absent leaves its
  // field at the default.
  for (auto [key, lines] : {std::pair{"hline", &Augment::hline}, std::pair{"vline", &Augment::vline}}) {
    if (const Value* given = dict.find(std::string_view(key))) {
      SELVO_TRY(auto offsets, FromValue<AugmentOffsets>::cast(*given));
      augment.*lines = std::move(offsets);
    }
  }
  if (const Value* given = dict.find(std::string_view("stroke"))) {
    SELVO_TRY(auto stroke, FromValue<Stroke<Length>>::cast(*given));
    augment.stroke = std::move(stroke);
  }
  return augment;
}

}  // namespace selvo::library

namespace selvo::utils {

// Classes without a case here read as none.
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
