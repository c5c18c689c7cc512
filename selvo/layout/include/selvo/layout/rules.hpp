#pragma once
// The paged target's built-in show rules: what each element that no user
// rule replaced becomes when the document is laid out into pages, either a
// container that carries the element's layout routine or other content
// that realization processes again.

#include "selvo/library/foundations/native_rules.hpp"

namespace selvo::library {
struct RoutineTable;
}

namespace selvo::layout::rules {

// Enters the paged rules into `map`, each under the paged target. A second
// rule for a key already present is a fault of this table.
void register_rules(library::NativeRuleMap& map);

// The library's own rules followed by the paged ones: what the routine
// table's rule step builds once per library.
library::NativeRuleMap library_rules();

}  // namespace selvo::layout::rules
