#pragma once
// The language's `html` module and the HTML target's routines of the
// routine table: the module, the show rules it registers, and the filled
// span that highlighted raw text is wrapped in.

#include <optional>

#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/native_rules.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library {
class StyleChain;
}

namespace selvo::html {

// The `html` module: `elem`, `frame` and the typed element functions.
library::Module module();

namespace rules {

// Adds the HTML target's show rules to `map`, after the library's own and
// the paged layout rules; `html.frame` also has a rule for paged output.
void register_rules(library::NativeRuleMap& map);

// `content` in an inline HTML element whose CSS colour is `fill`.
library::Content html_span_filled(library::Content content, const library::Color& fill);

// For an HTML element with a MathML tag, its body as read with the style
// chain (none when it has none); no answer for other content.
std::optional<std::optional<library::Content>> html_mathml_body(const library::Content& content,
                                                                const library::StyleChain& styles);

}  // namespace rules

}  // namespace selvo::html
