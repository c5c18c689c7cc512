#pragma once
// The program's start: the setup step the window shell runs once when its
// loop is ready, and `run`, which assembles the window shell and hands it
// the main thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pilvar/desktop/shell.hpp"
#include "pilvar/engine/clipboard.hpp"

namespace pilvar::desktop {

class App;

// The process's arguments (the program's name first) and its working
// folder, as the setup step reads them for launch paths.
struct Launch {
  std::vector<std::string> args;
  std::filesystem::path cwd;
  // The launch's paths when they went to the gather thread already, before
  // the setup (`intake::start_early`): the setup then reads no paths from
  // `args`.
  std::optional<std::vector<std::filesystem::path>> sent;
};

// Creates the folders, crash records, settings, language, job manager,
// menu and application state, starts the warm-up and intake threads (or
// takes the intake thread started early), and opens the launch paths or
// the home window. A failure stops the program.
// `clipboard` is the system's clipboard, which the window shell provides.
shell::Status setup(App& app, const Launch& launch, std::shared_ptr<engine::clipboard::ClipboardSource> clipboard);

// The application's support folder (the user's configuration folder joined
// with "com.pilvar.app"); none without a home folder.
std::optional<std::filesystem::path> support_dir();

}  // namespace pilvar::desktop
