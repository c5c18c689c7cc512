#pragma once
// The kinds of input files, the extensions of each, and the content tests
// some extensions need.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace pilvar::core {

enum class SourceKind : std::uint8_t { Markdown, Text, Code, Table, Image, Pdf, Lyrics, Notebook, Ebook };

std::string_view to_string(SourceKind kind);
std::optional<SourceKind> source_kind_from_string(std::string_view name);

// The content test of sniffed extensions: the first character that is not a
// blank is "<" (an XML document). Byte-order marks of UTF-8 and UTF-16 are
// understood.
struct Sniff {
  bool matches(std::span<const std::uint8_t> content) const;
};

// One kind with its extensions (lower case, without the dot) and the
// extensions that count for it only when `sniff` matches.
struct KindRecord {
  SourceKind kind;
  std::span<const std::string_view> extensions;
  std::span<const std::string_view> sniffed;
  Sniff sniff;
  bool enabled;
};

namespace kinds {

// The nine records in `SourceKind` order.
std::span<const KindRecord> table();

// The kind whose extensions hold `extension` (lower case, without the dot).
std::optional<SourceKind> of_extension(std::string_view extension);

// True for a binary property list: the extension "plist" (any case) and
// content starting with "bplist".
bool is_binary_plist(std::string_view extension, std::span<const std::uint8_t> content);

// Every extension of every enabled kind, in table order.
std::vector<std::string_view> enabled_extensions();

}  // namespace kinds
}  // namespace pilvar::core
