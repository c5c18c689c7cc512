#pragma once
// CSL text cases over output elements, and the case folding of sort keys.

#include <string>
#include <string_view>
#include <vector>

#include "csl/style.hpp"

namespace selvo::library::csl {

// Changes the case of the text pieces and link texts in order, words
// running on across pieces; markup is left alone.
void apply_text_case(std::vector<OutputElem>& elems, TextCase text_case);

// The text with its first character in upper case.
std::string first_character_upper(std::string_view text);

// The text in lower case, for comparing sort keys.
std::string fold_case(std::string_view text);

}  // namespace selvo::library::csl
