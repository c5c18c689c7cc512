#pragma once
// Removal of terminal escape sequences (colours, cursor moves, window
// titles) from text meant to be read.

#include <cstdint>
#include <string>

namespace pilvar::emit::formats::ansi {

struct Stripped {
  std::string text;
  std::uint64_t count = 0;  // sequences removed
};

// The text without its escape sequences. A text without an escape
// character comes back as it is, without a copy.
Stripped strip_ansi(std::string text);

}  // namespace pilvar::emit::formats::ansi
