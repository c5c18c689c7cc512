/*
 * Writes a valid archive through libzip into a byte vector, then lets tests alter that vector
 * directly. The patching helpers find headers by scanning for their signatures and overwrite
 * little-endian fields in place, so the archive keeps its length and its offsets. Nothing is
 * recomputed after a patch, which lets a header contradict the data it describes.
 */
#pragma once
// Builds small ZIP archives in memory for tests, and patches their bytes to
// make hostile or broken ones.

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace pilvar::test {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
};

using ArchiveBytes = std::vector<std::uint8_t>;

// The archive holding `entries` in order, written by libzip.
inline ArchiveBytes make_zip(const std::vector<ZipEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  // Takes a second reference, because zip_close releases the one the archive took over and the
  // buffer is still read back below.
  zip_source_keep(memory);
  zip_t* zip = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  EXPECT_NE(zip, nullptr) << zip_error_strerror(&error);
  for (const ZipEntry& entry : entries) {
    // The final 0 leaves the bytes owned by the entries, which must stay alive until zip_close,
    // where libzip reads them.
    zip_source_t* data = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
    EXPECT_GE(index, 0) << entry.name << ": " << zip_strerror(zip);
    // libzip takes over the source only when the add succeeds, so a failed one is freed here.
    if (index < 0) {
      zip_source_free(data);
      continue;
    }
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), entry.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  EXPECT_EQ(zip_close(zip), 0) << zip_strerror(zip);
  zip_error_fini(&error);

  ArchiveBytes out;
  if (zip_source_open(memory) == 0) {
    zip_source_seek(memory, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(memory);
    zip_source_seek(memory, 0, SEEK_SET);
    out.resize(static_cast<std::size_t>(size));
    if (size > 0) {
      EXPECT_EQ(zip_source_read(memory, out.data(), out.size()), size);
    }
    zip_source_close(memory);
  }
  zip_source_free(memory);
  return out;
}

inline std::uint32_t get_u32(const ArchiveBytes& bytes, std::size_t at) {
  // Lowest byte first: 50 4b 03 04 gives 0x04034b50. Reading past the end throws from at().
  return static_cast<std::uint32_t>(bytes.at(at)) | static_cast<std::uint32_t>(bytes.at(at + 1)) << 8 |
         static_cast<std::uint32_t>(bytes.at(at + 2)) << 16 | static_cast<std::uint32_t>(bytes.at(at + 3)) << 24;
}

inline void put_le(ArchiveBytes& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) {
    bytes.at(at + static_cast<std::size_t>(i)) = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// Offsets of every occurrence of the four-byte little-endian `signature`.
inline std::vector<std::size_t> find_signature(const ArchiveBytes& bytes, std::uint32_t signature) {
  std::vector<std::size_t> found;
  // Adding to the offset, not subtracting from the size, keeps vectors shorter than four bytes
  // from wrapping around. Each offset is tested, so entry data containing a signature is counted
  // too.
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    if (get_u32(bytes, at) == signature) found.push_back(at);
  }
  return found;
}

constexpr std::uint32_t kLocalHeader = 0x04034b50;
constexpr std::uint32_t kCentralHeader = 0x02014b50;
constexpr std::uint32_t kEndRecord = 0x06054b50;

// Replaces every occurrence of `from` with `to`, which has the same length.
inline void replace_all(ArchiveBytes& bytes, std::string_view from, std::string_view to) {
  // Equal lengths keep the stored name lengths and header offsets true when a name is replaced.
  ASSERT_EQ(from.size(), to.size());
  for (std::size_t at = 0; at + from.size() <= bytes.size(); ++at) {
    if (std::memcmp(bytes.data() + at, from.data(), from.size()) == 0) {
      std::memcpy(bytes.data() + at, to.data(), to.size());
    }
  }
}

// Field offsets inside the local and central headers.
struct HeaderField {
  std::size_t local;
  std::size_t central;
  int size;
};
// The central header has one extra two-byte version field near its start, so each central offset
// here is the local one plus 2.
constexpr HeaderField kFlags{6, 8, 2};
constexpr HeaderField kMethod{8, 10, 2};
constexpr HeaderField kCrc{14, 16, 4};
constexpr HeaderField kPackedSize{18, 20, 4};
constexpr HeaderField kUnpackedSize{22, 24, 4};

// Sets a field of the `entry`-th local and central header.
inline void set_field(ArchiveBytes& bytes, std::size_t entry, HeaderField field, std::uint64_t value) {
  const auto locals = find_signature(bytes, kLocalHeader);
  const auto centrals = find_signature(bytes, kCentralHeader);
  ASSERT_LT(entry, locals.size());
  ASSERT_LT(entry, centrals.size());
  // Both copies get the same value, so the two headers still agree with each other.
  put_le(bytes, locals[entry] + field.local, value, field.size);
  put_le(bytes, centrals[entry] + field.central, value, field.size);
}

// Sets both entry counts of the end record.
inline void set_declared_count(ArchiveBytes& bytes, std::uint16_t count) {
  const auto ends = find_signature(bytes, kEndRecord);
  ASSERT_FALSE(ends.empty());
  // Offset 8 counts the entries on this disk and offset 10 those in the whole archive.
  put_le(bytes, ends.back() + 8, count, 2);
  put_le(bytes, ends.back() + 10, count, 2);
}

}  // namespace pilvar::test
