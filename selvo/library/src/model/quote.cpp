// Quotes: quotation marks by nesting depth, the attribution line and the
// quote as paged output assembles it.

#include "selvo/library/model/quote.hpp"

#include <utility>
#include <vector>

#include "text_content.hpp"
#include "selvo/library/elements/layout/align_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/layout/v_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/text/smart_quote_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/smart_quotes.hpp"
#include "selvo/library/text/space.hpp"

namespace selvo::library::model {
namespace {

// Builds the content a quote turns into. `quote_realize` reads each setting from the element or
// else the styles, adds marks through `quote_quoted` if wanted, and then either stacks body and
// attribution in padded blocks or keeps the quote in the line. Nesting depth is not passed along
// but lives in the styles: each marked quote styles its content with a depth of one more, which
// quotes inside it read to choose between double and single marks.
constexpr std::uint8_t kBlockId = 0;
constexpr std::uint8_t kQuotesId = 1;
constexpr std::uint8_t kAttributionId = 2;
// Has to name the same field as `set_internal_4`, or the depth written below would never be read
// back.
constexpr std::uint8_t kDepthId = 4;
// Counts among the fields of the smart quote element, not those of the quote like the ids above.
constexpr std::uint8_t kSmartQuoteAlternativeId = 2;

// A weak space of no width, which makes marks cling to the text.
Content weak_nothing() {
  return Content::pack(layout::HElem{.amount = Spacing(Rel::zero()), .weak = Settable<bool>(true)});
}

Content block_of(Content body, Span span) {
  layout::BlockElem block;
  block.body.set(std::optional<BlockBody>(BlockBody{std::move(body)}));
  return Content::pack(std::move(block)).spanned(span);
}

Content citation_of(Label label, Span span) {
  return Content::pack(CiteElem{.key = label, .supplement = {}, .form = {}, .style = {}}).spanned(span);
}

}  // namespace

Content quote_quoted(Content content, const StyleChain& styles) {
  const Smart<SmartQuoteDict> custom = get_smart_quote_quotes(styles);
  const bool alternative = styles.get<bool>(text::SmartQuoteElem::elem(), kSmartQuoteAlternativeId, false);
  // Without custom quotes a null pointer is passed, leaving the marks to language, region and the
  // alternative flag.
  const SmartQuotes marks =
      SmartQuotes::get(custom.custom() ? &*custom.custom() : nullptr, get_text_lang(styles),
                       get_text_region(styles), alternative);
  // Adds up the steps left by the enclosing quotes. None gives 0 and double marks, one gives 1 and
  // single marks, two give 2 and double marks again.
  const std::uint64_t depth = styles.get_folded<std::uint64_t>(
      QuoteElem::elem(), kDepthId, 0, [](std::uint64_t inner, std::uint64_t outer) { return inner + outer; });
  const bool double_marks = depth % 2 == 0;
  Content sequence = Content::sequence({text_content(double_marks ? marks.double_open : marks.single_open),
                                        std::move(content),
                                        text_content(double_marks ? marks.double_close : marks.single_close)});
  Styles deeper;
  // Sets a step of 1, not `depth + 1`: the fold sums the steps, so storing the total would count
  // outer levels twice.
  QuoteElem::set_internal_4(deeper, 1);
  return std::move(sequence).styled_with_map(std::move(deeper));
}

Content attribution_realize(const Attribution& attribution, Span span) {
  // An attribution is either content or a label, so the label is dereferenced only once content
  // has been ruled out.
  Content source = attribution.as_content() != nullptr ? *attribution.as_content()
                                                       : citation_of(*attribution.as_label(), span);
  return Content::sequence({text_content("\u2014"), text::shared_space(), std::move(source)});
}

Content quote_realize(const Content& quote, const StyleChain& styles) {
  const QuoteElem& fields = fields_of<QuoteElem>(quote);
  const bool block = own_or_styles<QuoteElem>(fields.block, styles, kBlockId, false);
  const Smart<bool> quotes = own_or_styles<QuoteElem>(fields.quotes, styles, kQuotesId, Smart<bool>());
  // An explicit choice wins; on auto, inline quotes get marks and block quotes do not.
  const bool marks = quotes.custom() ? *quotes.custom() : !block;
  Content body = fields.body;
  // The weak spaces are put around the body before the marks are added, so that they end up
  // between mark and text.
  if (marks) body = quote_quoted(Content::sequence({weak_nothing(), std::move(body), weak_nothing()}), styles);
  const std::optional<Attribution> attribution =
      own_or_styles<QuoteElem>(fields.attribution, styles, kAttributionId, std::optional<Attribution>());
  if (block) {
    std::vector<Content> parts{block_of(std::move(body), quote.span())};
    if (attribution) {
      // A weak gap of 0.9em, placed only when an attribution follows, so a block quote without one
      // has no trailing space.
      parts.push_back(Content::pack(layout::VElem{.amount = Spacing(Rel::from_length(Length::from_em(Em(0.9)))),
                                                  .weak = Settable<bool>(true),
                                                  .attach = false}));
      Styles end;
      layout::AlignElem::set_alignment(end, Alignment(HAlignment::End));
      // The end alignment is applied to the attribution's block alone and leaves the body as it
      // was.
      parts.push_back(
          block_of(attribution_realize(*attribution, quote.span()), quote.span()).styled_with_map(std::move(end)));
    }
    // Sides left unset, so that the implicit styles of block quotes apply.
    layout::PadElem pad;
    pad.body = Content::sequence(std::move(parts));
    return Content::pack(std::move(pad)).spanned(quote.span());
  }
  // Inline, only a label is shown, as a citation after the closing mark and without the dash; an
  // attribution given as content adds nothing to the line.
  if (attribution && attribution->as_label()) {
    return Content::sequence({std::move(body), text::shared_space(), citation_of(*attribution->as_label(), quote.span())});
  }
  return body;
}

}  // namespace selvo::library::model
