// Every byte string survives the string literal: reading the literal back
// gives the input, and the literal ends exactly at its last byte, so nothing
// of the input can close it early.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "pilvar/emit/svo/literal.hpp"

namespace {

void append_utf8(std::string& out, unsigned long c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    std::abort();  // the writer escapes nothing above U+009F
  }
}

// Reads a literal the way the markup language does, strictly: a quote, then
// plain bytes, \" \\ or \u{hex}, then the closing quote at the very end.
std::optional<std::string> read_literal(std::string_view lit) {
  if (lit.size() < 2 || lit.front() != '"') return std::nullopt;
  std::string out;
  std::size_t i = 1;
  while (i < lit.size()) {
    const auto b = static_cast<unsigned char>(lit[i]);
    if (b == '"') {
      if (i + 1 != lit.size()) return std::nullopt;
      return out;
    }
    if (b < 0x20 || b == 0x7F) return std::nullopt;  // raw controls never appear
    if (b == 0xC2 && i + 1 < lit.size()) {
      const auto c = static_cast<unsigned char>(lit[i + 1]);
      if (c >= 0x80 && c <= 0x9F) return std::nullopt;  // nor raw C1 controls
    }
    if (b != '\\') {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    if (i + 1 >= lit.size()) return std::nullopt;
    const char next = lit[i + 1];
    if (next == '"' || next == '\\') {
      out += next;
      i += 2;
      continue;
    }
    if (next != 'u' || i + 2 >= lit.size() || lit[i + 2] != '{') return std::nullopt;
    const std::size_t close = lit.find('}', i + 3);
    if (close == std::string_view::npos || close == i + 3 || close - (i + 3) > 6) {
      return std::nullopt;
    }
    unsigned long code = 0;
    for (std::size_t k = i + 3; k < close; ++k) {
      const char h = lit[k];
      int digit;
      if (h >= '0' && h <= '9') digit = h - '0';
      else if (h >= 'a' && h <= 'f') digit = h - 'a' + 10;
      else return std::nullopt;  // lower-case hex only
      code = code * 16 + static_cast<unsigned long>(digit);
    }
    append_utf8(out, code);
    i = close + 1;
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string lit = pilvar::emit::svo::str_lit(input);
  const std::optional<std::string> back = read_literal(lit);
  if (!back || *back != input) std::abort();
  return 0;
}
