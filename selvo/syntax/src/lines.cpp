#include "selvo/syntax/lines.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "selvo/syntax/chars.hpp"
#include "selvo/syntax/utf8.hpp"

namespace selvo::syntax {

namespace {

// The end of the run of printable ASCII bytes (0x20 to 0x7F) from `pos`.
std::size_t printable_ascii_run(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (pos + 8 <= text.size()) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + pos, 8);
    // A byte of 0x80 or more, or one below 0x20 (which the subtraction
    // carries into its high bit), stops the word.
    if (((word | (word - 0x20 * kOnes)) & kHigh) != 0) break;
    pos += 8;
  }
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x20 || byte >= 0x80) break;
    ++pos;
  }
  return pos;
}

}  // namespace

std::vector<LineStart> lines(std::string_view text) {
  std::vector<LineStart> starts{{0, 0}};
  std::size_t utf16 = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    // Printable ASCII, most of any text, is one unit a byte and breaks no
    // line: eight bytes of it are passed at once.
    const std::size_t run = printable_ascii_run(text, pos);
    if (run != pos) {
      utf16 += run - pos;
      pos = run;
      continue;
    }
    auto [c, len] = utf8::decode(text, pos);
    pos += len;
    utf16 += c > 0xFFFF ? 2 : 1;
    if (!is_newline(c)) continue;
    if (c == '\r' && pos < text.size() && text[pos] == '\n') {
      ++pos;
      ++utf16;
    }
    starts.push_back({pos, utf16});
  }
  return starts;
}

Lines::Lines(std::string text) {
  auto starts = lines(text);
  inner_ = std::make_shared<const Inner>(Inner{std::move(text), std::move(starts)});
}

std::optional<std::size_t> Lines::byte_to_line(std::size_t byte) const {
  if (byte > text().size()) return std::nullopt;
  const auto& starts = inner_->starts;
  auto it = std::upper_bound(starts.begin(), starts.end(), byte,
                             [](std::size_t b, const LineStart& s) { return b < s.byte; });
  return static_cast<std::size_t>(it - starts.begin()) - 1;
}

std::optional<LineColumn> Lines::byte_to_line_column(std::size_t byte) const {
  auto line = byte_to_line(byte);
  if (!line) return std::nullopt;
  std::string_view text = inner_->text;
  if (utf8::floor_boundary(text, byte) != byte) return std::nullopt;
  std::size_t start = inner_->starts[*line].byte;
  std::size_t column = utf8::count(text.substr(start, byte - start));
  constexpr std::size_t max = std::numeric_limits<std::uint32_t>::max();
  return LineColumn{static_cast<std::uint32_t>(std::min(*line, max)),
                    static_cast<std::uint32_t>(std::min(column, max))};
}

std::optional<std::size_t> Lines::line_column_to_byte(std::size_t line, std::size_t column) const {
  const auto& starts = inner_->starts;
  if (line >= starts.size()) return std::nullopt;
  std::string_view text = inner_->text;
  std::size_t pos = starts[line].byte;
  std::size_t end = line + 1 < starts.size() ? starts[line + 1].byte : text.size();
  for (std::size_t i = 0; i < column; ++i) {
    if (pos >= end) return std::nullopt;
    pos += utf8::decode(text, pos).len;
  }
  return pos;
}

}  // namespace selvo::syntax
