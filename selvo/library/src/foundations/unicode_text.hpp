#pragma once
// Unicode character properties the library asks of the platform's data.

namespace selvo::library::detail {

bool is_white_space(char32_t c);

}  // namespace selvo::library::detail
