#pragma once
// Writing a file so that a crash or power loss at any moment leaves either
// the old file or the new one whole, never a torn or empty one: the bytes go
// to a temporary file created new in the target's folder, are flushed to the
// device, and the temporary then takes the target's name in one step.

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

#include "selvo/utils/expected.hpp"

namespace pilvar::engine::save::atomic {

enum class Mode {
  // The new file takes the place of any file at the target.
  Replace,
  // Fails with "file exists" when anything is at the target.
  NoReplace,
};

// The system calls the writer makes, so that a test can make any of them
// fail. Each follows its POSIX namesake: -1 with errno set on failure.
struct SystemCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*write)(int fd, const void* data, std::size_t size);
  int (*fsync)(int fd);
  int (*close)(int fd);
  int (*rename)(const char* from, const char* to);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
};

// The real calls.
const SystemCalls& system_calls();

// Writes `bytes` to `target` through a temporary file named
// "." + the first 32 characters of the name + ".pilvar-" + a token + ".tmp".
// On failure the target is as it was and the temporary file is gone.
selvo::utils::Expected<void, std::error_code> write_atomic(const std::filesystem::path& target,
                                                           std::string_view bytes, Mode mode,
                                                           const SystemCalls& calls = system_calls());

// A value for unique temporary names that no other process can predict:
// every call hashes a process-wide counter, the process id and the time
// behind a key drawn at random for the call.
std::uint64_t unique_token();

// The token as 16 lower-case hexadecimal digits.
std::string token_hex(std::uint64_t token);

}  // namespace pilvar::engine::save::atomic
