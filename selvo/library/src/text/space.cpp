#include "selvo/library/text/space.hpp"

#include "selvo/library/elements/text/linebreak_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"

namespace selvo::library::text {

// Function-local statics: built once even when threads arrive together.
const Content& shared_space() {
  static const Content kSpace = Content::pack(SpaceElem{});
  return kSpace;
}

const Content& shared_linebreak() {
  static const Content kLinebreak = Content::pack(LinebreakElem{});
  return kLinebreak;
}

}  // namespace selvo::library::text
