#pragma once
// The engine's own version, for the package manifests' required-version check
// and the creator text of exported documents.

#include <cstdint>
#include <string_view>

namespace selvo::utils {

struct EngineVersion {
  std::string_view raw;
  std::uint32_t major = 0;
  std::uint32_t minor = 0;
  std::uint32_t patch = 0;
};

// Parsed once on first use; every call copies the same record.
EngineVersion version();

}  // namespace selvo::utils
