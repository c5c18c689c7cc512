#pragma once
// Reading a whole small file with the system's error, so that callers can
// tell a missing file from an unreadable one.

#include <filesystem>
#include <string>
#include <system_error>

#include "selvo/utils/expected.hpp"

namespace pilvar::engine::file_bytes {

selvo::utils::Expected<std::string, std::error_code> read_whole(const std::filesystem::path& path);

}  // namespace pilvar::engine::file_bytes
