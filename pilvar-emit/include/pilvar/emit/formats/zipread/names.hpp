#pragma once
// Reading an archive's end records and canonical entry paths.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pilvar::emit::formats::zipread {

// The number of entries the archive's end records declare (the ZIP64 end
// record's count when a locator points at one), or nothing when they do not
// tell it: no end record in the last 65,557 bytes, a record cut short, or the
// 16-bit count 0xFFFF without a ZIP64 end record. Lets a caller refuse an
// archive that declares millions of entries before anything is allocated
// for them.
std::optional<std::uint64_t> declared_entries(std::span<const std::uint8_t> archive);

// The canonical form of an entry path: backslashes become slashes, empty
// and "." segments go, ".." removes the segment before it. Nothing for a
// path that climbs above the archive's root, starts at the root, or starts
// with a drive letter ("C:"), before or after that cleaning.
std::optional<std::string> normalize(std::string_view path);

}  // namespace pilvar::emit::formats::zipread
