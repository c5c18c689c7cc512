// Figures and their captions, footnotes and their entries, outlines and
// their entry lines: rules that assemble what the elements' own services
// realize into blocks, spacing, links and tags for accessible output.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/fields.hpp"
#include "rules/rules.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/outline_entry.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/model/figure.hpp"
#include "selvo/library/model/footnote.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/library/model/outline.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/smart_quotes.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::layout::rules {
namespace {

using library::Length;
using MarkerKind = library::PdfMarkerKind::Variant;
namespace el = library::layout;
namespace md = library::model;

// "prefix “body” page 7": how an outline entry reads aloud.
std::string entry_alt_text(const std::optional<Content>& prefix, const Content& body,
                           const Content& page, const StyleChain& styles) {
  const library::Smart<library::SmartQuoteDict> custom = library::get_smart_quote_quotes(styles);
  const bool alternative = styles.get<bool>(library::text::SmartQuoteElem::elem(),
                                            library::text::SmartQuoteElem::kAlternative, false);
  const library::Lang lang = library::get_text_lang(styles);
  const std::optional<library::Region> region = library::get_text_region(styles);
  // A null dictionary is passed when the quote setting is automatic, so the choice then rests on
  // the language, the region and the alternative flag. The result is used for both the opening and
  // the closing mark, which keeps the pair matched.
  const library::SmartQuotes quotes =
      library::SmartQuotes::get(custom.custom() ? &*custom.custom() : nullptr, lang, region, alternative);
  // Built from plain text, since a link's description can't carry markup. In a language whose word
  // for a page is "page" and whose quotes are curly, prefix "1", body "Intro" and page "7" give: 1
  // “Intro” page 7.
  std::string alt = prefix ? prefix->plain_text() : std::string();
  alt += ' ';
  alt += quotes.double_open;
  alt += body.plain_text();
  alt += quotes.double_close;
  alt += ' ';
  alt += library::localized_str(lang, region, "page");
  alt += ' ';
  alt += page.plain_text();
  return alt;
}

}  // namespace

Content tagged(Content body, library::PdfMarkerKind kind) {
  // Read the span first: the next line moves `body` into the tag, after which its span can no
  // longer be relied on.
  const library::Span span = body.span();
  return Content::pack(library::pdf::PdfMarkerTag{std::move(body), kind}).spanned(span);
}

// Builds the figure from the inside out: body, then gap and caption, then a block, then a floating
// placement if one is asked for. `content` must hold a FigureElem, because the unpacked pointer is
// dereferenced without a test; the rule table pairs the two. The other rules that unpack their
// element in this way rely on the same pairing.
DiagResult<Content> figure_rule(const Content& content, Engine&, const StyleChain& styles) {
  const md::FigureElem& figure = **content.to_packed<md::FigureElem>();
  Content realized = figure.body;
  if (const std::optional<Content> caption = field<md::FigureElem>(figure.caption, styles, md::FigureElem::kCaption)) {
    // Bottom holds unless the caption is a FigureCaption element; other content given as a caption
    // has no position field to ask.
    library::OuterVAlignment position = library::OuterVAlignment::Bottom;
    if (const auto* elem = caption->to_packed<md::FigureCaption>()) {
      position = field<md::FigureCaption>((*elem)->position, styles, md::FigureCaption::kPosition);
    }
    el::VElem gap{library::Spacing(library::Rel::from_length(
                      field<md::FigureElem>(figure.gap, styles, md::FigureElem::kGap))),
                  {}, false};
    // Weak spacing can collapse instead of adding to other spacing around it, unlike a fixed gap.
    gap.weak = true;
    Content spacing = Content::pack(std::move(gap));
    // The gap sits between the two parts in either order. With position Top the sequence is
    // caption, gap, body; otherwise it is body, gap, caption.
    realized = position == library::OuterVAlignment::Top
                   ? Content::sequence({*caption, std::move(spacing), std::move(realized)})
                   : Content::sequence({std::move(realized), std::move(spacing), *caption});
  }
  // The paragraph break comes last and goes inside the block, so that inline content ending the
  // figure is closed as a paragraph there and not by whatever follows the figure.
  realized = Content::sequence(
      {std::move(realized), Content::pack(md::ParbreakElem{}).spanned(content.span())});
  Content block = block_of(std::move(realized), content.span());

  const library::PlacementScope scope = field<md::FigureElem>(figure.scope, styles, md::FigureElem::kScope);
  const auto placement = field<md::FigureElem>(figure.placement, styles, md::FigureElem::kPlacement);
  // Placement has three cases. None leaves the figure in the flow, auto floats it with an
  // automatic alignment, and a vertical alignment such as top floats it at center + top. `block`
  // is moved away only in this branch, which returns, so the code below can still use it.
  if (placement) {
    el::PlaceElem place{};
    place.alignment = placement->is_auto()
                          ? library::Smart<library::Alignment>()
                          : library::Smart<library::Alignment>(library::Alignment::both(
                                library::HAlignment::Center, *placement->custom()));
    place.scope = scope;
    place.float_ = true;
    place.body = std::move(block);
    return Content::pack(std::move(place)).spanned(content.span());
  }
  // Tested only after the floating case has returned, because a floating figure may use either
  // scope. What reaches this point sits in the flow, where parent scope is an error reported at
  // the figure's span.
  if (scope == library::PlacementScope::Parent) {
    return utils::unexpected(library::DiagList{
        library::SourceDiagnostic::error(content.span(),
                                         "parent-scoped placement is only available for floating figures")
            .with_hint("you can enable floating placement with `figure(placement: auto, ..)`")});
  }
  return block;
}

DiagResult<Content> caption_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(Content realized, md::realize_caption(content, engine, styles));
  return block_of(std::move(realized), content.span());
}

// The tag wraps the superscript, not the other way round, so the whole raised marker carries the
// Label role. The zero-width space must stay in front of the marker: it ties the marker to the
// word before it.
DiagResult<Content> footnote_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(Content marker, md::footnote_realize(content, engine, styles));
  library::text::SuperElem super{};
  super.body = std::move(marker);
  return Content::sequence(
      {weak_zero_space(),
       tagged(Content::pack(std::move(super)).spanned(content.span()), library::PdfMarkerKind::of(MarkerKind::Label))});
}

// Lays out one line of parts: indent, marker, small gap, note text. Only the marker is tagged as
// Label; the text stays outside the tag.
DiagResult<Content> footnote_entry_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  SELVO_TRY(auto parts, md::footnote_entry_realize(content, engine, styles));
  const md::FootnoteEntry& entry = **content.to_packed<md::FootnoteEntry>();
  const Length indent = field<md::FootnoteEntry>(entry.indent, styles, md::FootnoteEntry::kIndent);
  // The indent leaves its weakness to the styles, while the gap after the marker is explicitly
  // weak. That gap scales with the font: 0.05em is 0.5pt at a text size of 10pt.
  return Content::sequence({h_space(indent, std::nullopt),
                            tagged(std::move(parts.first), library::PdfMarkerKind::of(MarkerKind::Label)),
                            h_space(Length::from_em(library::Em(0.05)), true), std::move(parts.second)});
}

DiagResult<Content> outline_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  std::optional<Content> title = md::outline_realize_title(content, styles);
  SELVO_TRY(std::vector<Content> entries, md::outline_realize_flat(content, engine, styles));
  // Only the entries go into the OutlineBody tag. The title is put in front of it, outside the
  // tag, and an outline without a title is just the tagged body.
  Content body = tagged(Content::sequence(std::move(entries)), library::PdfMarkerKind::of(MarkerKind::OutlineBody));
  if (!title) return body;
  return Content::sequence({std::move(*title), std::move(body)});
}

// Collects prefix, body and page, derives the spoken text from them, assembles the visible line
// and links the whole of it to the outlined element. A failure in any of the fallible steps ends
// the rule with that step's error.
DiagResult<Content> outline_entry_rule(const Content& content, Engine& engine, const StyleChain& styles) {
  const md::OutlineEntry& entry = **content.to_packed<md::OutlineEntry>();
  const library::Span span = content.span();
  const library::Context context{std::nullopt, &styles};
  SELVO_TRY(std::optional<Content> prefix, md::outline_entry_prefix(content, engine, context, span));
  SELVO_TRY(Content body, md::outline_entry_body(content, span));
  SELVO_TRY(Content page, md::outline_entry_page(content, engine, context, span));
  // Must come before the calls below, which move `body`, `page` and later `prefix` away; the text
  // would otherwise be taken from emptied content.
  std::string alt = entry_alt_text(prefix, body, page, styles);
  SELVO_TRY(Content inner, md::outline_entry_build_inner(content, context, span, std::move(body), std::move(page)));

  Content block;
  if (entry.element.is<library::math::EquationElem>()) {
    // Equations are not lined up with the other entries.
    block = block_of(Content::sequence({prefix ? std::move(*prefix) : Content::empty(), std::move(inner)}), span);
  } else {
    // Other entries hand prefix and inner part over separately, with a gap of 0.5em (5pt at a text
    // size of 10pt), so that they can be lined up with each other.
    SELVO_TRY(block, md::outline_entry_indented(content, engine, context, span, std::move(prefix),
                                                std::move(inner), Length::from_em(library::Em(0.5))));
  }

  auto location = md::outline_entry_element_location(entry.element);
  if (!location) {
    // The failure to locate the element carries no span of its own, so the extra hint is added
    // first and the error is then anchored at the entry.
    library::HintedString error = std::move(location.error());
    error.hints.emplace_back("try using a show rule to customize the outline.entry instead");
    return utils::unexpected(library::error_at_span(span, error));
  }
  return library::linked(std::move(block), library::Destination(*location), library::Str(alt));
}

}  // namespace selvo::layout::rules
