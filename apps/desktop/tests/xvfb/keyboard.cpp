// Keys pressed on the display as a person's keyboard presses them, through
// the display server's test extension: they reach the program's window (and
// its menu accelerators) the way real key presses do, which a driver's
// key actions, delivered to the page alone, do not. Xlib stays in this file.

#include "keyboard.hpp"

#include <string>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pilvar::desktop::testing {

bool press_keys(const std::string& display_name, const std::vector<std::string>& keys) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  // Without a window manager the focus follows the pointer: over the
  // program's window, which opens at the display's corner.
  XTestFakeMotionEvent(display, -1, 200, 200, CurrentTime);
  XSync(display, False);
  std::vector<KeyCode> codes;
  for (const std::string& key : keys) {
    const KeySym symbol = XStringToKeysym(key.c_str());
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
    if (code == 0) {
      XCloseDisplay(display);
      return false;
    }
    codes.push_back(code);
  }
  for (const KeyCode code : codes) XTestFakeKeyEvent(display, code, True, CurrentTime);
  for (auto code = codes.rbegin(); code != codes.rend(); ++code) XTestFakeKeyEvent(display, *code, False, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

}  // namespace pilvar::desktop::testing
