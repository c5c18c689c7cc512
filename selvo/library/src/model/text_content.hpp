#pragma once
// Plain text as content, for the words and marks the model writes itself.

#include <string_view>

#include "selvo/library/elements/text/text_elem.hpp"

namespace selvo::library::model {

inline Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

}  // namespace selvo::library::model
