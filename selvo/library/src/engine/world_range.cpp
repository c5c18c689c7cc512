#include "selvo/library/engine.hpp"

#include <utility>

#include "selvo/library/file_error.hpp"
#include "selvo/syntax/source.hpp"

namespace selvo::library {

std::optional<ByteRange> world_range(const Tracked<World>& world, Span span) {
  return world_range(world, DiagnosticSpan::at(span));
}

// Compact and wide ranges resolve from their bits alone; only a node span
// reads its file's source, so only a node span adds a recorded call.
std::optional<ByteRange> world_range(const Tracked<World>& world, DiagnosticSpan location) {
  return syntax::resolve_span(location.span, location.range,
                              [&world](FileId file) -> std::optional<syntax::Source> {
                                auto source = world.source(file);
                                if (!source.has_value()) return std::nullopt;
                                return std::move(source.value());
                              });
}

void add_trace(DiagList& errors, const RangeOf& range_of, const std::function<TracePoint()>& make,
               Span span) {
  auto outer = range_of(DiagnosticSpan::at(span));
  if (!outer) return;
  for (SourceDiagnostic& error : errors.make_mut()) {
    // A location without a file never lies inside the step.
    auto inner = error.location.is_detached() ? std::nullopt : range_of(error.location);
    bool enclosed = inner && error.location.id() == span.id() && inner->start >= outer->start &&
                    inner->end <= outer->end;
    if (!enclosed) error.trace.push_back(TraceEntry{make(), span});
  }
}

}  // namespace selvo::library
