#pragma once
// The desktop layer's published views that belong to no module of their
// own: the heartbeat, the folder dialog's start, what closing a window did
// and the events that carry nothing. Their JSON form comes from their
// declarations in tools/shapes/desktop.txt (pilvar/desktop/shapes.hpp).

#include <cstdint>
#include <string>

#include "pilvar/core/engine_info.hpp"

namespace pilvar::desktop {

// The heartbeat: the engine's identity and the versions around it.
struct AppInfo {
  core::EngineInfo engine;
  std::string app_version;
  std::string shell_version;
  std::string os_name;
  std::string os_version;
  // The app can stay open with no window, so Settings shows Keep running.
  bool can_keep_running = false;

  friend bool operator==(const AppInfo&, const AppInfo&) = default;
};

// Where the folder dialog opens.
enum class FolderStart : std::uint8_t { Current, Documents };

// What `window_close` did.
enum class CloseOutcome : std::uint8_t { Closed, AskDiscard };

// The payloads of the events that carry nothing (written as null).
struct AppOpenSettings {};
struct AppOpenAbout {};
struct AppCloseRequested {};

}  // namespace pilvar::desktop
