// The debug form of a line-number marker: its four settings by name, since
// none of them is a field of the element's table.
#include <string>

#include "selvo/library/elements/model/par_line_marker.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library::model {

std::string ParLineMarker::debug(const Content& content) {
  const auto& marker = fields_of<ParLineMarker>(content);
  return "ParLineMarker { numbering: " + library::debug(field_value(marker.numbering)) +
         ", number_align: " + library::debug(field_value(marker.number_align)) +
         ", number_margin: " + library::debug(field_value(marker.number_margin)) +
         ", number_clearance: " + library::debug(field_value(marker.number_clearance)) + " }";
}

}  // namespace selvo::library::model
