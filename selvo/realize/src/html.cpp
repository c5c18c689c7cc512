// What realization asks of the HTML target about an HTML element: its tag's
// paragraph grouping, and whether its default display is block (a block
// element removes a pending space before it).

#include "selvo/html/tables.hpp"
#include "selvo/library/elements/html/html_elem.hpp"
#include "state.hpp"

namespace selvo::realize {

bool html_groups_into_pars(const Content& content) {
  return selvo::html::should_group_into_pars(library::fields_of<library::html::HtmlElem>(content).tag);
}

bool html_destructs_space(const Content& content) {
  return selvo::html::default_display(library::fields_of<library::html::HtmlElem>(content).tag) ==
         selvo::html::Display::Block;
}

}  // namespace selvo::realize
