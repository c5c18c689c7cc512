#include "file_bytes.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pilvar::engine::file_bytes {
namespace {

using selvo::utils::unexpected;

ReadError io_error() { return {ReadError::Kind::Io, std::error_code(errno, std::generic_category()), 0}; }

class OpenFile final {
 public:
  explicit OpenFile(int fd) : fd_(fd) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string ReadError::text() const {
  switch (kind) {
    case Kind::Io:
      return io.message();
    case Kind::NotRegular:
      return "not a regular file (a folder, a pipe or a device)";
    case Kind::TooLarge:
      return "larger than " + std::to_string(limit) + " bytes";
  }
  return {};
}

selvo::utils::Expected<std::string, ReadError> read_whole(const std::filesystem::path& path, std::uint64_t max_bytes) {
  // Without blocking: opening a pipe that has no writer returns at once,
  // and the kind of file is then told from the open file itself.
  const OpenFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));  // NOLINT
  if (file.get() < 0) return unexpected(io_error());
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return unexpected(io_error());
  if (!S_ISREG(info.st_mode)) return unexpected(ReadError{ReadError::Kind::NotRegular, {}, max_bytes});
  const ReadError too_large{ReadError::Kind::TooLarge, {}, max_bytes};
  if (info.st_size < 0 || static_cast<std::uint64_t>(info.st_size) > max_bytes) return unexpected(too_large);

  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unexpected(io_error());
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
    // A file that grows while it is read is held to the cap all the same.
    if (bytes.size() > max_bytes) return unexpected(too_large);
  }
  return bytes;
}

}  // namespace pilvar::engine::file_bytes
