#pragma once
// The program's start on GTK and WebKitGTK: logging, the window shell and
// its handlers, and the event loop on the calling (main) thread. Returns the
// process's exit status once the loop has ended; a second launch hands its
// arguments to the running instance and returns at once.

namespace pilvar::desktop::gtk {

int run(int argc, char** argv);

}  // namespace pilvar::desktop::gtk
