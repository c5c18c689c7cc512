#include "pilvar/emit/markdown/html/entities.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "pilvar/emit/formats/html/named_references.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::markdown::html::entities {
namespace {

int digit_value(char c, int radix) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return -1;
  return v < radix ? v : -1;
}

constexpr std::uint32_t kReplacementCharacter = 0xFFFD;

// The longest reference name, between "&" and ";", that is looked at; no
// named reference is longer.
constexpr std::size_t kMaxNameLength = 32;

// The character of a numeric reference's name ("#233", "#xE9"), or nothing
// when the reference stays as written.
std::optional<std::uint32_t> numeric(std::string_view name) {
  std::string_view digits = name.substr(1);
  int radix = 10;
  std::size_t limit = 7;
  if (!digits.empty() && (digits.front() == 'x' || digits.front() == 'X')) {
    digits.remove_prefix(1);
    radix = 16;
    limit = 6;
    if (digits.empty()) return kReplacementCharacter;
  } else if (digits.empty()) {
    return std::nullopt;
  }
  if (digits.size() > limit) return std::nullopt;  // the sign counts too
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  // At most 7 digits, so the value stays far below 2^32.
  std::uint32_t value = 0;
  for (const char c : digits) {
    const int d = digit_value(c, radix);
    if (d < 0) return std::nullopt;
    value = value * static_cast<std::uint32_t>(radix) + static_cast<std::uint32_t>(d);
  }
  if (value == 0) return kReplacementCharacter;
  if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) return std::nullopt;
  return value;
}

}  // namespace

std::string decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto& references = formats::html::named_references();
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t amp = text.find('&', pos);
    if (amp == std::string_view::npos) break;
    out.append(text, pos, amp - pos);
    pos = amp + 1;
    // Only the first ";" counts, and a name longer than the limit is never a
    // reference: looking no further keeps a run of bare "&" linear.
    const std::string_view window = text.substr(pos, kMaxNameLength + 1);
    const std::size_t semi = window.find(';');
    if (semi == std::string_view::npos || semi == 0) {
      out += '&';
      continue;
    }
    const std::string_view name = window.substr(0, semi);
    if (name.front() == '#') {
      if (const auto c = numeric(name)) {
        selvo::utils::utf8::append(out, *c);
        pos += semi + 1;
        continue;
      }
    } else if (const auto replacement = references.find(name)) {
      out += *replacement;
      pos += semi + 1;
      continue;
    }
    out += '&';
  }
  out.append(text, std::min(pos, text.size()));
  return out;
}

}  // namespace pilvar::emit::markdown::html::entities
