// The representations and debug forms that text and space content write
// themselves.
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"

namespace selvo::library::text {

std::string TextElem::repr(const Content& content) {
  return "[" + fields_of<TextElem>(content).text.str() + "]";
}

std::string TextElem::debug(const Content& content) {
  return "Text(" + fields_of<TextElem>(content).text.str() + ")";
}

std::string SpaceElem::repr(const Content&) { return "[ ]"; }

}  // namespace selvo::library::text
