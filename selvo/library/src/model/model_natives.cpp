// The model module's function `numbering` (declared in
// tools/natives/model.txt).

#include "selvo/library/model/natives.hpp"

#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/int.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/model/numbering.hpp"

namespace selvo::library {

namespace {

// Numbering::apply does the writing: a pattern yields a string, a function whatever it returns.
// The span of the call is where a pattern's warnings and errors point to in the source.
DiagResult<Value> numbering_native(const CallSite& call, Numbering numbering,
                                   std::vector<std::uint64_t> numbers) {
  return numbering.apply(call.engine, call.context, call.span, numbers);
}

}  // namespace

#include "model_natives.inc"

}  // namespace selvo::library
