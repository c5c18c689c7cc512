#pragma once
// The rules a placed element's settings must meet before the flow takes it:
// which alignments float and which positions are fixed.

#include <optional>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/layout/alignment.hpp"
#include "selvo/library/layout/dir.hpp"

namespace selvo::library {

struct Placement {
  SettledAlignment x;
  // Automatic (`auto_y`), settled, or none when the alignment has no
  // vertical part.
  bool auto_y = false;
  std::optional<SettledAlignment> y;
  PlacementScope scope = PlacementScope::Column;
  bool floating = false;
};

// Settles a placed element's `alignment` (absent for auto) in text running
// in `dir` and checks it against `float` and `scope`: a float must go to the
// top, the bottom or an automatic position; only floats may be automatic or
// parent-scoped.
HintedResult<Placement> resolve_placement(std::optional<Alignment> alignment,
                                          PlacementScope scope, bool floating, Dir dir);

}  // namespace selvo::library
