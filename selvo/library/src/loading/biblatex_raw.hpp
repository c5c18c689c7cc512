#pragma once
// The BibLaTeX reader's inner stages: the syntax gives raw entries whose
// field values are still TeX, which the conversion turns into entries.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "biblatex.hpp"

namespace selvo::library::loading::bib {

std::uint32_t offset32(std::size_t offset);

// A value's TeX text, its parts joined, with where each part came from in
// the file (an abbreviation's parts lie where it was defined).
struct RawValue {
  std::string text;
  // (position in `text`, offset in the file) where each part starts.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> chunks;
  // The value as written at the field.
  std::uint32_t start = 0;
  std::uint32_t end = 0;

  void append(std::string_view raw, std::uint32_t offset);
  void append_value(const RawValue& other);
  // The file offset of a position in `text`.
  std::uint32_t file_offset(std::size_t pos) const;
};

struct RawField {
  std::string name;  // lower-cased
  RawValue value;
  std::uint32_t name_start = 0;
  std::uint32_t name_end = 0;
};

struct RawEntry {
  std::string type;  // lower-cased
  std::string key;
  std::uint32_t start = 0;
  std::uint32_t key_start = 0;
  std::uint32_t key_end = 0;
  // In text order, names unique.
  std::vector<RawField> fields;
};

// Entries, abbreviations, preambles and comments; syntax errors are added
// to `errors` and reading goes on at the next "@".
std::vector<RawEntry> parse_entries(std::string_view text, std::vector<BibError>& errors);
// Inheritance, typed fields and the entry model; errors are added.
std::vector<csl::Entry> convert_entries(const std::vector<RawEntry>& entries, std::vector<BibError>& errors);

}  // namespace selvo::library::loading::bib
