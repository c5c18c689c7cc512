// Keys pressed on the display as a person's keyboard presses them, through
// the display server's test extension: they reach the program's window (and
// its menu accelerators and dialogs) the way real key presses do, which a
// driver's key actions, delivered to the page alone, do not. Xlib stays in
// this file.

#include "keyboard.hpp"

#include <cctype>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pilvar::desktop::testing {

namespace {

// Without a window manager nothing gives the newest window the keyboard:
// the pointer goes to the top window's middle and the focus with it.
void focus_top_window(Display* display) {
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return;
  for (unsigned i = count; i-- > 0;) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, children[i], &attributes)) continue;
    if (attributes.map_state != IsViewable || attributes.c_class != InputOutput || attributes.width < 50 ||
        attributes.height < 50)
      continue;
    XTestFakeMotionEvent(display, -1, attributes.x + attributes.width / 2, attributes.y + attributes.height / 2,
                         CurrentTime);
    XSetInputFocus(display, children[i], RevertToPointerRoot, CurrentTime);
    break;
  }
  if (children) XFree(children);
  XSync(display, False);
}

// The key's code, and whether it needs Shift; 0 when the display has none.
KeyCode code_of(Display* display, const std::string& name) {
  const KeySym symbol = XStringToKeysym(name.c_str());
  return symbol == NoSymbol ? 0 : XKeysymToKeycode(display, symbol);
}

}  // namespace

bool press_keys(const std::string& display_name, const std::vector<std::string>& keys) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  focus_top_window(display);
  std::vector<KeyCode> codes;
  for (const std::string& key : keys) {
    const KeyCode code = code_of(display, key);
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

bool type_text(const std::string& display_name, const std::string& text) {
  for (const char c : text) {
    std::vector<std::string> keys;
    if (std::isupper(static_cast<unsigned char>(c))) keys.push_back("Shift_L");
    switch (c) {
      case '/': keys.push_back("slash"); break;
      case '.': keys.push_back("period"); break;
      case '-': keys.push_back("minus"); break;
      case '_': keys = {"Shift_L", "underscore"}; break;
      case '~': keys = {"Shift_L", "asciitilde"}; break;
      case ' ': keys.push_back("space"); break;
      default: keys.push_back(std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(c)))));
    }
    if (!press_keys(display_name, keys)) return false;
    // A dialog's entry completes as it goes: it takes its keys one by one.
    // A slash may open a location entry, which needs longer.
    std::this_thread::sleep_for(std::chrono::milliseconds(c == '/' || c == '~' ? 600 : 60));
  }
  return true;
}

std::size_t top_window_icon_pixels(const std::string& display_name) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return 0;
  Window root = DefaultRootWindow(display);
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::size_t pixels = 0;
  const Atom icon = XInternAtom(display, "_NET_WM_ICON", False);
  if (XQueryTree(display, root, &root, &parent, &children, &count)) {
    for (unsigned i = count; i-- > 0 && pixels == 0;) {
      XWindowAttributes attributes;
      if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
      Atom type = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display, children[i], icon, 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                             &after, &data) == Success &&
          data) {
        // Width and height, then that many pixels, for each size given.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        if (items >= 2) pixels = values[0] * values[1];
        XFree(data);
      }
    }
  }
  if (children) XFree(children);
  XCloseDisplay(display);
  return pixels;
}

bool double_click(const std::string& display_name, int x, int y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
  XSync(display, False);
  for (int click = 0; click < 2; ++click) {
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
  }
  XCloseDisplay(display);
  return true;
}

}  // namespace pilvar::desktop::testing
