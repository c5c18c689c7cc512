#pragma once
// The typed element functions of the html module: one per element of the
// element table, taking the element's attributes and the global ones as
// named arguments, each converted by its value type, and a body.

#include <span>

#include "selvo/html/tables.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/func.hpp"

namespace selvo::html::typed {

// The records, in element-table order.
std::span<const library::NativeFuncData> element_funcs();

// The body of every typed function: takes the element's attributes out of
// `args` (every failing one reported at once, at its value), then the body;
// what it leaves is the caller's to reject.
library::DiagResult<library::Content> build_element(const ElemInfo& elem, library::Args& args);

}  // namespace selvo::html::typed
