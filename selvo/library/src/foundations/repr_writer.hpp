#pragma once
// Representations written into one buffer. A nested value is first tried
// on one line, which stops as soon as it passes the bytes left there, and
// otherwise written out once with the indentation of its level. Formatting
// each level into a string of its own and indenting it again in its parent
// copied every line once per level above it: cubic time in the nesting.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace selvo::library {

class Args;
class Content;
class Value;

namespace repr_writer {

// Where a representation goes: the end of `out`, either on one line of at
// most `budget` bytes (`flat`), or in full with two spaces per `level`
// after each line break.
struct Sink {
  std::string* out;
  bool flat = false;
  std::size_t budget = 0;
  std::size_t level = 0;
};

// One item of an array-like representation: the label ("name: " or
// nothing), then the value, or an already made text when `value` is null.
struct Part {
  std::string label;
  const Value* value = nullptr;
  std::string_view text;
};

// Each appends and returns true, or, for a flat sink that the text does
// not fit, returns false (what it appended is then to be dropped).
bool write_value(const Sink& sink, const Value& value);
bool write_content(const Sink& sink, const Content& content);
bool write_args(const Sink& sink, const Args& args);
// A text made elsewhere, indented to the sink's level.
bool write_text(const Sink& sink, std::string_view text);
// `head` and "(" and the parts joined by ", " (with a final "," when asked)
// and ")" when the parts take at most 50 bytes on one line; otherwise one
// part a line, each trimmed, followed by a comma and indented one level
// more.
bool write_array_like(const Sink& sink, std::string_view head, std::span<const Part> parts,
                      bool trailing_comma);

// The whole representation of `item` through `write`.
template <class T>
std::string whole(const T& item, bool (*write)(const Sink&, const T&)) {
  std::string out;
  write(Sink{&out}, item);
  return out;
}

}  // namespace repr_writer
}  // namespace selvo::library
