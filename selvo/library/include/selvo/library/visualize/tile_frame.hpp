#pragma once
// The laid-out body of a tile as the layout engine gives it: a frame, which
// the exporters walk to draw one cell.

#include <memory>

#include "selvo/library/layout/frame.hpp"
#include "selvo/library/visualize/tiling.hpp"

namespace selvo::library {

class LaidOutTile final : public TileFrame {
 public:
  explicit LaidOutTile(Frame frame);

  Size size() const override;
  std::shared_ptr<const TileFrame> with_size(Size size) const override;
  utils::Hash128 hash() const override;

  const Frame& frame() const { return frame_; }

 private:
  Frame frame_;
};

}  // namespace selvo::library
