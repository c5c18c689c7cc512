#include "pilvar/emit/table/hints.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace pilvar::emit::table {
namespace {

// The template lets words this long break anywhere.
constexpr std::uint64_t kMaxChars = 30;
constexpr std::size_t kPerColumn = 3;

// Estimated width per character in hundredths of an em; integers keep
// equal widths exactly equal.
std::uint64_t factor(hints::Style style) {
  switch (style) {
    case hints::Style::Plain:
      return 50;
    case hints::Style::Bold:
      return 55;
    case hints::Style::Mono:
      return 54;
  }
  return 50;
}

std::uint64_t char_count(std::string_view word) {
  return static_cast<std::uint64_t>(std::count_if(
      word.begin(), word.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::uint64_t width(const hints::Hint& hint) { return char_count(hint.word) * factor(hint.style); }

// Scripts written without spaces between words: their "words" are whole
// phrases, so they give no useful hint.
bool unspaced_script(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

bool usable(std::string_view piece) {
  std::uint64_t count = 0;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(piece.data());
  const auto n = static_cast<std::int32_t>(piece.size());
  std::int32_t i = 0;
  while (i < n) {
    UChar32 c;
    U8_NEXT(bytes, i, n, c);
    if (++count >= kMaxChars) return false;
    if (c >= 0 && unspaced_script(static_cast<char32_t>(c))) return false;
  }
  return true;
}

void add(std::vector<hints::Hint>& list, std::string_view piece, hints::Style style) {
  const std::uint64_t w = char_count(piece) * factor(style);
  // Widest first, then by word; the list stays sorted, so one insertion
  // point and one neighbour check replace a sort, and a piece that would
  // fall off the end is never copied.
  const auto at = std::find_if(list.begin(), list.end(), [&](const hints::Hint& other) {
    const std::uint64_t ow = width(other);
    return ow != w ? ow < w : std::string_view(other.word) > piece;
  });
  if (static_cast<std::size_t>(at - list.begin()) >= kPerColumn) return;
  if (at != list.begin() && (at - 1)->style == style && (at - 1)->word == piece) return;
  list.insert(at, hints::Hint{std::string(piece), style});
  if (list.size() > kPerColumn) list.pop_back();
}

}  // namespace

std::string_view hints::to_string(Style style) {
  switch (style) {
    case Style::Plain:
      return "plain";
    case Style::Bold:
      return "bold";
    case Style::Mono:
      return "mono";
  }
  return "plain";
}

void Hints::text(std::uint64_t column, std::string_view text, hints::Style style) {
  if (column >= columns_.size()) return;
  std::vector<hints::Hint>& list = columns_[column];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto n = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < n) {
    // One word: the characters up to the next white space.
    std::int32_t start = i;
    std::int32_t end = i;
    while (end < n) {
      std::int32_t next = end;
      UChar32 c;
      U8_NEXT(bytes, next, n, c);
      if (c >= 0 && u_isUWhiteSpace(c)) break;
      end = next;
    }
    // Pieces end after every hyphen.
    std::string_view word = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    while (!word.empty()) {
      const std::size_t hyphen = word.find('-');
      const std::size_t cut = hyphen == std::string_view::npos ? word.size() : hyphen + 1;
      const std::string_view piece = word.substr(0, cut);
      if (usable(piece)) add(list, piece, style);
      word.remove_prefix(cut);
    }
    // Step over the white space after the word.
    i = end;
    while (i < n) {
      std::int32_t next = i;
      UChar32 c;
      U8_NEXT(bytes, next, n, c);
      if (c < 0 || !u_isUWhiteSpace(c)) break;
      i = next;
    }
  }
}

svo::Val hints_val(const Hints& hints) {
  std::vector<svo::Val> columns;
  columns.reserve(hints.columns().size());
  for (const std::vector<hints::Hint>& list : hints.columns()) {
    std::vector<svo::Val> items;
    items.reserve(list.size());
    for (const hints::Hint& hint : list) {
      items.push_back(svo::Val::array({svo::Val::str(hint.word), svo::Val::str(hints::to_string(hint.style))}));
    }
    columns.push_back(svo::Val::array(std::move(items)));
  }
  return svo::Val::array(std::move(columns));
}

}  // namespace pilvar::emit::table
