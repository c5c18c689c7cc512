/*
 * Builds a source by parsing its text, numbering the tree and keeping both with the file id, then
 * maps spans back to nodes and byte ranges. Numbers must be assigned before the tree is wrapped as
 * const, since the later lookups search by them.
 */
#include "selvo/syntax/source.hpp"

#include "selvo/syntax/parser.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::syntax {
namespace {

constexpr std::uint64_t kNumberStart = 2;
constexpr std::uint64_t kNumberEnd = std::uint64_t{1} << 47;
// The midpoint of the numbering range, (2 + 2^47) / 2, for a root without children to number.
constexpr std::uint64_t kLoneRootNumber = (std::uint64_t{1} << 46) + 1;

}  // namespace

Source Source::create(FileId id, std::string text) {
  auto scope = utils::TimingScope::create("create source");
  SyntaxNode root = parse(text);
  if (root.is_inner()) {
    if (!root.numberize(id, kNumberStart, kNumberEnd)) utils::fault("source tree could not be numbered");
  } else {
    root.set_span(*Span::from_number(id, kLoneRootNumber));
  }
  // The text is moved only now because parse reads it first.
  Lines lines(std::move(text));
  return Source(std::make_shared<const utils::LazyHash<Inner>>(Inner{std::move(root), std::move(lines), id}));
}

std::optional<ByteRange> Source::range(std::uint64_t number, std::optional<ByteRange> sub_range) const {
  auto node = LinkedNode(root()).find(Span::from_raw(number & Span::kPayloadMask));
  if (!node) return std::nullopt;
  ByteRange overall = node->range();
  if (!sub_range) return overall;
  ByteRange narrowed{overall.start + sub_range->start, overall.start + sub_range->end};
  // A sub-range counts from the node's start: 2..5 in a node at 10..20 gives 12..15, and an end
  // past 20 faults.
  if (narrowed.end > overall.end) utils::fault("assertion failed: range.end <= overall.end");
  return narrowed;
}

std::optional<LinkedNode> Source::find(Span span) const {
  if (span.is_detached()) return std::nullopt;
  LinkedNode root_node(root());
  if (auto range = span.range()) return root_node.find_range(*range);
  if (span.is_number()) return root_node.find(span);
  return std::nullopt;
}

std::optional<ByteRange> resolve_span(Span span, std::uint64_t range_word,
                                      const std::function<std::optional<Source>(FileId)>& source_of) {
  auto id = span.id();
  if (!id) return std::nullopt;
  if (auto range = span.range()) {
    if (auto sub = unpack_range(range_word)) return ByteRange{range->start + sub->start, range->start + sub->end};
    return range;
  }
  // For an offset span the range word is the absolute end itself, not a packed pair.
  if (auto offset = span.offset()) return ByteRange{*offset, static_cast<std::size_t>(range_word)};
  auto source = source_of(*id);
  if (!source) return std::nullopt;
  return source->range(span.number(), unpack_range(range_word));
}

}  // namespace selvo::syntax
