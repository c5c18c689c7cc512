#include "file_bytes.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace pilvar::engine::file_bytes {

selvo::utils::Expected<std::string, std::error_code> read_whole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // NOLINT
  if (fd < 0) return selvo::utils::unexpected(std::error_code(errno, std::generic_category()));
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const std::error_code error(errno, std::generic_category());
      ::close(fd);
      return selvo::utils::unexpected(error);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

}  // namespace pilvar::engine::file_bytes
