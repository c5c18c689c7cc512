#include "selvo/library/foundations/repr.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/round.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {
namespace {

std::string chars(double number, std::chars_format format) {
  char buf[400];  // the longest fixed form of a double is below 330 bytes
  auto result = std::to_chars(buf, buf + sizeof buf, number, format);
  return std::string(buf, result.ptr);
}

bool needs_escape(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
      (c >= 0x100000 && c <= 0x10FFFD)) {
    return true;
  }
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE)) return true;
  if (c >= 0x300 && u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  const auto category = u_charType(cp);
  return category == U_FORMAT_CHAR || category == U_UNASSIGNED;
}

}  // namespace

std::string plain_float(double number) { return chars(number, std::chars_format::fixed); }

std::string separator_float(double number) {
  const double magnitude = std::fabs(number);
  if (magnitude >= 1e16 || (magnitude < 1e-4 && magnitude != 0.0)) {
    // "1.5e-07" becomes "1.5e-7", "1e+16" becomes "1e16".
    std::string text = chars(number, std::chars_format::scientific);
    std::size_t e = text.find('e');
    std::string out = text.substr(0, e + 1);
    std::size_t i = e + 1;
    if (text[i] == '-') out.push_back('-');
    if (text[i] == '-' || text[i] == '+') ++i;
    while (i + 1 < text.size() && text[i] == '0') ++i;
    out.append(text, i);
    return out;
  }
  std::string text = plain_float(number);
  if (text.find('.') == std::string::npos) text += ".0";
  return text;
}

std::string debug_float(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) return number < 0 ? "-inf" : "inf";
  return separator_float(number);
}

std::string format_float(double number, std::optional<std::uint8_t> precision,
                         bool force_separator, std::string_view suffix) {
  if (precision) number = utils::round_with_precision(number, *precision);
  std::string out;
  if (std::isnan(number)) {
    out = "float.nan";
    if (!suffix.empty()) out += " * 1";
  } else if (std::isinf(number)) {
    out = number < 0 ? "-float.inf" : "float.inf";
    if (!suffix.empty()) out += " * 1";
  } else {
    out = force_separator ? separator_float(number) : plain_float(number);
  }
  out += suffix;
  return out;
}

std::string display_float(double number) {
  if (std::isnan(number)) return "NaN";
  if (std::isinf(number)) {
    return number < 0 ? std::string(kMinusSign) + "\xE2\x88\x9E" : "\xE2\x88\x9E";
  }
  if (number < 0) return std::string(kMinusSign) + plain_float(-number);
  return plain_float(number);
}

std::string format_int_with_base(std::int64_t number, int base) {
  if (number == 0) return "0";
  // 64 digits (base 2) and the three bytes of the sign.
  char buf[67];
  std::size_t pos = sizeof buf;
  const bool negative = number < 0;
  // Works on the negative side, so that the smallest integer needs no
  // negation.
  std::int64_t n = negative ? number : -number;
  while (n != 0) {
    int digit = -static_cast<int>(n % base);
    n /= base;
    buf[--pos] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
  }
  if (negative) {
    pos -= kMinusSign.size();
    kMinusSign.copy(buf + pos, kMinusSign.size());
  }
  return std::string(buf + pos, sizeof buf - pos);
}

namespace {

// The longest string literal a representation writes out whole (1 MiB).
// A longer one, which escapes could make several times the size of a string
// of up to kMaxBufferBytes, is cut at a character boundary after this many
// bytes and marked: the closing quote, "…" and the number of bytes of the
// string not shown, as in `"abc"… (1000 more bytes)`. Representations are
// for messages and for reading; one that long is read by no one.
constexpr std::size_t kMaxLiteralBytes = std::size_t{1} << 20;

}  // namespace

std::string string_literal(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxLiteralBytes) + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < text.size();) {
    if (out.size() >= kMaxLiteralBytes) {
      out += "\"\u2026 (" + std::to_string(text.size() - i) + " more bytes)";
      return out;
    }
    const std::size_t start = i;
    const char32_t c = utils::utf8::next(text, i);
    switch (c) {
      case 0: out += "\\u{0}"; continue;
      case '\'': out.push_back('\''); continue;
      case '"': out += "\\\""; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\\': out += "\\\\"; continue;
      default: break;
    }
    if (c == 0xFF9E || c == 0xFF9F || (c >= 0x20 && c <= 0x7E) || !needs_escape(c)) {
      out.append(text, start, i - start);
      continue;
    }
    char hex[16];
    auto res = std::to_chars(hex, hex + sizeof hex, static_cast<std::uint32_t>(c), 16);
    out += "\\u{";
    out.append(hex, res.ptr);
    out += "}";
  }
  out.push_back('"');
  return out;
}

std::string format_array_like(std::span<const std::string> parts, bool trailing_comma) {
  std::size_t total = 0;
  bool breaks = false;
  for (const std::string& part : parts) {
    total += part.size();
    breaks = breaks || part.find('\n') != std::string::npos;
  }
  if (!parts.empty()) total += 2 * (parts.size() - 1);
  if (total <= 50 && !breaks) {
    std::string out = "(";
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) out += ", ";
      out += parts[i];
    }
    if (trailing_comma) out += ",";
    out += ")";
    return out;
  }
  // One part a line (each of its lines indented), each part trimmed and
  // followed by a comma. Written in one pass: nested values are formatted
  // level by level, so every extra copy here is paid once per level.
  std::string out = "(\n";
  out.reserve(total + total / 4 + 4 * parts.size() + 4);
  for (const std::string& part : parts) {
    std::string_view text(part);
    const std::size_t first = text.find_first_not_of(" \t\n\r");
    text = first == std::string_view::npos
               ? std::string_view()
               : text.substr(first, text.find_last_not_of(" \t\n\r") - first + 1);
    for (std::size_t at = 0;;) {
      const std::size_t end = text.find('\n', at);
      out += "  ";
      if (end == std::string_view::npos) {
        out += text.substr(at);
        out += ",\n";
        break;
      }
      out += text.substr(at, end - at + 1);
      at = end + 1;
    }
  }
  out += ")";
  return out;
}

namespace {

constexpr std::size_t kReprLimit = 40;

bool is_identifier(std::string_view key) {
  if (key.empty()) return false;
  std::size_t i = 0;
  bool first = true;
  while (i < key.size()) {
    char32_t c = utils::utf8::next(key, i);
    if (first ? !(syntax::is_id_start(c) || c == '_')
              : !(syntax::is_id_continue(c) || c == '_' || c == '-')) {
      return false;
    }
    first = false;
  }
  return true;
}

std::string array_repr(const Array& array) {
  std::vector<std::string> parts;
  const std::size_t shown = std::min(array.size(), kReprLimit);
  parts.reserve(shown + 1);
  for (std::size_t i = 0; i < shown; ++i) parts.push_back(repr(array[i]));
  if (array.size() > kReprLimit) {
    parts.push_back(".. (" + std::to_string(array.size() - kReprLimit) + " items omitted)");
  }
  return format_array_like(parts, array.size() == 1);
}

std::string dict_repr(const Dict& dict) {
  if (dict.empty()) return "(:)";
  std::vector<std::string> parts;
  std::size_t i = 0;
  for (const auto& [key, item] : dict) {
    if (i++ == kReprLimit) break;
    std::string part = is_identifier(key) ? key.str() : string_literal(key);
    part += ": ";
    part += repr(item);
    parts.push_back(std::move(part));
  }
  if (dict.size() > kReprLimit) {
    parts.push_back(".. (" + std::to_string(dict.size() - kReprLimit) + " pairs omitted)");
  }
  return format_array_like(parts, false);
}

}  // namespace

namespace {

std::string repr_payload(NonePayload) { return "none"; }
std::string repr_payload(AutoPayload) { return "auto"; }
std::string repr_payload(bool value) { return value ? "true" : "false"; }
std::string repr_payload(std::int64_t value) { return std::to_string(value); }
std::string repr_payload(double value) { return format_float(value, std::nullopt, true, ""); }
std::string repr_payload(const Str& str) { return string_literal(str); }
std::string repr_payload(const Decimal& decimal) {
  return "decimal(\"" + decimal.to_text() + "\")";
}
std::string repr_payload(const Array& array) { return array_repr(array); }
std::string repr_payload(const Dict& dict) { return dict_repr(dict); }
std::string repr_payload(const Func& func) { return func.repr(); }
std::string repr_payload(const std::shared_ptr<const Args>& args) { return args->repr(); }
std::string repr_payload(const Module& module) { return module.repr(); }
std::string repr_payload(const Content& content) { return content.repr(); }
std::string repr_payload(const std::shared_ptr<const Bounds>& object) { return object->repr(); }
std::string repr_payload(const std::shared_ptr<const Color>& color) { return color->repr(); }
// The rest write themselves.
// A list of styles shows nothing of its entries.
std::string repr_payload(const Styles&) { return "styles(..)"; }
template <class T>
std::string repr_payload(const T& payload) {
  return repr(payload);
}

}  // namespace

std::string repr(const Value& value) {
  return value.visit([](const auto& payload) { return repr_payload(payload); });
}

}  // namespace selvo::library

namespace selvo::library {

DisplayForm display_form(const Value& value) {
  using Element = DisplayForm::Element;
  switch (value.kind()) {
    case Kind::None: return {Element::Empty, ""};
    case Kind::Int: return {Element::Text, format_int_with_base(value.as_int(), 10)};
    case Kind::Float: return {Element::Text, display_float(value.as_float())};
    case Kind::Symbol: return {Element::Symbol, std::string(value.as_symbol().get())};
    case Kind::Version: return {Element::Text, display(value.as_version())};
    case Kind::Str: return {Element::Text, value.as_str().str()};
    case Kind::Decimal: return {Element::Text, value.as_decimal().display()};
    default: return {Element::Raw, repr(value)};
  }
}

}  // namespace selvo::library
