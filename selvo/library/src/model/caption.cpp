// The separator of figure captions, the caption's synthesis, which fixes
// it, and what a caption shows.

#include <string_view>
#include <utility>

#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/introspection/counter.hpp"
#include "selvo/library/model/figure.hpp"
#include "selvo/library/model/refable.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library::model {
namespace {

// What stands between a caption's number and its body when nothing sets
// it: set rules on captions, else the text language's custom (the region
// does not matter).
Content local_separator(const StyleChain& styles) {
  const Smart<Content> given = get_figure_caption_separator(styles);
  if (given.custom()) return *given.custom();
  const Lang lang_of_text = get_text_lang(styles);
  const std::string_view lang = lang_of_text.as_str();
  std::string_view separator = ": ";
  if (lang == "zh") {
    separator = "\u2003";
  } else if (lang == "fr") {
    separator = ".\u00A0\u2013 ";
  } else if (lang == "ru") {
    separator = ". ";
  }
  return Content::pack(text::TextElem{Str(separator)});
}

}  // namespace

Content caption_separator(const Content& caption, const StyleChain& styles) {
  // An own separator of auto still lets set rules win over the language.
  const Settable<Smart<Content>>& own = fields_of<FigureCaption>(caption).separator;
  return own.is_set() && own.get().custom() ? *own.get().custom() : local_separator(styles);
}

DiagResult<void> FigureCaption::synthesize(Content& content, Engine&, const StyleChain& styles) {
  Content separator = caption_separator(content, styles);
  content.to_packed_mut<FigureCaption>()->fields_mut().separator.set(Smart<Content>(std::move(separator)));
  return {};
}

DiagResult<Content> realize_caption(const Content& caption, Engine& engine, const StyleChain& styles) {
  const FigureCaption& fields = fields_of<FigureCaption>(caption);
  const auto* supplement = fields.supplement.is_set() ? &fields.supplement.get() : nullptr;
  const auto* numbering = fields.numbering.is_set() ? &fields.numbering.get() : nullptr;
  const bool numbered = supplement != nullptr && supplement->has_value() && numbering != nullptr &&
                        numbering->has_value() && fields.counter.is_set() && fields.figure_location;
  if (!numbered) return fields.body;
  SELVO_TRY(Content number, fields.counter.get().display_at(engine, *fields.figure_location, styles,
                                                           **numbering, caption.span()));
  return Content::sequence(
      {supplemented(**supplement, std::move(number)), caption_separator(caption, styles), fields.body});
}

}  // namespace selvo::library::model
