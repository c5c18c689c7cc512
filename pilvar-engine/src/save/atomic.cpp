#include "pilvar/engine/save/atomic.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"
#include "selvo/utils/hash.hpp"

namespace pilvar::engine::save::atomic {
namespace {

using selvo::utils::unexpected;

constexpr std::string_view kTarget = "pilvar_engine::save::atomic";
// Temporary names tried before giving up when each one is already taken.
constexpr int kNameAttempts = 8;
// The most one write call is asked to write.
constexpr std::size_t kMaxWriteChunk = 2147483647;
// Characters of the target's name kept in the temporary name.
constexpr std::size_t kShortNameChars = 32;

std::error_code last_error() { return {errno, std::generic_category()}; }

int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }  // NOLINT
ssize_t write_file(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

// Flushes to the device, repeated while a signal interrupts it.
int flush(const SystemCalls& calls, int fd) {
  int result;
  do {
    result = calls.fsync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

selvo::utils::Expected<void, std::error_code> write_all(const SystemCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t chunk = bytes.size() < kMaxWriteChunk ? bytes.size() : kMaxWriteChunk;
    const ssize_t written = calls.write(fd, bytes.data(), chunk);
    if (written < 0) {
      if (errno == EINTR) continue;
      return unexpected(last_error());
    }
    if (written == 0) return unexpected(std::make_error_code(std::errc::io_error));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

// The first characters of the name, invalid UTF-8 replaced.
std::string short_name(const std::filesystem::path& name) {
  const std::string text = core::utf8::to_valid(name.native());
  std::size_t pos = 0;
  for (std::size_t count = 0; count < kShortNameChars && pos < text.size(); ++count) core::utf8::next(text, pos);
  return text.substr(0, pos);
}

// The errors of link() on a file system that has no hard links.
bool lacks_hard_links(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == EMLINK;
}

// Moves the finished temporary file to the target in the mode's way.
int place(const SystemCalls& calls, const char* temp, const char* target, Mode mode) {
  if (mode == Mode::Replace) return calls.rename(temp, target);
  if (calls.link(temp, target) == 0) return 0;
  // Only a file system without hard links falls back to renaming; any other
  // failure (a full disk, an I/O error) is the write's result.
  if (!lacks_hard_links(errno)) return -1;
  // A rename is right only while nothing is at the target, which is asked
  // here and holds unless another writer takes the name between the steps.
  struct stat seen {};
  if (::lstat(target, &seen) == 0) {
    errno = EEXIST;
    return -1;
  }
  return calls.rename(temp, target);
}

}  // namespace

const SystemCalls& system_calls() {
  static constexpr SystemCalls kReal{open_file, write_file, ::fsync, ::close, ::rename, ::link, ::unlink};
  return kReal;
}

std::string token_hex(std::uint64_t token) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, token >>= 4) hex[static_cast<std::size_t>(i)] = kDigits[token & 0xf];
  return hex;
}

std::uint64_t unique_token() {
  static std::atomic<std::uint64_t> counter{0};
  // The stable hash is unkeyed; 128 random bits fed first stand for its key,
  // so that nobody can tell the next name from the ones seen before.
  std::uint64_t key[2] = {0, 0};
  if (::getrandom(key, sizeof key, 0) != static_cast<ssize_t>(sizeof key)) {
    key[0] = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key[1] = reinterpret_cast<std::uintptr_t>(&key);
  }
  selvo::utils::StableHasher hasher;
  hasher.write(key, sizeof key);
  hasher.write_usize(counter.fetch_add(1, std::memory_order_relaxed));
  const auto pid = static_cast<std::uint32_t>(::getpid());
  hasher.write(&pid, sizeof pid);
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() >= 0) {
    const auto nanos =
        static_cast<unsigned __int128>(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count());
    hasher.write(&nanos, sizeof nanos);
  }
  return static_cast<std::uint64_t>(hasher.finish128());
}

selvo::utils::Expected<void, std::error_code> write_atomic(const std::filesystem::path& target,
                                                           std::string_view bytes, Mode mode,
                                                           const SystemCalls& calls) {
  const std::filesystem::path name = target.filename();
  if (name.empty() || name == "." || name == "..") return unexpected(std::make_error_code(std::errc::invalid_argument));
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";

  std::string prefix = ".";
  prefix += short_name(name);
  prefix += ".pilvar-";
  std::filesystem::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temp = folder / (prefix + token_hex(unique_token()) + ".tmp");
    fd = calls.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return unexpected(last_error());
  }
  if (fd < 0) return unexpected(std::make_error_code(std::errc::file_exists));
  // Held until the file is closed, so that a later run's clean-up of stale
  // temporaries (save/stale.hpp) never takes a file still being written.
  ::flock(fd, LOCK_EX | LOCK_NB);

  std::error_code failure;
  if (auto wrote = write_all(calls, fd, bytes); !wrote) {
    failure = wrote.error();
  } else if (flush(calls, fd) != 0) {
    failure = last_error();
  }
  // A close that fails after a successful flush may still have lost data on
  // some file systems, so it fails the write as well.
  if (calls.close(fd) != 0 && !failure) failure = last_error();
  if (!failure && place(calls, temp.c_str(), target.c_str(), mode) != 0) failure = last_error();

  // After a rename the temporary name is gone already.
  if (calls.unlink(temp.c_str()) != 0 && errno != ENOENT) {
    logging::warn(kTarget, "couldn't remove a temp file: " + last_error().message());
  }
  if (failure) return unexpected(failure);

  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // NOLINT
  if (dir >= 0) {
    flush(calls, dir);
    ::close(dir);
  }
  return {};
}

}  // namespace pilvar::engine::save::atomic
