#pragma once
// The size at which a notebook picture is placed.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "pilvar/emit/formats/notebook/model.hpp"

namespace pilvar::emit::formats::notebook::picture {

using Px = std::pair<std::uint32_t, std::uint32_t>;  // width, height

// The display size in pixels from the output's "width" and "height" hints
// (under the MIME key or at the top of `metadata`), never beyond the
// picture's `natural` size and keeping the hinted proportions; the natural
// size without hints; nothing when neither gives one.
std::optional<Px> display_px(const std::optional<Json>& metadata, std::string_view mime, std::optional<Px> natural);

}  // namespace pilvar::emit::formats::notebook::picture
