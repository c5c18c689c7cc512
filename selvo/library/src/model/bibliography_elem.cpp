// The bibliography element's synthesis: the text language and region in
// force where it stands, from which its entries' locale is built.

#include "selvo/library/elements/model/bibliography_elem.hpp"

#include "selvo/library/text/locale_field.hpp"

namespace selvo::library::model {

DiagResult<void> BibliographyElem::synthesize(Content& content, Engine&, const StyleChain& styles) {
  content.to_packed_mut<BibliographyElem>()->fields_mut().locale = Locale::get_in(styles);
  return {};
}

}  // namespace selvo::library::model
