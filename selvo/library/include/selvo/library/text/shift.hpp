#pragma once
// Small capitals and sub- and superscripts as text settings: what their
// show rules push into the styles of their bodies, and the sizes and shifts
// with which shaping synthesizes scripts that a font does not draw itself.

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/element_glue.hpp"
#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/length.hpp"
#include "selvo/library/text/case.hpp"
#include "selvo/library/text/metrics.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/library/text/style_records.hpp"

namespace selvo::library {

class StyleChain;
struct Engine;

namespace text {

// The settings of a script of `kind` at the text size in force. A baseline
// (downwards) becomes an upward shift in em: its absolute part over the text
// size plus its em part, negated; a size becomes em the same way, not
// negated. A quotient that is not finite counts as 0; auto stays auto.
ShiftSettings shift_settings(ScriptKind kind, bool typographic, const Smart<Length>& baseline,
                             const Smart<TextSize>& size, Abs text_size);

// The font's own script metrics of the kind, else the defaults.
const ScriptMetrics& script_metrics(const FontMetrics& metrics, ScriptKind kind);

// How a synthesized script is set: raised by `shift` and drawn at `size`,
// both in em of the surrounding text.
struct SyntheticScript {
  Em shift;
  Em size;
  friend bool operator==(const SyntheticScript&, const SyntheticScript&) = default;
};

// The settings' shift and size where given, else the metrics' vertical
// offset and height.
SyntheticScript synthesize(const ShiftSettings& settings, const ScriptMetrics& metrics);

// The show rules of the three elements: the body styled with the small
// capitals mode (`All` when "all" holds) or with the script settings, each
// field read from the element, else the styles, else its default.
DiagResult<Content> show_smallcaps(const Content& content, Engine& engine, const StyleChain& styles);
DiagResult<Content> show_sub(const Content& content, Engine& engine, const StyleChain& styles);
DiagResult<Content> show_super(const Content& content, Engine& engine, const StyleChain& styles);

}  // namespace text
}  // namespace selvo::library
