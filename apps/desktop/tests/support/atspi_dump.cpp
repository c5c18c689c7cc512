// Prints the menu bars and titles of one process's windows as the
// accessibility bus shows them, one line each: "frame TITLE" for a window,
// then "menu TITLE" for each menu of its menu bar. Given a menu's title and
// an item's, it instead activates that item of the first window's menu bar
// as a person choosing it would, and prints "activated". The Xvfb tests run it as a
// child on their own session bus, so that the accessibility client's
// process-wide connection never outlives a test's bus.

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

struct Unref {
  void operator()(AtspiAccessible* accessible) const { g_object_unref(accessible); }
};
using Accessible = std::unique_ptr<AtspiAccessible, Unref>;

struct GFree {
  void operator()(gchar* text) const { g_free(text); }
};

std::string name_of(AtspiAccessible* accessible) {
  const std::unique_ptr<gchar, GFree> name(atspi_accessible_get_name(accessible, nullptr));
  return name ? name.get() : "";
}

// The first menu bar below `parent`, looking through the containers a
// window holds it in but not into the page; none when there is none.
Accessible menu_bar(AtspiAccessible* parent, int depth) {
  const gint count = atspi_accessible_get_child_count(parent, nullptr);
  for (gint i = 0; i < count; ++i) {
    Accessible child(atspi_accessible_get_child_at_index(parent, i, nullptr));
    if (!child) continue;
    const AtspiRole role = atspi_accessible_get_role(child.get(), nullptr);
    if (role == ATSPI_ROLE_MENU_BAR) return child;
    if (depth < 4 && (role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_PANEL))
      if (Accessible found = menu_bar(child.get(), depth + 1)) return found;
  }
  return nullptr;
}

void print_menus(AtspiAccessible* frame) {
  const Accessible bar = menu_bar(frame, 0);
  if (!bar) return;
  const gint menus = atspi_accessible_get_child_count(bar.get(), nullptr);
  for (gint m = 0; m < menus; ++m) {
    const Accessible menu(atspi_accessible_get_child_at_index(bar.get(), m, nullptr));
    if (menu) std::printf("menu %s\n", name_of(menu.get()).c_str());
  }
}

// Runs the first action of `accessible`: a click on a menu or an item.
bool act_on(AtspiAccessible* accessible) {
  AtspiAction* action = atspi_accessible_get_action_iface(accessible);
  if (action == nullptr) return false;
  const bool done = atspi_action_do_action(action, 0, nullptr);
  g_object_unref(action);
  return done;
}

// Chooses the item named `item` of the menu named `menu` as a person does:
// opens the menu, then activates the item.
bool activate(AtspiAccessible* frame, const std::string& menu, const std::string& item) {
  const Accessible bar = menu_bar(frame, 0);
  if (!bar) return false;
  const gint menus = atspi_accessible_get_child_count(bar.get(), nullptr);
  for (gint m = 0; m < menus; ++m) {
    const Accessible found(atspi_accessible_get_child_at_index(bar.get(), m, nullptr));
    if (!found || name_of(found.get()) != menu) continue;
    act_on(found.get());
    g_usleep(300 * 1000);
    const gint items = atspi_accessible_get_child_count(found.get(), nullptr);
    for (gint k = 0; k < items; ++k) {
      const Accessible entry(atspi_accessible_get_child_at_index(found.get(), k, nullptr));
      if (entry && name_of(entry.get()) == item) return act_on(entry.get());
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: %s PID [MENU ITEM]\n", argv[0]);
    return 2;
  }
  const long pid = std::strtol(argv[1], nullptr, 10);
  if (atspi_init() < 0) return 1;
  // The bus's default wait for an answer is under a second. A program busy
  // beside a loaded machine answers later, and a request taken for failed
  // is run all the same once the program gets to it: the caller, seeing
  // no "activated", would choose the item a second time.
  atspi_set_timeout(30000, 30000);
  const Accessible desktop(atspi_get_desktop(0));
  const gint apps = atspi_accessible_get_child_count(desktop.get(), nullptr);
  for (gint a = 0; a < apps; ++a) {
    const Accessible app(atspi_accessible_get_child_at_index(desktop.get(), a, nullptr));
    if (!app || atspi_accessible_get_process_id(app.get(), nullptr) != pid) continue;
    const gint frames = atspi_accessible_get_child_count(app.get(), nullptr);
    for (gint f = 0; f < frames; ++f) {
      const Accessible frame(atspi_accessible_get_child_at_index(app.get(), f, nullptr));
      if (!frame || atspi_accessible_get_role(frame.get(), nullptr) != ATSPI_ROLE_FRAME) continue;
      if (argc == 4) {
        if (!activate(frame.get(), argv[2], argv[3])) return 1;
        std::printf("activated\n");
        return 0;
      }
      std::printf("frame %s\n", name_of(frame.get()).c_str());
      print_menus(frame.get());
    }
  }
  return 0;
}
