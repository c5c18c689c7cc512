// The implicit set rules of the model's elements: what each applies to its
// own body before its show rule runs (the heading's are with its other
// rules, heading.cpp).

#include <utility>

#include "selvo/library/elements/layout/align_elem.hpp"
#include "em_spacing.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/divider_elem.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/line_elem.hpp"

namespace selvo::library::model {
namespace {

Rel em(double value) { return Rel::from_length(Length::from_em(Em(value))); }

// Pushes the element's own value of a settable field through `set`, when
// the element holds one.
template <class T>
void push_own(Styles& styles, const Settable<T>& own, void (*set)(Styles&, T)) {
  if (own.is_set()) set(styles, own.get());
}

}  // namespace

Styles DividerElem::show_set(const Content&, const StyleChain&) {
  Styles out;
  layout::BlockElem::set_above(out, em_spacing(2.0));
  layout::BlockElem::set_below(out, em_spacing(2.0));
  visualize::LineElem::set_length(out, Rel::from_ratio(Ratio::one()));
  // Only the thickness: the other parts fold with outer line strokes.
  visualize::LineElem::set_stroke(out, Stroke<Length>::with_thickness(Length::from_em(Em(0.05))));
  return out;
}

Styles TitleElem::show_set(const Content&, const StyleChain&) {
  Styles out;
  text::TextElem::set_size(out, TextSize{Length::from_em(Em(1.7))});
  text::TextElem::set_weight(out, FontWeight{700});
  layout::BlockElem::set_above(out, em_spacing(1.125));
  layout::BlockElem::set_below(out, em_spacing(0.75));
  layout::BlockElem::set_sticky(out, true);
  return out;
}

Styles QuoteElem::show_set(const Content& content, const StyleChain& styles) {
  Styles out;
  if (!own_or_styles<QuoteElem>(fields_of<QuoteElem>(content).block, styles, QuoteElem::kBlock, false)) {
    return out;
  }
  layout::PadElem::set_left(out, em(1.0));
  layout::PadElem::set_right(out, em(1.0));
  layout::BlockElem::set_above(out, em_spacing(2.4));
  layout::BlockElem::set_below(out, em_spacing(1.8));
  return out;
}

Styles OutlineElem::show_set(const Content& content, const StyleChain& styles) {
  Styles out;
  HeadingElem::set_outlined(out, false);
  HeadingElem::set_numbering(out, std::nullopt);
  ParElem::set_justify(out, false);
  // Entries are blocks spaced like the lines of a paragraph.
  const Length leading = styles.get<Length>(ParElem::elem(), ParElem::kLeading, Length::from_em(Em(0.65)));
  layout::BlockElem::set_above(out, Smart<Spacing>(Spacing(Rel::from_length(leading))));
  // How an entry, wherever its show rule runs, finds its outline.
  OutlineEntry::set_internal_3(out, content);
  return out;
}

Styles FootnoteEntry::show_set(const Content&, const StyleChain&) {
  Styles out;
  ParElem::set_leading(out, Length::from_em(Em(0.5)));
  text::TextElem::set_size(out, TextSize{Length::from_em(Em(0.85))});
  return out;
}

Styles DocumentElem::show_set(const Content& content, const StyleChain&) {
  const DocumentElem& document = fields_of<DocumentElem>(content);
  Styles out;
  push_own(out, document.format, &set_format);
  push_own(out, document.title, &set_title);
  push_own(out, document.author, &set_author);
  push_own(out, document.description, &set_description);
  push_own(out, document.keywords, &set_keywords);
  push_own(out, document.date, &set_date);
  return out;
}

Styles FigureElem::show_set(const Content&, const StyleChain&) {
  Styles out;
  layout::BlockElem::set_breakable(out, false);
  layout::AlignElem::set_alignment(out, HAlignment::Center);
  return out;
}

Styles BibliographyElem::show_set(const Content&, const StyleChain&) {
  Styles out;
  HeadingElem::set_numbering(out, std::nullopt);
  layout::PadElem::set_left(out, em(1.0));
  return out;
}

}  // namespace selvo::library::model
