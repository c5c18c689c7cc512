#include "selvo/library/introspection/introspection.hpp"

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/introspection/locator.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::library {

void hash_into(utils::StableHasher& hasher, const SourceDiagnostic& diagnostic) {
  hash_into(hasher, diagnostic.level);
  hash_into(hasher, diagnostic.location);
  hash_into(hasher, diagnostic.message);
  hasher.write_usize(diagnostic.hints.size());
  for (const Hint& hint : diagnostic.hints) utils::hash_fields(hasher, hint.location, hint.text);
}

std::string debug_field(const Selector& selector) { return "Selector(" + selector.repr() + ")"; }
std::string debug_field(Location location) { return location.debug(); }
std::string debug_field(Span span) { return "Span(" + std::to_string(span.raw()) + ")"; }
std::string debug_field(Label label) { return repr(label); }
std::string debug_field(utils::Hash128 key) { return Location(key).debug(true).substr(8); }

// ---- Warnings -----------------------------------------------------------------------

std::string pass_label(std::size_t index) {
  return index < 5 ? "run " + std::to_string(index + 1) : "final";
}

Hint values_hint(std::string_view noun, const std::array<std::string, 6>& values) {
  std::string text = "the following " + std::string(noun) + " were observed:";
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += "\n- " + pass_label(i) + ": " + values[i];
  }
  return Hint{DiagnosticSpan::detached(), SharedString(text)};
}

std::string describe_selector(const Selector& selector, std::string_view noun) {
  if (const Selector::Elem* elem = selector.as_elem()) {
    std::string name(elem->element.name());
    if (!elem->filters || elem->filters->empty()) return name + " " + std::string(noun);
    return "matching " + name + " " + std::string(noun);
  }
  if (std::optional<Label> label = selector.as_label()) {
    return std::string(noun) + " labelled `" + repr(*label) + "`";
  }
  return std::string(noun) + " matching `" + selector.repr() + "`";
}

SourceDiagnostic diagnose_counts(Span span, const std::array<std::uint64_t, 6>& counts,
                                 std::string_view text) {
  SourceDiagnostic warning = SourceDiagnostic::warning(span, std::string(text) + " did not stabilize");
  if (counts[4] != counts[5]) {
    std::array<std::string, 6> values;
    for (std::size_t i = 0; i < 6; ++i) values[i] = std::to_string(counts[i]);
    warning.hints.push_back(values_hint("numbers of elements", values));
  }
  return warning;
}

namespace {

// Replaces the one "{}" of a description with the element's name.
std::string fill(std::string_view pattern, std::string_view name) {
  std::string out(pattern);
  std::size_t at = out.find("{}");
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

template <class Output, class Count>
std::array<std::uint64_t, 6> counts_of(const Observations<Output>& observed, Count&& count) {
  std::array<std::uint64_t, 6> counts{};
  for (std::size_t i = 0; i < 6; ++i) counts[i] = count(observed[i].output);
  return counts;
}

template <class Output, class Text>
std::array<std::string, 6> texts_of(const Observations<Output>& observed, Text&& text) {
  std::array<std::string, 6> texts;
  for (std::size_t i = 0; i < 6; ++i) texts[i] = text(observed[i].output);
  return texts;
}

std::string in_backticks(const std::string& text) { return "`" + text + "`"; }

}  // namespace

SourceDiagnostic diagnose_location(Span span, Location location, const Introspector& final_pass,
                                   std::string_view description, std::string_view noun,
                                   const std::array<std::string, 6>& values) {
  std::optional<Content> element = final_pass.query_first(Selector::location(location));
  std::string name = element ? std::string(element->elem().name()) : "element";
  SourceDiagnostic warning =
      SourceDiagnostic::warning(span, fill(description, name) + " did not stabilize");
  if (element && !element->span().is_detached()) {
    warning.hint_at(element->span(), name + " was created here");
  }
  warning.hints.push_back(values_hint(noun, values));
  return warning;
}

// ---- Kinds ----------------------------------------------------------------------------

QueryIntrospection::Output QueryIntrospection::introspect(Engine& engine) const {
  return tracked::query(engine.introspector, selector);
}

SourceDiagnostic QueryIntrospection::diagnose(const Observations<Output>& observed) const {
  auto counts = counts_of(observed, [](const ContentList& list) { return list.size(); });
  std::string what = describe_selector(selector, "elements");
  return diagnose_counts(span, counts,
                         counts[4] != counts[5] ? "number of " + what : "query for " + what);
}

QueryFirstIntrospection::Output QueryFirstIntrospection::introspect(Engine& engine) const {
  return tracked::query_first(engine.introspector, selector);
}

SourceDiagnostic QueryFirstIntrospection::diagnose(const Observations<Output>& observed) const {
  auto counts = counts_of(observed, [](const Output& found) { return found ? 1 : 0; });
  return diagnose_counts(span, counts, "query for the first " + describe_selector(selector, "element"));
}

namespace {

SourceDiagnostic diagnose_unique(const Selector& selector, Span span,
                                 const Observations<ElementOrError>& observed) {
  auto counts = counts_of(observed, [](const ElementOrError& found) { return found ? 1 : 0; });
  return diagnose_counts(span, counts, "query for a unique " + describe_selector(selector, "element"));
}

}  // namespace

QueryUniqueIntrospection::Output QueryUniqueIntrospection::introspect(Engine& engine) const {
  return tracked::query_unique(engine.introspector, selector);
}

SourceDiagnostic QueryUniqueIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_unique(selector, span, observed);
}

QueryLabelIntrospection::Output QueryLabelIntrospection::introspect(Engine& engine) const {
  return tracked::query_label(engine.introspector, label);
}

SourceDiagnostic QueryLabelIntrospection::diagnose(const Observations<Output>& observed) const {
  return diagnose_unique(Selector::label(label), span, observed);
}

PositionIntrospection::Output PositionIntrospection::introspect(Engine& engine) const {
  return tracked::position(engine.introspector, location).value_or(PagedPosition{1, Point::zero()});
}

SourceDiagnostic PositionIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values = texts_of(observed, [](const PagedPosition& position) {
    return "page " + std::to_string(position.page) + " at (" +
           format_float(position.point.x.to_pt(), 0, false, "pt") + ", " +
           format_float(position.point.y.to_pt(), 0, false, "pt") + ")";
  });
  return diagnose_location(span, location, *observed[5].introspector, "{} position", "positions",
                           values);
}

PageIntrospection::Output PageIntrospection::introspect(Engine& engine) const {
  return tracked::page(engine.introspector, location).value_or(1);
}

SourceDiagnostic PageIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values =
      texts_of(observed, [](std::uint64_t page) { return "page " + std::to_string(page); });
  return diagnose_location(span, location, *observed[5].introspector, "page number of the {}",
                           "page numbers", values);
}

PageNumberingIntrospection::Output PageNumberingIntrospection::introspect(Engine& engine) const {
  return tracked::page_numbering(engine.introspector, location);
}

SourceDiagnostic PageNumberingIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values = texts_of(observed, [](const std::optional<Numbering>& numbering) {
    return in_backticks(repr(numbering ? numbering->into_value() : Value()));
  });
  return diagnose_location(span, location, *observed[5].introspector,
                           "numbering of the page on which the {} is located", "numberings", values);
}

PageSupplementIntrospection::Output PageSupplementIntrospection::introspect(Engine& engine) const {
  return Content::or_empty(tracked::page_supplement(engine.introspector, location));
}

SourceDiagnostic PageSupplementIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values = texts_of(observed, [](const Content& supplement) { return in_backticks(supplement.repr()); });
  return diagnose_location(span, location, *observed[5].introspector,
                           "supplement of the page on which the {} is located", "supplements",
                           values);
}

PathIntrospection::Output PathIntrospection::introspect(Engine& engine) const {
  return tracked::document_path(engine.introspector, location);
}

SourceDiagnostic PathIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values = texts_of(observed, [](const std::optional<Str>& path) {
    return in_backticks(path ? string_literal(path->view()) : "none");
  });
  return diagnose_location(span, location, *observed[5].introspector,
                           "path of the document in which the {} is located", "path", values);
}

DocumentIntrospection::Output DocumentIntrospection::introspect(Engine& engine) const {
  return tracked::lookup_location(engine.introspector, location);
}

SourceDiagnostic DocumentIntrospection::diagnose(const Observations<Output>& observed) const {
  auto values = texts_of(observed, [](const std::optional<Location>& document) {
    return document ? in_backticks(document->debug()) : std::string("`none`");
  });
  return diagnose_location(span, location, *observed[5].introspector,
                           "document in which the {} is located", "documents", values);
}

std::string MeasureIntrospection::debug() const {
  return "MeasureIntrospection(key: " + debug_field(key) + ", base: " + debug_field(base) +
         ", measure_span: " + debug_field(measure_span) + ", elem_span: " + debug_field(elem_span) +
         ")";
}

MeasureIntrospection::Output MeasureIntrospection::introspect(Engine& engine) const {
  return tracked::locator(engine.introspector, key, base);
}

SourceDiagnostic MeasureIntrospection::diagnose(const Observations<Output>&) const {
  SourceDiagnostic warning =
      SourceDiagnostic::warning(measure_span, "a measured element did not stabilize");
  warning.hint(
      "measurement tries to resolve introspections by finding the closest matching elements in "
      "the real document");
  if (!elem_span.is_detached()) {
    warning.hint_at(elem_span, "the closest match for this element did not stabilize");
  }
  return warning;
}

// ---- Locations in measurement mode ------------------------------------------------------

Location SplitLocator::next_location(Engine& engine, utils::Hash128 key, Span span) {
  LocatorResolution resolution = next_inner(key).resolve();
  if (const auto* hash = std::get_if<LocatorResolution::Hash>(&resolution.value)) {
    return Location(hash->hash);
  }
  const auto& measure = std::get<LocatorResolution::Measure>(resolution.value);
  return introspect(engine, MeasureIntrospection{key, measure.anchor, measure.span, span})
      .value_or(measure.anchor);
}

// ---- The analysis -------------------------------------------------------------------------

namespace convergence {

std::vector<SourceDiagnostic> analyze(const RoutineTable* routines, utils::Tracked<World> world,
                                      const IntrospectorHistory& history,
                                      const SharedVec<std::shared_ptr<const Introspection>>& records) {
  auto timing = utils::TimingScope::create("analyze introspections");
  Sink sink;
  for (const auto& record : records) {
    if (std::optional<SourceDiagnostic> warning = record->check_stability(routines, world, history)) {
      sink.warn(std::move(*warning));
    }
  }
  DiagList taken = std::move(sink).warnings();
  if (taken.empty()) return {};
  std::size_t n = taken.size();
  SourceDiagnostic summary = SourceDiagnostic::warning(
      Span::detached(), "document did not converge within five attempts");
  summary.hint("see " + std::to_string(n) + " additional warning" + (n == 1 ? "" : "s") +
               " for more details");
  summary.hint("see " + std::string(kConvergenceHelp) + " for help");
  std::vector<SourceDiagnostic> out;
  out.reserve(n + 1);
  out.push_back(std::move(summary));
  out.insert(out.end(), taken.begin(), taken.end());
  return out;
}

}  // namespace convergence

}  // namespace selvo::library
