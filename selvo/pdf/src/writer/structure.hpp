#pragma once
// The objects of a tagged file's logical structure.

#include <cstdint>
#include <vector>

#include "selvo/pdf/structure.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

// The structure tree root first, then the document element, every other
// element and the parent tree; `next` is the next free object number and
// is advanced. `pages`, `heights` and `marked` are per page of the file:
// its object, its height in points and its number of tagged sequences.
// Before PDF 2.0 the types that version added are role-mapped.
std::vector<IndirectObject> write_structure(const StructTree& tree, const std::vector<Ref>& pages,
                                            const std::vector<float>& heights,
                                            const std::vector<std::uint32_t>& marked, std::uint32_t& next,
                                            bool pdf20);

}  // namespace selvo::pdf
