#pragma once
// Realization: content under a chain of styles becomes the flat list of
// (content, style chain) pairs that layout consumes. On the way show rules
// transform elements, each element is prepared once (location, implicit set
// rules, synthesized and materialized fields, introspection tags), set rules
// are checked for where they may stand, runs of elements are grouped into
// paragraphs, lists and citation groups, text show rules act on runs of
// text, and what layout has no use for is dropped.
//
// The result borrows: every pair refers to content and styles that either
// came in with the call or were stored in the caller's arenas, so it stays
// valid exactly as long as both do.

#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/realization.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library {
class NativeRuleMap;
class SplitLocator;
struct Engine;
}  // namespace selvo::library

namespace selvo::realize {

using library::Content;
using library::DiagResult;
using library::StyleChain;
using library::Styles;

using library::Arenas;
using library::DocumentInfo;
using library::FragmentFlow;
using library::Pair;
using library::RealizeMode;

// Realizes `content` under `styles` with the built-in rules of `rules`.
// Fails with the first structural error (set rules out of place, the depth
// limits, failing regular-expression rules and synthesis); errors of
// element show rules are delayed into the engine's sink instead.
DiagResult<std::vector<Pair>> realize(RealizeMode mode, library::Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles,
                                      const library::NativeRuleMap& rules);

// The same with the built-in rules of the engine's library (its world's),
// else the standard library's own. This is the routine table's realization.
DiagResult<std::vector<Pair>> realize(RealizeMode mode, library::Engine& engine,
                                      library::SplitLocator& locator, Arenas& arenas,
                                      const Content& content, StyleChain styles);

}  // namespace selvo::realize
