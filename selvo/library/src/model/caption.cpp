// The separator of figure captions and the caption's synthesis, which fixes
// it.

#include <string_view>
#include <utility>

#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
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

DiagResult<void> FigureCaption::synthesize(Content& content, Engine&, const StyleChain& styles) {
  // An own separator of auto still lets set rules win over the language.
  const Settable<Smart<Content>>& own = fields_of<FigureCaption>(content).separator;
  Content separator = own.is_set() && own.get().custom() ? *own.get().custom() : local_separator(styles);
  content.to_packed_mut<FigureCaption>()->fields_mut().separator.set(Smart<Content>(std::move(separator)));
  return {};
}

}  // namespace selvo::library::model
