// Literal readers of the typed syntax tree: numbers, strings and escapes,
// shorthands, labels, references, raw text, enumeration numbers and roots.
// The lexer has already rejected malformed literals, so the fallbacks (0,
// 0.0, U+0000) only matter for trees built by hand or left by recovery.
#include <algorithm>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "selvo/syntax/ast.hpp"
#include "selvo/syntax/chars.hpp"
#include "selvo/syntax/utf8.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::syntax::ast {
namespace {

using K = SyntaxKind;

struct ShorthandEntry {
  std::string_view text;
  char32_t c;
};

#include "shorthands.inc"

template <std::size_t N>
char32_t look_up(const ShorthandEntry (&table)[N], std::string_view text) {
  auto it = std::lower_bound(std::begin(table), std::end(table), text,
                             [](const ShorthandEntry& entry, std::string_view key) { return entry.text < key; });
  return it != std::end(table) && it->text == text ? it->c : U'\0';
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}

bool is_scalar(std::uint32_t value) { return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF); }

// Hexadecimal digits as a Unicode scalar value; none when there are no
// digits, the value overflows 32 bits or it is not a scalar value.
std::optional<char32_t> hex_scalar(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
  if (error != std::errc() || end != digits.data() + digits.size() || !is_scalar(value)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// The length of the run of hexadecimal digits at the start of `text`.
std::size_t hex_run(std::string_view text) {
  std::size_t n = 0;
  while (n < text.size() && is_hex_digit(text[n])) ++n;
  return n;
}

// The decimal exponent of the first significant digit of an unsigned float
// text (-1 for 0.5, 2 for 123, 5 for 1e5), which tells an overflow from an
// underflow when the value is out of range.
long decimal_magnitude(std::string_view text) {
  std::size_t i = 0;
  long leading = 0;  // significant digits before the point
  long zeros = 0;    // zeros after the point before the first significant digit
  bool significant = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    significant = significant || text[i] != '0';
    if (significant) ++leading;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (!significant && text[i] == '0') ++zeros;
      significant = significant || text[i] != '0';
    }
  }
  long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    std::string_view rest = text.substr(i + 1);
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    long long parsed = 0;
    auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), parsed);
    if (error == std::errc::result_out_of_range) {
      parsed = rest.starts_with('-') ? std::numeric_limits<long>::min() / 2 : std::numeric_limits<long>::max() / 2;
    }
    exponent = static_cast<long>(parsed);
  }
  long base = leading > 0 ? leading - 1 : -(zeros + 1);
  return exponent > 0 && base > std::numeric_limits<long>::max() - exponent ? std::numeric_limits<long>::max()
                                                                           : base + exponent;
}

// The standard decimal reading of a float; none when the text is not one.
// A value beyond the range of doubles reads as infinity or zero.
std::optional<double> read_float(std::string_view text) {
  // The standard syntax allows a sign; from_chars takes only a minus.
  bool plus = text.starts_with('+');
  std::string_view body = plus ? text.substr(1) : text;
  if (body.empty() || (plus && body.front() == '-')) return std::nullopt;
  double value = 0.0;
  auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
  if (end != body.data() + body.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    bool negative = body.front() == '-';
    std::string_view magnitude = negative ? body.substr(1) : body;
    double result = decimal_magnitude(magnitude) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -result : result;
  }
  if (error != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

char32_t Escape::get() const {
  std::string_view text = node_->text().view();
  if (text.empty() || text.front() != '\\') utils::fault("escape sequence does not start with a backslash");
  std::string_view rest = text.substr(1);
  if (rest.starts_with("u{")) {
    std::string_view digits = rest.substr(2);
    return hex_scalar(digits.substr(0, hex_run(digits))).value_or(U'\0');
  }
  if (rest.empty()) return U'\0';
  return utf8::decode(rest, 0).c;
}

char32_t Shorthand::get() const { return look_up(kMarkupShorthands, node_->text().view()); }

char32_t MathShorthand::get() const { return look_up(kMathShorthands, node_->text().view()); }

MathTextValue MathText::get() const {
  std::string_view text = node_->text().view();
  bool number = !text.empty() && is_numeric(utf8::decode(text, 0).c);
  return {number ? MathTextKind::Number : MathTextKind::Character, text};
}

std::optional<std::uint8_t> MathRoot::index() const {
  auto children = node_->children();
  if (children.empty()) return std::nullopt;
  std::string_view sign = children.front().text().view();
  if (sign == "\u221B") return 3;
  if (sign == "\u221C") return 4;
  return std::nullopt;
}

std::int64_t Int::get() const {
  std::string_view text = node_->text().view();
  // Literals are read on every evaluation: short decimal ones, nearly all
  // of them, are read here directly (18 digits cannot overflow).
  if (!text.empty() && text.size() <= 18 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int64_t value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
  }
  int base = 10;
  if (text.size() > 1) {
    if (text.starts_with("0x")) base = 16;
    if (text.starts_with("0o")) base = 8;
    if (text.starts_with("0b")) base = 2;
    if (base != 10) text.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

double Float::get() const { return read_float(node_->text().view()).value_or(0.0); }

std::pair<double, Unit> Numeric::get() const {
  std::string_view text = node_->text().view();
  std::size_t split = text.size();
  while (split > 0 && ((text[split - 1] >= 'a' && text[split - 1] <= 'z') || text[split - 1] == '%')) --split;
  std::string_view suffix = text.substr(split);
  double value = read_float(text.substr(0, split)).value_or(0.0);
  Unit unit = Unit::Percent;
  if (suffix == "pt") unit = Unit::Pt;
  else if (suffix == "mm") unit = Unit::Mm;
  else if (suffix == "cm") unit = Unit::Cm;
  else if (suffix == "in") unit = Unit::In;
  else if (suffix == "rad") unit = Unit::Rad;
  else if (suffix == "deg") unit = Unit::Deg;
  else if (suffix == "em") unit = Unit::Em;
  else if (suffix == "fr") unit = Unit::Fr;
  return {value, unit};
}

utils::SharedString Str::get() const {
  std::string_view text = node_->text().view();
  if (text.size() < 2) utils::fault("string literal is shorter than its quotes");
  std::string_view body = text.substr(1, text.size() - 2);
  if (body.find('\\') == std::string_view::npos) return utils::SharedString(body);

  // A backslash is ASCII and never part of a multi-byte character, so the
  // text is copied byte by byte between escapes.
  std::string out;
  out.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    char c = body[i];
    if (c != '\\') {
      out += c;
      ++i;
      continue;
    }
    std::size_t start = i++;
    if (i == body.size()) {
      out += '\\';
      break;
    }
    switch (body[i]) {
      case '\\': out += '\\'; ++i; break;
      case '"': out += '"'; ++i; break;
      case 'n': out += '\n'; ++i; break;
      case 'r': out += '\r'; ++i; break;
      case 't': out += '\t'; ++i; break;
      case 'u':
        if (i + 1 < body.size() && body[i + 1] == '{') {
          std::size_t digits = i + 2;
          std::size_t end = digits + hex_run(body.substr(digits));
          std::optional<char32_t> scalar = hex_scalar(body.substr(digits, end - digits));
          if (end < body.size() && body[end] == '}') ++end;
          if (scalar) {
            utf8::append(out, *scalar);
          } else {
            out.append(body.substr(start, end - start));
          }
          i = end;
          break;
        }
        [[fallthrough]];
      default:
        // Kept as written; the character after the backslash is copied by
        // the next round (it is neither a backslash nor a quote).
        out += '\\';
        break;
    }
  }
  return utils::SharedString(out);
}

std::string_view Label::get() const {
  std::string_view text = node_->text().view();
  while (!text.empty() && text.front() == '<') text.remove_prefix(1);
  while (!text.empty() && text.back() == '>') text.remove_suffix(1);
  return text;
}

std::string_view Ref::target() const {
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() != K::RefMarker) continue;
    std::string_view text = child.text().view();
    while (!text.empty() && text.front() == '@') text.remove_prefix(1);
    return text;
  }
  return {};
}

std::optional<std::uint64_t> EnumItem::number() const {
  for (const SyntaxNode& child : node_->children()) {
    if (child.kind() != K::EnumMarker) continue;
    std::string_view text = child.text().view();
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    if (text.starts_with('+')) text.remove_prefix(1);
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!text.empty() && error == std::errc() && end == text.data() + text.size()) return value;
  }
  return std::nullopt;
}

std::optional<RawLang> Raw::lang() const {
  auto children = node_->children();
  auto delim = std::find_if(children.begin(), children.end(),
                            [](const SyntaxNode& child) { return child.kind() == K::RawDelim; });
  if (delim == children.end() || delim->text().size() < 3) return std::nullopt;
  for (const SyntaxNode& child : children) {
    if (auto lang = RawLang::from_untyped(child)) return lang;
  }
  return std::nullopt;
}

bool Raw::block() const {
  auto children = node_->children();
  auto delim = std::find_if(children.begin(), children.end(),
                            [](const SyntaxNode& child) { return child.kind() == K::RawDelim; });
  if (delim == children.end() || delim->text().size() < 3) return false;
  return std::any_of(children.begin(), children.end(), [](const SyntaxNode& child) {
    if (child.kind() != K::RawTrimmed) return false;
    std::string_view text = child.text().view();
    for (std::size_t pos = 0; pos < text.size();) {
      auto [c, len] = utf8::decode(text, pos);
      if (is_newline(c)) return true;
      pos += len;
    }
    return false;
  });
}

}  // namespace selvo::syntax::ast
