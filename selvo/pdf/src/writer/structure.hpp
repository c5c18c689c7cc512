#pragma once
// The objects of a tagged file's logical structure.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "selvo/pdf/structure.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

// What the structure tree needs of each page of the file: its object, its
// height in points and its number of tagged sequences.
struct StructPages {
  const std::vector<Ref>& refs;
  const std::vector<float>& heights;
  const std::vector<std::uint32_t>& marked;
};

// A link annotation of a tagged file, by its id: its object (none when it
// is not written) and page, and its key in the parent tree once a
// structure element holds it.
struct AnnotationObject {
  std::optional<Ref> ref;
  std::uint32_t page = 0;
  std::optional<std::int64_t> struct_parent;
};

// Writes the structure elements, numbered in one run, each by its place
// there: appends its bytes, the first limit they cross kept in the
// writer's violation. A long table has an element for every cell: written
// straight into the object streams, their bytes are never held all at
// once. Elements may be written on several threads at once.
class StructElements {
 public:
  virtual ~StructElements() = default;
  virtual std::size_t size() const = 0;
  virtual void write(std::size_t index, ObjectWriter& writer, std::string& out) const = 0;
};

// The objects of the structure tree: the root, then the shared attribute
// dictionaries, and apart from them the elements, numbered in one run from
// `first_element` and written against the document's limits. The elements
// read the tree, the pages' objects and heights and the annotations given
// to `write_structure`, which must outlive them.
struct StructureObjects {
  std::vector<IndirectObject> objects;  // the root first
  std::uint32_t first_element = 0;
  std::unique_ptr<const StructElements> elements;
};

// The structure tree root first, then the document element, every other
// element and the parent tree; `next` is the next free object number and
// is advanced. Each annotation the tree holds gets its parent tree key.
// Before PDF 2.0 the types that version added are role-mapped.
StructureObjects write_structure(const StructTree& tree, const StructPages& pages,
                                 std::vector<AnnotationObject>& annotations, std::uint32_t& next, bool pdf20,
                                 const Limits& limits);

}  // namespace selvo::pdf
