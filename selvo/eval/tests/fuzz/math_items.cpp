// Any formula that evaluates to an equation must resolve into math items or
// end in diagnostics: never a crash or a fault, and no row or alignment
// marker may survive in the tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "harness.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/math/ir/resolve.hpp"
#include "selvo/utils/memo.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace selvo::eval::testing;  // NOLINT: fuzz target brevity
  namespace ir = selvo::library::math::ir;
  const std::string text = "$" + std::string(reinterpret_cast<const char*>(data), size) + "$";
  Harness harness;
  try {
    auto value = harness.run(text);
    if (value && value->is_content() && value->as_content().is<selvo::library::math::EquationElem>()) {
      TracedSpan traced;
      Engine engine{&harness.routines,       Tracked<World>(harness.world),
                    Tracked<Introspector>(harness.introspector), Tracked<TracedSpan>(traced),
                    TrackedMut<Sink>(harness.sink), Route()};
      const Content equation = value->as_content();
      const Styles shown = selvo::library::math::EquationElem::show_set(equation, StyleChain());
      auto resolved = ir::resolve_equation(equation, engine, Locator(1),
                                           std::make_shared<selvo::library::Arenas>(), StyleChain(shown));
      if (resolved) {
        const std::string dump = ir::dump(resolved->item());
        if (dump.find("<linebreak>") != std::string::npos || dump.find("<align-point>") != std::string::npos) {
          std::abort();
        }
      }
    }
  } catch (const std::bad_alloc&) {
    // Huge repeats are the document's fault; the render boundary reports them.
  }
  selvo::utils::evict(0);
  return 0;
}
