#pragma once
// The rule functions of the paged table, one per element kind (or one
// template per kind of container), defined beside the rules of their kind.

#include <optional>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/model/pdf_marker_kind.hpp"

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
Rule csl_light_rule;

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

// Figures, footnotes and outlines.
Rule figure_rule;
Rule caption_rule;
Rule footnote_rule;
Rule footnote_entry_rule;
Rule outline_rule;
Rule outline_entry_rule;

// References, citations and bibliographies.
Rule ref_rule;
Rule cite_group_rule;
Rule bibliography_rule;
Rule csl_indent_rule;

// Horizontal spacing of `amount`, weak when asked (unset: the styles say).
Content h_space(library::Length amount, std::optional<bool> weak);
// The weak spacing of zero width that attaches what follows to what comes
// before.
Content weak_zero_space();
// A block around `body` with every other field unset.
Content block_of(Content body, library::Span span);
// The body marked with its role for accessible output.
Content tagged(Content body, library::PdfMarkerKind kind);

}  // namespace selvo::layout::rules
