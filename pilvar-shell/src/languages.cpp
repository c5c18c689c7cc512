#include "pilvar/shell/languages.hpp"

#include <glib.h>

namespace pilvar::shell {

std::vector<std::string> preferred_languages() {
  std::vector<std::string> names;
  // GLib recomputes the list whenever the variables it reads have changed.
  for (const gchar* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return names;
}

std::optional<std::string> system_locale() {
  const std::vector<std::string> names = preferred_languages();
  if (names.empty() || names.front() == "C" || names.front() == "POSIX") return std::nullopt;
  return names.front();
}

}  // namespace pilvar::shell
