/*
 * Builds GTK windows that each hold one WebKit view on the program's page, and turns their signals
 * into window events for the program's handlers. The host keeps the list of open windows under a
 * mutex, and a label stored on both the GTK window and the view leads a signal back to its entry.
 * Calls on a window run on the main thread through the loop and report an error once the window is
 * destroyed. Events for the page pass through the window's listeners and reach it as evaluated
 * script. Destroying a window saves its size, detaches its object and, for the last one, may end
 * the loop.
 */
#include <cstdlib>
#include <cstring>
#include <utility>

#include <nlohmann/json.hpp>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {


shell::Error gone() { return {"the window is gone"}; }

std::string label_of(gpointer object) {
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(object), kLabelKey));
  return label ? label : "";
}

// GTK positions and sizes are in logical units, while the shell's points and sizes are in device
// pixels. Reading multiplies by this factor and set_position divides by it.
double scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Returning TRUE tells GTK the event is handled and the window stays. So a handler that answers
// false keeps the window open, and with no handler the close goes ahead.
gboolean on_delete(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto& host = *static_cast<GtkWindowHost*>(data);
  const auto& handler = host.handlers().window_event;
  if (!handler) return FALSE;
  const bool allow = handler({shell::WindowEvent::Kind::CloseRequested, label_of(widget), {}});
  return allow ? FALSE : TRUE;
}

// The size a window had while it was on screen: by the time it is
// destroyed it is hidden, and GTK then answers its default size.
constexpr const char* kWidthKey = "pilvar-width";
constexpr const char* kHeightKey = "pilvar-height";

// Keeps the latest size on the widget for on_destroy. The numbers are packed into the pointers
// themselves, so there is nothing to free, and FALSE lets GTK go on with its own handling.
gboolean on_configure(GtkWidget* widget, GdkEvent*, gpointer) {
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  g_object_set_data(G_OBJECT(widget), kWidthKey, GINT_TO_POINTER(width));
  g_object_set_data(G_OBJECT(widget), kHeightKey, GINT_TO_POINTER(height));
  return FALSE;
}

void on_destroy(GtkWidget* widget, gpointer data) {
  auto& host = *static_cast<GtkWindowHost*>(data);
  // A window that never had a configure event has no data here, which reads as 0 and saves
  // nothing.
  const int width = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kWidthKey));
  const int height = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), kHeightKey));
  if (width > 0 && height > 0) save_window_size({width, height});
  // Comes after the save because forgetting the last window can end the loop.
  host.forget(label_of(widget));
}

// Escape belongs to the page once it has loaded. Before that (the window
// maps while its page is still loading) a press would reach a page that
// has no handler yet and be lost, so the program does what the page's
// Escape does. Runs before GTK hands the key to the web view.
gboolean on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  auto& host = *static_cast<GtkWindowHost*>(data);
  auto window = host.find(label_of(widget));
  auto* web = static_cast<WebWindow*>(window.get());
  // The flag is set by listen, so the page takes over Escape with its first subscription, not at
  // the moment its document arrives.
  if (!web || web->page_holds_keys()) return FALSE;
  const auto& handler = host.handlers().window_event;
  if (!handler) return FALSE;
  // TRUE consumes the key; FALSE lets it travel on to the web view.
  return handler({shell::WindowEvent::Kind::EscapePressed, label_of(widget), {}}) ? TRUE : FALSE;
}

// Connected to both focus signals; event->in tells gaining focus from losing it.
gboolean on_focus(GtkWidget* widget, GdkEventFocus* event, gpointer data) {
  auto& host = *static_cast<GtkWindowHost*>(data);
  if (const auto& handler = host.handlers().window_event)
    handler({event->in ? shell::WindowEvent::Kind::Focused : shell::WindowEvent::Kind::Unfocused, label_of(widget),
             {}});
  return FALSE;
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer data) {
  auto& host = *static_cast<GtkWindowHost*>(data);
  // The window learns of the stop before the program does, so a handler that reacts by using the
  // window finds its state already updated.
  if (auto window = host.window_of(view)) window->page_stopped();
  if (const auto& handler = host.handlers().window_event)
    handler({shell::WindowEvent::Kind::WebProcessCrashed, label_of(view), {}});
}

// The page of a window stays the program's page: navigation elsewhere is
// refused, and so is every new window.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // Ignoring refuses the action, and returning TRUE keeps WebKit's default decision from running
    // after it.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Only the start of the URI is compared, so paths, queries and fragments under the page's
    // origin pass. A missing URI is refused.
    if (!uri || std::strncmp(uri, kPageOrigin, std::strlen(kPageOrigin)) != 0) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

// Returning no view means a script's request for a new window opens nothing.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A page loaded anew in the window (a reload, or after its web process
// stopped) listens afresh; the listeners of the page it replaces would
// have its events delivered to a page that has no handler for them.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  // Commit is the point where the new document replaces the old one. At the earlier load stages
  // the old page is still in place and its listeners still count.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  if (auto window = static_cast<GtkWindowHost*>(data)->window_of(view)) window->page_committed();
}

// The page's own close (window.close(), or a driver closing the view) is
// the ordinary close request.
void on_view_close(WebKitWebView* view, gpointer) {
  // Closing through the window raises delete-event, so on_delete can still refuse. A view outside
  // any window has a toplevel that is not a window, hence the check.
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
  if (GTK_IS_WINDOW(top)) gtk_window_close(GTK_WINDOW(top));
}

// Runs before WebKit's own handler for the signal. When the drop holds no URIs or no local files
// it returns without stopping the signal, and WebKit treats the drop as usual.
void on_drag_data(GtkWidget* view, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint, guint time,
                  gpointer host_data) {
  auto& host = *static_cast<GtkWindowHost*>(host_data);
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return;
  std::vector<std::filesystem::path> paths;
  for (gchar** uri = uris; *uri; ++uri) {
    GText path(g_filename_from_uri(*uri, nullptr, nullptr));
    if (path) paths.emplace_back(path.get());
  }
  g_strfreev(uris);
  if (paths.empty()) return;
  // WebKit would open a dropped file as a page; the files go to the
  // program instead.
  g_signal_stop_emission_by_name(view, "drag-data-received");
  // With the signal stopped, WebKit's handler no longer ends the drag, so it is ended here. FALSE
  // tells the source not to delete its data, even if the drag was a move.
  gtk_drag_finish(drag, TRUE, FALSE, time);
  if (const auto& handler = host.handlers().window_event)
    handler({shell::WindowEvent::Kind::FilesDropped, label_of(view), std::move(paths)});
}

// Builds the script that tells the page which window it is in. Dumping through JSON escapes the
// label, so quotes in it cannot break the script. For the label main, the object merged in is
// {"platform":"linux","window":"main"}, and properties already on window.__PILVAR__ are kept.
std::string bridge_script(const std::string& label) {
  const nlohmann::json globals = {{"window", label}, {"platform", "linux"}};
  return "window.__PILVAR__ = Object.assign(window.__PILVAR__ || {}, " + globals.dump() + ");";
}

}  // namespace

// --- WebWindow ---------------------------------------------------------------

template <class T, class Work>
shell::Result<T> WebWindow::with_window(Work&& work) {
  // The check and the work run in one step on the main thread, where destruction also clears
  // window_, so the window cannot vanish between them. The lambda captures by reference, so it
  // depends on call waiting for it to finish.
  return host_.loop().call([&]() -> shell::Result<T> {
    if (!window_) return selvo::utils::unexpected(gone());
    if constexpr (std::is_void_v<T>) {
      work();
      return {};
    } else {
      return work();
    }
  });
}

// Stores the pointers as given and takes no reference. They belong to the widget tree, so detach
// has to clear them when the window is destroyed.
void WebWindow::attach(GtkWindow* window, WebKitWebView* view, GtkWidget* menu_bar, GtkAccelGroup* accels) {
  window_ = window;
  view_ = view;
  menu_bar_ = menu_bar;
  accels_ = accels;
}

// Called from forget. Callers may still hold this object through a shared_ptr; from here on their
// calls find window_ null and return the error.
void WebWindow::detach() {
  window_ = nullptr;
  view_ = nullptr;
  menu_bar_ = nullptr;
  accels_ = nullptr;
  listeners_.clear();
}

// Touches view_ directly instead of going through with_window, so it belongs on the main thread.
// Events the listeners hand back as held are sent to the page before the id is returned.
std::uint64_t WebWindow::listen(std::string event) {
  page_holds_keys_ = true;
  auto listened = listeners_.listen(std::move(event));
  if (view_)
    for (const auto& held : listened.held) deliver(held.name, held.payload_json);
  return listened.id;
}

void WebWindow::unlisten(std::uint64_t id) { listeners_.unlisten(id); }

shell::Status WebWindow::set_title(std::string_view title) {
  return with_window<void>([&] { gtk_window_set_title(window_, std::string(title).c_str()); });
}
shell::Status WebWindow::unminimize() {
  return with_window<void>([&] { gtk_window_deiconify(window_); });
}
shell::Status WebWindow::show() {
  return with_window<void>([&] { gtk_widget_show(GTK_WIDGET(window_)); });
}
shell::Status WebWindow::set_focus() {
  return with_window<void>([&] { gtk_window_present(window_); });
}
shell::Result<bool> WebWindow::is_focused() {
  return with_window<bool>([&] { return gtk_window_is_active(window_) == TRUE; });
}

// At scale 2, a window GTK places at (100, 50) is reported as (200, 100).
shell::Result<shell::Point> WebWindow::outer_position() {
  return with_window<shell::Point>([&] {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window_, &x, &y);
    const double scale = scale_of(window_);
    return shell::Point{static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
  });
}

shell::Result<shell::Size> WebWindow::outer_size() {
  return with_window<shell::Size>([&] {
    GdkRectangle frame{0, 0, 0, 0};
    // The frame extents include the window manager's decorations. An unrealized window has no
    // GdkWindow yet, so its plain GTK size stands in, without decorations.
    if (GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_))) {
      gdk_window_get_frame_extents(native, &frame);
    } else {
      gtk_window_get_size(window_, &frame.width, &frame.height);
    }
    const double scale = scale_of(window_);
    return shell::Size{static_cast<std::uint32_t>(frame.width * scale), static_cast<std::uint32_t>(frame.height * scale)};
  });
}

// Tries the monitor the window is on, then the primary one, then the first of the display, and
// fails only when there is none. An unrealized window starts at the second step.
shell::Result<shell::Monitor> WebWindow::current_monitor() {
  return host_.loop().call([&]() -> shell::Result<shell::Monitor> {
    if (!window_) return selvo::utils::unexpected(gone());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
    GdkMonitor* monitor = native ? gdk_display_get_monitor_at_window(display, native) : nullptr;
    // Can be null as well, since not every display names a primary monitor.
    if (!monitor) monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return selvo::utils::unexpected(shell::Error{"the window is on no monitor"});
    GdkRectangle area;
    // The work area leaves out panels and docks. It is scaled by the monitor's own factor, so 1920
    // by 1040 at scale 2 becomes 3840 by 2080.
    gdk_monitor_get_workarea(monitor, &area);
    const double scale = gdk_monitor_get_scale_factor(monitor);
    return shell::Monitor{{{static_cast<std::int32_t>(area.x * scale), static_cast<std::int32_t>(area.y * scale)},
                           {static_cast<std::uint32_t>(area.width * scale),
                            static_cast<std::uint32_t>(area.height * scale)}},
                          scale};
  });
}

shell::Status WebWindow::set_position(shell::Point position) {
  return with_window<void>([&] {
    const double scale = scale_of(window_);
    // The cast drops fractions: x = 101 at scale 2 gives 50, which outer_position would read back
    // as 100.
    gtk_window_move(window_, static_cast<int>(position.x / scale), static_cast<int>(position.y / scale));
  });
}

shell::Status WebWindow::close() {
  // Goes through delete-event, so the program may refuse. Success means the close was asked for,
  // not that the window is gone.
  return with_window<void>([&] { gtk_window_close(window_); });
}

shell::Status WebWindow::emit(std::string_view event, std::string_view payload_json) {
  return with_window<void>([&] {
    // The listeners decide whether the event goes out now. If they decline, nothing is sent, yet
    // the call still succeeds.
    if (listeners_.offer(event, payload_json)) deliver(event, payload_json);
  });
}

// Needs a live view_, which both callers check first. The name is escaped as a JSON string, but
// the payload is pasted in as it is and must be one complete JSON value. Event tick with {"n":1}
// ends in deliver("tick", {"n":1}). The leading tests make the script do nothing on a page that
// has not defined deliver.
void WebWindow::deliver(std::string_view event, std::string_view payload_json) {
  const std::string script = "window.__PILVAR__ && window.__PILVAR__.deliver && window.__PILVAR__.deliver(" +
                             nlohmann::json(std::string(event)).dump() + ", " + std::string(payload_json) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// --- GtkWindowHost -------------------------------------------------------------

GtkWindowHost::GtkWindowHost(GtkApplication* app, GtkLoop& loop, shell::Handlers& handlers)
    : app_(app), loop_(loop), handlers_(handlers), context_(GPtr<WebKitWebContext>::adopt(webkit_web_context_new())) {
  // Done before any view exists on this context, so the first page load already finds its scheme.
  register_schemes(context_.get(), *this);
}

shell::Result<std::shared_ptr<shell::Window>> GtkWindowHost::build(const shell::WindowConfig& config) {
  // Widgets may only be made on the main thread, so a call from elsewhere repeats itself there and
  // takes this branch no further.
  if (!loop_.on_main_thread()) return loop_.call([&] { return build(config); });
  {
    // Labels are the key for find and forget, so a duplicate is refused before any widget is made.
    // The lock ends with this block; building happens only on the main thread, so no other build
    // can add the label in the meantime.
    std::lock_guard lock(mutex_);
    for (const auto& window : windows_)
      if (window->label() == config.label)
        return selvo::utils::unexpected(shell::Error{"a window labelled " + config.label + " exists already"});
  }
  GtkWidget* window = gtk_application_window_new(app_);
  // The window owns this copy of the label and frees it with itself, so the signal handlers do not
  // depend on config.
  g_object_set_data_full(G_OBJECT(window), kLabelKey, g_strdup(config.label.c_str()), g_free);
  gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
  int width = static_cast<int>(config.width);
  int height = static_cast<int>(config.height);
  // A saved size wins over the configured one. It is stored without a label, so it applies to
  // whichever window is built next.
  if (auto saved = load_window_size()) {
    width = saved->width;
    height = saved->height;
  }
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(config.min_width);
  hints.min_height = static_cast<int>(config.min_height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);

  auto content = GPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  register_channel(content.get(), *this, config.label);
  const std::string script = bridge_script(config.label);
  // Injected at document start, so the page's own scripts already find window.__PILVAR__. Frames
  // inside the page do not get it.
  WebKitUserScript* bridge = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), bridge);
  webkit_user_script_unref(bridge);

  // Only the variable's presence counts; an empty value turns automation on too.
  const bool automated = std::getenv("PILVAR_AUTOMATION") != nullptr;
  // Every window shows the program's own page: a view related to one that
  // is open shares its web process (one web process rather than one a
  // window), on the same context and so the same schemes. Each keeps its
  // own page and content manager, and with them its label and its script
  // channel. With no window open the view starts a web process of its own.
  WebKitWebView* related = nullptr;
  {
    // The pointer is used after the lock is released. That holds because windows are destroyed on
    // the main thread, which is busy here.
    std::lock_guard lock(mutex_);
    for (const auto& open : windows_)
      if ((related = open->view()) != nullptr) break;
  }
  // A related view takes its context from the view it is related to, so web-context is given only
  // when there is none.
  auto* view = WEBKIT_WEB_VIEW(
      related ? g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager", content.get(),
                             "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr)
              : g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content.get(),
                             "is-controlled-by-automation", automated ? TRUE : FALSE, nullptr));
  // Repeated on the view because scheme requests and the view's signals arrive with the view, not
  // the window.
  g_object_set_data_full(G_OBJECT(view), kLabelKey, g_strdup(config.label.c_str()), g_free);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menu_bar = gtk_menu_bar_new();
  gtk_box_pack_start(GTK_BOX(box), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkAccelGroup* accels = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accels);
  // The window holds its own reference to the group, so the pointer passed to attach below stays
  // valid while the window lives.
  g_object_unref(accels);

  // Connected before the load and the show, so no early signal is missed. Each handler gets the
  // host as a bare pointer, so the host has to outlive its windows.
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(on_key_press), this);
  g_signal_connect(window, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "close", G_CALLBACK(on_view_close), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data), this);

  auto shared = std::make_shared<WebWindow>(*this, config.label);
  // Attached before the menu is filled and before the list makes the object visible to other
  // threads.
  shared->attach(GTK_WINDOW(window), view, menu_bar, accels);
  if (menu_) menu_->fill(*shared);
  {
    std::lock_guard lock(mutex_);
    // Listed before the load starts, because on_load_changed and on_key_press look the window up
    // here and would otherwise find nothing.
    windows_.push_back(shared);
  }
  // The load goes first: it starts the web process, whose start and page
  // load are most of the wait for the first frame, while GTK realizes and
  // maps the window.
  const std::string uri = std::string(kPageOrigin) + config.page;
  webkit_web_view_load_uri(view, uri.c_str());
  gtk_widget_show_all(window);
  return std::shared_ptr<shell::Window>(shared);
}

// Returns null for an unknown label. The shared_ptr keeps the object alive even if its window is
// destroyed meanwhile.
std::shared_ptr<shell::Window> GtkWindowHost::find(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_)
    if (window->label() == label) return window;
  return nullptr;
}

// Returns a copy, so the caller can walk it without the lock while windows open and close.
std::vector<std::shared_ptr<shell::Window>> GtkWindowHost::all() {
  std::lock_guard lock(mutex_);
  return {windows_.begin(), windows_.end()};
}

std::shared_ptr<WebWindow> GtkWindowHost::window_of(WebKitWebView* view) {
  std::lock_guard lock(mutex_);
  for (const auto& window : windows_)
    if (window->view() == view) return window;
  return nullptr;
}

// Takes the window out under the lock, then detaches it and calls the handlers with the lock
// released, so a handler can call find or all without waiting on a mutex this thread holds.
void GtkWindowHost::forget(const std::string& label) {
  std::shared_ptr<WebWindow> removed;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    for (auto it = windows_.begin(); it != windows_.end(); ++it) {
      if ((*it)->label() != label) continue;
      removed = *it;
      windows_.erase(it);
      break;
    }
    last = windows_.empty();
  }
  // An unknown label ends here, with no Destroyed event and no exit.
  if (!removed) return;
  // Precedes the event, so a handler that still holds the window already gets the error from it.
  removed->detach();
  if (handlers_.window_event) handlers_.window_event({shell::WindowEvent::Kind::Destroyed, label, {}});
  // Without an exit_requested handler the last window ends the loop; with one, its false keeps the
  // program running with no windows.
  if (last && (!handlers_.exit_requested || handlers_.exit_requested())) loop_.exit(0);
}

}  // namespace pilvar::desktop::gtk
