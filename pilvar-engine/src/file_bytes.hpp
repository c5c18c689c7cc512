#pragma once
// Reading a whole small file the program keeps for itself (settings, the
// install seed, crash records) as outside input: without blocking, regular
// files only and within a size cap, so that a pipe, a device or a huge file
// found under one of those names can neither stall nor exhaust the program.
// Callers tell a missing file from an unreadable one.

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#include "selvo/utils/expected.hpp"

namespace pilvar::engine::file_bytes {

struct ReadError {
  enum class Kind : std::uint8_t {
    // The system refused to open or read it; `io` says why.
    Io,
    // A folder, a pipe, a device or a socket.
    NotRegular,
    // Larger than the caller's cap, `limit`.
    TooLarge,
  };
  Kind kind = Kind::Io;
  std::error_code io;
  std::uint64_t limit = 0;

  // Nothing is at the path (a dangling link included).
  bool missing() const { return kind == Kind::Io && io == std::errc::no_such_file_or_directory; }
  // The reason in words, for the log.
  std::string text() const;
};

// The bytes of the regular file at `path` (links followed), at most
// `max_bytes` of them.
selvo::utils::Expected<std::string, ReadError> read_whole(const std::filesystem::path& path, std::uint64_t max_bytes);

}  // namespace pilvar::engine::file_bytes
