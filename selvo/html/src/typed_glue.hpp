/*
 * Gives the generated function records plain function pointers: the table index is a template
 * argument, so no record has to carry it as data.
 */
#pragma once
// What the generated records of the typed element functions (typed_funcs.cpp)
// refer to.

#include <cstddef>

#include "selvo/html/attr_values.hpp"
#include "selvo/html/typed.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::html::typed {

using library::NativeFuncData;
using library::ParamDecl;
using library::ParamKind;

library::DiagResult<library::Value> call_typed_at(std::size_t element, library::Args& args);

// Forwards to one ordinary function, which keeps the element-building code out of the
// instantiations.
template <std::size_t I>
library::DiagResult<library::Value> call_typed(library::Engine&, const library::Context&,
                                               library::Args& args) {
  return call_typed_at(I, args);
}

template <std::size_t I>
library::CastInfo attr_input() {
  return describe(attributes()[I].type);
}

library::CastInfo returns_content();

extern const ParamDecl kContentBodyParam;
extern const ParamDecl kTextBodyParam;

extern const NativeFuncData kTypedElementFuncs[112];

}  // namespace selvo::html::typed
