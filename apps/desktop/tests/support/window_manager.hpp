#pragma once
// What a window manager does for the desktop tests, on a display that has
// none (tests/xvfb/window_manager.cpp): it sees top-level windows map, and
// asks one to close as its close button does. Xlib stays in that file.

#include <chrono>
#include <memory>
#include <string>

namespace pilvar::desktop::testing {

// Watches the display's top-level windows from its construction on, so
// that a window mapped right after a program starts is seen.
class MapWatch final {
 public:
  explicit MapWatch(const std::string& display_name);
  ~MapWatch();
  MapWatch(const MapWatch&) = delete;
  MapWatch& operator=(const MapWatch&) = delete;

  // The next top-level window mapped since the watch began, as the display
  // server's window id; 0 when none is mapped within the patience.
  unsigned long next_mapped(std::chrono::milliseconds patience);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The window's title as the desktop shows it (_NET_WM_NAME); empty when it
// has none or the display can't be reached.
std::string window_title(const std::string& display_name, unsigned long window);

// Sends the window the close request of a window manager's close button
// (WM_DELETE_WINDOW); false when the display can't be reached.
bool ask_to_close(const std::string& display_name, unsigned long window);

}  // namespace pilvar::desktop::testing
