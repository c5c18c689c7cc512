#pragma once
// Citations as the document shows them: each run of adjacent citations is
// one group, whose content the works of the document rendered.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library {
struct Engine;
}  // namespace selvo::library

namespace selvo::library::model {

// The rendered content of a citation group, looked up by its location in
// the document's works, or the errors stored for the group.
DiagResult<Content> cite_group_realize(const Content& group, Engine& engine);

}  // namespace selvo::library::model
