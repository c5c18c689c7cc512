/*
 * Opens paths and URIs with the desktop's default application, and shows a file in the file
 * manager over D-Bus. Paths are first turned into file URIs; when the file manager gives no
 * answer, the parent folder is opened instead.
 */
#include <gio/gio.h>

#include "gtk_shell.hpp"

namespace pilvar::desktop::gtk {

namespace {

std::string uri_of(const std::filesystem::path& path) {
  GText uri(g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr));
  return uri ? uri.get() : "";
}

shell::Status launch_uri(const std::string& uri) {
  GErrorOwner error;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
    return selvo::utils::unexpected(shell::Error{error.message()});
  return {};
}

shell::Status launch_default(const std::filesystem::path& path) {
  const auto uri = uri_of(path);
  if (uri.empty()) return selvo::utils::unexpected(shell::Error{"the path can't be written as a URI"});
  return launch_uri(uri);
}

}  // namespace

shell::Status GioOpener::open_uri(std::string_view uri) { return launch_uri(std::string(uri)); }

shell::Status GioOpener::open_path(const std::filesystem::path& path) { return launch_default(path); }

shell::Status GioOpener::reveal_path(const std::filesystem::path& path) {
  GErrorOwner error;
  auto bus = GPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
  if (bus) {
    const auto uri = uri_of(path);
    const gchar* uris[] = {uri.c_str(), nullptr};
    GErrorOwner call_error;
    // Blocks the calling thread for up to 5000 ms. An error here isn't reported to the caller but
    // leads to the fallback below.
    GVariant* answer = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        call_error.out());
    if (answer) {
      g_variant_unref(answer);
      return {};
    }
  }
  // No file manager answers: open the folder instead.
  return launch_default(path.parent_path());
}

}  // namespace pilvar::desktop::gtk
