#pragma once
// The interface languages. The code of a language names its catalogue and
// its entry in the plural rules.

#include <cstdint>
#include <optional>
#include <string_view>

namespace pilvar::core {

enum class Lang : std::uint8_t { En, Es };

// "en" or "es".
std::string_view lang_code(Lang lang);

// The language of a code written in lower case, or nothing.
std::optional<Lang> lang_from_code(std::string_view code);

}  // namespace pilvar::core
