#include "pilvar/emit/formats/epub/folder_source.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "formats/zipread/fold.hpp"
#include "pilvar/emit/formats/zipread/names.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::emit::formats::epub::source {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

// Folders below this depth under the root are not listed, which bounds the
// walk on deep or looping trees.
constexpr unsigned kMaxDepth = 32;
constexpr std::size_t kChunk = 65'536;

std::string system_text(int error) { return std::system_category().message(error); }

FormatError system_damaged(int error) { return FormatError::zip_damaged(system_text(error)); }

class Fd final {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

struct Pending {
  std::string path;
  std::string prefix;  // relative name of the folder plus "/"; empty for the root
  unsigned depth = 0;
};

// A folder opened for listing: the root may be reached through a symbolic
// link the user chose, a folder inside the book may not.
std::unique_ptr<DIR, DirCloser> open_folder(const Pending& folder) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (folder.prefix.empty() ? 0 : O_NOFOLLOW);
  Fd fd(::open(folder.path.c_str(), flags));
  if (!fd) return nullptr;
  DIR* dir = ::fdopendir(fd.get());
  if (dir == nullptr) return nullptr;
  fd.release();
  return std::unique_ptr<DIR, DirCloser>(dir);
}

// Symbolic links met on the way are treated as absent files, never followed.
bool is_link_refusal(int error) { return error == ELOOP || error == ENOTDIR; }

}  // namespace

Expected<FolderSource, FormatError> FolderSource::open_with(std::string_view path,
                                                            const zipread::BookLimits& limits) {
  // The system would read a path only up to a NUL byte: another folder.
  if (path.find('\0') != std::string_view::npos) return unexpected(system_damaged(EINVAL));
  FolderSource source;
  source.root_path_ = std::string(path);
  source.root_ = selvo::utils::utf8::to_valid(path);

  std::vector<Pending> stack;
  stack.push_back({source.root_path_, {}, 0});
  std::uint64_t seen = 0;
  while (!stack.empty()) {
    const Pending folder = std::move(stack.back());
    stack.pop_back();
    errno = 0;
    const auto dir = open_folder(folder);
    if (!dir) {
      if (folder.prefix.empty()) return unexpected(system_damaged(errno != 0 ? errno : EIO));
      continue;
    }
    // A null entry is the end of the listing or an error; either ends it.
    while (const dirent* entry = ::readdir(dir.get())) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      if (++seen > limits.max_entries) return unexpected(FormatError::zip_too_many_entries(limits.max_entries));

      struct stat info {};
      if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (!selvo::utils::utf8::is_valid(name)) continue;
      std::string relative = folder.prefix;
      relative += name;
      if (S_ISDIR(info.st_mode)) {
        if (folder.depth < kMaxDepth) {
          std::string child = folder.path;
          child += '/';
          child += name;
          relative += '/';
          stack.push_back({std::move(child), std::move(relative), folder.depth + 1});
        }
      } else if (S_ISREG(info.st_mode) && name != ".DS_Store") {
        source.names_.push_back(std::move(relative));
      }
    }
  }

  std::sort(source.names_.begin(), source.names_.end());
  for (std::size_t i = 0; i < source.names_.size(); ++i) {
    source.folded_.try_emplace(zipread::fold_case(source.names_[i]), i);
  }
  source.limits_ = limits;
  source.total_read_ = 0;
  return source;
}

bool FolderSource::has_name(std::string_view name) const { return folded_.contains(zipread::fold_case(name)); }

Expected<Bytes, FormatError> FolderSource::read(std::string_view name) {
  const std::optional<std::string> normalized = zipread::normalize(name);
  if (!normalized) return unexpected(FormatError::zip_bad_path(std::string(name)));

  std::size_t index = 0;
  if (const auto at = std::lower_bound(names_.begin(), names_.end(), *normalized);
      at != names_.end() && *at == *normalized) {
    index = static_cast<std::size_t>(at - names_.begin());
  } else if (const auto folded = folded_.find(zipread::fold_case(*normalized)); folded != folded_.end()) {
    index = folded->second;
    notes_.push_back(FormatNote{FormatNote::NameCase{*normalized, names_[index]}});
  } else {
    return unexpected(FormatError::zip_missing(*normalized));
  }
  const std::string& found = names_[index];

  // Walk down one segment at a time without following links, so that a
  // folder or file replaced by a link after listing cannot lead outside the
  // book.
  Fd folder(::open(root_path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return unexpected(system_damaged(errno));
  std::size_t from = 0;
  for (std::size_t slash = found.find('/'); slash != std::string::npos; slash = found.find('/', from)) {
    const std::string segment = found.substr(from, slash - from);
    Fd next(::openat(folder.get(), segment.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      if (is_link_refusal(errno)) return unexpected(FormatError::zip_missing(found));
      return unexpected(system_damaged(errno));
    }
    folder = std::move(next);
    from = slash + 1;
  }
  const std::string leaf = found.substr(from);

  struct stat info {};
  if (::fstatat(folder.get(), leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return unexpected(system_damaged(errno));
  }
  if (!S_ISREG(info.st_mode)) return unexpected(FormatError::zip_missing(found));
  // Non-blocking, so that a pipe swapped in after the check cannot stall
  // the open; the check is repeated on what was opened.
  Fd file(::openat(folder.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file) {
    if (errno == ELOOP) return unexpected(FormatError::zip_missing(found));
    return unexpected(system_damaged(errno));
  }
  if (::fstat(file.get(), &info) != 0) return unexpected(system_damaged(errno));
  if (!S_ISREG(info.st_mode)) return unexpected(FormatError::zip_missing(found));

  // One byte past the limit tells a file that is too large without reading
  // it whole.
  const std::uint64_t cap = limits_.max_entry == std::numeric_limits<std::uint64_t>::max() ? limits_.max_entry
                                                                                          : limits_.max_entry + 1;
  Bytes out;
  const auto size_now = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  out.reserve(static_cast<std::size_t>(std::min(size_now, cap)));
  while (out.size() < cap) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, cap - out.size()));
    const std::size_t before = out.size();
    out.resize(before + want);
    const ssize_t got = ::read(file.get(), out.data() + before, want);
    if (got < 0) {
      if (errno == EINTR) {
        out.resize(before);
        continue;
      }
      return unexpected(system_damaged(errno));
    }
    out.resize(before + static_cast<std::size_t>(got));
    if (got == 0) break;
  }

  if (out.size() > limits_.max_entry) return unexpected(FormatError::zip_entry_too_large(limits_.max_entry, found));
  if (out.size() > limits_.max_total || total_read_ > limits_.max_total - out.size()) {
    return unexpected(FormatError::zip_too_large(limits_.max_total));
  }
  total_read_ += out.size();
  return out;
}

}  // namespace pilvar::emit::formats::epub::source
