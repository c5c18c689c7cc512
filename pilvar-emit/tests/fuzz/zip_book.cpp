// Arbitrary bytes as a book archive: opening and reading every entry, by
// its own name and in other letter cases, refuses only with the archive
// kinds, never reads past the limits, and keeps names canonical.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pilvar/emit/formats/zipread/names.hpp"
#include "pilvar/emit/formats/zipread/zip_book.hpp"

namespace {

using pilvar::emit::formats::FormatError;
namespace zipread = pilvar::emit::formats::zipread;

bool is_archive_kind(FormatError::Kind kind) {
  switch (kind) {
    case FormatError::Kind::ZipTooManyEntries:
    case FormatError::Kind::ZipTooLarge:
    case FormatError::Kind::ZipEntryTooLarge:
    case FormatError::Kind::ZipRatio:
    case FormatError::Kind::ZipBadPath:
    case FormatError::Kind::ZipEncrypted:
    case FormatError::Kind::ZipDamaged:
    case FormatError::Kind::ZipMissing:
      return true;
    default:
      return false;
  }
}

std::string swap_case(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)zipread::declared_entries(std::span(data, size));

  // Small limits keep a run fast while still reaching every check.
  zipread::BookLimits limits = zipread::BookLimits::standard();
  limits.max_entries = 2'000;
  limits.max_entry = 4 << 20;
  limits.max_total = 16 << 20;
  limits.ratio_floor = 64 << 10;

  auto book = zipread::ZipBook::open(std::make_shared<const std::vector<std::uint8_t>>(data, data + size), limits);
  if (!book.has_value()) {
    if (!is_archive_kind(book.error().kind())) std::abort();
    return 0;
  }
  const std::vector<std::string> names = book->names();
  if (names.size() > limits.max_entries) std::abort();
  std::uint64_t expected_total = 0;
  for (const std::string& name : names) {
    if (name.empty() || zipread::normalize(name) != name) std::abort();
    if (!book->has_name(swap_case(name))) std::abort();
    for (const std::string& asked : {name, swap_case(name)}) {
      const auto got = book->read(asked);
      if (got.has_value()) {
        if (got->size() > limits.max_entry) std::abort();
        expected_total += got->size();
      } else if (!is_archive_kind(got.error().kind())) {
        std::abort();
      }
      if (book->total_read() != expected_total || expected_total > limits.max_total) std::abort();
    }
  }
  return 0;
}
