#include "selvo/pdf/object.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "selvo/utils/utf8.hpp"

namespace selvo::pdf {

std::string_view version_number(PdfVersion version) {
  switch (version) {
    case PdfVersion::Pdf14: return "1.4";
    case PdfVersion::Pdf15: return "1.5";
    case PdfVersion::Pdf16: return "1.6";
    case PdfVersion::Pdf17: return "1.7";
    case PdfVersion::Pdf20: return "2.0";
  }
  return "1.7";
}

std::string version_name(PdfVersion version) {
  return "PDF " + std::string(version_number(version));
}

Object::Object() = default;
Object::Object(bool b) : v(b) {}
Object::Object(int i) : v(std::int64_t{i}) {}
Object::Object(std::int64_t i) : v(i) {}
Object::Object(std::uint32_t i) : v(std::int64_t{i}) {}
Object::Object(double r) : v(r) {}
Object::Object(float r) : v(double{r}) {}
Object::Object(Name n) : v(std::move(n)) {}
Object::Object(String s) : v(std::move(s)) {}
Object::Object(Array a) : v(std::move(a)) {}
Object::Object(Dict d) : v(std::move(d)) {}
Object::Object(Ref r) : v(r) {}
Object::Object(const Object& other) = default;
Object::Object(Object&& other) noexcept = default;
Object& Object::operator=(const Object& other) = default;
Object& Object::operator=(Object&& other) noexcept = default;
Object::~Object() = default;

Dict& Dict::set(std::string key, Object value) {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) {
      values[i] = std::move(value);
      return *this;
    }
  }
  // Most dictionaries hold a few entries: room for them at once rather
  // than growing by one, two, four, unless room was made for them already.
  if (keys.capacity() == 0) {
    keys.reserve(4);
    values.reserve(4);
  }
  keys.push_back(std::move(key));
  values.push_back(std::move(value));
  return *this;
}

const Object* Dict::get(std::string_view key) const {
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == key) return &values[i];
  }
  return nullptr;
}

void append_utf16be(std::string& out, std::string_view utf8) {
  auto unit = [&](std::uint32_t u) {
    out.push_back(static_cast<char>(u >> 8));
    out.push_back(static_cast<char>(u & 0xff));
  };
  for (std::size_t pos = 0; pos < utf8.size();) {
    auto cp = static_cast<std::uint32_t>(utils::utf8::next(utf8, pos));
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xd800 + (cp >> 10));
      unit(0xdc00 + (cp & 0x3ff));
    } else {
      unit(cp);
    }
  }
}

String text_string(std::string_view utf8) {
  bool plain = true;
  for (unsigned char c : utf8) {
    if (c < 0x20 || c > 0x7e) {
      plain = false;
      break;
    }
  }
  if (plain) return literal(utf8);
  std::string bytes = "\xfe\xff";
  append_utf16be(bytes, utf8);
  return String{std::move(bytes), true};
}

Limits Limits::of(PdfVersion version) {
  Limits limits;
  if (version == PdfVersion::Pdf14) {
    // The implementation limits that readers of 1.4 files rely on.
    limits.max_real = 32767.0;
    limits.max_array = 8191;
    limits.max_dict = 4095;
    limits.max_string = 65535;
    limits.max_graphics_depth = 28;
  }
  return limits;
}

namespace {

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the decimal digits of `value` so that they end just before `end`,
// and gives where they begin. Two digits at a time, and in 32 bits while
// the value fits: the writer puts out millions of numbers, mostly below a
// million, and the general conversion took most of the time.
char* digits_before(char* end, std::uint64_t value) {
  char* at = end;
  while (value > UINT32_MAX) {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  auto rest = static_cast<std::uint32_t>(value);
  while (rest >= 100) {
    const std::uint32_t pair = rest % 100;
    rest /= 100;
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * pair, 2);
  }
  if (rest >= 10) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * rest, 2);
  } else {
    *--at = static_cast<char>('0' + rest);
  }
  return at;
}

// The integer in decimal with its sign, ending just before `end`.
char* integer_before(char* end, std::int64_t value) {
  const std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  char* at = digits_before(end, magnitude);
  if (value < 0) *--at = '-';
  return at;
}

// The value in units of 1e-5, rounded to the nearest, when the product is
// far enough from a half unit that its rounding error cannot change that:
// a page draws many coordinates, and this spares the general conversion.
std::optional<std::int64_t> fifth_decimals(double value) {
  if (!(std::fabs(value) < 1e6)) return std::nullopt;
  const double scaled = value * 1e5;
  const double below = std::floor(scaled);
  const double fraction = scaled - below;
  if (std::fabs(fraction - 0.5) <= 1e-4) return std::nullopt;
  return static_cast<std::int64_t>(below) + (fraction > 0.5 ? 1 : 0);
}

}  // namespace

std::optional<std::int64_t> real_units(double value) {
  if (!std::isfinite(value)) return 0;
  return fifth_decimals(value);
}

void append_units(std::string& out, std::int64_t units) {
  if (units == 0) {
    out += '0';
    return;
  }
  char digits[32];
  char* const end = digits + sizeof digits;
  char* at = end;
  const std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  if (auto part = static_cast<std::uint32_t>(magnitude % 100000); part != 0) {
    // The five decimals, written whole and then cut after the last that
    // is not zero.
    char decimals[5];
    decimals[0] = static_cast<char>('0' + part / 10000);
    part %= 10000;
    std::memcpy(decimals + 1, kDigitPairs + 2 * (part / 100), 2);
    std::memcpy(decimals + 3, kDigitPairs + 2 * (part % 100), 2);
    std::size_t count = 5;
    while (decimals[count - 1] == '0') --count;
    at -= count;
    std::memcpy(at, decimals, count);
    *--at = '.';
  }
  at = digits_before(at, magnitude / 100000);
  if (units < 0) *--at = '-';
  out.append(at, static_cast<std::size_t>(end - at));
}

void append_real(std::string& out, double value) {
  if (!std::isfinite(value)) value = 0;
  if (std::fabs(value) > kLargestWritten) value = std::copysign(kLargestWritten, value);
  if (const std::optional<std::int64_t> units = fifth_decimals(value)) {
    append_units(out, *units);
    return;
  }
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 5);
  if (ec != std::errc()) {
    out += '0';
    return;
  }
  char* last = end;
  while (last > buffer && last[-1] == '0') --last;
  if (last > buffer && last[-1] == '.') --last;
  std::string_view text(buffer, static_cast<std::size_t>(last - buffer));
  if (text == "-0" || text.empty()) text = "0";
  out += text;
}

void ObjectWriter::write_real(std::string& out, double value) {
  if (limits_.max_real && std::isfinite(value) && std::fabs(value) > *limits_.max_real) {
    violate(LimitKind::Number);
  }
  append_real(out, value);
}

void ObjectWriter::write_int(std::string& out, std::int64_t value) {
  if (value > 2'147'483'647 || value < -2'147'483'648) violate(LimitKind::Number);
  char buffer[24];
  char* const end = buffer + sizeof buffer;
  const char* const at = integer_before(end, value);
  // By length: a pair of pointers takes the string's general replacing
  // path, and a long table's structure writes millions of numbers.
  out.append(at, static_cast<std::size_t>(end - at));
}

void ObjectWriter::write_ref(std::string& out, Ref ref) {
  if (ref.id > 2'147'483'647) violate(LimitKind::Number);
  // The number and what follows it in one append: a long table's structure
  // refers to millions of objects.
  static constexpr std::string_view kTail = " 0 R";
  char buffer[24 + kTail.size()];
  char* const end = buffer + sizeof buffer;
  std::memcpy(end - kTail.size(), kTail.data(), kTail.size());
  const char* const at = integer_before(end - kTail.size(), ref.id);
  out.append(at, static_cast<std::size_t>(end - at));
}

void ObjectWriter::write_name(std::string& out, std::string_view name) {
  if (name.size() > limits_.max_name) violate(LimitKind::Name);
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '/';
  // The characters written as they are go in runs: a long table's
  // structure elements and contents write millions of names.
  std::size_t run = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const bool regular = c > 0x20 && c < 0x7f && c != '#' && c != '/' && c != '(' && c != ')' &&
                         c != '<' && c != '>' && c != '[' && c != ']' && c != '{' && c != '}' && c != '%';
    if (regular) continue;
    out.append(name, run, i - run);
    run = i + 1;
    out += '#';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  out.append(name, run);
}

void ObjectWriter::write_string(std::string& out, const String& string) {
  if (limits_.max_string && string.bytes.size() > *limits_.max_string) violate(LimitKind::String);
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (string.hex) {
    out += '<';
    for (unsigned char c : string.bytes) {
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    out += '>';
    return;
  }
  out += '(';
  for (unsigned char c : string.bytes) {
    switch (c) {
      case '(': out += "\\("; break;
      case ')': out += "\\)"; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c >= 0x7f) {
          out += '\\';
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += ')';
}

void ObjectWriter::check_array(std::size_t size) {
  if (limits_.max_array && size > *limits_.max_array) violate(LimitKind::Array);
}

void ObjectWriter::check_graphics_depth(std::size_t depth) {
  if (limits_.max_graphics_depth && depth > *limits_.max_graphics_depth) violate(LimitKind::GraphicsDepth);
}

void ObjectWriter::write(std::string& out, const Object& object) { write_at(out, object, 0); }

void ObjectWriter::write_at(std::string& out, const Object& object, std::size_t depth) {
  if (depth > limits_.max_nesting) {
    // Nothing deeper is written: a reader would refuse it anyway.
    violate(LimitKind::Nesting);
    out += "null";
    return;
  }
  std::visit(
      [&](const auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          write_int(out, value);
        } else if constexpr (std::is_same_v<T, double>) {
          write_real(out, value);
        } else if constexpr (std::is_same_v<T, Name>) {
          write_name(out, value.text);
        } else if constexpr (std::is_same_v<T, String>) {
          write_string(out, value);
        } else if constexpr (std::is_same_v<T, Array>) {
          check_array(value.size());
          out += '[';
          for (std::size_t i = 0; i < value.size(); ++i) {
            if (i > 0) out += ' ';
            write_at(out, value[i], depth + 1);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, Dict>) {
          if (limits_.max_dict && value.size() > *limits_.max_dict) violate(LimitKind::Dict);
          out += "<<";
          for (std::size_t i = 0; i < value.size(); ++i) {
            write_name(out, value.keys[i]);
            out += ' ';
            write_at(out, value.values[i], depth + 1);
          }
          out += ">>";
        } else if constexpr (std::is_same_v<T, Ref>) {
          write_ref(out, value);
        }
      },
      object.v);
}

}  // namespace selvo::pdf
