/*
 * Steps through the heights of successive regions and unwraps a fragment that must hold a single
 * frame.
 */
#include "selvo/library/layout/regions.hpp"

#include <fmt/format.h>

#include "selvo/utils/fault.hpp"

namespace selvo::library {

void Regions::next() {
  std::optional<Abs> height;
  if (!backlog.empty()) {
    height = backlog.front();
    backlog = backlog.subspan(1);
  } else if (last) {
    // The last height repeats without end once the backlog is used up; without it, size and full
    // stay as they are.
    height = *last;
  }
  if (height) {
    size.y = *height;
    full = *height;
  }
}

bool Regions::may_progress() const {
  if (!backlog.empty()) return true;
  if (!last) return false;
  return *last != size.y;
}

Frame Fragment::into_frame() && {
  if (frames_.size() != 1) {
    utils::fault(fmt::format(
        "assertion `left == right` failed: expected exactly one frame\n  left: {}\n right: 1",
        frames_.size()));
  }
  return std::move(frames_.front());
}

}  // namespace selvo::library
