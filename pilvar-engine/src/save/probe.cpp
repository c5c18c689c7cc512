/*
 * Finds out whether a folder takes new files by creating an empty one under a fresh name and
 * removing it, which tests the real file system and not just permission bits.
 */
#include "pilvar/engine/save/probe.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>

#include "pilvar/engine/logging.hpp"

namespace pilvar::engine::save::probe {

selvo::utils::Expected<void, std::error_code> probe_writable(const std::filesystem::path& folder,
                                                             const atomic::SystemCalls& calls) {
  const std::filesystem::path probe = folder / (".pilvar-probe-" + atomic::token_hex(atomic::unique_token()) + ".tmp");
  const int fd = calls.open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return selvo::utils::unexpected(std::error_code(errno, std::generic_category()));
  calls.close(fd);
  // Only logged, since the creation has already answered the question; the name fits the pattern
  // that stale.cpp cleans up later.
  if (calls.unlink(probe.c_str()) != 0) {
    logging::warn("pilvar_engine::save::probe",
                  "couldn't remove the save probe: " + std::error_code(errno, std::generic_category()).message());
  }
  return {};
}

}  // namespace pilvar::engine::save::probe
