#include "pilvar/shell/desktop_entry.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include <gio/gio.h>
#include <glib.h>

#include "pilvar/engine/save/atomic.hpp"

namespace pilvar::shell::desktop_entry {

using selvo::utils::Expected;
using selvo::utils::unexpected;

namespace {

struct KeyFileUnref {
  void operator()(GKeyFile* file) const { g_key_file_unref(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileUnref>;

struct GFree {
  void operator()(void* memory) const { g_free(memory); }
};
using OwnedText = std::unique_ptr<gchar, GFree>;

struct StrvFree {
  void operator()(gchar** list) const { g_strfreev(list); }
};
using OwnedList = std::unique_ptr<gchar*, StrvFree>;

struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using OwnedError = std::unique_ptr<GError, ErrorFree>;

constexpr const char* kEntryGroup = "Desktop Entry";
constexpr const char* kAssociationsGroup = "Added Associations";

// Extensions that the MIME database gives to a format the program does not
// read ("ts" is a Qt translation or an MPEG transport stream there, "vb" a
// game cartridge): the entry lists instead the types that file managers
// assign to the program's own files of that name, if any.
struct NamedElsewhere {
  std::string_view extension;
  std::span<const std::string_view> types;
};
constexpr std::string_view kTypeScriptTypes[] = {"text/x-typescript", "application/typescript"};
constexpr NamedElsewhere kNamedElsewhere[] = {{"ts", kTypeScriptTypes}, {"vb", {}}};

// Whether a type the database guessed from a name is one the program reads:
// text of any kind, pictures, PDF documents and e-books. Anything else means
// the extension names another format on this system.
bool readable_format(const gchar* content_type, std::string_view mime) {
  return g_content_type_is_a(content_type, "text/plain") || mime.starts_with("image/") ||
         mime == "application/pdf" || mime == "application/epub+zip";
}

std::string action_group() { return "Desktop Action " + std::string(kActionId); }

std::filesystem::path entry_file(const Places& places) { return places.applications / kDesktopId; }

// The theme's size folder for pictures that scale to any size.
std::filesystem::path icon_file(const Places& places) {
  return places.icons / "scalable" / "apps" / (std::string(kIconName) + ".svg");
}

std::filesystem::path home_joined(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  // Relative values are invalid for these variables and are ignored.
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home != nullptr ? home : g_get_home_dir()) / fallback;
}

// The executable as one argument of an Exec line: quoted, with the
// characters that quoting reserves escaped, and "%" doubled because it
// starts a field code.
std::string exec_argument(const std::filesystem::path& executable) {
  std::string quoted = "\"";
  for (const char c : executable.string()) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

// A key file read from `path`; empty when there is none. Other failures to
// read are errors, so that a file we could not parse is never replaced by
// a shorter one.
Expected<KeyFile, std::error_code> load(const std::filesystem::path& path) {
  KeyFile file(g_key_file_new());
  GError* raw = nullptr;
  const auto flags = static_cast<GKeyFileFlags>(G_KEY_FILE_KEEP_COMMENTS | G_KEY_FILE_KEEP_TRANSLATIONS);
  if (g_key_file_load_from_file(file.get(), path.c_str(), flags, &raw)) return file;
  const OwnedError error(raw);
  if (error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_NOENT) return KeyFile(g_key_file_new());
  if (error->domain == G_FILE_ERROR && error->code == G_FILE_ERROR_ACCES)
    return unexpected(std::make_error_code(std::errc::permission_denied));
  if (error->domain == G_KEY_FILE_ERROR) return unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return unexpected(std::make_error_code(std::errc::io_error));
}

Expected<void, std::error_code> save(GKeyFile* file, const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return unexpected(error);
  gsize size = 0;
  const OwnedText data(g_key_file_to_data(file, &size, nullptr));
  return engine::save::atomic::write_atomic(path, std::string_view(data.get(), size),
                                            engine::save::atomic::Mode::Replace);
}

bool ours(GKeyFile* file) { return g_key_file_get_boolean(file, kEntryGroup, kMarkerKey.data(), nullptr) != FALSE; }

std::vector<std::string> string_list(GKeyFile* file, const char* group, const char* key) {
  std::vector<std::string> values;
  const OwnedList list(g_key_file_get_string_list(file, group, key, nullptr, nullptr));
  if (list)
    for (gchar** value = list.get(); *value != nullptr; ++value) values.emplace_back(*value);
  return values;
}

void set_string_list(GKeyFile* file, const char* group, const char* key, const std::vector<std::string>& values) {
  std::vector<const gchar*> pointers;
  pointers.reserve(values.size());
  for (const std::string& value : values) pointers.push_back(value.c_str());
  g_key_file_set_string_list(file, group, key, pointers.data(), pointers.size());
}

}  // namespace

Places Places::of_user() {
  return {home_joined("XDG_DATA_HOME", ".local/share") / "applications",
          home_joined("XDG_CONFIG_HOME", ".config") / "mimeapps.list",
          home_joined("XDG_DATA_HOME", ".local/share") / "icons" / "hicolor"};
}

std::vector<std::string> mime_types_of(const std::vector<std::string_view>& extensions) {
  std::vector<std::string> types;
  std::unordered_set<std::string> seen;
  const auto add = [&](std::string type) {
    if (seen.insert(type).second) types.push_back(std::move(type));
  };
  for (const std::string_view extension : extensions) {
    const auto override = std::find_if(std::begin(kNamedElsewhere), std::end(kNamedElsewhere),
                                       [&](const NamedElsewhere& entry) { return entry.extension == extension; });
    if (override != std::end(kNamedElsewhere)) {
      for (const std::string_view type : override->types) add(std::string(type));
      continue;
    }
    const std::string name = "file." + std::string(extension);
    gboolean uncertain = FALSE;
    const OwnedText content_type(g_content_type_guess(name.c_str(), nullptr, 0, &uncertain));
    if (!content_type || g_content_type_is_unknown(content_type.get())) continue;
    const OwnedText mime(g_content_type_get_mime_type(content_type.get()));
    if (!mime || !readable_format(content_type.get(), mime.get())) continue;
    add(mime.get());
  }
  return types;
}

Expected<void, std::error_code> install(const Places& places, const Entry& entry) {
  const std::filesystem::path path = entry_file(places);
  auto existing = load(path);
  if (!existing) return unexpected(existing.error());
  // Someone else's entry under our name is theirs to keep.
  if (g_key_file_has_group(existing->get(), kEntryGroup) && !ours(existing->get()))
    return unexpected(std::make_error_code(std::errc::file_exists));

  // The icon before the entry, so that a desktop that reads the new entry
  // finds the icon it names.
  const bool has_icon = !entry.icon_svg.empty();
  if (has_icon) {
    const std::filesystem::path icon = icon_file(places);
    std::error_code error;
    std::filesystem::create_directories(icon.parent_path(), error);
    if (error) return unexpected(error);
    if (auto written = engine::save::atomic::write_atomic(icon, entry.icon_svg, engine::save::atomic::Mode::Replace);
        !written)
      return written;
  }

  const KeyFile file(g_key_file_new());
  const std::string exec = exec_argument(entry.executable) + " %F";
  const std::string action = action_group();
  g_key_file_set_string(file.get(), kEntryGroup, "Type", "Application");
  g_key_file_set_string(file.get(), kEntryGroup, "Version", "1.5");
  g_key_file_set_string(file.get(), kEntryGroup, "Name", "Pilvar");
  g_key_file_set_string(file.get(), kEntryGroup, "GenericName", "PDF Maker");
  g_key_file_set_string(file.get(), kEntryGroup, "Comment", entry.comment.c_str());
  g_key_file_set_string(file.get(), kEntryGroup, "Exec", exec.c_str());
  if (has_icon) g_key_file_set_string(file.get(), kEntryGroup, "Icon", std::string(kIconName).c_str());
  g_key_file_set_boolean(file.get(), kEntryGroup, "Terminal", FALSE);
  g_key_file_set_boolean(file.get(), kEntryGroup, "StartupNotify", TRUE);
  g_key_file_set_string(file.get(), kEntryGroup, "Categories", "Office;Utility;");
  set_string_list(file.get(), kEntryGroup, "MimeType", entry.mime_types);
  set_string_list(file.get(), kEntryGroup, "Actions", {std::string(kActionId)});
  g_key_file_set_boolean(file.get(), kEntryGroup, kMarkerKey.data(), TRUE);
  g_key_file_set_string(file.get(), action.c_str(), "Name", entry.action_name.c_str());
  g_key_file_set_locale_string(file.get(), action.c_str(), "Name", "es", entry.action_name_es.c_str());
  g_key_file_set_string(file.get(), action.c_str(), "Exec", exec.c_str());
  if (auto saved = save(file.get(), path); !saved) return saved;

  auto associations = load(places.mimeapps);
  if (!associations) return unexpected(associations.error());
  bool changed = false;
  for (const std::string& type : entry.mime_types) {
    std::vector<std::string> ids = string_list(associations->get(), kAssociationsGroup, type.c_str());
    if (std::find(ids.begin(), ids.end(), kDesktopId) != ids.end()) continue;
    ids.emplace_back(kDesktopId);
    set_string_list(associations->get(), kAssociationsGroup, type.c_str(), ids);
    changed = true;
  }
  if (!changed) return {};
  return save(associations->get(), places.mimeapps);
}

Expected<void, std::error_code> remove(const Places& places) {
  // The entry first: once it is gone the item is off, and an id left in
  // the associations names nothing.
  const std::filesystem::path path = entry_file(places);
  auto entry = load(path);
  if (!entry) return unexpected(entry.error());
  if (ours(entry->get())) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) return unexpected(error);
    // The icon went in with our entry, so it goes with it.
    std::filesystem::remove(icon_file(places), error);
    if (error) return unexpected(error);
  }

  auto associations = load(places.mimeapps);
  if (!associations) return unexpected(associations.error());
  bool changed = false;
  const OwnedList keys(g_key_file_get_keys(associations->get(), kAssociationsGroup, nullptr, nullptr));
  if (keys) {
    for (gchar** key = keys.get(); *key != nullptr; ++key) {
      std::vector<std::string> ids = string_list(associations->get(), kAssociationsGroup, *key);
      if (std::erase(ids, std::string(kDesktopId)) == 0) continue;
      changed = true;
      if (ids.empty())
        g_key_file_remove_key(associations->get(), kAssociationsGroup, *key, nullptr);
      else
        set_string_list(associations->get(), kAssociationsGroup, *key, ids);
    }
  }
  if (!changed) return {};
  // A group we emptied would stay behind as a bare header.
  gsize left = 0;
  const OwnedList rest(g_key_file_get_keys(associations->get(), kAssociationsGroup, &left, nullptr));
  if (left == 0) g_key_file_remove_group(associations->get(), kAssociationsGroup, nullptr);
  return save(associations->get(), places.mimeapps);
}

bool installed(const Places& places) {
  auto entry = load(entry_file(places));
  if (!entry || !ours(entry->get())) return false;
  return g_key_file_has_group(entry->get(), action_group().c_str()) != FALSE;
}

}  // namespace pilvar::shell::desktop_entry
