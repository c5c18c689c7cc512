#pragma once
// Quoted debug forms of texts: double quotes around the text, with quotes,
// backslashes and control characters escaped.

#include <string>
#include <string_view>

namespace selvo::syntax {

std::string debug_quoted(std::string_view text);

}  // namespace selvo::syntax
