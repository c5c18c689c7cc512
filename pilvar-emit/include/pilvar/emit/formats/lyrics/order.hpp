#pragma once
// Arranging a lyric sheet's lines into the stanzas it prints: in the order
// written, or in the order sung, where a line with several timestamps comes
// once for each of them. Shown times have the sheet's offset applied.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "pilvar/emit/formats/lyrics/parse.hpp"

namespace pilvar::emit::formats::lyrics::order {

enum class FlatKind : std::uint8_t { Untimed, Timed, Label, Break };

// One entry of the arranged sequence.
struct Flat {
  FlatKind kind = FlatKind::Break;
  std::uint64_t time = 0;  // shown milliseconds; read for Timed only
  std::string text;        // empty for Break

  friend bool operator==(const Flat&, const Flat&) = default;
};

// One entry of a stanza.
struct Item {
  struct Label {
    std::string text;
    friend bool operator==(const Label&, const Label&) = default;
  };
  struct Line {
    std::optional<std::uint64_t> time;  // shown milliseconds
    std::string text;
    friend bool operator==(const Line&, const Line&) = default;
  };

  std::variant<Label, Line> value;

  friend bool operator==(const Item&, const Item&) = default;
};

// Never empty.
using Stanza = std::vector<Item>;

// A timestamp as shown: `time` - `offset`, held to 0 .. 2^64 - 1.
std::uint64_t shown_time(std::uint64_t time, std::int64_t offset);

// The sequence in file order; a line with times is shown at its earliest.
std::vector<Flat> as_written(const LrcSheet& sheet);

// The sequence in sung order: untimed lines before the first timed one,
// then one performance per timestamp sorted by time (stably), each followed
// by the untimed lines written under its line when it is that line's
// earliest performance.
std::vector<Flat> as_sung(const LrcSheet& sheet);

// Whether `as_sung` stays within its size bound: a line repeated for every
// timestamp copies its text each time, and a long line with thousands of
// timestamps would otherwise multiply a small file into gigabytes.
bool sung_order_fits(const LrcSheet& sheet);

// The stanzas of the sheet. As sung when `written` is false and the sung
// order fits; otherwise as written. `gap_s` seconds between one timed line
// and the next starts a new stanza; 0 turns that off.
std::vector<Stanza> arrange(const LrcSheet& sheet, bool written, std::uint8_t gap_s);

}  // namespace pilvar::emit::formats::lyrics::order
