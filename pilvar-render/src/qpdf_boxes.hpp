#pragma once
// The PDF reader's view of a document: whether it opens without a password
// and without encryption, and the boxes of its pages. Its headers compile
// only as C++17 here, so this interface uses nothing newer.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pilvar::render::qpdf_boxes {

struct Boxes {
  double media[4] = {0, 0, 0, 0};  // llx, lly, urx, ury, ordered
  double crop[4] = {0, 0, 0, 0};
  long long rotate = 0;
};

enum class Status : std::uint8_t { Ok, Protected, Damaged };

// Opens the document with a password no real document uses (a cross-
// reference that cannot be read is rebuilt by scanning the file); an
// encrypted document, even one that opens, is Protected.
Status read(const std::uint8_t* data, std::size_t size, std::vector<Boxes>& pages);

// As `read`, and whether every stream of the document unpacks (through the
// general filters; images stay coded) to at most `limit` bytes, from one
// opening of it: a document of many pages takes a good part of a second to
// open. The unpacked bytes are counted as they stream past, never held;
// reading stops at the first stream past the limit. `within` is left alone
// unless the document opens and has pages.
Status read_checked(const std::uint8_t* data, std::size_t size, std::uint64_t limit, std::vector<Boxes>& pages,
                    bool& within);

}  // namespace pilvar::render::qpdf_boxes
