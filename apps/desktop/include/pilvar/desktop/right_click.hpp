#pragma once
// The right-click entry "Save as PDF with Pilvar": on Linux the program's
// desktop entry with that action and the MIME associations that offer it
// for the file types the program reads. It is installed only when the user
// turns it on, and its status reports what is really installed.

#include "pilvar/desktop/error.hpp"
#include "pilvar/desktop/views.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::desktop {

class App;

namespace right_click {

// The entry's state from the settings and the installed files.
RightClickView status(App& app);

// Turns the entry on (installs it) or off (removes it) and stores the
// choice, under the right-click lock; answers the status afterwards, or the
// error of the install ("shell.register"), the removal ("shell.unregister")
// or the settings file, in the language in use.
selvo::utils::Expected<RightClickView, error::AppError> set(App& app, bool enabled);

// At the end of the setup step: an entry the user turned on is written
// again, so that it runs this executable and is there even if its files
// were removed; nothing is installed without the user's answer. A failure
// is logged.
void record_on_start(App& app);

}  // namespace right_click
}  // namespace pilvar::desktop
