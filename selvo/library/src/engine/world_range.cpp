#include "selvo/library/engine.hpp"

namespace selvo::library {
namespace {

// The range of a numbered node of a source file, narrowed by a sub-range.
// Sources are read through the world; until parsed sources exist in this
// build, a node's range cannot be resolved and answers none, which leaves
// such errors without trace entries rather than with wrong ones.
std::optional<ByteRange> node_range(const Tracked<World>&, FileId, std::uint64_t, std::uint64_t) {
  return std::nullopt;
}

std::optional<ByteRange> narrowed(ByteRange range, std::uint64_t word) {
  auto sub = syntax::unpack_range(word);
  if (!sub) return range;
  return ByteRange{range.start + sub->start, range.start + sub->end};
}

}  // namespace

std::optional<ByteRange> world_range(const Tracked<World>& world, Span span) {
  return world_range(world, DiagnosticSpan::at(span));
}

std::optional<ByteRange> world_range(const Tracked<World>& world, DiagnosticSpan location) {
  Span span = location.span;
  auto file = span.id();
  if (!file) return std::nullopt;
  if (span.is_range()) return narrowed(*span.range(), location.range);
  if (span.is_offset()) return ByteRange{*span.offset(), location.range};
  return node_range(world, *file, span.number(), location.range);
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
