#pragma once
// Facts about the running program that the page shows.

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pilvar::core {

struct EngineInfo {
  std::string name;
  std::string version;
  std::string target_os;
  std::string target_arch;

  // Members "name", "version", "targetOs" and "targetArch".
  nlohmann::ordered_json to_json() const;

  bool operator==(const EngineInfo&) const = default;
};

// The program's name and version and the platform it was built for.
EngineInfo engine_info();

}  // namespace pilvar::core
