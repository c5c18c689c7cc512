// The writers of JSON, YAML, TOML and CBOR. Their layouts are fixed to the
// byte (float digits, escapes, quoting, indentation), so they are written
// here rather than left to a library's own formatting.

#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <algorithm>
#include <array>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/loading/loading.hpp"
#include "yaml_core.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::loading {
namespace {

// The shortest digits of a finite, non-zero magnitude that read back as the
// same double, and the decimal exponent of the first digit.
struct ShortestDigits {
  std::string digits;
  int exponent = 0;
};

ShortestDigits shortest_digits(double magnitude) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e = text.find('e');
  ShortestDigits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), out.exponent);
  return out;
}

std::string plain_notation(const ShortestDigits& d) {
  std::string out;
  if (d.exponent < 0) {
    out = "0.";
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
    return out;
  }
  const auto whole = static_cast<std::size_t>(d.exponent) + 1;
  if (d.digits.size() <= whole) {
    out = d.digits;
    out.append(whole - d.digits.size(), '0');
    out += ".0";
  } else {
    out = d.digits.substr(0, whole) + "." + d.digits.substr(whole);
  }
  return out;
}

// A finite float: plain notation for a first digit between 1e-5 and 1e15,
// else scientific notation with the exponent's sign (`plus` for positive).
std::string finite_float(double number, bool plus) {
  std::string sign = std::signbit(number) ? "-" : "";
  if (number == 0) return sign + "0.0";
  const ShortestDigits d = shortest_digits(std::fabs(number));
  if (d.exponent >= -5 && d.exponent <= 15) return sign + plain_notation(d);
  std::string out = sign + d.digits.substr(0, 1);
  if (d.digits.size() > 1) out += "." + d.digits.substr(1);
  out += 'e';
  if (d.exponent < 0) {
    out += '-';
  } else if (plus) {
    out += '+';
  }
  out += std::to_string(std::abs(d.exponent));
  return out;
}

// none, bool and int, which the text formats write alike (TOML has no
// none); false for every other kind.
bool plain_scalar(std::string& out, const Value& v) {
  switch (v.kind()) {
    case Kind::None: out += "null"; return true;
    case Kind::Bool: out += v.as_bool() ? "true" : "false"; return true;
    case Kind::Int: out += std::to_string(v.as_int()); return true;
    default: return false;
  }
}

// What a value of a kind without a form of its own is written as.
std::string text_of_other(const Value& value) {
  if (value.is(Kind::Symbol)) return std::string(value.as_symbol().get());
  if (value.is(Kind::Bytes)) return repr(value.as_bytes());
  return repr(value);
}

// The entries of a content value: its element's name under "func", then its
// fields.
Dict content_entries(const Content& content) {
  Dict out;
  out.insert(Str("func"), Value::from_str(Str(content.elem().name())));
  for (const auto& [key, field] : content_fields(content)) out.insert(key, field);
  return out;
}

// ---- JSON -------------------------------------------------------------------------------

// The escape of each byte: a letter for the named control bytes, 'u' for
// the others below 0x20, the character itself for '"' and '\\', zero to copy.
constexpr std::array<char, 256> kJsonEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[static_cast<std::size_t>(c)] = 'u';
  table['\b'] = 'b';
  table['\t'] = 't';
  table['\n'] = 'n';
  table['\f'] = 'f';
  table['\r'] = 'r';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

void json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const char escape = kJsonEscapes[static_cast<unsigned char>(c)];
    if (escape == 0) {
      out.push_back(c);
      continue;
    }
    out.push_back('\\');
    out.push_back(escape);
    if (escape == 'u') {
      constexpr char kHex[] = "0123456789abcdef";
      out += "00";
      out.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xf]);
      out.push_back(kHex[static_cast<unsigned char>(c) & 0xf]);
    }
  }
  out.push_back('"');
}

class JsonWriter {
 public:
  explicit JsonWriter(bool pretty) : pretty_(pretty) { out.reserve(128); }

  std::string out;

  void value(const Value& v, std::size_t level) {
    if (plain_scalar(out, v)) return;
    switch (v.kind()) {
      case Kind::Float: {
        const double x = v.as_float();
        out += std::isfinite(x) ? finite_float(x, true) : "null";
        return;
      }
      case Kind::Str: json_string(out, v.as_str()); return;
      case Kind::Array: {
        const Array& items = v.as_array();
        open('[', items.empty());
        for (std::size_t i = 0; i < items.size(); ++i) {
          member_start(i, level + 1);
          value(items[i], level + 1);
        }
        close(']', items.empty(), level);
        return;
      }
      case Kind::Dict: object(v.as_dict(), level); return;
      case Kind::Content: object(content_entries(v.as_content()), level); return;
      default: json_string(out, text_of_other(v)); return;
    }
  }

 private:
  void object(const Dict& dict, std::size_t level) {
    open('{', dict.empty());
    std::size_t i = 0;
    for (const auto& [key, item] : dict) {
      member_start(i++, level + 1);
      json_string(out, key);
      out += pretty_ ? ": " : ":";
      value(item, level + 1);
    }
    close('}', dict.empty(), level);
  }

  void open(char bracket, bool) { out.push_back(bracket); }
  void member_start(std::size_t index, std::size_t level) {
    if (index > 0) out.push_back(',');
    if (pretty_) newline(level);
  }
  void close(char bracket, bool empty, std::size_t level) {
    if (pretty_ && !empty) newline(level);
    out.push_back(bracket);
  }
  void newline(std::size_t level) {
    out.push_back('\n');
    out.append(level * 2, ' ');
  }

  bool pretty_;
};

// ---- YAML -------------------------------------------------------------------------------

// Whether a plain scalar with this text would read back as another kind
// than a string: under the core schema, as an integer with a prefix and a
// sign or in binary, or as one of the older forms of booleans.
bool yaml_reads_as_other(std::string_view s) {
  if (yaml_core_scalar(s)) return true;
  for (std::string_view word : {"yes", "Yes", "YES", "no", "No", "NO", "on", "On", "ON", "off", "Off", "OFF", "y",
                                "Y", "n", "N"}) {
    if (s == word) return true;
  }
  std::string_view body = s;
  if (body[0] == '-' || body[0] == '+') body.remove_prefix(1);
  for (const auto& [prefix, base] : {std::pair{"0x", 16}, std::pair{"0o", 8}, std::pair{"0b", 2}}) {
    if (body.starts_with(prefix) && yaml_digits(body.substr(2), base)) return true;
  }
  return false;
}

// Characters that only a double-quoted scalar can hold (as escapes).
bool yaml_needs_escape(char32_t c) {
  return (c < 0x20 && c != '\t' && c != '\n') || c == 0x7f || (c >= 0x80 && c <= 0x9f) || c == 0x2028 ||
         c == 0x2029 || c == 0xfeff;
}

bool yaml_has_escapes(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    if (yaml_needs_escape(utils::utf8::next(text, pos))) return true;
  }
  return false;
}

bool yaml_plain_allowed(std::string_view s) {
  if (s.empty() || s.front() == ' ' || s.back() == ' ' || s.back() == ':') return false;
  if (std::string_view("-?:,[]{}#&*!|>'\"%@`").find(s.front()) != std::string_view::npos) return false;
  if (s.find(": ") != s.npos || s.find(" #") != s.npos || s.find_first_of(",[]{}\t\n\r") != s.npos) return false;
  if (s.starts_with("---") || s.starts_with("...")) return false;
  return !yaml_has_escapes(s);
}

void yaml_double_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utils::utf8::next(text, pos);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (yaml_needs_escape(c)) {
      char buffer[16];
      std::snprintf(buffer, sizeof buffer, c <= 0xff ? "\\x%02X" : "\\u%04X", static_cast<unsigned>(c));
      out += buffer;
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out.push_back('"');
}

void yaml_single_quoted(std::string& out, std::string_view text) {
  out.push_back('\'');
  for (char c : text) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
}

// Whether the first line with content starts with a blank, which a block
// scalar would take for indentation (or it holds nothing but line feeds).
bool yaml_leading_blank(std::string_view text) {
  const std::size_t first = text.find_first_not_of('\n');
  return first == text.npos || text[first] == ' ';
}

class YamlWriter {
 public:
  YamlWriter() { out.reserve(128); }

  std::string out;

  // A string in the style it asks for; `key` when it names a mapping entry,
  // where no block scalar may stand.
  void string(std::string_view text, std::size_t indent, bool key) {
    if (text.find('\n') != text.npos && !key && !yaml_has_escapes(text) && text.find('\r') == text.npos &&
        !yaml_leading_blank(text)) {
      literal(text, indent);
    } else if (text.find('\n') != text.npos || yaml_has_escapes(text)) {
      yaml_double_quoted(out, text);
    } else if (yaml_reads_as_other(text)) {
      yaml_single_quoted(out, text);
    } else if (yaml_plain_allowed(text)) {
      out += text;
    } else {
      yaml_single_quoted(out, text);
    }
  }

  // A value standing after "key:" or "- " (`inline_after`), or alone.
  void node(const Value& v, std::size_t indent, bool after_key) {
    if (const Dict* dict = mapping_of(v); dict != nullptr && !dict->empty()) {
      if (after_key) out.push_back('\n');
      mapping(*dict, after_key ? indent + 2 : indent, !after_key && indent_pending_);
      return;
    }
    if (v.is(Kind::Array) && !v.as_array().empty()) {
      if (after_key) out.push_back('\n');
      sequence(v.as_array(), indent, !after_key && indent_pending_);
      return;
    }
    if (after_key) out.push_back(' ');
    scalar(v, indent);
    out.push_back('\n');
  }

 private:
  const Dict* mapping_of(const Value& v) {
    if (v.is(Kind::Dict)) return &v.as_dict();
    if (v.is(Kind::Content)) {
      held_.push_back(content_entries(v.as_content()));
      return &held_.back();
    }
    return nullptr;
  }

  void scalar(const Value& v, std::size_t indent) {
    if (plain_scalar(out, v)) return;
    switch (v.kind()) {
      case Kind::Float: {
        const double x = v.as_float();
        if (std::isnan(x)) {
          out += ".nan";
        } else if (std::isinf(x)) {
          out += x > 0 ? ".inf" : "-.inf";
        } else {
          out += finite_float(x, false);
        }
        return;
      }
      case Kind::Str: string(v.as_str(), indent, false); return;
      case Kind::Array: out += "[]"; return;
      case Kind::Dict:
      case Kind::Content: out += "{}"; return;
      default: string(text_of_other(v), indent, false); return;
    }
  }

  void literal(std::string_view text, std::size_t indent) {
    out.push_back('|');
    std::size_t trailing = 0;
    while (trailing < text.size() && text[text.size() - 1 - trailing] == '\n') ++trailing;
    if (trailing == 0) {
      out.push_back('-');
    } else if (trailing > 1) {
      out.push_back('+');
    }
    std::string_view body = trailing == 0 ? text : text.substr(0, text.size() - 1);
    std::size_t pos = 0;
    while (true) {
      const std::size_t end = body.find('\n', pos);
      const std::string_view line = body.substr(pos, end == body.npos ? body.npos : end - pos);
      out.push_back('\n');
      if (!line.empty()) {
        out.append(indent + 2, ' ');
        out += line;
      }
      if (end == body.npos) break;
      pos = end + 1;
    }
  }

  void mapping(const Dict& dict, std::size_t indent, bool first_inline) {
    bool first = true;
    for (const auto& [key, item] : dict) {
      if (!(first && first_inline)) out.append(indent, ' ');
      first = false;
      indent_pending_ = false;
      string(key, indent, true);
      out.push_back(':');
      node(item, indent, true);
    }
  }

  void sequence(const Array& items, std::size_t indent, bool first_inline) {
    bool first = true;
    for (const Value& item : items) {
      if (!(first && first_inline)) out.append(indent, ' ');
      first = false;
      out += "- ";
      indent_pending_ = true;
      node(item, indent + 2, false);
      indent_pending_ = false;
    }
  }

  bool indent_pending_ = false;
  std::deque<Dict> held_;
};

// ---- TOML -------------------------------------------------------------------------------

constexpr std::string_view kTomlNone = "unsupported None value";

bool toml_bare(std::string_view key) {
  return !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

void toml_string(std::string& out, std::string_view text) {
  out.push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\t': out += "\\t"; continue;
      case '\n': out += "\\n"; continue;
      case '\f': out += "\\f"; continue;
      case '\r': out += "\\r"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04X", byte);
      out += buffer;
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

void toml_key(std::string& out, std::string_view key) {
  if (toml_bare(key)) {
    out += key;
  } else {
    toml_string(out, key);
  }
}

std::string toml_float(double x) {
  if (std::isnan(x)) return std::signbit(x) ? "-nan" : "nan";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  if (x == 0) return std::signbit(x) ? "-0.0" : "0.0";
  const ShortestDigits d = shortest_digits(std::fabs(x));
  return (x < 0 ? "-" : "") + plain_notation(d);
}

class TomlWriter {
 public:
  explicit TomlWriter(bool pretty) : pretty_(pretty) {}

  std::string out;
  std::optional<std::string> error;

  // A table's own key/value lines, then its sub-tables' sections.
  void table(const Dict& dict, const std::string& path, bool header) {
    if (header) {
      if (!out.empty()) out.push_back('\n');
      out += "[" + path + "]\n";
    }
    for (const auto& [key, item] : dict) {
      if (item.is(Kind::None) || is_table(item) || is_table_array(item)) continue;
      toml_key(out, key);
      out += " = ";
      inline_value(item);
      out.push_back('\n');
    }
    for (const auto& [key, item] : dict) {
      if (item.is(Kind::None)) continue;
      std::string sub = path;
      if (!sub.empty()) sub.push_back('.');
      toml_key(sub, key);
      if (is_table(item)) {
        const Dict entries = entries_of(item);
        table(entries, sub, needs_header(entries));
      } else if (is_table_array(item)) {
        for (const Value& element : item.as_array()) {
          if (!out.empty()) out.push_back('\n');
          out += "[[" + sub + "]]\n";
          table(entries_of(element), sub, false);
        }
      }
    }
  }

 private:
  static bool is_table(const Value& v) { return v.is(Kind::Dict) || v.is(Kind::Content); }
  static bool is_table_array(const Value& v) {
    if (!v.is(Kind::Array) || v.as_array().empty()) return false;
    const Array& items = v.as_array();
    return std::all_of(items.begin(), items.end(), [](const Value& item) { return is_table(item); });
  }
  static Dict entries_of(const Value& v) { return v.is(Kind::Dict) ? v.as_dict() : content_entries(v.as_content()); }

  // A table whose entries are all sub-tables needs no header of its own;
  // an empty one still does.
  static bool needs_header(const Dict& dict) {
    bool any = false;
    for (const auto& [key, item] : dict) {
      if (item.is(Kind::None)) continue;
      any = true;
      if (!is_table(item) && !is_table_array(item)) return true;
    }
    return !any;
  }

  void inline_value(const Value& v) {
    if (!v.is(Kind::None) && plain_scalar(out, v)) return;
    switch (v.kind()) {
      case Kind::None: error = std::string(kTomlNone); return;
      case Kind::Float: out += toml_float(v.as_float()); return;
      case Kind::Str: toml_string(out, v.as_str()); return;
      case Kind::Array: array(v.as_array()); return;
      case Kind::Dict:
      case Kind::Content: inline_table(entries_of(v)); return;
      default: toml_string(out, text_of_other(v)); return;
    }
  }

  void array(const Array& items) {
    const bool spread = pretty_ && items.size() >= 2;
    out.push_back('[');
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (spread) {
        out += "\n    ";
      } else if (i > 0) {
        out += ", ";
      }
      inline_value(items[i]);
      if (spread) out.push_back(',');
    }
    if (spread) out.push_back('\n');
    out.push_back(']');
  }

  void inline_table(const Dict& dict) {
    out.push_back('{');
    bool first = true;
    for (const auto& [key, item] : dict) {
      if (item.is(Kind::None)) continue;
      out += first ? " " : ", ";
      first = false;
      toml_key(out, key);
      out += " = ";
      inline_value(item);
    }
    out += first ? "}" : " }";
  }

  bool pretty_;
};

// ---- CBOR -------------------------------------------------------------------------------

void cbor_head(std::vector<std::uint8_t>& out, std::uint8_t major, std::uint64_t argument) {
  const auto type = static_cast<std::uint8_t>(major << 5);
  auto be = [&](std::uint8_t info, int bytes) {
    out.push_back(static_cast<std::uint8_t>(type | info));
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(argument >> (8 * i)));
  };
  if (argument < 24) {
    out.push_back(static_cast<std::uint8_t>(type | argument));
  } else if (argument <= 0xff) {
    be(24, 1);
  } else if (argument <= 0xffff) {
    be(25, 2);
  } else if (argument <= 0xffffffff) {
    be(26, 4);
  } else {
    be(27, 8);
  }
}

void cbor_text(std::vector<std::uint8_t>& out, std::string_view text) {
  cbor_head(out, 3, text.size());
  out.insert(out.end(), text.begin(), text.end());
}

// The half-precision bits that widen back to exactly `bits`, if any.
std::optional<std::uint16_t> exact_half(std::uint64_t bits) {
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & 0x8000);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  if (exponent == 0x7ff || (exponent == 0 && mantissa == 0)) {
    if ((mantissa & ((std::uint64_t{1} << 42) - 1)) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(sign | (exponent == 0 ? 0 : 0x7c00) | (mantissa >> 42));
  }
  if (exponent == 0) return std::nullopt;
  const int e = exponent - 1023;
  if (e >= -14 && e <= 15) {
    if ((mantissa & ((std::uint64_t{1} << 42) - 1)) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(sign | ((e + 15) << 10) | (mantissa >> 42));
  }
  if (e >= -24 && e < -14) {
    const int shift = 28 - e;
    const std::uint64_t full = mantissa | (std::uint64_t{1} << 52);
    if ((full & ((std::uint64_t{1} << shift) - 1)) != 0) return std::nullopt;
    return static_cast<std::uint16_t>(sign | (full >> shift));
  }
  return std::nullopt;
}

// The single-precision bits that widen back to exactly `bits`, if any.
std::optional<std::uint32_t> exact_single(std::uint64_t bits) {
  const auto sign = static_cast<std::uint32_t>((bits >> 32) & 0x80000000u);
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  const std::uint64_t low = mantissa & ((std::uint64_t{1} << 29) - 1);
  if (exponent == 0x7ff || (exponent == 0 && mantissa == 0)) {
    if (low != 0) return std::nullopt;
    return sign | (exponent == 0 ? 0u : 0x7f800000u) | static_cast<std::uint32_t>(mantissa >> 29);
  }
  if (exponent == 0) return std::nullopt;
  const int e = exponent - 1023;
  if (e >= -126 && e <= 127) {
    if (low != 0) return std::nullopt;
    return sign | (static_cast<std::uint32_t>(e + 127) << 23) | static_cast<std::uint32_t>(mantissa >> 29);
  }
  if (e >= -149 && e < -126) {
    const int shift = 52 - (e + 149);
    const std::uint64_t full = mantissa | (std::uint64_t{1} << 52);
    if ((full & ((std::uint64_t{1} << shift) - 1)) != 0) return std::nullopt;
    return sign | static_cast<std::uint32_t>(full >> shift);
  }
  return std::nullopt;
}

void cbor_float(std::vector<std::uint8_t>& out, double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  if (auto half = exact_half(bits)) {
    out.push_back(0xf9);
    out.push_back(static_cast<std::uint8_t>(*half >> 8));
    out.push_back(static_cast<std::uint8_t>(*half));
  } else if (auto single = exact_single(bits)) {
    out.push_back(0xfa);
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(*single >> (8 * i)));
  } else {
    out.push_back(0xfb);
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
}

void cbor_value(std::vector<std::uint8_t>& out, const Value& v);

void cbor_map(std::vector<std::uint8_t>& out, const Dict& dict) {
  cbor_head(out, 5, dict.size());
  for (const auto& [key, item] : dict) {
    cbor_text(out, key);
    cbor_value(out, item);
  }
}

void cbor_value(std::vector<std::uint8_t>& out, const Value& v) {
  switch (v.kind()) {
    case Kind::None: out.push_back(0xf6); return;
    case Kind::Bool: out.push_back(v.as_bool() ? 0xf5 : 0xf4); return;
    case Kind::Int: {
      const std::int64_t n = v.as_int();
      if (n >= 0) {
        cbor_head(out, 0, static_cast<std::uint64_t>(n));
      } else {
        cbor_head(out, 1, static_cast<std::uint64_t>(-1 - n));
      }
      return;
    }
    case Kind::Float: cbor_float(out, v.as_float()); return;
    case Kind::Str: cbor_text(out, v.as_str()); return;
    case Kind::Bytes: {
      const std::span<const std::uint8_t> bytes = v.as_bytes().as_slice();
      cbor_head(out, 2, bytes.size());
      out.insert(out.end(), bytes.begin(), bytes.end());
      return;
    }
    case Kind::Array:
      cbor_head(out, 4, v.as_array().size());
      for (const Value& item : v.as_array()) cbor_value(out, item);
      return;
    case Kind::Dict: cbor_map(out, v.as_dict()); return;
    case Kind::Content: cbor_map(out, content_entries(v.as_content())); return;
    default: cbor_text(out, text_of_other(v)); return;
  }
}

}  // namespace

utils::MessageResult<std::string> encode_json(const Value& value, bool pretty) {
  JsonWriter writer(pretty);
  writer.value(value, 0);
  return std::move(writer.out);
}

utils::MessageResult<std::string> encode_yaml(const Value& value) {
  YamlWriter writer;
  writer.node(value, 0, false);
  std::string out = std::move(writer.out);
  if (!utils::utf8::is_valid(out)) {
    return utils::unexpected(utils::SharedString("output is not valid UTF-8"));
  }
  return out;
}

utils::MessageResult<std::string> encode_toml(const Dict& value, bool pretty) {
  TomlWriter writer(pretty);
  writer.table(value, "", false);
  if (writer.error) return utils::unexpected(utils::SharedString(*writer.error));
  return std::move(writer.out);
}

utils::Expected<std::vector<std::uint8_t>, std::string> encode_cbor(const Value& value) {
  std::vector<std::uint8_t> out;
  cbor_value(out, value);
  return out;
}

}  // namespace selvo::library::loading
