/*
 * Turns the arguments of the page element into styles and, when it is called as a constructor,
 * into content that starts and ends its own page run. Both ways go through set: it takes the
 * paper, then the remaining fields with the paper's size as a fallback, and pushes the given
 * fields as styles. The constructor then reads the body from the arguments that are left and wraps
 * it, between page breaks, in those styles.
 */
#include "selvo/library/layout/set_rules.hpp"

#include <optional>
#include <utility>

#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/flush_elem.hpp"
#include "selvo/library/elements/layout/page_elem.hpp"
#include "selvo/library/elements/layout/pagebreak_elem.hpp"
#include "selvo/library/foundations/arg_instances.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/foundations/wrapper_casts.hpp"

namespace selvo::library::layout {

namespace {

// The page set rule's fields past the paper, in field order.
DiagResult<PageElem::Settings> take_page_settings(Args& args, const std::optional<Paper>& paper) {
  PageElem::Settings settings;
  SELVO_TRY(auto width, arg::named_smart_length(args, "width"));
  // The paper fills in the width only when the argument is absent. An explicit `width: auto`
  // counts as given and wins over the paper; the height below follows the same rule.
  if (!width && paper) width = Smart<Length>(Length::from_abs(paper->width()));
  settings.width = settable_from(std::move(width));
  SELVO_TRY(auto height, arg::named_smart_length(args, "height"));
  if (!height && paper) height = Smart<Length>(Length::from_abs(paper->height()));
  settings.height = settable_from(std::move(height));
  SELVO_TRY(auto flipped, arg::named_bool(args, "flipped"));
  settings.flipped = settable_from(flipped);
  SELVO_TRY(auto margin, args.named<PageMargin>("margin"));
  settings.margin = settable_from(std::move(margin));
  SELVO_TRY(auto bleed, args.named<PageBleed>("bleed"));
  settings.bleed = settable_from(std::move(bleed));
  SELVO_TRY(auto binding, args.named<Smart<page::Binding>>("binding"));
  settings.binding = settable_from(binding);
  SELVO_TRY(auto columns, arg::named_nonzero_usize(args, "columns"));
  if (columns) settings.columns = columns->get;
  SELVO_TRY(auto fill, arg::named_smart_option_paint(args));
  settings.fill = settable_from(std::move(fill));
  SELVO_TRY(auto numbering, arg::named_option_numbering(args));
  settings.numbering = settable_from(std::move(numbering));
  SELVO_TRY(auto supplement, arg::named_smart_option_content(args, "supplement"));
  settings.supplement = settable_from(std::move(supplement));
  // The vertical part of the page number's alignment is an edge: top or
  // bottom, never horizon.
  SELVO_TRY(auto number_align, args.named_spanned<Alignment>("number-align"));
  if (number_align) {
    // An alignment without a vertical part compares unequal to Horizon and passes, so `center` is
    // accepted while `center + horizon` is not.
    if (auto y = number_align->v.y(); y == VAlignment::Horizon) {
      // This cast is made for its error: OuterVAlignment doesn't admit horizon, so the message
      // lists what it accepts, reported at the argument's span.
      auto outer = FromValue<OuterVAlignment>::cast(Alignment(*y).into_value());
      return utils::unexpected(cast_error(number_align->span, outer.error()));
    }
    settings.number_align = number_align->v;
  }
  SELVO_TRY(auto header, arg::named_smart_option_content(args, "header"));
  settings.header = settable_from(std::move(header));
  SELVO_TRY(auto ascent, arg::named_rel_length(args, "header-ascent"));
  settings.header_ascent = settable_from(ascent);
  SELVO_TRY(auto footer, arg::named_smart_option_content(args, "footer"));
  settings.footer = settable_from(std::move(footer));
  SELVO_TRY(auto descent, arg::named_rel_length(args, "footer-descent"));
  settings.footer_descent = settable_from(descent);
  SELVO_TRY(auto background, arg::named_option_content(args, "background"));
  settings.background = settable_from(std::move(background));
  SELVO_TRY(auto foreground, arg::named_option_content(args, "foreground"));
  settings.foreground = settable_from(std::move(foreground));
  return settings;
}

// The paper: the last named one, else the first positional paper name.
DiagResult<std::optional<Paper>> take_paper(Args& args) {
  SELVO_TRY(auto named, args.named<Paper>("paper"));
  // A named paper returns before the positional search, so a positional paper name then stays in
  // the arguments.
  if (named) return named;
  return args.find<Paper>();
}

Content pagebreak(bool boundary) {
  PagebreakElem elem;
  elem.weak = true;
  // The field is set just for the boundary break, so the plain weak break leaves it unset instead
  // of storing an explicit false.
  if (boundary) elem.boundary = true;
  return Content::pack(std::move(elem));
}

}  // namespace

DiagResult<Styles> PageElem::set(Engine&, Args& args) {
  SELVO_TRY(auto paper, take_paper(args));
  SELVO_TRY(Settings settings, take_page_settings(args, paper));
  Styles styles;
  // StyleOnly is passed because these settings end up in the style chain and not on a page
  // element.
  push_given_fields<PageElem>(styles, settings, FieldStore::StyleOnly);
  return styles;
}

DiagResult<Content> PageElem::construct(Engine& engine, Args& args) {
  // The styles have to be taken before the body: a paper name is a string, and a string can also
  // be cast to content, so reading the body first could swallow it.
  SELVO_TRY(Styles styles, set(engine, args));
  SELVO_TRY(Content body, args.expect<Content>("body"));
  // The weak break opens the page run and the boundary break closes it. All four children sit
  // inside the styled element, so the page styles cover the breaks as well as the body.
  std::vector<Content> children{pagebreak_weak_singleton(), Content::pack(FlushElem{}),
                                std::move(body), pagebreak_boundary_singleton()};
  return Content::pack(foundations::StyledElem{
      Content::pack(foundations::SequenceElem{std::move(children)}), std::move(styles)});
}

const Content& pagebreak_weak_singleton() {
  // Built on the first call and shared from then on; callers get a reference and copy it if they
  // need their own.
  static const Content kBreak = pagebreak(false);
  return kBreak;
}

const Content& pagebreak_boundary_singleton() {
  static const Content kBreak = pagebreak(true);
  return kBreak;
}

}  // namespace selvo::library::layout
