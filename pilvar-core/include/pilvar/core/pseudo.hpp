#pragma once
// The pseudo-language of development builds: English texts made visibly
// foreign and longer, so that untranslated and cramped texts stand out.

#include <string>
#include <string_view>

namespace pilvar::core::i18n::pseudo {

// Bracketed, with twenty ASCII letters accented outside `{...}` placeholders
// and padded with tildes (35 % of the length, rounded up).
std::string transform(std::string_view text);

}  // namespace pilvar::core::i18n::pseudo
