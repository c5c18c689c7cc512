// The program's entry: the crash hook first, so that any fault after it
// leaves its record; then the window shell takes over the main thread.

#include "pilvar/desktop/gtk/run.hpp"
#include "pilvar/engine/crash.hpp"

int main(int argc, char** argv) {
  pilvar::engine::crash::install_hook();
  return pilvar::desktop::gtk::run(argc, argv);
}
