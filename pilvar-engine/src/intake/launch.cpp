/*
 * Turns the program's start arguments into a list of file paths. A plain argument is a path
 * itself, while "--paths-file" names a UTF-8 text file with one path per line. collect_paths()
 * parses the arguments, then expands each paths file through read_paths_file(), which reads it
 * under a size cap, deletes it if is_ours() recognises it, and splits its text with paths_in().
 * Relative paths are joined to the working folder. A paths file that fails is logged and passed
 * over, so the other arguments still count.
 */
#include "pilvar/engine/intake/launch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "pilvar/core/utf8.hpp"
#include "pilvar/engine/logging.hpp"

namespace pilvar::engine::intake {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

constexpr std::string_view kLogTarget = "pilvar_engine::intake::launch";
constexpr std::string_view kPrefix = "pilvar-paths-";
constexpr std::string_view kSuffix = ".txt";

std::filesystem::path resolve(const std::filesystem::path& base, std::string_view arg) {
  const std::filesystem::path path(arg);
  return path.is_absolute() ? path : base / path;
}

// Call it straight after the failed system call, before another call can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// Owns one descriptor and closes it on every way out of the scope. Copying is off because two
// owners would close it twice; a negative value means the open failed and nothing is closed.
class Fd final {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Expected<std::string, PathsFileError> read_text(const std::filesystem::path& file) {
  // Metadata first, following links: a file over the limit is never read.
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return unexpected(PathsFileError{PathsFileError::Kind::Io, last_error()});
  // The reported size means little for anything but a regular file, so a pipe can get past this
  // check; the check inside the read loop is what holds the cap then.
  if (static_cast<std::uint64_t>(info.st_size) > launch::kMaxPathsFileBytes) {
    return unexpected(PathsFileError{PathsFileError::Kind::TooLarge, {}});
  }
  // Without blocking, so that a pipe named as a paths file cannot stall.
  const Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return unexpected(PathsFileError{PathsFileError::Kind::Io, last_error()});
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // An empty pipe that still has a writer ends up here, as a non-blocking read fails with EAGAIN
    // instead of waiting.
    if (got < 0) return unexpected(PathsFileError{PathsFileError::Kind::Io, last_error()});
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // The file may have grown since its size was read.
    if (text.size() > launch::kMaxPathsFileBytes) return unexpected(PathsFileError{PathsFileError::Kind::TooLarge, {}});
  }
  // Checked on the whole text, since a character may be split between two reads.
  if (!core::utf8::is_valid(text)) return unexpected(PathsFileError{PathsFileError::Kind::NotUtf8, {}});
  return text;
}

}  // namespace

std::string PathsFileError::text() const {
  switch (kind) {
    case Kind::Io:
      return "the paths file can't be read: " + io.message();
    case Kind::TooLarge:
      return "the paths file is over " + std::to_string(launch::kMaxPathsFileBytes) + " bytes";
    case Kind::NotUtf8:
      return "the paths file isn't UTF-8";
  }
  return {};
}

namespace launch {

// Element 0 is the program's own name and is skipped. The order of the arguments is kept.
std::vector<LaunchArg> parse_args(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
  std::vector<LaunchArg> parsed;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--paths-file") {
      // The next argument is taken as the value even if it starts with a dash. As the last
      // argument, the option has no value and is dropped.
      if (i + 1 < args.size()) {
        parsed.push_back({LaunchArg::Kind::PathsFile, resolve(cwd, args[i + 1])});
        ++i;
      }
      continue;
    }
    // Options the system may add, such as a process serial number.
    if (arg.starts_with('-')) continue;
    parsed.push_back({LaunchArg::Kind::Path, resolve(cwd, arg)});
  }
  return parsed;
}

std::vector<std::filesystem::path> collect_paths(const std::vector<std::string>& args, const std::filesystem::path& cwd,
                                                 const std::filesystem::path& temp) {
  std::vector<std::filesystem::path> paths;
  for (const LaunchArg& arg : parse_args(args, cwd)) {
    if (arg.kind == LaunchArg::Kind::Path) {
      paths.push_back(arg.path);
      continue;
    }
    auto listed = read_paths_file(arg.path, cwd, temp);
    if (!listed) {
      logging::warn(kLogTarget, "intake: " + listed.error().text());
      continue;
    }
    paths.insert(paths.end(), listed->begin(), listed->end());
  }
  return paths;
}

std::vector<std::filesystem::path> collect_paths(const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd) {
  std::error_code error;
  std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) temp = "/tmp";
  return collect_paths(args, cwd, temp);
}

Expected<std::vector<std::filesystem::path>, PathsFileError> read_paths_file(const std::filesystem::path& file,
                                                                             const std::filesystem::path& base,
                                                                             const std::filesystem::path& temp) {
  auto text = read_text(file);
  // Comes before the error return, so a paths file of the program's own is removed even when
  // reading it failed. is_ours() must be tested first, or a file the user named would be deleted.
  if (is_ours(file, temp) && ::unlink(file.c_str()) != 0) {
    logging::warn(kLogTarget, "intake: a paths file couldn't be removed: " + last_error().message());
  }
  if (!text) return unexpected(std::move(text).error());
  return paths_in(*text, base);
}

bool is_ours(const std::filesystem::path& path, const std::filesystem::path& temp) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == ".." || !core::utf8::is_valid(name)) return false;
  // At least one character must stand between prefix and suffix: 13 + 1 + 4 makes 18, so
  // "pilvar-paths-1.txt" passes and "pilvar-paths-.txt", with 17, does not.
  if (name.size() < kPrefix.size() + 1 + kSuffix.size() || !name.starts_with(kPrefix) || !name.ends_with(kSuffix)) {
    return false;
  }
  std::error_code error;
  // Both folders are resolved through links, so two spellings of the temp folder compare equal. A
  // bare file name has no parent and is looked up in the current folder. An error on either side
  // answers false, which leaves the file in place.
  const std::filesystem::path folder = std::filesystem::canonical(path.parent_path().empty() ? "." : path.parent_path(), error);
  if (error) return false;
  const std::filesystem::path temp_folder = std::filesystem::canonical(temp, error);
  if (error) return false;
  return folder == temp_folder;
}

std::vector<std::filesystem::path> paths_in(std::string_view text, const std::filesystem::path& base) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  std::vector<std::filesystem::path> paths;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a further newline `end` is npos and substr() takes the rest, so an unterminated last
    // line counts too. With base "/w", "a.md\r\n/b.md" gives "/w/a.md" and "/b.md". Spaces around
    // a path are kept, as they can belong to a file name.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (core::utf8::is_blank(line)) continue;
    paths.push_back(resolve(base, line));
  }
  return paths;
}

}  // namespace launch
}  // namespace pilvar::engine::intake
