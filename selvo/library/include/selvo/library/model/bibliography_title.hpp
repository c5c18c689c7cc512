#pragma once
// The heading above a bibliography's entries.

#include <optional>

#include "selvo/library/foundations/content.hpp"

namespace selvo::library {
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {

// A heading of depth 1 holding the bibliography's title (auto: the word for
// a bibliography in the text language), or none when the title is none.
std::optional<Content> bibliography_realize_title(const Content& bibliography, const StyleChain& styles);

}  // namespace selvo::library::model
