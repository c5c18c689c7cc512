#pragma once
// Reading LRC lyric sheets: ID tags, lines with one or more timestamps,
// word timestamps inside lines, section labels and plain text. Reading
// never fails: a line that is not readable LRC stays as written, as a text
// line, and is counted so that the document can say so.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pilvar::emit::formats::lyrics::parse {

// One line of the sheet that is not an ID tag.
struct RawLine {
  // Timestamps and text: a sung line.
  struct Lyric {
    std::vector<std::uint64_t> times;  // milliseconds, at least one, as written
    std::string text;                  // never empty
    friend bool operator==(const Lyric&, const Lyric&) = default;
  };
  // Timestamps without text: a pause.
  struct TimedBlank {
    std::vector<std::uint64_t> times;
    friend bool operator==(const TimedBlank&, const TimedBlank&) = default;
  };
  // A section label such as "Chorus", without its brackets.
  struct Label {
    std::string text;
    friend bool operator==(const Label&, const Label&) = default;
  };
  // A line without times (possibly empty), or an unreadable line as written.
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  struct Blank {
    friend bool operator==(const Blank&, const Blank&) = default;
  };

  std::variant<Lyric, TimedBlank, Label, Text, Blank> value;

  friend bool operator==(const RawLine&, const RawLine&) = default;
};

}  // namespace pilvar::emit::formats::lyrics::parse

namespace pilvar::emit::formats::lyrics {

struct LrcSheet {
  std::optional<std::uint64_t> length{};  // milliseconds
  std::optional<std::string> title{};
  std::optional<std::string> artist{};
  std::optional<std::string> album{};
  std::optional<std::string> author{};
  std::optional<std::string> lyricist{};
  // Milliseconds to subtract from every timestamp when it is shown.
  std::int64_t offset = 0;
  std::vector<parse::RawLine> lines{};  // file order, tags left out
  std::uint64_t ignored = 0;          // lines that could not be read as LRC

  friend bool operator==(const LrcSheet&, const LrcSheet&) = default;
};

}  // namespace pilvar::emit::formats::lyrics

namespace pilvar::emit::formats::lyrics::parse {

// The sheet in `text` (decoded UTF-8, lines split at line feeds).
LrcSheet parse(std::string_view text);

// Milliseconds of exactly "m:ss", "m:ss.f" or "m:ss:f": 1 to 6 digits of
// minutes, 1 or 2 digits of seconds (at most 59) and 1 to 3 digits of
// fraction (tenths, hundredths or thousandths). Anything else is none.
std::optional<std::uint64_t> time_ms(std::string_view text);

// `text` without its word timestamps ("<m:ss.ff>"), its runs of spaces
// collapsed to one and its leading and trailing spaces removed; other
// white space stays.
std::string strip_word_times(std::string_view text);

}  // namespace pilvar::emit::formats::lyrics::parse
