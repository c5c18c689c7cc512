#pragma once
// The space that layout fills: the region being filled now, the heights of
// the regions after it, and whether content must fill them; and the frames
// that a layout across regions returns, one per region used.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/size.hpp"

namespace selvo::library {

// One region on its own.
struct LayoutRegion {
  Size size;
  // Per axis, whether the content must fill the whole extent.
  Axes<bool> expand;

  friend bool operator==(const LayoutRegion&, const LayoutRegion&) = default;
};

// A sequence of regions: `size`, then one region per `backlog` height, then
// `last` repeated without end (when present); all as wide as `size`. A
// small description that is copied freely: the backlog is borrowed from
// the caller and must outlive every copy.
struct Regions {
  // The space still available in the current region.
  Size size;
  // The full height of the current region, before anything was placed.
  Abs full;
  std::span<const Abs> backlog;
  std::optional<Abs> last;
  Axes<bool> expand;
  // Set by a flow that moves a block on to the next region, throwing its
  // layout away, when the block leaves this region empty and fills a later
  // one. A layouter that leaves this region empty may then stop after the
  // first region it fills: a long table that starts below its header's
  // room was otherwise laid out whole, twice.
  bool skip_empty_first = false;

  // Exactly one region.
  static Regions one(Size size, Axes<bool> expand) {
    return Regions{size, size.y, {}, std::nullopt, expand};
  }
  static Regions one(const LayoutRegion& region) { return one(region.size, region.expand); }

  // A backlog viewed from a list the caller keeps; a temporary list would
  // be gone before the regions are used.
  Regions& with_backlog(const std::vector<Abs>& heights) {
    backlog = heights;
    return *this;
  }
  Regions& with_backlog(std::vector<Abs>&&) = delete;

  // The current region as a whole: the width of `size` and the height `full`.
  Size base() const { return {size.x, full}; }

  // Moves to the next region of the sequence; without one nothing changes.
  void next();

  // Whether a later region could give content more room, so that the caller
  // may defer content instead of forcing it into this one.
  bool may_progress() const;
};

// The frames of a layout across regions, the first for the current region.
class Fragment final {
 public:
  Fragment() = default;
  explicit Fragment(std::vector<Frame> frames) : frames_(std::move(frames)) {}
  explicit Fragment(Frame frame) { frames_.push_back(std::move(frame)); }

  std::size_t size() const { return frames_.size(); }
  bool empty() const { return frames_.empty(); }
  std::span<const Frame> frames() const { return frames_; }
  std::vector<Frame>& frames_mut() { return frames_; }
  std::vector<Frame> into_frames() && { return std::move(frames_); }

  // The only frame; any other count is an internal fault, since callers use
  // it only after a layout into exactly one region.
  Frame into_frame() &&;

 private:
  std::vector<Frame> frames_;
};

}  // namespace selvo::library
