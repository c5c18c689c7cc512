// A window manager's part for the desktop tests: seeing windows map and
// closing one as its close button does. Xlib stays in this file: its
// macros (None, Bool, Status) would break other headers.

#include "window_manager.hpp"

#include <chrono>
#include <string>
#include <thread>

#include <X11/Xlib.h>

namespace pilvar::desktop::testing {

// Watches an X display for windows being mapped, reads a window's title and asks a window to
// close. MapWatch keeps one connection for its whole life, so maps queue on it between calls to
// next_mapped; it has to exist before the window of interest appears. window_title and
// ask_to_close each open a connection for the one call.
struct MapWatch::State {
  Display* display = nullptr;
};

MapWatch::MapWatch(const std::string& display_name) : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(display_name.c_str());
  if (!state_->display) return;
  XSelectInput(state_->display, DefaultRootWindow(state_->display), SubstructureNotifyMask);
  // Waits for the server to process the selection, so a window mapped after the constructor
  // returns is reported.
  XSync(state_->display, False);
}

MapWatch::~MapWatch() {
  if (state_->display) XCloseDisplay(state_->display);
}

// Returns the first qualifying window and leaves later events queued for the next call; those
// skipped on the way are dropped. Zero means no display or no such window in time, and a patience
// of zero never looks at the queue.
unsigned long MapWatch::next_mapped(std::chrono::milliseconds patience) {
  Display* display = state_->display;
  if (!display) return 0;
  const auto until = std::chrono::steady_clock::now() + patience;
  while (std::chrono::steady_clock::now() < until) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      // Menus and tooltips map windows of their own that no window manager
      // would manage.
      if (event.type == MapNotify && !event.xmap.override_redirect) return event.xmap.window;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

std::string window_title(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return "";
  Atom type = 0;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length of 1024 counts 32-bit units, so at most 4096 bytes of title are read.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(display, "UTF8_STRING", False), &type, &format, &items, &after,
                         &data) == Success &&
      data) {
    title.assign(reinterpret_cast<const char*>(data), items);
    XFree(data);
  }
  XCloseDisplay(display);
  return title;
}

bool ask_to_close(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return false;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  const Status sent = XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  XCloseDisplay(display);
  // True means the event was sent, not that the window has closed.
  return sent != 0;
}

}  // namespace pilvar::desktop::testing
