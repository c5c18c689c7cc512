#include "pilvar/render/compile.hpp"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <new>

#include "selvo/eval/eval.hpp"
#include "selvo/layout/document.hpp"
#include "selvo/layout/paged_introspector.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/library.hpp"
#include "selvo/syntax/source.hpp"
#include "selvo/utils/heap.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace pilvar::render::compile {

namespace lib = selvo::library;
namespace syn = selvo::syntax;
using selvo::utils::Tracked;
using selvo::utils::TrackedMut;
using selvo::utils::unexpected;

namespace {

constexpr std::string_view kPassNames[] = {"iter (1)", "iter (2)", "iter (3)", "iter (4)", "iter (5)"};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Freeing run on the pool, waited for however the compilation ends. It
// fails only for want of memory, which the compilation then meets itself.
class FreedBeside final {
 public:
  template <class Free>
  explicit FreedBeside(Free&& free) {
    group_.run([free = std::forward<Free>(free)] {
      try {
        free();
      } catch (const std::bad_alloc&) {
      }
    });
  }
  FreedBeside(const FreedBeside&) = delete;
  FreedBeside& operator=(const FreedBeside&) = delete;
  ~FreedBeside() { group_.wait(); }

 private:
  tbb::task_group group_;
};

}  // namespace

lib::DiagResult<selvo::layout::PagedDocument> compile_paged(const PvrWorld& world, lib::Sink& sink,
                                                            std::size_t* passes, CompileTimings* timings) {
  const lib::RoutineTable* routines = &world::routines();
  const Tracked<lib::World> tracked(world);
  const auto library = world.library();

  lib::Styles target;
  lib::foundations::TargetElem::set_target(target, lib::Target::Paged);
  const lib::StyleChain base(library->get().styles);
  const lib::StyleChain styles = base.chain(target);

  const FileId main = world.main_file();
  auto started = std::chrono::steady_clock::now();
  lib::Content content = lib::Content::empty();
  {
    lib::FileResult<syn::Source> source = world.source(main);
    if (!source) return unexpected(selvo::eval::hint_invalid_main_file(tracked, source.error(), main));
    lib::TracedSpan traced;
    lib::Route route;
    SELVO_TRY(auto module,
        selvo::eval::eval(selvo::eval::StdLib::of(*library, routines), tracked,
                          Tracked<lib::TracedSpan>(traced), TrackedMut<lib::Sink>(sink), route.track(),
                          Tracked<lib::Introspector>(lib::EmptyIntrospector::get()), *source));
    content = lib::display_content(std::move(module).content());
  }
  // The layout passes hold the largest memory of a long document; its tree
  // is not among what they need. Freed, its pages stay mapped for the
  // thread that allocated them alone while the layout allocates on the
  // pool's: handed back, they serve the layout rather than add to the peak.
  // Both take a while for a long document, while the layout begins on this
  // thread alone: they are done on the pool beside it.
  const FreedBeside freed([&world] {
    world.release_main_tree();
    selvo::utils::release_free_memory();
  });
  if (timings) timings->evaluate_seconds += seconds_since(started);
  started = std::chrono::steady_clock::now();

  // Each pass lays out against the introspector of the pass before; a pass
  // whose every introspection answers as the new document does is stable.
  // That introspector goes before the pass builds its own, which is the
  // largest memory of a long document's last pass; the analysis after the
  // last allowed pass builds the earlier ones again.
  const auto engine_for = [&](const lib::Introspector& asked, selvo::utils::Constraint<lib::Introspector>* constraint,
                              lib::TracedSpan& traced, lib::Sink& pass_sink) {
    return lib::Engine{routines,
                       tracked,
                       Tracked<lib::Introspector>(asked, constraint),
                       Tracked<lib::TracedSpan>(traced),
                       TrackedMut<lib::Sink>(pass_sink),
                       lib::Route()};
  };
  const auto introspect = [](const selvo::layout::PagedDocument& laid) -> std::shared_ptr<const lib::Introspector> {
    return std::make_shared<const selvo::layout::PagedIntrospector>(laid.pages);
  };
  std::shared_ptr<const lib::Introspector> previous;
  std::optional<selvo::layout::PagedDocument> document;
  for (std::size_t pass = 1; pass <= lib::convergence::kMaxPasses; ++pass) {
    auto timing = selvo::utils::TimingScope::create(kPassNames[pass - 1]);
    // Results of the pass before that this pass finds failing give way to
    // its own rather than stay beside them until the compilation ends.
    selvo::utils::begin_pass();
    selvo::utils::Constraint<lib::Introspector> constraint;
    lib::TracedSpan traced;
    lib::Sink pass_sink;
    lib::Engine engine =
        engine_for(previous ? *previous : lib::EmptyIntrospector::get(), &constraint, traced, pass_sink);
    SELVO_TRY(auto laid, selvo::layout::pages::layout_pages(engine, content, styles));
    previous = nullptr;
    laid.introspector = introspect(laid);
    if (passes) *passes = pass;

    bool stable;
    {
      auto check = selvo::utils::TimingScope::create("check stabilized");
      stable = constraint.validate(*laid.introspector);
    }
    if (stable) {
      sink.extend(std::move(pass_sink));
      document = std::move(laid);
      break;
    }
    if (pass == lib::convergence::kMaxPasses) {
      // The passes before, laid out again as they were (mostly from the
      // memo), each against the introspector of the one before it.
      std::vector<std::shared_ptr<const lib::Introspector>> kept;
      lib::IntrospectorHistory history{&lib::EmptyIntrospector::get(), nullptr, nullptr, nullptr, nullptr, nullptr};
      for (std::size_t again = 1; again < pass; ++again) {
        lib::TracedSpan again_traced;
        lib::Sink scratch;
        lib::Engine again_engine = engine_for(*history[again - 1], nullptr, again_traced, scratch);
        SELVO_TRY(auto relaid, selvo::layout::pages::layout_pages(again_engine, content, styles));
        kept.push_back(introspect(relaid));
        history[again] = kept.back().get();
      }
      history[pass] = laid.introspector.get();
      std::vector<lib::SourceDiagnostic> warnings =
          lib::convergence::analyze(routines, tracked, history, pass_sink.introspections());
      sink.extend(std::move(pass_sink));
      for (lib::SourceDiagnostic& warning : warnings) sink.warn(std::move(warning));
      document = std::move(laid);
      break;
    }
    previous = laid.introspector;
  }
  if (timings) timings->layout_seconds += seconds_since(started);

  lib::DiagList delayed = sink.take_delayed();
  if (!delayed.empty()) return unexpected(std::move(delayed));
  return std::move(*document);
}

RenderError from_compile(std::span<const lib::SourceDiagnostic> errors, const PvrWorld& world) {
  RenderError error = RenderError::from_diagnostics(errors);
  const syn::Source main = world.main_source();
  const auto source_of = [&](FileId id) -> std::optional<syn::Source> {
    if (id == main.id()) return main;
    return std::nullopt;
  };
  const auto add = [&](lib::Span span, std::uint64_t range_word) {
    if (span.is_detached() || span.id() != main.id()) return;
    if (std::optional<syn::ByteRange> range = syn::resolve_span(span, range_word, source_of)) {
      error.ranges.push_back({range->start, range->end});
    }
  };
  for (const lib::SourceDiagnostic& diagnostic : errors) {
    if (diagnostic.level != lib::DiagnosticLevel::Error) continue;
    add(diagnostic.location.span, diagnostic.location.range);
    for (const lib::TraceEntry& entry : diagnostic.trace) add(entry.span, 0);
  }
  std::stable_sort(error.ranges.begin(), error.ranges.end());
  error.ranges.erase(std::unique(error.ranges.begin(), error.ranges.end()), error.ranges.end());
  return error;
}

CompileResult compile_world(const PvrWorld& world, CompileTimings* timings) {
  auto timing = selvo::utils::TimingScope::create("compile");
  lib::Sink sink;
  std::size_t passes = 0;
  auto result = compile_paged(world, sink, &passes, timings);
  if (!result) {
    lib::DiagList errors = selvo::eval::deduplicate(std::move(result).error());
    const std::vector<lib::SourceDiagnostic> list(errors.begin(), errors.end());
    return unexpected(from_compile(list, world));
  }
  Compiled compiled{std::move(*result), {}, passes};
  for (const lib::SourceDiagnostic& warning : std::move(sink).warnings()) {
    if (warning.level == lib::DiagnosticLevel::Warning) compiled.warnings.emplace_back(warning.message.view());
  }
  return compiled;
}

CompileResult compile(std::string_view main_text, std::vector<WorldFile> files, const RenderSettings& settings,
                      CompileTimings* timings) {
  std::shared_ptr<const FontSet> fonts = settings.system_fonts ? FontSet::full() : FontSet::embedded_only();
  SELVO_TRY(auto world,
      PvrWorld::with_fonts(main_text, std::move(files), settings, std::move(fonts), true));
  return compile_world(*world, timings);
}

}  // namespace pilvar::render::compile
