/*
 * Describes the running build by name, version, operating system and processor, and writes that
 * record as JSON through the shared codec.
 */
#include "pilvar/core/engine_info.hpp"

#include <nlohmann/json.hpp>

#include "pilvar/core/shapes.hpp"

namespace pilvar::core {
namespace {

constexpr const char* target_os() {
#if defined(__linux__)
  return "linux";
#elif defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "unknown";
#endif
}

// Chosen by the preprocessor, so an x86_64 build run under emulation still reports "x86_64".
constexpr const char* target_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#else
  return "unknown";
#endif
}

}  // namespace

nlohmann::ordered_json EngineInfo::to_json() const {
  return wire::write(*this);
}

EngineInfo engine_info() { return {"Pilvar", "1.8.3", target_os(), target_arch()}; }

}  // namespace pilvar::core
