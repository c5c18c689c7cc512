/*
 * Builds a ZIP in a libzip memory source, then reads the finished bytes back into a shared,
 * immutable vector. Failing to create the archive, add an entry or close it throws
 * std::runtime_error.
 */
#pragma once
// Stored ZIP archives written in memory for the benchmarks.

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pilvar::bench {

struct ArchiveEntry {
  std::string name;
  std::string data;
};

// The entries, stored uncompressed in order. The data must outlive the call
// only until it returns.
inline std::shared_ptr<const std::vector<std::uint8_t>> stored_archive(const std::vector<ArchiveEntry>& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* memory = zip_source_buffer_create(nullptr, 0, 0, &error);
  // zip_close gives up the archive's reference to the source; this extra one keeps the written
  // bytes readable until zip_source_free.
  zip_source_keep(memory);
  zip_t* zip = zip_open_from_source(memory, ZIP_TRUNCATE, &error);
  if (zip == nullptr) throw std::runtime_error("cannot create an archive");
  for (const ArchiveEntry& entry : entries) {
    // The 0 passed to zip_source_buffer leaves the bytes owned by the caller. libzip reads them at
    // zip_close, so the entries must stay unchanged until then.
    const zip_int64_t index = zip_file_add(
        zip, entry.name.c_str(), zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0), ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("cannot add " + entry.name);
    zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  }
  if (zip_close(zip) != 0) throw std::runtime_error("cannot write the archive");
  zip_error_fini(&error);
  zip_source_open(memory);
  zip_source_seek(memory, 0, SEEK_END);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(zip_source_tell(memory)));
  zip_source_seek(memory, 0, SEEK_SET);
  zip_source_read(memory, out.data(), out.size());
  zip_source_close(memory);
  zip_source_free(memory);
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(out));
}

}  // namespace pilvar::bench
