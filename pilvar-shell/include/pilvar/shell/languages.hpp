#pragma once
// The user's preferred interface languages as the system states them.

#include <optional>
#include <string>
#include <vector>

namespace pilvar::shell {

// The locale names the user prefers for messages, most preferred first,
// read anew on every call (GLib's language names: LANGUAGE, then LC_ALL,
// LC_MESSAGES and LANG, each expanded into its variants and ending in "C").
std::vector<std::string> preferred_languages();

// The user's locale as a tag ("es_MX.UTF-8"): the most preferred one, none
// when that is the plain "C" or "POSIX" locale.
std::optional<std::string> system_locale();

}  // namespace pilvar::shell
