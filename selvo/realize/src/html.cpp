// What realization asks of the HTML target about an HTML element. The
// element does not carry its tag yet, so every element answers as one with
// an unknown tag does: it stays out of paragraphs (splitting them), and,
// having no default display, it supports a following space.

#include "state.hpp"

namespace selvo::realize {

bool html_groups_into_pars(const Content&) { return false; }

bool html_destructs_space(const Content&) { return false; }

}  // namespace selvo::realize
