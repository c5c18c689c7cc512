#pragma once
// The loop of layout passes that makes introspection settle: each pass
// evaluates and lays out the document asking the introspector of the pass
// before (the first asks the empty introspector), and the loop stops as
// soon as every question a pass asked gets the same answer from the
// introspector that pass built. After five unsettled passes the analysis
// explains the unstable questions in warnings; that never fails the
// compilation.

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library::convergence {

// What one pass produced: the document and the introspector built from it.
template <class Document>
struct PassResult {
  Document document;
  std::shared_ptr<const Introspector> introspector;
};

template <class Document>
struct Compiled {
  Document document;
  // How many passes ran (1 to 5).
  std::size_t passes = 0;
  // The sink of the last pass, with the analysis's warnings when the
  // passes did not settle.
  Sink sink;
};

namespace detail {
constexpr std::string_view kPassNames[] = {"iter (1)", "iter (2)", "iter (3)", "iter (4)",
                                           "iter (5)"};
}

// Runs the passes. `layout` is called with a fresh engine per pass (its own
// sink, a root route, and the previous introspector tracked by a fresh
// constraint) and answers a PassResult.
template <class Layout>
auto compile(const RoutineTable* routines, utils::Tracked<World> world, Layout&& layout) {
  using Result = std::invoke_result_t<Layout&, Engine&>;
  using Document = decltype(std::declval<Result>().document);

  std::vector<std::shared_ptr<const Introspector>> kept;
  const Introspector* previous = &EmptyIntrospector::get();
  IntrospectorHistory history{previous, nullptr, nullptr, nullptr, nullptr, nullptr};
  for (std::size_t pass = 1;; ++pass) {
    auto timing = utils::TimingScope::create(detail::kPassNames[pass - 1]);
    utils::Constraint<Introspector> constraint;
    TracedSpan traced;
    Sink sink;
    Engine engine{routines,
                  world,
                  utils::Tracked<Introspector>(*previous, &constraint),
                  utils::Tracked<TracedSpan>(traced),
                  utils::TrackedMut<Sink>(sink),
                  Route()};
    Result result = layout(engine);
    kept.push_back(result.introspector);
    history[pass] = result.introspector.get();

    bool settled;
    {
      auto check = utils::TimingScope::create("check stabilized");
      settled = constraint.validate(*result.introspector);
    }
    if (settled) return Compiled<Document>{std::move(result.document), pass, std::move(sink)};
    if (pass == kMaxPasses) {
      std::vector<SourceDiagnostic> warnings =
          analyze(routines, world, history, sink.introspections());
      for (SourceDiagnostic& warning : warnings) sink.warn(std::move(warning));
      return Compiled<Document>{std::move(result.document), pass, std::move(sink)};
    }
    previous = result.introspector.get();
  }
}

}  // namespace selvo::library::convergence
