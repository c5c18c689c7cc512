#pragma once
// The paths a launch asks to open: its arguments, and the launch paths files
// named by "--paths-file" (UTF-8, one path a line). The program's own paths
// files lie directly in the temporary folder, are named
// "pilvar-paths-<something>.txt", and are removed once read.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace pilvar::engine::intake {

struct LaunchArg {
  enum class Kind : std::uint8_t { Path, PathsFile };
  Kind kind = Kind::Path;
  std::filesystem::path path;  // absolute, or joined onto the working folder

  friend bool operator==(const LaunchArg&, const LaunchArg&) = default;
};

// Why a paths file gave no paths.
struct PathsFileError {
  enum class Kind : std::uint8_t { Io, TooLarge, NotUtf8 };
  Kind kind = Kind::Io;
  std::error_code io;  // for Io

  // "the paths file can't be read: …", "the paths file is over 16777216
  // bytes" or "the paths file isn't UTF-8".
  std::string text() const;
};

namespace launch {

// A paths file larger than this is not read.
inline constexpr std::uint64_t kMaxPathsFileBytes = 16 * 1024 * 1024;

// Skips the program itself; "--paths-file" takes the next argument, other
// arguments that start with "-" are ignored.
std::vector<LaunchArg> parse_args(const std::vector<std::string>& args, const std::filesystem::path& cwd);

// The launch's paths: its Path arguments and the lines of its paths files in
// order; a paths file that fails is logged and contributes nothing.
std::vector<std::filesystem::path> collect_paths(const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd);
// The same with the temporary folder given.
std::vector<std::filesystem::path> collect_paths(const std::vector<std::string>& args,
                                                 const std::filesystem::path& cwd,
                                                 const std::filesystem::path& temp);

// Reads the file's paths, resolving relative lines against `base`; removes
// the file afterwards, whatever the result, when it is the program's own.
selvo::utils::Expected<std::vector<std::filesystem::path>, PathsFileError> read_paths_file(
    const std::filesystem::path& file, const std::filesystem::path& base, const std::filesystem::path& temp);

// Whether `path` names one of the program's paths files in `temp`: only
// those are ever removed.
bool is_ours(const std::filesystem::path& path, const std::filesystem::path& temp);

// Every line that is not blank, unchanged (spaces may belong to a name), a
// byte order mark and the carriage returns of CRLF line ends dropped.
std::vector<std::filesystem::path> paths_in(std::string_view text, const std::filesystem::path& base);

}  // namespace launch
}  // namespace pilvar::engine::intake
