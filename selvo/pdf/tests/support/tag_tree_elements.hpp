#pragma once
// The elements the tag tree fuzzer's steps start, apart from the pages they
// are tagged on so that the element headers compile in a file of their own.

#include <cstdint>
#include <functional>
#include <optional>

#include "selvo/library/foundations/content.hpp"

namespace tag_tree_elements {

// The element step `op` (below 25) starts, reading what else it needs
// from `next`; none for a step of another kind.
std::optional<selvo::library::Content> element_of(std::uint8_t op, const std::function<std::uint8_t()>& next);

}  // namespace tag_tree_elements
