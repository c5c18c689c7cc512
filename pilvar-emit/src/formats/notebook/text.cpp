/*
 * Prepares text for display: clean strips ANSI sequences, collapses carriage returns and
 * normalizes, in that order, and reports what was removed, while trim_lines separately limits the
 * number of lines.
 */
#include "pilvar/emit/formats/notebook/text.hpp"

#include <utility>

#include "pilvar/emit/formats/ansi.hpp"
#include "pilvar/text/normalize.hpp"

namespace pilvar::emit::formats::notebook::text {

std::string collapse_cr(std::string text) {
  if (text.find('\r') == std::string::npos) return text;
  std::string out;
  out.reserve(text.size());
  const std::string_view all = text;
  for (std::size_t from = 0;;) {
    const std::size_t feed = all.find('\n', from);
    std::string_view line = all.substr(from, feed == std::string_view::npos ? std::string_view::npos : feed - from);
    while (line.ends_with('\r')) line.remove_suffix(1);
    // Keeps what follows the last carriage return, as trailing ones are already gone:
    // "10%\r50%\r\n" becomes "50%\n".
    if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos) line.remove_prefix(cr + 1);
    out += line;
    if (feed == std::string_view::npos) break;
    out += '\n';
    from = feed + 1;
  }
  return out;
}

Cleaned clean(std::string text) {
  ansi::Stripped stripped = ansi::strip_ansi(std::move(text));
  pilvar::text::Normalized normalized = pilvar::text::normalize(collapse_cr(std::move(stripped.text)));
  return {std::move(normalized.text), normalized.removed, stripped.count};
}

TrimmedLines trim_lines(std::string_view text, std::uint32_t limit) {
  while (text.ends_with('\n')) text.remove_suffix(1);
  // A limit of 0 means no limit. The result is a view into the caller's text, which must outlive
  // it.
  if (limit == 0 || text.empty()) return {text, 0};
  std::uint64_t feeds = 0;
  std::size_t cut = std::string_view::npos;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    // Counting goes on past the cut to learn how many lines are hidden: "a\nb\nc" with limit 2
    // gives "a\nb" and 1.
    if (++feeds == limit) cut = at;
  }
  const std::uint64_t lines = feeds + 1;
  if (lines <= limit) return {text, 0};
  return {text.substr(0, cut), lines - limit};
}

}  // namespace pilvar::emit::formats::notebook::text
