#pragma once
// A pull reader over raw JSON text. It yields one event at a time and never
// builds values: keys and scalars are slices of the source, quotes and
// escapes included. Validation, value counts and the re-laid-out code view
// sit on top of it; none of them needs a value tree.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace pilvar::text::json {

enum class ScalarKind : std::uint8_t { String, Number, Bool, Null };

enum class EventKind : std::uint8_t { ObjectStart, ObjectEnd, ArrayStart, ArrayEnd, Key, Scalar };

struct Event {
  EventKind kind = EventKind::ObjectStart;
  // Meaningful for `Scalar` only.
  ScalarKind scalar = ScalarKind::Null;
  // For `Key` and `Scalar`: the raw source text (strings with their quotes,
  // escapes undecoded); empty otherwise.
  std::string_view raw;

  friend bool operator==(const Event&, const Event&) = default;
};

struct JsonError {
  enum class Kind : std::uint8_t {
    // Not JSON; `line` is the 1-based line at which reading stopped.
    Syntax,
    // Nesting past the max depth, or output past its size cap; no line.
    Limit,
  };
  Kind kind = Kind::Syntax;
  std::uint64_t line = 0;

  friend bool operator==(const JsonError&, const JsonError&) = default;
};

namespace events {

// An event, or nothing at the end of the input.
using Next = selvo::utils::Expected<std::optional<Event>, JsonError>;

// The reader state over one borrowed text, which must outlive it.
class Events final {
 public:
  enum class Frame : std::uint8_t { Object, Array };
  enum class State : std::uint8_t { ExpectValue = 0, ExpectKey = 1, AfterValue = 2, Done = 3 };

  Events(std::string_view text, std::uint64_t max_depth) : text_(text), max_depth_(max_depth) {}

  // The next event, the end of the input, or the first error. The end and
  // an error are sticky: further calls give them again.
  Next next_event();

  std::uint64_t position() const { return position_; }
  std::uint64_t line() const { return line_; }
  // Containers open in the reader; empty ones are never pushed.
  std::size_t depth() const { return frames_.size(); }

 private:
  Next fail_syntax();
  Next read_value();
  bool read_string();  // false on a syntax error; position on the quote
  bool read_number();
  void skip_whitespace();
  bool at_end() const { return position_ >= text_.size(); }
  char peek() const { return text_[position_]; }

  std::vector<Frame> frames_;
  std::optional<Event> pending_;
  std::optional<JsonError> failed_;
  std::string_view text_;
  std::uint64_t position_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t max_depth_ = 0;
  State state_ = State::ExpectValue;
};

// The number of values in `text` (container starts and scalars; keys do not
// count), or the reader's first error.
selvo::utils::Expected<std::uint64_t, JsonError> try_count_values(std::string_view text,
                                                                   std::uint64_t max_depth);

}  // namespace events

// Nesting the code view re-lays out, and its output cap in bytes.
inline constexpr std::uint64_t kReindentMaxDepth = 256;
inline constexpr std::uint64_t kReindentMaxBytes = 64ull << 20;

// `text` laid out with two spaces per level, one member per line, scalars
// and keys written as in the source. No line feed after the last closer.
selvo::utils::Expected<std::string, JsonError> reindent(std::string_view text);

// True for a text of at most 4 lines of which one holds more than 500
// characters: pretty-printing it is worth it.
bool looks_minified(std::string_view text);

namespace unescape {

// The decoded value of one string's raw text (surrounding quotes optional).
// Never fails: bad or lone-surrogate escapes give U+FFFD.
std::string unescape(std::string_view raw);

}  // namespace unescape
}  // namespace pilvar::text::json
