// The debug form of an HTML element: its stored fields, the internal ones
// (the CSS properties and the parent) included.

#include "selvo/library/elements/html/html_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/foundations/styles.hpp"

namespace selvo::library::html {

std::string HtmlElem::debug(const Content& content) {
  const auto& elem = fields_of<HtmlElem>(content);
  const auto settable = [](const auto& field) { return field.is_set() ? debug_of(field.get()) : "Unset"; };
  return "HtmlElem { tag: " + elem.tag.debug() + ", attrs: " + settable(elem.attrs) +
         ", body: " + settable(elem.body) + ", css: " + elem.css.debug() +
         ", parent: " + debug_of(elem.parent) + " }";
}

}  // namespace selvo::library::html
