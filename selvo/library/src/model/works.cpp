// The works of a document: generated once per layout iteration (memoised),
// recorded as a question for the convergence check, and looked up by
// location.

#include "selvo/library/model/works.hpp"

#include <tuple>

#include "cite_assignment.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/library.hpp"
#include "selvo/library/model/bibliography.hpp"
#include "works_render.hpp"

namespace selvo::library {

using model::BibliographyElem;
using model::CiteGroup;

namespace {

// Every bibliography and cite group of the document.
const Selector& works_selector() {
  // Shared by Works::generate and BibliographyIntrospection, so that the convergence check asks
  // exactly the question whose answer was rendered.
  static const Selector kSelector =
      Selector::or_({Selector::elem(BibliographyElem::elem()), Selector::elem(CiteGroup::elem())});
  return kSelector;
}

// The question every generation asks, asked again after the last layout
// pass: whether the bibliographies and cite groups settled.
struct BibliographyIntrospection {
  // Holds no more than the span to warn at; the question itself is fixed by works_selector().
  static constexpr std::string_view kName = "BibliographyIntrospection";
  using Output = ContentList;
  Span span;

  auto fields() const { return std::tie(span); }
  Output introspect(Engine& engine) const { return tracked::query(engine.introspector, works_selector()); }
  SourceDiagnostic diagnose(const Observations<Output>&) const {
    return SourceDiagnostic::warning(span, "citations and bibliographies did not stabilize");
  }
};

}  // namespace

// The query and its record happen on each call, outside the cache, so the convergence check learns
// of the question even when the rendering comes from the cache.
DiagResult<std::shared_ptr<const Works>> Works::generate(Engine& engine, Span span) {
  const ContentList elements = tracked::query(engine.introspector, works_selector());
  record_introspection(engine, BibliographyIntrospection{span});
  using Cache = utils::MemoCache<std::shared_ptr<const Works>, Tracked<World>, Tracked<Introspector>,
                                 Tracked<TracedSpan>, TrackedMut<Sink>, Tracked<Route>>;
  // Allocated once and never freed, so no destructor runs for it at program exit.
  static auto& cache = *new Cache;
  const auto library = engine.world.untracked().library();
  const utils::Hash128 library_hash = library != nullptr ? library->hash() : 0;
  const RoutineTable* routines = engine.routines;
  // The key covers what the closure depends on besides its tracked parameters: the library, which
  // is read untracked, the routine table, by address, and the elements.
  return cache.call(
      utils::memo_key(library_hash, reinterpret_cast<std::uintptr_t>(routines), IntrospectorAnswerHash{}(elements)),
      [&](Tracked<World> world, Tracked<Introspector> introspector, Tracked<TracedSpan> traced,
          TrackedMut<Sink> sink, Tracked<Route> route) {
        // Built from the closure's own parameters and not from `engine`, so that what rendering
        // reads and emits goes through the handles the cache passes in.
        Engine inner{routines, world, introspector, traced, sink, Route::extend(route)};
        return render_works(inner, elements);
      },
      engine.world, engine.introspector, engine.traced, engine.sink, engine.route.track());
}

// Tells two failures apart: a location missing from the tables, which gets hints about unstable
// layout, and a bibliography whose rendering failed, whose stored errors are returned. On success
// the pointer refers into the tables and must not outlive them.
DiagResult<const RenderedBibliography*> Works::bibliography(Location location, Span span) const {
  auto found = tables_->bibliographies.find(location);
  if (found == tables_->bibliographies.end()) {
    SourceDiagnostic error = SourceDiagnostic::error(span, "bibliography could not be located");
    error.hint("this bibliography is not stably present in the document");
    error.hint("this can be caused by measurement or introspection");
    return utils::unexpected(DiagList{std::move(error)});
  }
  if (!found->second) return utils::unexpected(found->second.error());
  return &*found->second;
}

// A group that failed to render is in the table too, so the stored result may itself be an error.
DiagResult<Content> Works::citation(Location location, Span span) const {
  auto found = tables_->citations.find(location);
  if (found == tables_->citations.end()) {
    SourceDiagnostic error = SourceDiagnostic::error(span, "citation could not be located");
    error.hint("this citation is not stably present in the document");
    error.hint("this can be caused by measurement or introspection");
    return utils::unexpected(DiagList{std::move(error)});
  }
  return found->second;
}

// Asks for the bibliographies directly and not through the works, so synthesis can call it without
// rendering a citation. Bibliographies without loaded entries are skipped, and a document without
// bibliographies answers false.
DiagResult<bool> bibliography_has(Engine& engine, Label key, Span span) {
  const ContentList found = introspect(engine, QueryIntrospection{Selector::elem(BibliographyElem::elem()), span});
  for (const Content& element : found) {
    const Bibliography* entries = loaded_bibliography(element);
    if (entries != nullptr && entries->contains(key)) return true;
  }
  return false;
}

}  // namespace selvo::library
