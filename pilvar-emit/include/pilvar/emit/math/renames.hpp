#pragma once
// Brings translated markup to the symbol names this Selvo knows, and drops
// spaces between a bar and a letter or digit so that |x| stays one group.

#include <optional>
#include <string>
#include <string_view>

namespace pilvar::emit::math::renames {

// The new name of a symbol the translator may write under an old one.
std::optional<std::string_view> renamed(std::string_view name);

// `text` with the renames and space deletions made.
std::string apply(std::string_view text);

}  // namespace pilvar::emit::math::renames
