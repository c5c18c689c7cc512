#pragma once
// The page tree the tag tree fuzzer exports: any order of introspection
// tags, drawn shapes, link areas, pages and frame groups with a logical
// parent, one step per byte. Apart from the fuzzer so that the pages' headers
// and the export's compile in files of their own.

#include <cstddef>
#include <cstdint>

#include "selvo/layout/paged_document.hpp"

namespace tag_tree_document {

// The pages the bytes describe; no bytes give one empty page.
selvo::layout::PagedDocument document(const std::uint8_t* data, std::size_t size);

}  // namespace tag_tree_document
