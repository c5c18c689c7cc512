// The layout element: a user function called with the size of the region
// it is laid out in, its result laid out in that region.

#include <utility>

#include "selvo/layout/elements.hpp"
#include "selvo/layout/flow.hpp"
#include "selvo/library/elements/layout/layout_elem.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::layout {

DiagResult<Fragment> layout_layout_elem(const Content& elem, Engine& engine, Locator& locator,
                                        const StyleChain& styles, Regions regions) {
  using library::Value;
  auto timing = utils::TimingScope::create("layout_layout_elem", elem.span().number());
  const std::optional<library::Location> location = elem.location();
  if (!location) utils::fault("a layout element without a location");
  // The full height, not what is left of it: the function sizes content
  // for the whole region.
  library::Dict size;
  size.insert(library::Str("width"), Value::from_length(library::Length::from_abs(regions.size.x)));
  size.insert(library::Str("height"), Value::from_length(library::Length::from_abs(regions.full)));
  // Composition calls the function again with the size a block laid out
  // ahead gave it, and finds what that call made.
  const library::Context context{location, &styles, true};
  SELVO_TRY(Value result, (**elem.to_packed<library::layout::LayoutElem>())
                              .func.call_with_value(engine, context, Value::from_dict(std::move(size))));
  return layout_fragment(engine, library::display_content(result), locator, styles, regions);
}

}  // namespace selvo::layout
