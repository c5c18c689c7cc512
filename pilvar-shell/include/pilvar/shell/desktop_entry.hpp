#pragma once
// The right-click entry of Linux desktops: the program's desktop entry
// "com.pilvar.app.desktop" (the one the build writes beside the program,
// with the action "Save as PDF with Pilvar") in the user's applications
// folder, the program's icon in the user's icon theme, where desktops look
// up the entry's Icon name, and the user's MIME associations that offer it
// for the file types it opens. It is written only when the user turns the
// entry on, and removed again when they turn it off; removal touches
// nothing the program did not write.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "selvo/utils/expected.hpp"

namespace pilvar::shell::desktop_entry {

// The desktop file's name, which is also its desktop id.
inline constexpr std::string_view kDesktopId = "com.pilvar.app.desktop";
// The action's id inside the desktop file.
inline constexpr std::string_view kActionId = "save-as-pdf";
// The icon's name in the icon theme, which the entry's Icon line gives.
inline constexpr std::string_view kIconName = "com.pilvar.app";
// The key that marks the files written by the program.
inline constexpr std::string_view kMarkerKey = "X-Pilvar-Right-Click";

// Where the entry and the associations go.
struct Places {
  // The user's applications folder: "applications" in the user's data
  // folder.
  std::filesystem::path applications;
  // The user's "mimeapps.list": in the user's configuration folder.
  std::filesystem::path mimeapps;
  // The user's part of the fallback icon theme, which every icon theme
  // inherits: "icons/hicolor" in the user's data folder.
  std::filesystem::path icons;

  // From XDG_DATA_HOME and XDG_CONFIG_HOME (else ~/.local/share and
  // ~/.config), read anew on every call.
  static Places of_user();
};

// What the entry says.
struct Entry {
  // The program to run, as an absolute path.
  std::filesystem::path executable;
  // The action's name in English and in Spanish.
  std::string action_name;
  std::string action_name_es;
  std::string comment;
  // The file types the entry is offered for, without repeats.
  std::vector<std::string> mime_types;
  // The program's icon as SVG, installed as the theme's scalable icon
  // under kIconName; empty: the entry names no icon.
  std::string icon_svg;
};

// The MIME types of file-name extensions (without the dot), in their order
// and without repeats, from the system's MIME database; extensions it does
// not know, or gives to a format the program does not read, are left out,
// and the few whose database name belongs to another format bring the types
// file managers assign to the program's files instead.
std::vector<std::string> mime_types_of(const std::vector<std::string_view>& extensions);

// Writes the icon and the desktop file, replacing earlier ones of ours, and
// adds the desktop id to the associations of each of its types.
selvo::utils::Expected<void, std::error_code> install(const Places& places, const Entry& entry);
// Removes our desktop file with its icon and our desktop id from the
// associations; a desktop file that is not ours is left alone, and so is
// the icon beside it.
selvo::utils::Expected<void, std::error_code> remove(const Places& places);
// Whether our desktop file with its action is there.
bool installed(const Places& places);

}  // namespace pilvar::shell::desktop_entry
