#include "pilvar/emit/formats/ansi.hpp"

#include <cstring>
#include <string_view>

namespace pilvar::emit::formats::ansi {
namespace {

constexpr char kEsc = '\x1B';

bool in_range(std::uint8_t b, std::uint8_t lo, std::uint8_t hi) { return b >= lo && b <= hi; }

// The end (exclusive) of the escape sequence starting at `esc`, or `esc`
// itself when the escape character stays.
std::size_t sequence_end(std::string_view s, std::size_t esc) {
  const std::size_t n = s.size();
  if (esc + 1 >= n) return esc;
  const auto at = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  const std::uint8_t kind = at(esc + 1);

  if (kind == '[') {
    std::size_t i = esc + 2;
    while (i < n && in_range(at(i), 0x30, 0x3F)) ++i;
    if (i == n) return n;  // parameters run to the end
    std::size_t k = i;
    while (k < n && in_range(at(k), 0x20, 0x2F)) ++k;
    if (k < n && in_range(at(k), 0x40, 0x7E)) return k + 1;
    return i;  // no final byte: only the escape, "[" and parameters go
  }

  if (kind == 'P' || kind == 'X' || kind == ']' || kind == '^' || kind == '_') {
    for (std::size_t i = esc + 2; i < n; ++i) {
      const char c = s[i];
      if (c == '\a') return i + 1;
      if (c == '\n') return i;  // the line feed stays
      if (c == kEsc && i + 1 < n && s[i + 1] == '\\') return i + 2;
    }
    return n;
  }

  std::size_t i = esc + 1;
  while (i < n && in_range(at(i), 0x20, 0x2F)) ++i;
  if (i < n && in_range(at(i), 0x30, 0x7E)) return i + 1;
  return esc;
}

}  // namespace

Stripped strip_ansi(std::string text) {
  const void* first = std::memchr(text.data(), kEsc, text.size());
  if (first == nullptr) return {std::move(text), 0};
  const std::string_view s(text);
  std::string out;
  out.reserve(text.size());
  std::uint64_t count = 0;
  std::size_t copied = 0;  // start of the text not yet copied
  std::size_t esc = static_cast<const char*>(first) - text.data();
  while (esc != std::string_view::npos) {
    const std::size_t end = sequence_end(s, esc);
    std::size_t next_search = esc + 1;
    if (end != esc) {
      out.append(s.substr(copied, esc - copied));
      copied = end;
      ++count;
      next_search = end;
    }
    esc = s.find(kEsc, next_search);
  }
  out.append(s.substr(copied));
  return {std::move(out), count};
}

}  // namespace pilvar::emit::formats::ansi
