// Citations: the text locale a citation records for the rendering of its
// run, and a run's content, which the works of the document hold.

#include "selvo/library/model/citation.hpp"

#include <memory>

#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/works.hpp"
#include "selvo/library/style/getters.hpp"

namespace selvo::library::model {

DiagResult<void> CiteElem::synthesize(Content& content, Engine&, const StyleChain& styles) {
  CiteElem& fields = content.to_packed_mut<CiteElem>()->fields_mut();
  fields.lang = get_text_lang(styles);
  fields.region = get_text_region(styles);
  return {};
}

DiagResult<Content> cite_group_realize(const Content& group, Engine& engine) {
  const Span span = group.span();
  const std::optional<Location> location = group.location();
  if (!location) return utils::unexpected(error_at_span(span, SharedString("citation could not be located")));
  SELVO_TRY(std::shared_ptr<const Works> works, Works::generate(engine, span));
  return works->citation(*location, span);
}

}  // namespace selvo::library::model
