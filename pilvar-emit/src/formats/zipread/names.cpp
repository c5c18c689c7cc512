/*
 * Reads the entry count a ZIP archive declares about itself and brings entry paths into one
 * comparable form. Both work on the raw input alone, so they can run before a ZIP reader has
 * accepted the archive, and both answer with nothing when the input gives no usable result.
 */
#include "pilvar/emit/formats/zipread/names.hpp"

#include <algorithm>
#include <vector>

namespace pilvar::emit::formats::zipread {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;

// The end record is 22 bytes followed by a comment of at most 65,535.
constexpr std::size_t kEndSearchSpan = 22 + 65'535;
constexpr std::size_t kZip64LocatorSize = 20;

// The caller must have checked that `sizeof(T)` bytes follow `at`. The bytes 50 4b 05 06 give
// 0x06054b50.
template <class T>
T read_le(std::span<const std::uint8_t> data, std::size_t at) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(static_cast<T>(data[at + i]) << (8 * i));
  return value;
}

// True when four bytes at `at` lie within `data` and hold `signature`.
bool signature_at(std::span<const std::uint8_t> data, std::uint64_t at, std::uint32_t signature) {
  // `at` may be an offset read from the archive, so the room is found by subtraction after the
  // first test; `at + 4` could wrap.
  return at <= data.size() && data.size() - at >= 4 && read_le<std::uint32_t>(data, at) == signature;
}

bool starts_with_drive(std::string_view path) {
  if (path.size() < 2 || path[1] != ':') return false;
  const char c = path[0];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

std::optional<std::uint64_t> declared_entries(std::span<const std::uint8_t> archive) {
  if (archive.size() < 4) return std::nullopt;
  const std::size_t last = archive.size() - 4;
  const std::size_t lowest = archive.size() > kEndSearchSpan ? archive.size() - kEndSearchSpan : 0;
  std::optional<std::size_t> end;
  // Searches backwards, from the last place four bytes fit down to `lowest` itself; the decrement
  // inside the test lets it end at 0 without wrapping.
  for (std::size_t at = last + 1; at-- > lowest;) {
    if (read_le<std::uint32_t>(archive, at) == kEndSignature) {
      end = at;
      break;
    }
  }
  if (!end) return std::nullopt;
  constexpr std::size_t kTotalEntries = 10;
  if (archive.size() - *end < kTotalEntries + 2) return std::nullopt;

  // In a ZIP64 archive the locator sits directly before the end record and holds, at byte 8, the
  // offset of the record with the 64-bit count. If either signature fails, the 16-bit count
  // decides.
  if (*end >= kZip64LocatorSize && signature_at(archive, *end - kZip64LocatorSize, kZip64LocatorSignature)) {
    const auto record = read_le<std::uint64_t>(archive, *end - kZip64LocatorSize + 8);
    constexpr std::uint64_t kZip64TotalEntries = 32;
    if (signature_at(archive, record, kZip64EndSignature) && archive.size() - record >= kZip64TotalEntries + 8) {
      return read_le<std::uint64_t>(archive, static_cast<std::size_t>(record + kZip64TotalEntries));
    }
  }
  const auto count = read_le<std::uint16_t>(archive, *end + kTotalEntries);
  // 0xFFFF says that the real count is in the ZIP64 record, which was not found, so the count is
  // unknown.
  if (count == 0xFFFF) return std::nullopt;
  return count;
}

// Resolves "." and ".." without touching a file system: "a/./b\..\c" gives "a/c", while
// "a/../../b" gives nothing because it climbs above the root. A path such as "./" comes out empty,
// which callers must expect.
std::optional<std::string> normalize(std::string_view path) {
  std::string slashed(path);
  std::replace(slashed.begin(), slashed.end(), '\\', '/');
  if (slashed.starts_with('/') || starts_with_drive(slashed)) return std::nullopt;

  std::vector<std::string_view> kept;
  const std::string_view rest = slashed;
  std::size_t from = 0;
  while (from <= rest.size()) {
    std::size_t to = rest.find('/', from);
    if (to == std::string_view::npos) to = rest.size();
    const std::string_view segment = rest.substr(from, to - from);
    if (segment == "..") {
      if (kept.empty()) return std::nullopt;
      kept.pop_back();
    } else if (!segment.empty() && segment != ".") {
      kept.push_back(segment);
    }
    from = to + 1;
  }

  std::string out;
  out.reserve(slashed.size());
  for (const std::string_view segment : kept) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  // Dropping segments can bring a drive to the front: "./c:/x" passes the first test but ends as
  // "c:/x".
  if (starts_with_drive(out)) return std::nullopt;
  return out;
}

}  // namespace pilvar::emit::formats::zipread
