#pragma once
// Introspections: every question library code asks about the laid-out
// document is a small record of one kind that answers itself from an engine
// (through the engine's tracked introspector) and explains itself when its
// answer keeps changing. Performing one answers it and appends the record to
// the engine's sink, so that after the last layout pass each question can be
// asked again of the introspector of every pass.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/introspection/introspector.hpp"
#include "selvo/library/routines.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

// The introspectors of a compilation, for the analysis: index 0 the empty
// introspector that pass 1 asked, index k the one built from pass k, so
// index k (0 to 4) is what pass k+1 asked and index 5 describes the final
// document.
using IntrospectorHistory = std::array<const Introspector*, 6>;

// What the re-check of a record found with one introspector.
template <class Output>
struct Observed {
  const Introspector* introspector;
  Output output;
};
template <class Output>
using Observations = std::array<Observed<Output>, 6>;

// A recorded introspection of any kind, shared by the sinks and memoised
// results that hold it.
class Introspection {
 public:
  virtual ~Introspection() = default;

  // The kind's type name and its fields in order.
  virtual std::string debug() const = 0;
  // The identity of the kind.
  virtual std::string_view type_name() const = 0;
  // Asks the question again of every introspector of the history; nothing
  // when the answers of the last two agree, else the kind's warning.
  virtual std::optional<SourceDiagnostic> check_stability(const RoutineTable* routines,
                                                          utils::Tracked<World> world,
                                                          const IntrospectorHistory& history) const = 0;
  virtual bool equals(const Introspection& other) const = 0;
  // The type identity, then the fields in order.
  virtual void hash(utils::StableHasher& hasher) const = 0;

  friend bool operator==(const Introspection& a, const Introspection& b) { return a.equals(b); }
  friend void hash_into(utils::StableHasher& hasher, const Introspection& record) {
    record.hash(hasher);
  }
};

// ---- Hashing of answers and fields --------------------------------------------

// Errors are compared by their diagnostics' levels, places, messages and
// hints.
void hash_into(utils::StableHasher& hasher, const SourceDiagnostic& diagnostic);

// Answers are compared by these hashes: lists by their elements' content
// hashes, results by their side and value or errors.
struct OutputHash {
  template <class T>
  utils::Hash128 operator()(const T& output) const {
    return IntrospectorAnswerHash{}(output);
  }
  template <class T>
  utils::Hash128 operator()(const DiagResult<T>& output) const {
    utils::StableHasher hasher;
    hasher.write_usize(output.has_value() ? 0 : 1);
    if (output.has_value()) {
      hash_into(hasher, (*this)(output.value()));
    } else {
      hash_into(hasher, output.error());
    }
    return hasher.finish128();
  }
};

// ---- Debug forms of fields ------------------------------------------------------

std::string debug_field(const Selector& selector);
std::string debug_field(Location location);
std::string debug_field(Span span);
std::string debug_field(Label label);
std::string debug_field(utils::Hash128 key);

// "Name(a, b)" from the debug forms of the fields.
template <class... Fields>
std::string debug_record(std::string_view name, const std::tuple<Fields...>& fields) {
  std::string out(name);
  out += '(';
  bool first = true;
  std::apply(
      [&](const auto&... field) {
        ((out += first ? "" : ", ", out += debug_field(field), first = false), ...);
      },
      fields);
  return out + ')';
}

// ---- The type-erased record of a kind ---------------------------------------------

// A kind K is a plain record with:
//   static constexpr std::string_view kName;   its type name
//   using Output = ...;                         what it answers
//   auto fields() const;                        std::tie of its fields
//   Output introspect(Engine&) const;           asks through the engine
//   SourceDiagnostic diagnose(const Observations<Output>&) const;
// and optionally std::string debug() const for a debug form of its own.

// A fresh engine for asking a recorded question again: the world and
// routines of the compilation, the introspector of one pass, an empty trace
// and sink, and a root route, so that deep recursion while asking again
// still ends in the recursion error.
template <class F>
auto with_fresh_engine(const RoutineTable* routines, utils::Tracked<World> world,
                       const Introspector& introspector, F&& ask) {
  TracedSpan traced;
  Sink sink;
  Engine engine{routines,
                world,
                utils::Tracked<Introspector>(introspector),
                utils::Tracked<TracedSpan>(traced),
                utils::TrackedMut<Sink>(sink),
                Route()};
  return std::forward<F>(ask)(engine);
}

template <class K>
class IntrospectionOf final : public Introspection {
 public:
  explicit IntrospectionOf(K record) : record_(std::move(record)) {}

  const K& record() const { return record_; }

  std::string debug() const override {
    if constexpr (requires { record_.debug(); }) {
      return record_.debug();
    } else {
      return debug_record(K::kName, record_.fields());
    }
  }
  std::string_view type_name() const override { return K::kName; }

  std::optional<SourceDiagnostic> check_stability(const RoutineTable* routines,
                                                  utils::Tracked<World> world,
                                                  const IntrospectorHistory& history) const override {
    auto observe = [&](std::size_t j) {
      return Observed<typename K::Output>{
          history[j], with_fresh_engine(routines, world, *history[j],
                                        [this](Engine& engine) { return record_.introspect(engine); })};
    };
    Observations<typename K::Output> observed{observe(0), observe(1), observe(2),
                                              observe(3), observe(4), observe(5)};
    if (OutputHash{}(observed[4].output) == OutputHash{}(observed[5].output)) return std::nullopt;
    return record_.diagnose(observed);
  }

  bool equals(const Introspection& other) const override {
    const auto* same = dynamic_cast<const IntrospectionOf*>(&other);
    return same != nullptr && same->record_.fields() == record_.fields();
  }
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, K::kName);
    hash_into(hasher, record_.fields());
  }

 private:
  K record_;
};

// Appends a record to the engine's sink, shared.
template <class K>
void record_introspection(Engine& engine, K record) {
  engine.sink.record_introspection(std::make_shared<const IntrospectionOf<K>>(std::move(record)));
}

// Performs an introspection: answers it through the engine, then records
// it, whatever the answer (errors included).
template <class K>
typename K::Output introspect(Engine& engine, K record) {
  typename K::Output output = record.introspect(engine);
  record_introspection(engine, std::move(record));
  return output;
}

// ---- Warnings of unstable introspections --------------------------------------------

// "run 1" to "run 5", then "final".
std::string pass_label(std::size_t index);
// The hint that lists what every pass saw: "the following {noun} were
// observed:", then one line per pass.
Hint values_hint(std::string_view noun, const std::array<std::string, 6>& values);
// The selector in the document's terms, with a noun ("elements").
std::string describe_selector(const Selector& selector, std::string_view noun);
// The warning of the query kinds, from the number of elements each pass saw.
SourceDiagnostic diagnose_counts(Span span, const std::array<std::uint64_t, 6>& counts,
                                 std::string_view text);
// The warning of a location kind (the description takes the element's
// name, or "element" when the final document does not know the location).
SourceDiagnostic diagnose_location(Span span, Location location, const Introspector& final_pass,
                                   std::string_view description, std::string_view noun,
                                   const std::array<std::string, 6>& values);

// The texts of the hints that point to help.
inline constexpr std::string_view kConvergenceHelp = "https://pilvar.app/help/convergence";
inline constexpr std::string_view kStateHelp = "https://pilvar.app/help/state-convergence";

// ---- The kinds of questions about elements and places -------------------------------

// The fields of the kinds that ask about a selector, and of those that ask
// about a location: what is asked, and the span of the call that asked.
struct SelectorQuestion {
  SelectorQuestion(Selector selector, Span span) : selector(std::move(selector)), span(span) {}
  Selector selector;
  Span span;
  auto fields() const { return std::tie(selector, span); }
};
struct LocationQuestion {
  LocationQuestion(Location location, Span span) : location(location), span(span) {}
  Location location;
  Span span;
  auto fields() const { return std::tie(location, span); }
};

// Declares a kind over one of the field sets above.
#define SELVO_INTROSPECTION_KIND(Kind, Fields, OutputType)               \
  struct Kind : Fields {                                                  \
    using Fields::Fields;                                                 \
    static constexpr std::string_view kName = #Kind;                      \
    using Output = OutputType;                                            \
    Output introspect(Engine& engine) const;                              \
    SourceDiagnostic diagnose(const Observations<Output>& observed) const; \
  }

SELVO_INTROSPECTION_KIND(QueryIntrospection, SelectorQuestion, ContentList);
SELVO_INTROSPECTION_KIND(QueryFirstIntrospection, SelectorQuestion, std::optional<Content>);
SELVO_INTROSPECTION_KIND(QueryUniqueIntrospection, SelectorQuestion, ElementOrError);
SELVO_INTROSPECTION_KIND(PositionIntrospection, LocationQuestion, PagedPosition);
SELVO_INTROSPECTION_KIND(PageIntrospection, LocationQuestion, std::uint64_t);
// The numbering of the page, if it has one.
SELVO_INTROSPECTION_KIND(PageNumberingIntrospection, LocationQuestion, std::optional<Numbering>);
SELVO_INTROSPECTION_KIND(PageSupplementIntrospection, LocationQuestion, Content);
SELVO_INTROSPECTION_KIND(PathIntrospection, LocationQuestion, std::optional<Str>);
SELVO_INTROSPECTION_KIND(DocumentIntrospection, LocationQuestion, std::optional<Location>);

struct QueryLabelIntrospection {
  static constexpr std::string_view kName = "QueryLabelIntrospection";
  using Output = ElementOrError;
  Label label;
  Span span;

  auto fields() const { return std::tie(label, span); }
  Output introspect(Engine& engine) const;
  SourceDiagnostic diagnose(const Observations<Output>& observed) const;
};

// Measurement borrows the location of the closest real element made with
// the same locator key.
struct MeasureIntrospection {
  static constexpr std::string_view kName = "MeasureIntrospection";
  using Output = std::optional<Location>;
  utils::Hash128 key;
  Location base;
  Span measure_span;
  Span elem_span;

  auto fields() const { return std::tie(key, base, measure_span, elem_span); }
  std::string debug() const;
  Output introspect(Engine& engine) const;
  SourceDiagnostic diagnose(const Observations<Output>& observed) const;
};

// ---- The analysis -------------------------------------------------------------------

namespace convergence {

// The warnings for a compilation whose passes did not settle: each record of
// the last pass whose answer differs between the last two introspectors
// explains itself (equal warnings collapse), headed by a summary; nothing
// when every record agrees.
std::vector<SourceDiagnostic> analyze(const RoutineTable* routines, utils::Tracked<World> world,
                                      const IntrospectorHistory& history,
                                      const SharedVec<std::shared_ptr<const Introspection>>& records);

// The most passes a compilation runs.
inline constexpr std::size_t kMaxPasses = 5;

}  // namespace convergence

}  // namespace selvo::library
