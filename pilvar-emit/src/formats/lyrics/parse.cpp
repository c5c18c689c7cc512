/*
 * Sorts the lines of an LRC lyric text into tags, blanks, timed lyrics, labels and plain text.
 * parse cuts the text at line feeds and tries each trimmed line first as a tag, which fills the
 * sheet's fields and adds no line, then for leading timestamps, then as a label. What fits none of
 * these stays as text. A line with an unreadable length, offset or timestamp is kept as text too,
 * and counted in the sheet's ignored.
 */
#include "pilvar/emit/formats/lyrics/parse.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <system_error>

#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::lyrics::parse {
namespace {

using emit::detail::trim;

constexpr std::string_view::size_type kNpos = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty string as well, so time_ms tests for empty before it calls this.
bool all_digits(std::string_view s) {
  for (const char c : s) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Digits only, at most 19 of them, so the value fits.
std::uint64_t digits_value(std::string_view s) {
  std::uint64_t v = 0;
  for (const char c : s) v = v * 10 + static_cast<std::uint64_t>(c - '0');
  return v;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// What an ID tag line did to the sheet.
enum class TagResult { NotATag, Read, Ignored };

// Keys read and dropped: they say nothing the lyric sheet shows.
constexpr std::array<std::string_view, 13> kDroppedKeys = {
    "by", "re", "ve", "id", "qq", "la", "#", "tool", "hash", "sign", "kana", "total", "language"};

// An optional "-" and decimal digits, after any number of "+"; none when the
// number does not fit.
std::optional<std::int64_t> read_offset(std::string_view value) {
  while (value.starts_with('+')) value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t number = 0;
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, number, 10);
  // from_chars stops at the first character it can't use, so "250ms" leaves ptr short of end and
  // is refused. It takes no leading "+", hence the loop above; "+-250" reads as -250.
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return number;
}

// Splits at the first colon, so "[length:03:45]" has the value "03:45". An unknown key gives
// NotATag, not Ignored: "[00:12.00]" arrives here with the key "00" and must still reach
// leading_times.
TagResult read_tag(std::string_view line, LrcSheet& sheet) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return TagResult::NotATag;
  const std::string_view inner = line.substr(1, line.size() - 2);
  const std::size_t colon = inner.find(':');
  if (colon == kNpos) return TagResult::NotATag;
  const std::string key = ascii_lower(trim(inner.substr(0, colon)));
  const std::string_view value = trim(inner.substr(colon + 1));

  const auto store = [&](std::optional<std::string>& field) {
    // An empty value clears the field, so a later "[ti:]" drops an earlier title; otherwise the
    // last tag of a key wins.
    field = value.empty() ? std::nullopt : std::optional<std::string>(value);
    return TagResult::Read;
  };
  if (key == "ti") return store(sheet.title);
  if (key == "ar") return store(sheet.artist);
  if (key == "al") return store(sheet.album);
  if (key == "au") return store(sheet.author);
  if (key == "lr") return store(sheet.lyricist);
  if (key == "length") {
    if (value.empty()) return TagResult::Read;
    const std::optional<std::uint64_t> ms = time_ms(value);
    if (!ms) return TagResult::Ignored;
    sheet.length = ms;
    return TagResult::Read;
  }
  if (key == "offset") {
    const std::optional<std::int64_t> offset = read_offset(value);
    if (!offset) return TagResult::Ignored;
    sheet.offset = *offset;
    return TagResult::Read;
  }
  for (const std::string_view dropped : kDroppedKeys) {
    if (key == dropped) return TagResult::Read;
  }
  return TagResult::NotATag;
}

// "[Chorus]" or "(Bridge)": the trimmed text inside, when it is not empty
// and holds no bracket or parenthesis.
std::optional<std::string_view> label_of(std::string_view line) {
  if (line.size() < 2) return std::nullopt;
  const char open = line.front();
  const char close = line.back();
  if (!((open == '[' && close == ']') || (open == '(' && close == ')'))) return std::nullopt;
  const std::string_view inner = trim(line.substr(1, line.size() - 2));
  // Refuses "[a] [b]", whose first and last characters alone would pass for one label.
  if (inner.empty() || inner.find_first_of("()[]") != kNpos) return std::nullopt;
  return inner;
}

// The line's leading timestamps; `rest` is left at the text after them.
// None when a bracket that opens like a timestamp holds an unreadable one:
// the whole line is then not LRC.
std::optional<std::vector<std::uint64_t>> leading_times(std::string_view& rest) {
  std::vector<std::uint64_t> times;
  // "[00:12.00][00:45.10]la la" gives 12000 and 45100 and leaves "la la" in `rest`.
  while (rest.size() >= 2 && rest[0] == '[' && is_digit(rest[1])) {
    const std::size_t close = rest.find(']');
    if (close == kNpos) {
      // "[1:2" runs to the end: a broken timestamp; "[12" is just text.
      if (rest.find(':', 1) != kNpos) return std::nullopt;
      break;
    }
    const std::string_view inner = rest.substr(1, close - 1);
    if (inner.find(':') == kNpos) break;
    const std::optional<std::uint64_t> ms = time_ms(inner);
    // One bad timestamp voids the good ones before it: "[00:10][00:75]x" gives none, since 75
    // seconds is out of range.
    if (!ms) return std::nullopt;
    times.push_back(*ms);
    // The line's end is already trimmed, so trimming both ends trims the start.
    rest = trim(rest.substr(close + 1));
  }
  return times;
}

}  // namespace

// Reads minutes, seconds and an optional fraction after "." or ":". "03:25.5" is (3 * 60 + 25) *
// 1000 + 500 = 205500, and "01:02:03" is 62030, not an hour and more. Nothing is trimmed, so a
// space makes it unreadable. Six digits of minutes at most keep the result far below the 64-bit
// limit.
std::optional<std::uint64_t> time_ms(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == kNpos) return std::nullopt;
  const std::string_view minutes = text.substr(0, colon);
  std::string_view rest = text.substr(colon + 1);
  const std::size_t sep = rest.find_first_of(".:");
  const std::string_view seconds = rest.substr(0, sep);
  if (minutes.empty() || minutes.size() > 6 || !all_digits(minutes)) return std::nullopt;
  if (seconds.empty() || seconds.size() > 2 || !all_digits(seconds)) return std::nullopt;
  const std::uint64_t s = digits_value(seconds);
  if (s > 59) return std::nullopt;
  std::uint64_t fraction_ms = 0;
  if (sep != kNpos) {
    const std::string_view fraction = rest.substr(sep + 1);
    if (fraction.empty() || fraction.size() > 3 || !all_digits(fraction)) return std::nullopt;
    // Indexed by the number of digits, so "5", "50" and "500" all give 500 ms. Entry 0 is not
    // reached, as an empty fraction has returned by now.
    constexpr std::array<std::uint64_t, 4> kScale = {0, 100, 10, 1};
    fraction_ms = digits_value(fraction) * kScale[fraction.size()];
  }
  return (digits_value(minutes) * 60 + s) * 1000 + fraction_ms;
}

// Works in two passes: the first drops each "<...>" that time_ms can read, the second squeezes the
// spaces left behind. "<00:01.00>Hel <00:02.00> lo" becomes "Hel  lo" and then "Hel lo".
std::string strip_word_times(std::string_view text) {
  // A word timestamp is at most 13 bytes ("123456:59.999"), so its ">" is
  // at most 14 bytes after the "<".
  constexpr std::size_t kWindow = 14;
  std::string kept;
  kept.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    if (open == kNpos) {
      kept.append(text.substr(at));
      break;
    }
    kept.append(text.substr(at, open - at));
    const std::size_t close = text.substr(open + 1, kWindow).find('>');
    if (close != kNpos && time_ms(text.substr(open + 1, close))) {
      at = open + 1 + close + 1;
    } else {
      // Only the "<" is kept before the scan goes on, so in "<<00:01.00>" the second "<" still
      // opens a timestamp that is removed.
      kept += '<';
      at = open + 1;
    }
  }

  std::string out;
  out.reserve(kept.size());
  std::size_t start = 0;
  while (start < kept.size()) {
    const std::size_t space = kept.find(' ', start);
    const std::size_t end = space == kNpos ? kept.size() : space;
    if (end > start) {
      if (!out.empty()) out += ' ';
      out.append(kept, start, end - start);
    }
    if (space == kNpos) break;
    start = space + 1;
  }
  return out;
}

// The loop runs once even for empty text, which gives one Blank; text that ends in a line feed
// gives a Blank at its end for the same reason.
LrcSheet parse(std::string_view text) {
  LrcSheet sheet;
  sheet.lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    const std::string_view line = trim(text.substr(start, lf == kNpos ? kNpos : lf - start));

    const auto ignore = [&] {
      ++sheet.ignored;
      sheet.lines.push_back({RawLine::Text{std::string(line)}});
    };

    if (line.empty()) {
      sheet.lines.push_back({RawLine::Blank{}});
    } else if (const TagResult tag = read_tag(line, sheet); tag == TagResult::Ignored) {
      ignore();
    } else if (tag == TagResult::NotATag) {
      std::string_view rest = line;
      std::optional<std::vector<std::uint64_t>> times = leading_times(rest);
      if (!times) {
        ignore();
      } else if (!times->empty()) {
        std::string lyric(trim(strip_word_times(rest)));
        if (lyric.empty()) {
          sheet.lines.push_back({RawLine::TimedBlank{std::move(*times)}});
        } else {
          sheet.lines.push_back({RawLine::Lyric{std::move(*times), std::move(lyric)}});
        }
      } else if (const std::optional<std::string_view> label = label_of(line)) {
        sheet.lines.push_back({RawLine::Label{std::string(*label)}});
      } else {
        // A line of nothing but word timestamps ends up here as Text with an empty string, not as
        // a Blank.
        sheet.lines.push_back({RawLine::Text{std::string(trim(strip_word_times(line)))}});
      }
    }

    if (lf == kNpos) break;
    start = lf + 1;
  }
  return sheet;
}

}  // namespace pilvar::emit::formats::lyrics::parse
