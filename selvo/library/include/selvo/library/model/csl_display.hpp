#pragma once
// The citation processor's output as content: the one place where CSL
// formatting meets Selvo's elements. Text pieces become text wrapped in the
// elements their formatting asks for, groups become blocks, indented blocks
// or margin parts by their display, entry marks become links to the
// bibliography entry, links become URL links (web and contact schemes
// only), markup is evaluated as math and supplement markers become the
// citation's supplement.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>

#include "selvo/library/csl/processor.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/location.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

struct RoutineTable;

// What one rendering task (a citation or a bibliography) needs beyond the
// output itself. Only read here.
struct CslRenderer {
  // Reach the string evaluation for markup; markup stays raw text without
  // an evaluation routine.
  const RoutineTable* routines = nullptr;
  Tracked<World> world;
  // The route markup is evaluated below, so that markup evaluating itself
  // still meets the call depth limit.
  Tracked<Route> route;
  // Given to the elements made here (a citation's span, or the
  // bibliography's).
  Span span = Span::detached();
  // The supplement of the citation item at a position, if any.
  std::function<std::optional<Content>(std::size_t)> supplement;
  // The bibliography entry the citation item at a position links to.
  std::function<std::optional<Location>(std::size_t)> link;
  // Told about links shown as plain text because of their scheme; null
  // drops them.
  WarningSink* warnings = nullptr;
};

// Where the parts a style puts in the left margin go instead of being shown
// in place (a bibliography entry's prefix); absent for citations.
using CslPrefixSink = std::optional<Content>*;

// The children in order, joined. The first child's leading white space is
// removed when `trim_first` holds. Fails with the first link's error ("URL
// is too long", "URL must not be empty"); nothing is returned then.
utils::MessageResult<Content> display_csl_children(const CslRenderer& renderer,
                                                   std::span<const csl::OutputElem> children,
                                                   CslPrefixSink prefix, bool trim_first);

// One output element, with the same errors.
utils::MessageResult<Content> display_csl_elem(const CslRenderer& renderer, const csl::OutputElem& elem,
                                               CslPrefixSink prefix, bool trim);

// A text piece as formatted text at the span; leading white space removed
// when `trim` holds.
Content display_csl_text(Span span, const csl::TextPiece& piece, bool trim);

// Wraps content in the elements of the formatting, innermost first:
// emphasis, small caps, strong or light, underline, then a superscript or
// subscript preceded by a weak space of no width.
Content csl_formatting(Content content, const csl::Formatting& formatting);

}  // namespace selvo::library
