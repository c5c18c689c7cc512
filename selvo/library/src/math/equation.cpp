// The equation's implicit set rules and synthesis.

#include <utility>

#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/par_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/model/supplement.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library::math {

// Font size resolution reads the script scale by its id without the kind.
static_assert(EquationElem::kInternal11 == kEquationScriptScaleField);

// Gives the styles an equation applies to its own content. Whether it is a block comes from the
// element's field, then the styles, then false. Centring, no page breaks inside and no line
// numbers are set for blocks only; the size, weight and font are set for inline equations as well.
Styles EquationElem::show_set(const Content& content, const StyleChain& styles) {
  const bool block = own_or_styles<EquationElem>(fields_of<EquationElem>(content).block, styles, EquationElem::kBlock, false);
  Styles out;
  if (block) {
    layout::AlignElem::set_alignment(out, HAlignment::Center);
    layout::BlockElem::set_breakable(out, false);
    model::ParLine::set_numbering(out, std::nullopt);
  }
  set_internal_6(out, block ? MathSize::Display : MathSize::Text);
  text::TextElem::set_weight(out, FontWeight{450});
  text::TextElem::set_font(out, FontList{{FontFamily::with_coverage("New Computer Modern Math", std::nullopt)}});
  return out;
}

// Fills in the supplement and the locale on the element itself, so that later readers find a
// finished supplement in its field.
DiagResult<void> EquationElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  const auto given = own_or_styles<EquationElem>(fields_of<EquationElem>(content).supplement, styles,
                                                 EquationElem::kSupplement, Smart<std::optional<Supplement>>());
  SELVO_TRY(Content supplement, synthesize_supplement(given, "equation", engine, styles, content));
  // Taken only after the supplement is made: that step reads content and may fail, and SELVO_TRY
  // then returns before any field has changed.
  auto& fields = content.to_packed_mut<EquationElem>()->fields_mut();
  fields.supplement.set(Smart<std::optional<Supplement>>(std::optional<Supplement>(std::move(supplement))));
  // The language the supplement was made in, for references to it.
  fields.locale = Locale::get_in(styles);
  return {};
}

}  // namespace selvo::library::math
