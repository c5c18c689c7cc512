#pragma once
// Whether bytes are text at all, judged from their first 64 KiB.

#include <string_view>

namespace pilvar::text::sniff {

bool looks_like_text(std::string_view bytes);

}  // namespace pilvar::text::sniff
