#pragma once
// Character references in HTML text written inside Markdown: "&amp;",
// "&#233;", "&#xE9;". References that cannot be read stay as written, so
// decoding never fails.

#include <string>
#include <string_view>

namespace pilvar::emit::markdown::html::entities {

// The text with its character references replaced. A reference needs its
// closing ";" and a name of at most 32 characters: the legacy short forms
// ("&amp", "&copy") stay as written.
// Numeric references: up to 7 decimal or 6 hexadecimal digits (a leading
// "+" counts among them); zero, or "&#x;" with no digits, gives U+FFFD; a
// surrogate or a value past U+10FFFF stays as written.
std::string decode(std::string_view text);

}  // namespace pilvar::emit::markdown::html::entities
