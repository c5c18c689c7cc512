/*
 * Turns values of the language into HTML attribute text and tells which values an attribute type
 * takes. The three public functions describe, accepts and convert switch on the type's tag in
 * parallel: they treat flags, keywords, alternatives and separated lists themselves, recurse into
 * member and item types, and pass the remaining tags to the native functions. For alternatives,
 * accepts picks the member and convert then commits to it, so the two must agree on what a type
 * takes. Errors are returned inside the outcome, not thrown. A new native kind needs a branch in
 * native_describe, native_accepts and native_convert alike.
 */
#include "selvo/html/attr_values.hpp"

#include <cmath>
#include <cstdio>
#include <utility>

#include "selvo/html/css.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/foundations/float.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/visualize/color_casts.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::html {

namespace {

using library::CastInfo;
using library::FromValue;
using library::HintedString;
using library::Kind;
using library::Value;

// The other overloads end here. The outcome holds a list, but a failure in this file puts exactly
// one error in it, with its hints.
AttrOutcome fail(HintedString error) { return AttrErrors{std::move(error)}; }
AttrOutcome fail(std::string message) { return fail(library::unhinted(std::move(message))); }
AttrOutcome fail(const utils::SharedString& message) { return fail(std::string(message.view())); }

// The cast of T, then the text `write` makes of its result.
template <class T, class Write>
AttrOutcome cast_then(const Value& value, Write write) {
  // The cast alone decides what is valid, and its error is passed on unchanged. The explicit
  // std::string lets the writer return either a string or a literal, as the boolean kinds do.
  auto cast = FromValue<T>::cast(value);
  if (!cast) return fail(std::move(cast).error());
  return std::string(write(*cast));
}

// Pads to at least two digits and never cuts: 7 gives "07" and 123 stays "123". The buffer has
// room for the longest 64-bit number with its sign and terminator, 21 bytes.
std::string two(std::int64_t n) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%02lld", static_cast<long long>(n));
  return buffer;
}

// The name used in error messages, where a bare space or comma would be hard to see. Other
// separators are quoted, so a semicolon gives ';' in single quotes.
std::string separator_name(char32_t c) {
  if (c == U' ') return "space";
  if (c == U',') return "comma";
  return "'" + utils::utf8::encode(c) + "'";
}

// Searching for the encoded bytes is enough, since in UTF-8 the encoding of one character cannot
// match in the middle of another.
bool contains(std::string_view text, char32_t c) {
  return text.find(utils::utf8::encode(c)) != std::string_view::npos;
}

// The index counts from the start of the whole keyword table, not from the start of a type's
// range.
std::string_view keyword_at(std::uint64_t index) { return attr_keywords()[index].text; }

// Describes the kind of value only, not its limits: the three integer kinds all read as an
// integer. Range and sign problems are therefore reported by the casts during conversion.
CastInfo native_describe(NativeKind kind) {
  switch (kind) {
    case NativeKind::NoneValue:
    case NativeKind::NoneEmpty:
    case NativeKind::NoneUndefined: return CastInfo::of(Kind::None);
    case NativeKind::AutoValue: return CastInfo::of(Kind::Auto);
    case NativeKind::TrueFalseBool:
    case NativeKind::YesNoBool:
    case NativeKind::OnOffBool: return CastInfo::of(Kind::Bool);
    case NativeKind::HorizontalDir: return FromValue<library::Dir>::info();
    case NativeKind::Str:
    case NativeKind::Char: return CastInfo::of(Kind::Str);
    case NativeKind::Int:
    case NativeKind::NonNegativeInt:
    case NativeKind::PositiveInt: return CastInfo::of(Kind::Int);
    case NativeKind::Float:
    case NativeKind::PositiveFloat: return CastInfo::of(Kind::Float);
    case NativeKind::Datetime: return CastInfo::of(Kind::Datetime);
    case NativeKind::Duration: return CastInfo::of(Kind::Duration);
    case NativeKind::Color: return CastInfo::of(Kind::Color);
    case NativeKind::IconSize: return CastInfo::of(Kind::Array);
    case NativeKind::ImageCandidate:
    case NativeKind::SourceSize: return CastInfo::of(Kind::Dict);
  }
  // Reached only by a number that is not an enumerator, as every kind returns above.
  return CastInfo::any();
}

// A test of kind, not of validity. For example 0 is accepted for PositiveInt and a vertical
// direction for HorizontalDir, and the conversion then judges them. In a list of alternatives this
// yields the specific error rather than a generic mismatch. Integers also count for the float
// kinds, and symbols for the string kinds.
bool native_accepts(NativeKind kind, const Value& v) {
  switch (kind) {
    case NativeKind::NoneValue:
    case NativeKind::NoneEmpty:
    case NativeKind::NoneUndefined: return v.is_none();
    case NativeKind::AutoValue: return v.is_auto();
    case NativeKind::TrueFalseBool:
    case NativeKind::YesNoBool:
    case NativeKind::OnOffBool: return v.is(Kind::Bool);
    case NativeKind::HorizontalDir: return library::Dir::from_value(v).has_value();
    case NativeKind::Str:
    case NativeKind::Char: return v.is(Kind::Str) || v.is(Kind::Symbol);
    case NativeKind::Int:
    case NativeKind::NonNegativeInt:
    case NativeKind::PositiveInt: return v.is(Kind::Int);
    case NativeKind::Float:
    case NativeKind::PositiveFloat: return v.is(Kind::Int) || v.is(Kind::Float);
    case NativeKind::Datetime: return v.is(Kind::Datetime);
    case NativeKind::Duration: return v.is(Kind::Duration);
    case NativeKind::Color: return v.is_color();
    case NativeKind::IconSize: return v.is(Kind::Array);
    case NativeKind::ImageCandidate:
    case NativeKind::SourceSize: return v.is(Kind::Dict);
  }
  return false;
}

// The pair (16, 32) becomes "16x32", X first. The first item is cast before the second, so if both
// are bad only the first is reported.
AttrOutcome icon_size(const Value& value) {
  if (!value.is(Kind::Array)) return fail(CastInfo::of(Kind::Array).error(value));
  const library::Array& items = value.as_array();
  if (items.size() != 2) {
    return fail(HintedString{"array must contain exactly two items",
                             {"the first item determines the value for the X axis and the second "
                              "item the value for the Y axis"}});
  }
  auto x = FromValue<std::uint64_t>::cast(items[0]);
  if (!x) return fail(std::move(x).error());
  auto y = FromValue<std::uint64_t>::cast(items[1]);
  if (!y) return fail(std::move(y).error());
  return std::to_string(*x) + "x" + std::to_string(*y);
}

AttrOutcome image_candidate(const Value& value) {
  if (!value.is(Kind::Dict)) return fail(CastInfo::of(Kind::Dict).error(value));
  // A copy, because each take removes its key and the caller's value must stay as it is. What is
  // left over at the end is how unknown keys are found.
  library::Dict dict = value.as_dict();
  auto src_value = library::dict::take(dict, "src");
  if (!src_value) return fail(src_value.error());
  auto src = FromValue<library::Str>::cast(*src_value);
  if (!src) return fail(std::move(src).error());
  std::optional<std::uint64_t> width;
  // Unlike src, the width is optional: when the take yields nothing, the descriptor is simply not
  // written. The same goes for density.
  if (auto taken = library::dict::take(dict, "width")) {
    auto cast = FromValue<library::NonZeroU64>::cast(*taken);
    if (!cast) return fail(std::move(cast).error());
    width = cast->get;
  }
  std::optional<double> density;
  if (auto taken = library::dict::take(dict, "density")) {
    auto cast = FromValue<library::PositiveF64>::cast(*taken);
    if (!cast) return fail(std::move(cast).error());
    density = cast->get;
  }
  constexpr std::string_view kExpected[] = {"src", "width", "density"};
  // Has to follow all the takes, or the known keys would still be in the dictionary and count as
  // unexpected.
  if (auto done = library::dict::finish(dict, kExpected); !done) return fail(done.error());
  const std::string_view text = src->view();
  // Must come before the comma check, since front and back are undefined on an empty view.
  if (text.empty()) return fail(std::string("`src` must not be empty"));
  // Candidates in a source set are separated by commas, so one at either end would be read as a
  // separator and not as part of the address. A comma in the middle passes here, but convert
  // rejects it when the candidate is an item of a comma-separated list.
  if (text.front() == ',' || text.back() == ',') {
    return fail(std::string("`src` must not start or end with a comma"));
  }
  // Both values were cast earlier, so a wrong type is reported ahead of this conflict. At most one
  // descriptor is left to write: src "a.png" with width 200 gives "a.png 200w".
  if (width && density) return fail(std::string("cannot specify both `width` and `density`"));
  std::string out(text);
  if (width) out += " " + std::to_string(*width) + "w";
  if (density) out += " " + float_text(*density) + "x";
  return out;
}

AttrOutcome source_size(const Value& value) {
  if (!value.is(Kind::Dict)) return fail(CastInfo::of(Kind::Dict).error(value));
  library::Dict dict = value.as_dict();
  auto condition_value = library::dict::take(dict, "condition");
  if (!condition_value) return fail(condition_value.error());
  auto condition = FromValue<library::Str>::cast(*condition_value);
  if (!condition) return fail(std::move(condition).error());
  auto size_value = library::dict::take(dict, "size");
  if (!size_value) return fail(size_value.error());
  auto size = FromValue<library::Length>::cast(*size_value);
  if (!size) {
    // The hints belong to a size that is present but does not cast. A missing size has already
    // returned with its own error.
    HintedString error = std::move(size).error();
    error.hints.emplace_back("CSS lengths that are not expressible as Selvo lengths are not yet supported");
    error.hints.emplace_back("you can use `html.elem` to create a raw attribute");
    return fail(std::move(error));
  }
  // The parentheses are added here, so the condition is written without them: "min-width: 600px"
  // becomes "(min-width: 600px) " followed by the size.
  return "(" + std::string(condition->view()) + ") " + css::to_css(*size);
}

// Assumes nothing about the value, even when accepts was not asked first: each branch checks or
// casts it again. The generic error is for the kinds tested by hand; the others pass on the more
// precise error of their cast.
AttrOutcome native_convert(NativeKind kind, const Value& value) {
  const auto generic = [&] { return fail(native_describe(kind).error(value)); };
  switch (kind) {
    case NativeKind::NoneValue: return value.is_none() ? AttrOutcome(std::string("none")) : generic();
    // Empty text still writes the attribute, with an empty value. That differs from AttrOmit,
    // which leaves it out.
    case NativeKind::NoneEmpty: return value.is_none() ? AttrOutcome(std::string()) : generic();
    case NativeKind::NoneUndefined:
      return value.is_none() ? AttrOutcome(std::string("undefined")) : generic();
    case NativeKind::AutoValue: return value.is_auto() ? AttrOutcome(std::string("auto")) : generic();
    case NativeKind::TrueFalseBool:
      return cast_then<bool>(value, [](bool b) { return b ? "true" : "false"; });
    case NativeKind::YesNoBool: return cast_then<bool>(value, [](bool b) { return b ? "yes" : "no"; });
    case NativeKind::OnOffBool: return cast_then<bool>(value, [](bool b) { return b ? "on" : "off"; });
    case NativeKind::HorizontalDir: {
      auto dir = FromValue<library::Dir>::cast(value);
      if (!dir) return fail(std::move(dir).error());
      if (!dir->is_horizontal()) return fail(std::string("direction must be horizontal"));
      // Only two directions are left after the check above, so anything but left-to-right is
      // right-to-left.
      return std::string(dir->code() == library::Dir::LTR ? "ltr" : "rtl");
    }
    case NativeKind::Str:
      return cast_then<library::Str>(value, [](const library::Str& s) { return std::string(s.view()); });
    case NativeKind::Char: {
      auto text = FromValue<library::Str>::cast(value);
      if (!text) return fail(std::move(text).error());
      const std::string_view view = text->view();
      // The first character must span the whole text. The empty case is tested first so that
      // decode has a byte to read. A character is one code point, so a letter followed by a
      // combining accent counts as two and fails.
      if (view.empty() || utils::utf8::decode(view, 0).len != view.size()) {
        return fail(std::string("expected exactly one character"));
      }
      return std::string(view);
    }
    case NativeKind::Int:
      return cast_then<std::int64_t>(value, [](std::int64_t n) { return std::to_string(n); });
    case NativeKind::NonNegativeInt:
      return cast_then<std::uint64_t>(value, [](std::uint64_t n) { return std::to_string(n); });
    case NativeKind::PositiveInt:
      return cast_then<library::NonZeroU64>(value, [](library::NonZeroU64 n) { return std::to_string(n.get); });
    case NativeKind::Float: return cast_then<double>(value, [](double n) { return float_text(n); });
    case NativeKind::PositiveFloat:
      return cast_then<library::PositiveF64>(value, [](library::PositiveF64 n) { return float_text(n.get); });
    case NativeKind::Datetime:
      return cast_then<library::Datetime>(value, [](const library::Datetime& d) { return datetime_text(d); });
    case NativeKind::Duration:
      return cast_then<library::Duration>(value, [](const library::Duration& d) { return duration_text(d); });
    case NativeKind::Color:
      return cast_then<library::Color>(value, [](const library::Color& c) { return css::to_css(c); });
    case NativeKind::IconSize: return icon_size(value);
    case NativeKind::ImageCandidate: return image_candidate(value);
    case NativeKind::SourceSize: return source_size(value);
  }
  return generic();
}

}  // namespace

// The special values are spelled out here so that only finite numbers reach plain_float. NaN is
// written without a sign.
std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return library::plain_float(value);
}

// Writes whichever parts the value has: "2024-03-05", "14:30", or both joined as
// "2024-03-05T14:30". The fallbacks of 0 only unwrap the optionals, as has_date and has_time guard
// them.
std::string datetime_text(const library::Datetime& datetime) {
  std::string out;
  if (datetime.has_date()) {
    char year[24];
    // Years are padded to four digits, so 987 becomes "0987".
    std::snprintf(year, sizeof year, "%04lld", static_cast<long long>(datetime.year().value_or(0)));
    out += std::string(year) + "-" + two(datetime.month().value_or(0)) + "-" + two(datetime.day().value_or(0));
  }
  if (datetime.has_time()) {
    if (datetime.has_date()) out += 'T';
    out += two(datetime.hour().value_or(0)) + ":" + two(datetime.minute().value_or(0));
    const std::int64_t second = datetime.second().value_or(0);
    // Seconds appear only when they are not zero: 14:30:07 is written in full, 14:30:00 as
    // "14:30".
    if (second != 0) out += ":" + two(second);
  }
  return out;
}

// Joins the parts from largest to smallest with spaces and skips those that are zero: one hour and
// thirty minutes give "1h 30m".
std::string duration_text(const library::Duration& duration) {
  const library::Duration::Parts parts = duration.decompose();
  std::string out;
  const auto part = [&](std::int64_t n, char unit) {
    if (!out.empty()) out += ' ';
    out += std::to_string(n);
    out += unit;
  };
  if (parts.weeks > 0) part(parts.weeks, 'w');
  if (parts.days > 0) part(parts.days, 'd');
  if (parts.hours > 0) part(parts.hours, 'h');
  if (parts.minutes > 0) part(parts.minutes, 'm');
  // Seconds are also written when nothing else was, so a zero duration gives "0s" and not an empty
  // text.
  if (parts.seconds > 0 || out.empty()) part(parts.seconds, 's');
  return out;
}

CastInfo describe(const AttrValueType& type) {
  switch (type.tag) {
    case AttrValueType::kFlag: return CastInfo::of(Kind::Bool);
    case AttrValueType::kKeywords: {
      // Starting from the empty union lets each keyword be added in the same way, in table order
      // and with its own documentation.
      CastInfo info = CastInfo::empty_union();
      for (std::uint64_t i = type.start; i < type.end; ++i) {
        const Keyword& keyword = attr_keywords()[i];
        info = std::move(info) + CastInfo::value(Value::from_str(library::Str(keyword.text)), keyword.docs);
      }
      return info;
    }
    case AttrValueType::kAnyOf: {
      CastInfo info = CastInfo::empty_union();
      for (std::size_t i = 0; i < type.count; ++i) info = std::move(info) + describe(type.members[i]);
      return info;
    }
    case AttrValueType::kSeparated: {
      CastInfo info = CastInfo::of(Kind::Array);
      // With the shorthand a lone item is valid too, so its description joins that of the array.
      // Without it only the array is named, and the item type does not show.
      if (type.shorthand) info = std::move(info) + describe(*type.item);
      return info;
    }
    default: return native_describe(static_cast<NativeKind>(type.tag));
  }
}

bool accepts(const AttrValueType& type, const Value& value) {
  switch (type.tag) {
    case AttrValueType::kFlag: return value.is(Kind::Bool);
    case AttrValueType::kKeywords:
      // Symbols are refused here, though the native string kinds take them. Keywords must match
      // exactly, case included.
      if (!value.is(Kind::Str)) return false;
      for (std::uint64_t i = type.start; i < type.end; ++i) {
        if (keyword_at(i) == value.as_str().view()) return true;
      }
      return false;
    case AttrValueType::kAnyOf:
      for (std::size_t i = 0; i < type.count; ++i) {
        if (accepts(type.members[i], value)) return true;
      }
      return false;
    case AttrValueType::kSeparated:
      // An array is accepted without a look at its items; a bad item surfaces only in convert.
      // Among alternatives, the first separated member therefore claims every array that gets that
      // far.
      return value.is(Kind::Array) || (type.shorthand && accepts(*type.item, value));
    default: return native_accepts(static_cast<NativeKind>(type.tag), value);
  }
}

AttrOutcome convert(const AttrValueType& type, Value value) {
  switch (type.tag) {
    case AttrValueType::kFlag: {
      auto flag = FromValue<bool>::cast(value);
      if (!flag) return fail(std::move(flag).error());
      // A boolean attribute in HTML is true by being present, so true writes an empty value and
      // false omits the attribute; the text "false" would still switch it on.
      return *flag ? AttrOutcome(std::string()) : AttrOutcome(AttrOmit{});
    }
    case AttrValueType::kKeywords:
      // The accepting keyword branch has already established that the value is a string, which
      // as_str relies on.
      if (accepts(type, value)) return std::string(value.as_str().view());
      return fail(describe(type).error(value));
    case AttrValueType::kAnyOf:
      for (std::size_t i = 0; i < type.count; ++i) {
        // The first member that accepts the value is final: if its conversion fails, that error is
        // returned and later members are not tried. The order of members therefore matters. Moving
        // the value is fine because the loop ends here.
        if (accepts(type.members[i], value)) return convert(type.members[i], std::move(value));
      }
      return fail(describe(type).error(value));
    case AttrValueType::kSeparated: {
      // Tested before the shorthand, so an array is always read as the list. With icon sizes as
      // items, a bare (16, 32) is two items, and 16 alone fails as an icon size.
      if (value.is(Kind::Array)) {
        std::string out;
        bool first = true;
        for (const Value& item : value.as_array()) {
          AttrOutcome converted = convert(*type.item, item);
          // Stops at the first item that fails, dropping the text gathered so far.
          if (std::holds_alternative<AttrErrors>(converted)) return converted;
          // Item types always write text; an omitted item adds nothing.
          const std::string* text = std::get_if<std::string>(&converted);
          if (text == nullptr) continue;
          // Looks at the converted text, not the input, because a separator inside it would make a
          // reader of the attribute see two items: "a b" in a space-separated list would become
          // "a" and "b".
          if (contains(*text, type.separator)) {
            const std::string name = separator_name(type.separator);
            return fail(HintedString{"array item may not contain a " + name,
                                     {"the array attribute will be encoded as a " + name +
                                      "-separated string"}});
          }
          // A flag is used instead of testing for empty output, since an item may write empty
          // text. With commas, the items "" and "a" give ", a"; otherwise the separator between
          // them would be lost.
          if (!first) {
            out += utils::utf8::encode(type.separator);
            if (type.separator == U',') out += ' ';
          }
          first = false;
          out += *text;
        }
        // An empty array gives an empty text, so the attribute is still written.
        return out;
      }
      if (type.shorthand && accepts(*type.item, value)) return convert(*type.item, std::move(value));
      return fail(describe(type).error(value));
    }
    // Tags 1 to 21 have the same numbers as NativeKind, which is what makes this cast valid.
    // Changing either order breaks it.
    default: return native_convert(static_cast<NativeKind>(type.tag), value);
  }
}

}  // namespace selvo::html
