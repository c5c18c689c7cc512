#pragma once
// The right-click entry "Save as PDF with Pilvar": on Linux the program's
// desktop entry with that action and the MIME associations that offer it
// for the file types the program reads. It is installed only when the user
// turns it on, and its status reports what is really installed.

#include <optional>
#include <string>
#include <vector>

#include "pilvar/desktop/error.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class AppState;

// How this system gets the menu item.
enum class Mechanism { None, Registry, Services };
// Where the system shows the item.
enum class Placement { MainMenu, MoreOptions };

// What the page shows: Home's question, and the Settings switch.
struct RightClickView {
  bool supported = true;
  Mechanism mechanism = Mechanism::Registry;
  // Home asks: the user never answered.
  bool ask_consent = false;
  // The entry is installed.
  bool enabled = false;
  // The file types it covers, as ".md".
  std::vector<std::string> extensions;
  std::optional<Placement> placement;

  friend bool operator==(const RightClickView&, const RightClickView&) = default;
};

namespace right_click {

// The entry's state from the settings and the installed files.
RightClickView status(AppState& app);

// Turns the entry on (installs it) or off (removes it) and stores the
// choice, under the right-click lock; answers the status afterwards, or the
// error of the install ("shell.register"), the removal ("shell.unregister")
// or the settings file, in the language in use.
selvo::utils::Expected<RightClickView, AppError> set(AppState& app, bool enabled);

// At the end of the setup step: an entry the user turned on is installed
// again when its files are gone or name another program; nothing is
// installed without the user's answer. Failures are logged.
void record_on_start(AppState& app);

}  // namespace right_click
}  // namespace pilvar::desktop
