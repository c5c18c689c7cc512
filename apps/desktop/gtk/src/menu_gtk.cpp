/*
 * Builds the windows' menu bars from one stored list of menus and acts on the items a person
 * chooses. `install` replaces the list and refills the bars of the host's windows, while `fill`
 * rebuilds the bar of a single window. A chosen item with an id goes to the program's menu
 * handler; one without an id runs its role on the window it belongs to.
 */
#include <utility>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {

// Belongs to the item's signal connection and is freed with it, as when `fill` destroys the old
// items. It holds the label instead of the window, so an item whose window has left the host does
// nothing.
struct Activation {
  GtkWindowHost* host;
  std::string label;
  std::string id;
  std::string role;
};

// The roles the window shell carries out itself, on the window whose menu
// was used.
void run_role(WebWindow& window, const std::string& role) {
  WebKitWebView* view = window.view();
  GtkWindow* gtk_window = window.window();
  if (!view || !gtk_window) return;
  if (role == "undo") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
  else if (role == "redo") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
  else if (role == "cut") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
  else if (role == "copy") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
  else if (role == "paste") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
  else if (role == "select_all") webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
  else if (role == "close_window") gtk_window_close(gtk_window);
  else if (role == "minimize") gtk_window_iconify(gtk_window);
  else if (role == "zoom") {
    if (gtk_window_is_maximized(gtk_window)) gtk_window_unmaximize(gtk_window);
    else gtk_window_maximize(gtk_window);
  } else if (role == "fullscreen") {
    // There is no native window until the widget is realized; that counts as not fullscreen.
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(gtk_window));
    const bool full = native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_FULLSCREEN);
    if (full) gtk_window_unfullscreen(gtk_window);
    else gtk_window_fullscreen(gtk_window);
  }
}

void on_activate(GtkMenuItem*, gpointer data) {
  const auto& activation = *static_cast<Activation*>(data);
  if (!activation.id.empty()) {
    if (const auto& handler = activation.host->handlers().menu) handler(activation.id);
    return;
  }
  auto window = activation.host->find(activation.label);
  if (window) run_role(static_cast<WebWindow&>(*window), activation.role);
}

GtkWidget* item_of(const shell::MenuItem& item, WebWindow& window, GtkWindowHost& host) {
  if (item.separator) return gtk_separator_menu_item_new();
  GtkWidget* widget = gtk_menu_item_new_with_mnemonic(item.label.c_str());
  // An item with children just opens its submenu: its id, role and accelerator aren't read.
  if (!item.children.empty()) {
    GtkWidget* submenu = gtk_menu_new();
    gtk_menu_set_accel_group(GTK_MENU(submenu), window.accels());
    for (const auto& child : item.children)
      gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item_of(child, window, host));
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
    return widget;
  }
  auto* activation = new Activation{&host, window.label(), item.id, item.role};
  g_signal_connect_data(widget, "activate", G_CALLBACK(on_activate), activation,
                        [](gpointer data, GClosure*) { delete static_cast<Activation*>(data); }, GConnectFlags{});
  if (!item.accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(item.accelerator.c_str(), &key, &modifiers);
    // The parser gives key 0 for text it can't read, and the item then works without a shortcut.
    // "<Control>q" gives the q key with the Control modifier.
    if (key != 0) gtk_widget_add_accelerator(widget, "activate", window.accels(), key, modifiers, GTK_ACCEL_VISIBLE);
  }
  return widget;
}

}  // namespace

shell::Status GtkMenuHost::install(const std::vector<shell::MenuItem>& menus) {
  {
    // The lock must end before `call`: `fill` takes the same mutex on the main thread while this
    // thread waits for it, so holding on would hang both.
    std::lock_guard lock(mutex_);
    menus_ = menus;
  }
  host_.loop().call([&] {
    for (const auto& window : host_.all()) fill(static_cast<WebWindow&>(*window));
  });
  return {};
}

void GtkMenuHost::fill(WebWindow& window) {
  GtkWidget* bar = window.menu_bar();
  if (!bar) return;
  // This list is a copy of the bar's children, so destroying them while walking it is sound. Their
  // accelerators go with them, and a refill doesn't leave two items on one shortcut.
  GList* old = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList* child = old; child; child = child->next) gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(old);
  std::vector<shell::MenuItem> menus;
  {
    std::lock_guard lock(mutex_);
    menus = menus_;
  }
  for (const auto& menu : menus) gtk_menu_shell_append(GTK_MENU_SHELL(bar), item_of(menu, window, host_));
  gtk_widget_show_all(bar);
}

}  // namespace pilvar::desktop::gtk
