#pragma once
// How the operating system started the program. A desktop session on Linux
// starts the program the same way whether the user clicked it or opened
// files with it, so the kind stays unknown here: the setup step then opens
// the home window at once unless launch paths came, and files that the
// system hands over later open their own job window.

#include <cstdint>
#include <string_view>

namespace pilvar::shell::launch {

enum class LaunchKind : std::uint8_t { Unknown = 0, Normal = 1, ForWork = 2 };

std::string_view to_string(LaunchKind kind);

// Installs what observes the launch; called once, before the window shell
// is built. Nothing reports the kind on Linux, so nothing is installed.
void watch_launch();

// The kind recorded so far.
LaunchKind launched();

}  // namespace pilvar::shell::launch
