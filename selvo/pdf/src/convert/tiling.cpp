// Tilings: the cell's frame walked into a pattern of its own, repeated at
// the cell size plus the spacing.

#include <array>
#include <cmath>
#include <limits>

#include "convert/context.hpp"
#include "selvo/library/visualize/tile_frame.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::pdf {

DiagResult<PatternPaint> convert_tiling(ExportCtx& ctx, const library::Tiling& tiling, const Transform& base) {
  const auto* tile = dynamic_cast<const library::LaidOutTile*>(&tiling.frame());
  if (tile == nullptr) utils::fault("a tiling without a laid-out frame");
  const library::Frame& frame = tile->frame();
  const Size size = tiling.size();
  Surface& surface = ctx.writer.start_tiling(to_points(size.x), to_points(size.y));
  // A walk of its own: links inside a cell lead nowhere and are dropped
  // with its context.
  FrameCtx frame_ctx;
  convert::State initial;
  initial.container_size = frame.size();
  frame_ctx.states.push_back(initial);
  // Inside a cell nothing is tagged: the cell, repeated wherever the paint
  // is used, is a background artifact of its own stream, bounded by the
  // cell. A nested tiling finds the flag set and is drawn inside it.
  const bool outermost = ctx.options.tagged && !ctx.tiling;
  if (outermost) {
    ctx.tiling = true;
    const float width = to_points(size.x), height = to_points(size.y);
    constexpr float kMax = std::numeric_limits<float>::max();
    const bool bounded = std::isfinite(width) && std::isfinite(height) && width >= 0 && height >= 0 &&
                         width < kMax && height < kMax;
    if (bounded) {
      surface.begin_artifact("Background", std::array<float, 4>{0, 0, width, height});
    } else {
      // A background artifact needs its box.
      surface.begin_artifact("");
    }
  }
  auto walked = walk_frame(frame_ctx, frame, {}, std::nullopt, surface, ctx);
  if (outermost) {
    ctx.tiling = false;
    if (walked) surface.end_marked();
  }
  if (!walked) {
    ctx.writer.discard_tiling();
    return utils::unexpected(std::move(walked.error()));
  }
  std::shared_ptr<WriterTiling> made = ctx.writer.finish_tiling();
  const library::Size offset = tiling.offset();
  const auto t = writer_transform(base.pre_concat(Transform::translate(offset.x, offset.y)));
  made->transform = {t[0], t[1], t[2], t[3], t[4], t[5]};
  auto step = [](Abs cell, Abs gap) {
    const float value = to_points(cell + gap);
    return std::isnan(value) ? 0.0f : value;
  };
  const Size spacing = tiling.spacing();
  made->step_x = step(size.x, spacing.x);
  made->step_y = step(size.y, spacing.y);
  return PatternPaint{nullptr, std::move(made)};
}

}  // namespace selvo::pdf
