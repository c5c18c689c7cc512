#pragma once
// Trimming and blank tests by the Unicode White_Space property, as every
// trim of these documents is meant (not ASCII blanks only).

#include "pilvar/core/utf8.hpp"

namespace pilvar::emit::detail {

using core::utf8::is_blank;
using core::utf8::trim;

}  // namespace pilvar::emit::detail
