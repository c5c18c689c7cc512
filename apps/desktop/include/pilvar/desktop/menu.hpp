#pragma once
// The menu bar of every window: File, Edit, View and Help, labelled from
// the message catalogue in the interface language and built again, whole,
// when the language changes. Three items are the program's own (About,
// Settings, Quit) and reach `handle_event` by their ids; the others are
// edit and window commands the window shell carries out by their role.

#include <string_view>
#include <vector>

#include "pilvar/core/lang.hpp"
#include "pilvar/desktop/shell.hpp"

namespace pilvar::desktop {

class App;

namespace menu {

// The ids of the program's own items.
inline constexpr std::string_view kOpenAbout = "open-about";
inline constexpr std::string_view kOpenSettings = "open-settings";
inline constexpr std::string_view kQuit = "quit";

// Ctrl+, and Ctrl+Q.
inline constexpr std::string_view kSettingsAccelerator = "<Primary>comma";
inline constexpr std::string_view kQuitAccelerator = "<Primary>q";

// The roles of the items the window shell carries out itself: the web
// view's editing commands and the window's own operations.
namespace role {
inline constexpr std::string_view kUndo = "undo";
inline constexpr std::string_view kRedo = "redo";
inline constexpr std::string_view kCut = "cut";
inline constexpr std::string_view kCopy = "copy";
inline constexpr std::string_view kPaste = "paste";
inline constexpr std::string_view kSelectAll = "select_all";
inline constexpr std::string_view kCloseWindow = "close_window";
inline constexpr std::string_view kFullscreen = "fullscreen";
inline constexpr std::string_view kMinimize = "minimize";
inline constexpr std::string_view kZoom = "zoom";
}  // namespace role

// The whole menu bar in `lang`: File (Close Window, Quit), Edit (Undo,
// Redo, Cut, Copy, Paste, Select All, Settings), View (Toggle Full Screen,
// Minimize, Zoom) and Help (About), with separators between groups. The
// caller installs it (`shell::MenuHost::install`).
std::vector<shell::MenuItem> build(core::Lang lang);

// The close-window item labelled in `lang`.
shell::MenuItem close_window_item(core::Lang lang);

// The handler of the menu's own items, on the main thread. About and
// Settings send "app://open-about" or "app://open-settings" to the focused
// (else the last focused) window, or bring a window to the front when
// there is none. Quit sets the quit flag and asks every window to close
// (or exits at once when none is open). Other ids do nothing.
void handle_event(App& app, std::string_view item_id);

// The page held the window's close back to ask about edits nobody saved
// (window_close answered AskDiscard): a quit under way stops, so that if the
// person keeps the window, closing it later follows the keep-running
// setting again; the window's record remembers it. Answers whether a quit
// was under way.
bool hold_quit(App& app, std::string_view label);

// The window closes after all (window_close goes ahead): a quit that its
// close held back goes on.
void resume_quit(App& app, std::string_view label);

}  // namespace menu
}  // namespace pilvar::desktop
