#pragma once
// Link destinations as the payloads of link items, apart from the block
// steps so that code that only places or reads link items does without
// their headers.

#include "selvo/library/layout/frame.hpp"
#include "selvo/library/model/link.hpp"

namespace selvo::layout {

// A link destination as the payload of a link item, and back (null for a
// payload of another kind).
library::PayloadRef link_payload(library::Destination destination);
const library::Destination* destination_of(const library::PayloadRef& payload);

}  // namespace selvo::layout
