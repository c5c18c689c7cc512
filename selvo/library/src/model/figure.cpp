// The synthesis of figures: the kind, the supplement, the counter of the
// kind, the caption filled from the figure, and the locale in force.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/figure.hpp"
#include "selvo/library/model/given_fields.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library::model {
namespace {

enum FigureField : std::uint8_t { kCaption = 4, kKind = 5, kSupplement = 6, kNumbering = 7 };

// The kind given, else the first element of the body (itself first, then
// depth first) whose kind may stand for a figure's, else images.
FigureKind figure_kind(const Content& body, const Smart<FigureKind>& given) {
  if (given.custom()) return *given.custom();
  if (std::optional<Content> found = body.query_first(Selector::can<AutoFigureKind>())) return found->elem();
  return visualize::ImageElem::elem();
}

// The supplement, none for none. A numbered figure whose kind has no
// localized name needs one given.
DiagResult<std::optional<Content>> figure_supplement(const Content& figure, const FigureKind& kind,
                                                     bool numbered, Engine& engine, const StyleChain& styles) {
  const FigureElem& fields = fields_of<FigureElem>(figure);
  const auto given =
      own_or_styles<FigureElem>(fields.supplement, styles, kSupplement, Smart<std::optional<Supplement>>());
  const Element* elem = kind.as_elem();
  if (given.is_auto()) {
    const std::optional<std::string_view> term = elem != nullptr ? local_name_in(*elem, styles) : std::nullopt;
    if (term) return std::optional(Content::pack(text::TextElem{Str(*term)}));
    if (numbered) {
      return utils::unexpected(error_at_span(figure.span(), SharedString("please specify the figure's supplement")));
    }
    return std::optional(Content::empty());
  }
  if (!*given.custom()) return std::optional<Content>();
  // A function receives the first element of the figure's kind in the body,
  // else the body.
  std::optional<Content> target;
  if (elem != nullptr) target = fields.body.query_first(Selector::elem(*elem));
  SELVO_TRY(Content resolved, (*given.custom())->resolve(engine, styles, target ? *target : fields.body));
  return std::optional(std::move(resolved));
}

}  // namespace

Content as_caption(Content content) {
  if (content.is<FigureCaption>()) return content;
  const Span span = content.span();
  FigureCaption wrapped{};
  wrapped.body = std::move(content);
  return Content::pack(std::move(wrapped)).spanned(span);
}

// The fields as the set rule reads them, so that construction and set rules
// agree, with a caption given as plain content made a caption at once.
DiagResult<Content> FigureElem::construct(Engine& engine, Args& args) {
  SELVO_TRY(Content body, args.expect<Content>("body"));
  SELVO_TRY(Styles given, kVtable.set(engine, args));
  Content figure = Content::pack(FigureElem{.body = std::move(body)});
  store_given(figure, given);
  FigureElem& fields = figure.to_packed_mut<FigureElem>()->fields_mut();
  if (fields.caption.is_set() && fields.caption.get()) fields.caption.set(as_caption(*fields.caption.get()));
  return figure;
}

DiagResult<void> FigureElem::synthesize(Content& content, Engine& engine, const StyleChain& styles) {
  const FigureElem& figure = fields_of<FigureElem>(content);
  const std::optional<Numbering> numbering =
      own_or_styles<FigureElem>(figure.numbering, styles, kNumbering, std::optional<Numbering>(numbering_one()));
  const FigureKind kind =
      figure_kind(figure.body, own_or_styles<FigureElem>(figure.kind, styles, kKind, Smart<FigureKind>()));
  SELVO_TRY(std::optional<Content> supplement,
            figure_supplement(content, kind, numbering.has_value(), engine, styles));
  // Figures of equal kinds count together, whatever their supplements.
  const Counter counter(CounterKey::selector(
      Selector::elem(FigureElem::elem(), std::vector<FieldFilter>{{kKind, into_value(kind)}})));

  std::optional<Content> caption =
      own_or_styles<FigureElem>(figure.caption, styles, kCaption, std::optional<Content>());
  if (caption) {
    caption = as_caption(std::move(*caption));
    SELVO_CHECK(FigureCaption::synthesize(*caption, engine, styles));
    FigureCaption& fields = caption->to_packed_mut<FigureCaption>()->fields_mut();
    fields.kind.set(kind);
    fields.supplement.set(supplement);
    fields.numbering.set(numbering);
    fields.counter.set(counter);
    fields.figure_location = content.location();
  }

  FigureElem& fields = content.to_packed_mut<FigureElem>()->fields_mut();
  fields.kind.set(Smart<FigureKind>(kind));
  fields.supplement.set(Smart<std::optional<Supplement>>(
      supplement ? std::optional<Supplement>(Supplement(std::move(*supplement))) : std::nullopt));
  fields.counter.set(counter);
  fields.caption.set(std::move(caption));
  fields.locale = Locale::get_in(styles);
  return {};
}

}  // namespace selvo::library::model
