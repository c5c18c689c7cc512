#pragma once
// Outlines and their entries: gathering the outlined elements of the
// document into a flat list or a tree, the title, the parts of an entry
// (prefix, body, page, inner) and the indented layout that lines entries up
// across the outline.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/utils/expected.hpp"

namespace selvo::library {
struct Engine;
struct Context;
struct Outlinable;
class StyleChain;
}  // namespace selvo::library

namespace selvo::library::model {
struct OutlineEntry;
}  // namespace selvo::library::model

namespace selvo::library {

// A value as an outline entry (what the entry's methods take as `self`):
// content that is an entry; other content fails with "expected outline
// entry", and a value that is no content with the cast error for content.
template <>
struct FromValue<Packed<model::OutlineEntry>> {
  static CastInfo info();
  static bool castable(const Value& value);
  static utils::Expected<Packed<model::OutlineEntry>, HintedString> cast(const Value& value);
};

}  // namespace selvo::library

namespace selvo::library::model {

// One node of the tree form: an entry and the entries nested under it.
struct OutlineNode {
  std::vector<OutlineNode> children;
  Content entry;
  std::uint64_t level = 1;
};

// An entry made by the gathering step, and whether it is listed (the
// element wants to be outlined and lies within the depth).
struct OutlineCandidate {
  Content entry;
  std::uint64_t level = 1;
  bool included = true;
};

// ---- The outline ------------------------------------------------------------------

// The operations of the element as an outlinable one, or "cannot outline "
// and its name.
utils::Expected<const Outlinable*, HintedString> outline_as_outlinable(const Content& element);

// The title heading: none for a `title` of none, else a depth-1 heading of
// the given content or of the localized word for "outline".
std::optional<Content> outline_realize_title(const Content& outline, const StyleChain& styles);

// Every entry of the queried elements, in document order, with whether it
// is listed; an element that cannot be outlined fails at the outline.
DiagResult<std::vector<OutlineCandidate>> outline_gather(const Content& outline, Engine& engine,
                                                         const StyleChain& styles);

// The listed entries, in document order.
DiagResult<std::vector<Content>> outline_realize_flat(const Content& outline, Engine& engine,
                                                      const StyleChain& styles);

// The listed entries nested by level.
DiagResult<std::vector<OutlineNode>> outline_realize_tree(const Content& outline, Engine& engine,
                                                          const StyleChain& styles);

// Nests the candidates by level: an entry goes under the last node whose
// level lies below both its own and the smallest level left out since the
// previous listed entry.
std::vector<OutlineNode> build_outline_tree(std::span<const OutlineCandidate> candidates);

// ---- Entries ----------------------------------------------------------------------

// The location of the entry's element, or why there is none.
utils::Expected<Location, HintedString> outline_entry_element_location(const Content& element);

// The parts of an entry (`entry` is outline entry content); failures are
// reported at `span`.
DiagResult<Content> outline_entry_body(const Content& entry, Span span);
DiagResult<std::optional<Content>> outline_entry_prefix(const Content& entry, Engine& engine,
                                                        const Context& context, Span span);
DiagResult<Content> outline_entry_page(const Content& entry, Engine& engine, const Context& context, Span span);
DiagResult<Content> outline_entry_inner(const Content& entry, Engine& engine, const Context& context, Span span);
// Body, fill and page number in one line.
DiagResult<Content> outline_entry_build_inner(const Content& entry, const Context& context, Span span,
                                              Content body, Content page);

// ---- Indentation ------------------------------------------------------------------

// The widest recorded prefix inset per level (index = level - 1) of the
// `prefix-info` records given, or nothing for a level without records.
// Levels beyond the deepest heading level count as the deepest.
std::vector<std::optional<Abs>> outline_prefix_table(std::span<const Content> records);

// The prefix and the inner content laid out so that the entries of the
// outline line up, as a block; `gap` lies between prefix and inner.
DiagResult<Content> outline_entry_indented(const Content& entry, Engine& engine, const Context& context,
                                           Span span, std::optional<Content> prefix, Content inner,
                                           Length gap);

}  // namespace selvo::library::model
