/*
 * Turns values into text, as source-like representations and as display text. repr starts with an
 * empty buffer and write_value, which picks a write_payload overload by payload type; arrays,
 * dictionaries and arguments become lists of Parts for write_array_like, which comes back to
 * write_value for each part that has a value. All levels share one buffer: a one-line attempt that
 * fails leaves partial text there, which is cut off again before the broken-up form is written.
 * display_form handles the simple kinds itself and falls back to repr.
 */
#include "selvo/library/foundations/repr.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/utils/round.hpp"
#include "selvo/utils/utf8.hpp"
#include "repr_writer.hpp"

namespace selvo::library {
namespace {

std::string chars(double number, std::chars_format format) {
  char buf[400];  // the longest fixed form of a double is below 330 bytes
  // With no precision given, to_chars writes the fewest digits that read back as the same double.
  // It adds no terminating null, hence the length taken from result.ptr.
  auto result = std::to_chars(buf, buf + sizeof buf, number, format);
  return std::string(buf, result.ptr);
}

// True for characters that would be invisible or ambiguous in a literal. A plain space counts as
// white space here too, so string_literal lets printable ASCII through before it asks.
bool needs_escape(char32_t c) {
  if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return true;
  if ((c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) ||
      (c >= 0x100000 && c <= 0x10FFFD)) {
    return true;
  }
  const auto cp = static_cast<UChar32>(c);
  if (u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE)) return true;
  // An extending mark would join the character before it, even the opening quote. No character
  // below U+0300 has this property, so the lookup is skipped there.
  if (c >= 0x300 && u_hasBinaryProperty(cp, UCHAR_GRAPHEME_EXTEND)) return true;
  if (u_hasBinaryProperty(cp, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
  const auto category = u_charType(cp);
  return category == U_FORMAT_CHAR || category == U_UNASSIGNED;
}

}  // namespace

std::string plain_float(double number) { return chars(number, std::chars_format::fixed); }

// Writes a finite number so that it can't be taken for an integer: 12 gives 12.0, 0.00001 gives
// 1e-5. NaN and the infinities are sorted out by debug_float and format_float before they call
// this.
std::string separator_float(double number) {
  const double magnitude = std::fabs(number);
  // Zero lies below the lower limit but has to stay in fixed form, where it becomes 0.0.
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

// Rounds first, so that the rounded value decides the notation. For NaN and the infinities a
// suffix can't simply follow the name, so it becomes a multiplication: with the suffix pt,
// infinity gives float.inf * 1pt, while 2.5 gives 2.5pt.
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

namespace {

// Writes the digits of `n` (negative: the negative side holds the smallest
// integer too) in front of `end` and returns where they begin. A base known
// here divides by a multiplication rather than a division instruction.
template <class Base>
char* digits_before(char* end, std::int64_t n, Base base) {
  while (n != 0) {
    // n is zero or negative, so the remainder is too, and its negation is the digit. For -255 in
    // base 16 the remainder is -15, giving f; n becomes -15 and gives f again: ff.
    const int digit = -static_cast<int>(n % base);
    n /= base;
    *--end = static_cast<char>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
  }
  return end;
}

}  // namespace

std::string format_int_with_base(std::int64_t number, int base) {
  // digits_before writes nothing for zero, so it needs its own answer.
  if (number == 0) return "0";
  // 64 digits (base 2) and the three bytes of the sign.
  char buf[67];
  const bool negative = number < 0;
  // Negating a positive number always fits, while the smallest integer has no positive
  // counterpart. Working on the negative side covers both.
  const std::int64_t n = negative ? number : -number;
  char* const end = buf + sizeof buf;
  char* const first = base == 10 ? digits_before(end, n, std::integral_constant<std::int64_t, 10>())
                                 : digits_before(end, n, std::int64_t{base});
  // The buffer is filled from the back, so the sign goes in last. For -5 the digit sits at 66, the
  // three sign bytes move pos to 63, and the four bytes from there are returned.
  std::size_t pos = static_cast<std::size_t>(first - buf);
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
    // out counts the opening quote and the escapes as well, while the number in the mark counts
    // source bytes not yet read. The test comes before a character, so the text may run slightly
    // over the limit.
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
    // U+FF9E and U+FF9F are extending marks by property and would be escaped, but they are written
    // as they are.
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
  std::vector<repr_writer::Part> items(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) items[i].text = parts[i];
  std::string out;
  repr_writer::write_array_like(repr_writer::Sink{&out}, "", items, trailing_comma);
  return out;
}

namespace repr_writer {
namespace {

constexpr std::size_t kFlatBytes = 50;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Drops the blanks at both ends of the bytes from `start` on.
void trim_from(std::string& out, std::size_t start) {
  while (out.size() > start && is_blank(out.back())) out.pop_back();
  std::size_t first = start;
  while (first < out.size() && is_blank(out[first])) ++first;
  out.erase(start, first - start);
}

bool write_part(const Sink& sink, const Part& part) {
  // This test also keeps the unsigned subtraction below from wrapping round. A sink that is not
  // flat has no budget to count.
  if (sink.flat && part.label.size() > sink.budget) return false;
  *sink.out += part.label;
  Sink rest = sink;
  rest.budget -= sink.flat ? part.label.size() : 0;
  return part.value != nullptr ? write_value(rest, *part.value) : write_text(rest, part.text);
}

// The parts on one line within the sink's budget and the 50 bytes of the
// parts themselves.
bool write_flat(const Sink& sink, std::string_view head, std::span<const Part> parts,
                bool trailing_comma) {
  std::string& out = *sink.out;
  const std::size_t start = out.size();
  out += head;
  out += '(';
  // total counts what the 50-byte rule covers, used counts everything since start. For the parts a
  // and b the text (a, b) has a total of 4 and takes 6 bytes.
  std::size_t total = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out += ", ";
      total += 2;
    }
    const std::size_t used = out.size() - start;
    // Both limits have to hold before the subtractions below, or the unsigned results would wrap
    // round to a huge budget.
    if (total > kFlatBytes || used > sink.budget) return false;
    const std::size_t before = out.size();
    if (!write_part(Sink{&out, true, std::min(kFlatBytes - total, sink.budget - used), 0},
                    parts[i])) {
      return false;
    }
    total += out.size() - before;
  }
  if (trailing_comma) out += ',';
  out += ')';
  return total <= kFlatBytes && out.size() - start <= sink.budget;
}

}  // namespace

bool write_text(const Sink& sink, std::string_view text) {
  if (sink.flat) {
    if (text.size() > sink.budget || text.find('\n') != std::string_view::npos) return false;
    *sink.out += text;
    return true;
  }
  // The first line starts where the caller has put it; later ones are indented. At level 1, a line
  // break is followed by two spaces.
  for (std::size_t at = 0;;) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      *sink.out += text.substr(at);
      return true;
    }
    *sink.out += text.substr(at, end - at + 1);
    sink.out->append(2 * sink.level, ' ');
    at = end + 1;
  }
}

bool write_array_like(const Sink& sink, std::string_view head, std::span<const Part> parts,
                      bool trailing_comma) {
  std::string& out = *sink.out;
  const std::size_t start = out.size();
  // A sink that is not flat still tries one line first. Its budget is then without practical
  // limit, so the 50-byte rule decides.
  if (write_flat(Sink{&out, true, sink.flat ? sink.budget : out.max_size(), 0}, head, parts,
                 trailing_comma)) {
    return true;
  }
  out.resize(start);
  if (sink.flat) return false;
  out += head;
  out += "(\n";
  for (const Part& part : parts) {
    out.append(2 * (sink.level + 1), ' ');
    const std::size_t from = out.size();
    // A nested list makes its own one-line attempt here, so it can stay on one line inside a
    // broken outer one. The result is ignored because false is reserved for flat sinks.
    write_part(Sink{&out, false, 0, sink.level + 1}, part);
    trim_from(out, from);
    out += ",\n";
  }
  out.append(2 * sink.level, ' ');
  out += ')';
  return true;
}

}  // namespace repr_writer

namespace {

constexpr std::size_t kReprLimit = 40;

// Whether a key can stand without quotes. A hyphen is allowed after the first character: a-b
// passes, -a does not.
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

bool write_array(const repr_writer::Sink& sink, const Array& array) {
  const std::size_t shown = std::min(array.size(), kReprLimit);
  std::vector<repr_writer::Part> parts(shown);
  for (std::size_t i = 0; i < shown; ++i) parts[i].value = &array[i];
  // The added part views this string, so it has to live until write_array_like returns.
  std::string omitted;
  if (array.size() > kReprLimit) {
    omitted = ".. (" + std::to_string(array.size() - kReprLimit) + " items omitted)";
    parts.push_back(repr_writer::Part{"", nullptr, omitted});
  }
  // One element gets a trailing comma, as in (1,), which tells it from a parenthesized value.
  return repr_writer::write_array_like(sink, "", parts, array.size() == 1);
}

bool write_dict(const repr_writer::Sink& sink, const Dict& dict) {
  if (dict.empty()) return repr_writer::write_text(sink, "(:)");
  std::vector<repr_writer::Part> parts;
  parts.reserve(std::min(dict.size(), kReprLimit) + 1);
  for (const auto& [key, item] : dict) {
    if (parts.size() == kReprLimit) break;
    std::string label = is_identifier(key) ? key.str() : string_literal(key);
    label += ": ";
    parts.push_back(repr_writer::Part{std::move(label), &item, {}});
  }
  std::string omitted;
  if (dict.size() > kReprLimit) {
    omitted = ".. (" + std::to_string(dict.size() - kReprLimit) + " pairs omitted)";
    parts.push_back(repr_writer::Part{"", nullptr, omitted});
  }
  return repr_writer::write_array_like(sink, "", parts, false);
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
std::string repr_payload(const Func& func) { return func.repr(); }
std::string repr_payload(const Module& module) { return module.repr(); }
std::string repr_payload(const std::shared_ptr<const Bounds>& object) { return object->repr(); }
std::string repr_payload(const std::shared_ptr<const Color>& color) { return color->repr(); }
// The rest write themselves.
// A list of styles shows nothing of its entries.
std::string repr_payload(const Styles&) { return "styles(..)"; }
// Takes the payload types without an overload above. A plain overload wins when both match
// exactly, but loses if it would need a conversion.
template <class T>
std::string repr_payload(const T& payload) {
  return repr(payload);
}

// The values that nest others are written level by level; the rest are
// made whole and then placed.
bool write_payload(const repr_writer::Sink& sink, const Array& array) {
  return write_array(sink, array);
}
bool write_payload(const repr_writer::Sink& sink, const Dict& dict) { return write_dict(sink, dict); }
bool write_payload(const repr_writer::Sink& sink, const Content& content) {
  return repr_writer::write_content(sink, content);
}
bool write_payload(const repr_writer::Sink& sink, const std::shared_ptr<const Args>& args) {
  return repr_writer::write_args(sink, *args);
}
bool write_payload(const repr_writer::Sink& sink, const Str& str) {
  // A literal is longer than its text: no need to escape a long one to
  // find that it does not fit a line.
  if (sink.flat && str.size() > sink.budget) return false;
  return repr_writer::write_text(sink, repr_payload(str));
}
template <class T>
bool write_payload(const repr_writer::Sink& sink, const T& payload) {
  return repr_writer::write_text(sink, repr_payload(payload));
}

}  // namespace

namespace repr_writer {

bool write_value(const Sink& sink, const Value& value) {
  return value.visit([&](const auto& payload) { return write_payload(sink, payload); });
}

// Items without a name get an empty label, as in arguments(1, a: 2).
bool write_args(const Sink& sink, const Args& args) {
  std::vector<Part> parts;
  parts.reserve(args.items.size());
  for (const Arg& arg : args.items) {
    parts.push_back(Part{arg.name ? arg.name->str() + ": " : std::string(), &arg.value.v, {}});
  }
  return write_array_like(sink, "arguments", parts, false);
}

}  // namespace repr_writer

std::string repr(const Value& value) { return repr_writer::whole(value, repr_writer::write_value); }

}  // namespace selvo::library

namespace selvo::library {

// Differs from repr for the kinds listed: strings come without quotes, and negative integers carry
// kMinusSign where repr uses the ASCII hyphen. Other kinds are shown as their representation,
// marked Raw.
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
