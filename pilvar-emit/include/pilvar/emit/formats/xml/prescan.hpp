#pragma once
// A scan of the raw tags before any parsing: nesting depth, attributes per
// tag and namespace declarations over the whole text.

#include <cstddef>
#include <optional>
#include <string_view>

#include "pilvar/emit/formats/xml/problem.hpp"

namespace pilvar::emit::formats::xml::prescan {

inline constexpr std::size_t kMaxDepth = 512;
inline constexpr std::size_t kMaxAttributes = 1024;
inline constexpr std::size_t kMaxNamespaceDeclarations = 256;

// Nothing, or the first problem and the start of the tag where it was found.
std::optional<parse::FoundProblem> check(std::string_view text);

}  // namespace pilvar::emit::formats::xml::prescan
