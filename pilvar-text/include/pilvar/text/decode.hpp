#pragma once
// Turns the bytes of a text source into clean UTF-8 and reports how: the
// encoding found (byte-order mark, caller's choice, UTF-8, a UTF-16 guess or
// detection), malformed input replaced, line ends unified, an optional
// filter run, and control characters that cannot be typeset removed.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pilvar::text {

// How the encoding of a decoded text was found.
enum class EncodingSource : std::uint8_t {
  Bom = 0,         // a byte-order mark
  Utf8 = 1,        // no mark; the bytes are valid UTF-8 (perhaps with zero bytes)
  Utf16Guess = 2,  // no mark; UTF-16 guessed from the zero bytes
  Detected = 3,    // the character-set detector and its refinements
  Chosen = 4,      // the caller named the encoding
};

struct Decoded {
  std::string text;
  // The Encoding Standard's name of the encoding used, or "UTF-32LE" /
  // "UTF-32BE"; points to static storage.
  std::string_view encoding;
  std::uint64_t replaced = 0;  // malformed sequences that became U+FFFD
  std::uint64_t removed = 0;   // control characters removed, plus `filtered`
  std::uint64_t filtered = 0;  // what the filter reported removing
  EncodingSource source = EncodingSource::Utf8;
};

// What a text filter returns when it changed the text.
struct Filtered {
  std::string text;
  std::uint64_t count = 0;
};

// Runs on the text after line ends are unified; nothing leaves it as it is.
using TextFilter = std::function<std::optional<Filtered>(std::string_view)>;

namespace decode {

// Decodes a whole source. `chosen` is an encoding label from the options;
// one the Encoding Standard does not know counts as no choice. An empty
// `filter` runs nothing. Never fails.
Decoded decode_with(std::string_view bytes, std::optional<std::string_view> chosen,
                    const TextFilter& filter = {});

}  // namespace decode
}  // namespace pilvar::text
