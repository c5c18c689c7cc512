#include "pilvar/emit/table/hints.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cstddef>

#include "pilvar/emit/svo/literal.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::table {
namespace {

// The template lets words this long break anywhere.
constexpr std::uint64_t kMaxChars = 30;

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

// Scripts written without spaces between words: their "words" are whole
// phrases, so they give no useful hint.
bool unspaced_script(char32_t c) {
  return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x3FFFF);
}

// Whether a digit starts at `at`. No line breaks between a hyphen and a
// digit after it, so a date such as "2010-08-01", a range "10-12" or a code
// "A-113" is one unbreakable piece, as wide as the whole value.
bool digit_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  if (byte < 0x80) return byte >= '0' && byte <= '9';
  const char32_t c = selvo::utils::utf8::next(text, at);
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_LINE_BREAK) == U_LB_NUMERIC;
}

template <std::size_t N>
void add(std::vector<hints::Hint>& list, std::array<std::uint8_t, N>& counts, std::string_view piece,
         std::uint8_t count, hints::Style style) {
  const std::uint64_t w = count * factor(style);
  // Widest first, then by word; the list stays sorted, so one insertion
  // point and one neighbour check replace a sort, and a piece that would
  // fall off the end is never copied. Most pieces are narrower than the
  // narrowest of a full list, which tells at once.
  if (list.size() == N && counts[N - 1] * factor(list[N - 1].style) > w) return;
  std::size_t at = 0;
  for (; at < list.size(); ++at) {
    const std::uint64_t ow = counts[at] * factor(list[at].style);
    if (ow != w ? ow < w : std::string_view(list[at].word) > piece) break;
  }
  if (at >= N) return;
  if (at > 0 && list[at - 1].style == style && list[at - 1].word == piece) return;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), hints::Hint{std::string(piece), style});
  for (std::size_t k = N - 1; k > at; --k) counts[k] = counts[k - 1];
  counts[at] = count;
  if (list.size() > N) list.pop_back();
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
  std::array<std::uint8_t, kPerColumn>& counts = counts_[column];
  // One pass over the characters: words end at white space, and pieces of
  // text end after every hyphen not followed by a digit as well, where a
  // line may break; code is
  // not broken there (an option such as "--dry-run" stays whole), so its
  // word is its piece. A piece is offered when it has fewer than kMaxChars
  // characters and none of an unspaced script.
  const std::size_t n = text.size();
  std::size_t start = 0;
  std::uint64_t decoded = 0;  // characters, an invalid sequence counting as one
  std::uint64_t leads = 0;    // bytes that start a character: the count the width estimate uses
  bool unspaced = false;
  const auto finish = [&](std::size_t end) {
    if (end > start && decoded < kMaxChars && !unspaced) {
      // Every decoded character holds at most one lead byte, so the count fits.
      add(list, counts, text.substr(start, end - start), static_cast<std::uint8_t>(leads), style);
    }
    decoded = 0;
    leads = 0;
    unspaced = false;
  };
  std::size_t i = 0;
  while (i < n) {
    const std::size_t at = i;
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80 && byte != ' ' && (byte < '\t' || byte > '\r') && byte != '-') {
      // Most of any table: an ASCII character that ends no word or piece
      // is one character, one lead byte and of no unspaced script.
      ++i;
      ++decoded;
      ++leads;
      continue;
    }
    const char32_t c = selvo::utils::utf8::next(text, i);
    // ASCII, most of any table, is told apart without the property lookup.
    const bool space = c < 0x80 ? c == ' ' || (c >= '\t' && c <= '\r') : u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
    if (space) {
      finish(at);
      start = i;
      continue;
    }
    ++decoded;
    for (std::size_t b = at; b < i; ++b) leads += selvo::utils::utf8::is_continuation(text[b]) ? 0 : 1;
    if (unspaced_script(c)) unspaced = true;
    if (c == '-' && style != hints::Style::Mono && !digit_at(text, i)) {
      finish(i);
      start = i;
    }
  }
  finish(n);
}

void Hints::take(const Hints& other) {
  const std::size_t columns = std::min(columns_.size(), other.columns_.size());
  for (std::size_t column = 0; column < columns; ++column) {
    const std::vector<hints::Hint>& from = other.columns_[column];
    for (std::size_t k = 0; k < from.size(); ++k) {
      add(columns_[column], counts_[column], from[k].word, other.counts_[column][k], from[k].style);
    }
  }
}

svo::Val hints_val(const Hints& hints) {
  // Written straight into one value in the array form "(item, item, )",
  // so that a table of many columns costs no value per column.
  svo::Val out;
  out.markup += '(';
  for (const std::vector<hints::Hint>& list : hints.columns()) {
    out.markup += '(';
    for (const hints::Hint& hint : list) {
      out.markup += '(';
      svo::append_str_lit(out.markup, hint.word);
      out.markup += ", ";
      svo::append_str_lit(out.markup, hints::to_string(hint.style));
      out.markup += ", ), ";
    }
    out.markup += "), ";
  }
  out.markup += ')';
  return out;
}

}  // namespace pilvar::emit::table
