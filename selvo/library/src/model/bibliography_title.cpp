// The bibliography element's own parts: the text locale it records for the
// citation processor, and the heading of its title.

#include "selvo/library/model/bibliography_title.hpp"

#include <utility>

#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/terms.hpp"

namespace selvo::library::model {

// Records the text language and region in force on the bibliography element, and builds the
// heading for its title. Both methods read the locale from the style chain they are handed; the
// title does not use the recorded fields.
DiagResult<void> BibliographyElem::synthesize(Content& content, Engine&, const StyleChain& styles) {
  BibliographyElem& fields = content.to_packed_mut<BibliographyElem>()->fields_mut();
  fields.lang = get_text_lang(styles);
  fields.region = get_text_region(styles);
  return {};
}

std::optional<Content> bibliography_realize_title(const Content& bibliography, const StyleChain& styles) {
  const BibliographyElem& fields = fields_of<BibliographyElem>(bibliography);
  // Three outcomes follow: auto gives the localized term, an explicit none gives no heading at
  // all, and content is used as it stands.
  const Smart<std::optional<Content>> title = own_or_styles<BibliographyElem>(
      fields.title, styles, BibliographyElem::kTitle, Smart<std::optional<Content>>());
  Content body;
  if (title.is_auto()) {
    const std::string_view term = localized_str(get_text_lang(styles), get_text_region(styles), "bibliography");
    body = Content::pack(text::TextElem{Str(term)});
  } else if (!*title.custom()) {
    return std::nullopt;
  } else {
    body = **title.custom();
  }
  HeadingElem heading{};
  heading.depth.set(NonZeroU64{1});
  heading.body = std::move(body);
  // The heading is built here and so has no source position of its own; it borrows the
  // bibliography's span.
  return Content::pack(std::move(heading)).spanned(bibliography.span());
}

}  // namespace selvo::library::model
