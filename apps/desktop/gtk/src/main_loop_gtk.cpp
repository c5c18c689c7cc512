#include <utility>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {

struct Posted {
  std::function<void()> task;
};

gboolean run_posted(gpointer data) {
  static_cast<Posted*>(data)->task();
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { delete static_cast<Posted*>(data); }

}  // namespace

shell::Status GtkLoop::run_on_main(std::function<void()> task) {
  // An idle source of the default context always queues, also on the main
  // thread, so that a task never runs inside its caller.
  g_idle_add_full(G_PRIORITY_DEFAULT, &run_posted, new Posted{std::move(task)}, &drop_posted);
  return {};
}

void GtkLoop::exit(int code) {
  exit_code_.store(code);
  (void)run_on_main([app = app_] { g_application_quit(G_APPLICATION(app)); });
}

void GtkLoop::hold() {
  (void)run_on_main([app = app_] { g_application_hold(G_APPLICATION(app)); });
}

void GtkLoop::release() {
  (void)run_on_main([app = app_] { g_application_release(G_APPLICATION(app)); });
}

}  // namespace pilvar::desktop::gtk
