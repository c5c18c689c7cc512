#pragma once
// The rule functions of the paged table, one per element kind (or one
// template per kind of container), defined beside the rules of their kind.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"

namespace selvo::library {
struct Engine;
class StyleChain;
}  // namespace selvo::library

namespace selvo::layout::rules {

using library::Content;
using library::DiagResult;
using library::Engine;
using library::StyleChain;

// The shape of every rule (`library::NativeRuleFn` points at one).
using Rule = DiagResult<Content>(const Content& content, Engine& engine, const StyleChain& styles);

// Text styling and decorations.
Rule strong_rule;
Rule emph_rule;
Rule underline_rule;
Rule overline_rule;
Rule strike_rule;
Rule highlight_rule;

// Document structure.
Rule heading_rule;
Rule title_rule;
Rule quote_rule;
Rule raw_rule;
Rule link_rule;
Rule direct_link_rule;

// Lists.
Rule list_rule;
Rule enum_rule;
Rule terms_rule;

}  // namespace selvo::layout::rules
