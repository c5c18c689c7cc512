/*
 * Settles the arguments of a placement into one Placement value, or returns an error that may
 * carry a hint. The alignment is resolved against the text direction first and the combinations
 * are checked afterwards, so a Placement that comes back has passed all three checks.
 */
#include "selvo/library/layout/placement.hpp"

namespace selvo::library {

namespace {

constexpr const char* kFloatHint = "you can enable floating placement with `place(float: true, ..)`";

}  // namespace

HintedResult<Placement> resolve_placement(std::optional<Alignment> alignment,
                                          PlacementScope scope, bool floating, Dir dir) {
  Placement placement;
  placement.scope = scope;
  placement.floating = floating;
  if (!alignment) {
    placement.x = SettledAlignment::Center;
    placement.auto_y = true;
  } else {
    placement.x = resolve(alignment->x().value_or(HAlignment::Start), dir);
    if (auto y = alignment->y()) placement.y = resolve(*y);
  }
  // An explicit alignment with no vertical part, such as `left`, is rejected here just like a
  // centred one. A missing alignment gets through because it turned auto_y on above.
  if (floating && !placement.auto_y &&
      (!placement.y || *placement.y == SettledAlignment::Center)) {
    return utils::unexpected(
        HintedString{"vertical floating placement must be `auto`, `top`, or `bottom`", {}});
  }
  if (!floating && placement.auto_y) {
    return utils::unexpected(
        HintedString{"automatic positioning is only available for floating placement", {kFloatHint}});
  }
  if (!floating && scope == PlacementScope::Parent) {
    return utils::unexpected(HintedString{
        "parent-scoped positioning is currently only available for floating placement",
        {kFloatHint}});
  }
  return placement;
}

}  // namespace selvo::library
