#pragma once
// The encodings of the Encoding Standard, and those a detector can name
// beyond it: label lookup and decoders. Every
// decoder turns bytes into UTF-8; single-byte encodings go through byte
// tables built once from ICU, multi-byte ones through ICU converters, Big5
// through the standard's own decoder and index, Johab (which ICU lacks) by
// its letter code and the EUC-KR converter.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pilvar::text::detail {

enum class DecoderKind : std::uint8_t {
  Utf8, Utf16Le, Utf16Be, Sbcs, Table, Icu, XUserDefined, Replacement, Big5, Johab
};

struct EncodingSpec {
  std::string_view name;  // the standard's canonical name
  DecoderKind kind;
  const char* icu;        // ICU converter name for Sbcs and Icu
  int table;              // index into the built-in tables for Table
};

struct LabelEntry {
  std::string_view label;
  int encoding;
};

struct ByteFix {
  int encoding;
  std::uint8_t byte;
  std::int32_t code_point;  // -1: the byte is malformed
};

// The standard's get-an-encoding: ASCII whitespace around the label is
// ignored and letters compare without case.
const EncodingSpec* lookup_label(std::string_view label);

// The encoding a character-set detector's answer names: its own names for
// encodings the standard leaves out (decoded with ICU) or calls otherwise,
// then the standard's labels. Nothing for a name neither knows.
const EncodingSpec* detector_encoding(std::string_view answer);

// The spec of a canonical name (exact), for the encodings this library
// refers to by name.
const EncodingSpec& encoding_named(std::string_view name);

struct Replaced {
  std::string text;
  bool malformed = false;  // some input became U+FFFD
};

// Decodes with U+FFFD for malformed input.
Replaced decode_replacing(const EncodingSpec& encoding, std::string_view bytes);

// Decodes without replacement; nothing when some input is malformed.
std::optional<std::string> decode_strict(const EncodingSpec& encoding, std::string_view bytes);

// What one byte alone decodes to in a single-byte encoding; nothing when it
// is malformed. Only for Sbcs and Table encodings.
std::optional<char32_t> decode_single_byte(const EncodingSpec& encoding, std::uint8_t byte);

}  // namespace pilvar::text::detail
