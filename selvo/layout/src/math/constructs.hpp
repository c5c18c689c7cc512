#pragma once
// The routine of each component kind, chosen by the component's kind.

#include "math/context.hpp"

namespace selvo::layout::math {

// Appends the fragments of a component (its own spacing aside).
DiagResult<void> emit_component(MathLayoutState& ctx, MathItem& item, library::math::ir::Component& c,
                                const StyleChain& styles);

}  // namespace selvo::layout::math
