#pragma once
// The desktop layer's published views: what commands answer and events
// carry beside the engine's own types. Their JSON form comes from their
// declarations in tools/shapes/desktop.txt (the shape tables of
// pilvar/desktop/shapes.hpp); the error the page receives is in error.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/core/engine_info.hpp"
#include "pilvar/core/lang.hpp"
#include "pilvar/desktop/error.hpp"
#include "pilvar/engine/files.hpp"
#include "pilvar/engine/info.hpp"
#include "pilvar/engine/intake/scan.hpp"
#include "pilvar/engine/output.hpp"
#include "pilvar/engine/save/flow.hpp"
#include "pilvar/engine/settings.hpp"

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

// A window's intake as its page sees it: its job, and the last arrival's
// error if it failed.
struct IntakeView {
  std::string window;
  std::optional<engine::JobInfo> job;
  std::optional<error::AppError> error;
  // Files are on their way to this window.
  bool opening = false;
};

// Where a window's open or scan of folders stands.
struct ScanProgressView {
  std::string window;
  engine::IntakeProgress progress{engine::IntakeProgress::Scanning{}};

  friend bool operator==(const ScanProgressView&, const ScanProgressView&) = default;
};

// A save step's outcome, the Output section and the file list afterwards,
// and whether the window should close now.
struct SaveResult {
  engine::save::flow::SaveOutcome outcome;
  engine::OutputView output;
  std::vector<engine::FileView> files;
  bool close_window = false;
};

// Where the folder dialog opens.
enum class FolderStart : std::uint8_t { Current, Documents };

// What Settings → Language and Home's picker show.
struct LanguageView {
  engine::settings::UiLanguage setting = engine::settings::UiLanguage::System;
  // The language the choice means on this computer.
  core::Lang lang = core::Lang::En;
  // A language was ever chosen; until then Home asks first.
  bool chosen = false;
  // The language System gives here.
  core::Lang system = core::Lang::En;
  // The pseudo-language is on (never saved).
  bool pseudo = false;

  friend bool operator==(const LanguageView&, const LanguageView&) = default;
};

// What `window_close` did.
enum class CloseOutcome : std::uint8_t { Closed, AskDiscard };

// How this system gets the right-click item.
enum class Mechanism : std::uint8_t { None, Registry, Services };
// Where the system shows the item.
enum class Placement : std::uint8_t { MainMenu, MoreOptions };

// What the page shows of the right-click item.
struct RightClickView {
  bool supported = false;
  Mechanism mechanism = Mechanism::None;
  // Home asks (first launch, never answered).
  bool ask_consent = false;
  bool enabled = false;
  // The file types it covers, as ".md".
  std::vector<std::string> extensions;
  // Where the system shows it while it's on.
  std::optional<Placement> placement;

  friend bool operator==(const RightClickView&, const RightClickView&) = default;
};

// The payloads of the events that carry nothing (written as null).
struct AppOpenSettings {};
struct AppOpenAbout {};
struct AppCloseRequested {};

}  // namespace pilvar::desktop
