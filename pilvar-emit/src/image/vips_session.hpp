#pragma once
// The process's one session of the image library (selvo/utils).

#include "selvo/utils/vips_session.hpp"

namespace pilvar::emit::image::detail {

using selvo::utils::ensure_vips;
using selvo::utils::gif_canvas_bytes;
using selvo::utils::room_for;
using selvo::utils::vips_alone;
using selvo::utils::vips_message;
using selvo::utils::vips_shared;

}  // namespace pilvar::emit::image::detail
