#pragma once
// The user's folders the commands start from, read from the environment at
// each call (the commands' tests give their own).

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace pilvar::desktop::commands::places {

// None when the environment names no home folder.
inline std::optional<std::filesystem::path> home() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(home);
}

// Where folder dialogs open by default: Documents in the home folder, or an
// empty path (the dialog's own choice) without a home folder.
inline std::filesystem::path documents() {
  const auto dir = home();
  return dir ? *dir / "Documents" : std::filesystem::path();
}

}  // namespace pilvar::desktop::commands::places
