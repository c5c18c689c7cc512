#include "pilvar/engine/save/stale.hpp"

#include <cerrno>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::engine::save::stale {
namespace {

constexpr std::string_view kTarget = "pilvar_engine::save::stale";
constexpr std::string_view kWriterMark = ".pilvar-";
constexpr std::string_view kProbePrefix = ".pilvar-probe-";
constexpr std::string_view kSuffix = ".tmp";
constexpr std::size_t kTokenDigits = 16;
// The writer keeps at most this many characters of the target's name.
constexpr std::size_t kMostNameChars = 32;

timespec now() {
  timespec time{};
  ::clock_gettime(CLOCK_REALTIME, &time);
  return time;
}

// When this process started, as near as the program can tell: taken while
// the program's static data is set up, before any thread or file exists.
const timespec process_start = now();

bool earlier(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool token_at(std::string_view name, std::size_t pos) {
  if (name.size() < pos + kTokenDigits) return false;
  for (std::size_t i = pos; i < pos + kTokenDigits; ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// A hidden name that ends in the mark, a token and the suffix.
bool writer_name(std::string_view name) {
  const std::size_t tail = kWriterMark.size() + kTokenDigits + kSuffix.size();
  if (name.size() <= tail + 1 || name.front() != '.' || !name.ends_with(kSuffix)) return false;
  const std::size_t mark = name.size() - tail;
  if (name.substr(mark, kWriterMark.size()) != kWriterMark || !token_at(name, mark + kWriterMark.size())) return false;
  // The target's name as the writer shortened it: valid UTF-8 of at most
  // 32 characters.
  const std::string_view kept = name.substr(1, mark - 1);
  return core::utf8::is_valid(kept) && core::utf8::count(kept) <= kMostNameChars;
}

bool probe_name(std::string_view name) {
  return name.size() == kProbePrefix.size() + kTokenDigits + kSuffix.size() && name.starts_with(kProbePrefix) &&
         token_at(name, kProbePrefix.size()) && name.ends_with(kSuffix);
}

// Removes `name` from the open folder when it is a stale temporary.
bool remove_if_stale(int folder, const char* name) {
  const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);  // NOLINT
  if (fd < 0) return false;
  bool removed = false;
  struct stat info {};
  // A writer holds its temporary locked until it is renamed or removed.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      earlier(info.st_mtim, process_start) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    removed = ::unlinkat(folder, name, 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace

bool is_own_temporary(std::string_view name) { return writer_name(name) || probe_name(name); }

std::size_t remove_stale_temporaries(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);  // NOLINT
  if (fd < 0) return 0;
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    ::close(fd);
    return 0;
  }
  std::size_t removed = 0;
  while (const dirent* entry = ::readdir(listing)) {
    if (is_own_temporary(entry->d_name) && remove_if_stale(::dirfd(listing), entry->d_name)) ++removed;
  }
  ::closedir(listing);
  if (removed > 0) {
    logging::info(kTarget, "removed " + std::to_string(removed) + " temporary file" + (removed == 1 ? "" : "s") +
                               " that an earlier run left in " + core::utf8::to_valid(folder.native()));
  }
  return removed;
}

void remove_stale_once(const std::filesystem::path& folder) {
  static std::mutex mutex;
  static std::set<std::string> seen;
  {
    const std::lock_guard lock(mutex);
    if (!seen.insert(folder.lexically_normal().native()).second) return;
  }
  remove_stale_temporaries(folder);
}

}  // namespace pilvar::engine::save::stale
