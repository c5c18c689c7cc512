#pragma once
// Lays frames and spacing one after another along an axis, across regions,
// and aligns each frame within the region frame it ends up in. Stacks and
// lists share it.

#include <variant>
#include <vector>

#include "flow/flow.hpp"
#include "selvo/library/layout/dir.hpp"
#include "selvo/library/layout/spacing.hpp"

namespace selvo::layout::elements {

using library::Dir;
using library::Spacing;
using flow::Align2;

class AxisStacker final {
 public:
  // Calls in the order: any sequence of `add_spacing`, `add_fragment` and
  // `end_region`, then `finish_all` once.
  AxisStacker(Dir dir, const StyleChain& styles, const Regions& regions, Span span);
  AxisStacker(const AxisStacker&) = delete;
  AxisStacker& operator=(const AxisStacker&) = delete;

  // The regions still to fill: the caller's with the main axis's expansion
  // cleared, the current height shrunk by what a vertical stack used.
  const Regions& regions() const { return regions_; }

  void add_spacing(const Spacing& spacing);
  DiagResult<void> add_fragment(Fragment fragment, Align2 align);
  DiagResult<void> end_region();
  DiagResult<Fragment> finish_all();

 private:
  struct Gap {
    Abs amount;
  };
  struct Share {
    library::Fr fr;
  };
  struct Placed {
    Frame frame;
    Align2 align;
  };
  using Item = std::variant<Gap, Share, Placed>;

  // Extents along the stacking axis (main) and across it (cross).
  struct Extent {
    Abs cross;
    Abs main;
  };

  Abs main_of(Size size) const { return horizontal_ ? size.x : size.y; }
  Abs cross_of(Size size) const { return horizontal_ ? size.y : size.x; }

  Dir dir_;
  bool horizontal_;
  Regions regions_;
  library::Axes<bool> expand_;
  Size opened_;
  Extent occupied_;
  double fr_total_ = 0.0;
  std::vector<Item> items_;
  std::vector<Frame> closed_;
  Span span_;
  const StyleChain& styles_;
};

// The alignment of a stack child: the chain's, with an align element's own
// value folded over it, or read under a styled child's own styles.
Align2 child_alignment(const Content& child, const StyleChain& styles);

}  // namespace selvo::layout::elements
