#include "pilvar/emit/svo/literal.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace pilvar::emit::svo {
namespace {

void append_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u{";
  if (code >= 0x10) out += kHex[code >> 4];
  out += kHex[code & 0xF];
  out += '}';
}

// Escapes needed at i: 0 none, 1 one byte, 2 the two bytes of U+0080-U+009F.
inline int escape_length(std::string_view text, std::size_t i) {
  const auto b = static_cast<std::uint8_t>(text[i]);
  if (b < 0x20 || b == '"' || b == '\\' || b == 0x7F) return 1;
  if (b == 0xC2 && i + 1 < text.size()) {
    const auto c = static_cast<std::uint8_t>(text[i + 1]);
    if (c >= 0x80 && c <= 0x9F) return 2;
  }
  return 0;
}

}  // namespace

void append_str_lit(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size();) {
    const int length = escape_length(text, i);
    if (length == 0) {
      ++i;
      continue;
    }
    out.append(text, run, i - run);
    const auto b = static_cast<std::uint8_t>(text[i]);
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else {
      append_escape(out, length == 2 ? static_cast<std::uint8_t>(text[i + 1]) : b);
    }
    i += static_cast<std::size_t>(length);
    run = i;
  }
  out.append(text, run, text.size() - run);
  out += '"';
}

std::string str_lit(std::string_view text) {
  std::string out;
  append_str_lit(out, text);
  return out;
}

std::string fmt_num(double value) {
  if (!std::isfinite(value)) return "0";
  // The largest double has 309 integer digits; three decimals and a sign
  // fit easily.
  std::array<char, 400> buffer;
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 3);
  std::string text(buffer.data(), error == std::errc() ? end : buffer.data());
  // to_chars rounds the exact binary value, ties to even, like printf.
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text == "-0" || text.empty()) return "0";
  return text;
}

}  // namespace pilvar::emit::svo
