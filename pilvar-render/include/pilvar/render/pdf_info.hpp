#pragma once
// The check of a PDF the person adds to a job: it must open without a
// password, carry no encryption, be intact and have pages; on success the
// size of each page as it is shown.

#include <cstdint>
#include <memory>
#include <vector>

#include "pilvar/core/page.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render::pdf_info {

// A stream of an added PDF unpacks to at most this many bytes: the export
// holds a copied stream whole, a few times over, while it writes it.
inline constexpr std::uint64_t kMaxUnpackedStreamBytes = std::uint64_t{64} << 20;

// `Inflates`: a stream unpacks past `kMaxUnpackedStreamBytes`.
enum class Refusal : std::uint8_t { Protected, Damaged, Inflates };

// The box values of one page as the file gives them, in points.
struct PageBoxes {
  double media[4] = {0, 0, 0, 0};  // llx, lly, urx, ury
  double crop[4] = {0, 0, 0, 0};
  long long rotate = 0;
};

// The shown size of a page: the overlap of its media and crop boxes, A4 when
// that is (nearly) empty, at least 1 pt a side, swapped for a quarter turn.
core::PageDims shown_size(const PageBoxes& boxes);

// The boxes of every page of a PDF that opens without a password and
// carries no encryption, or why it does not.
selvo::utils::Expected<std::vector<PageBoxes>, Refusal> read_boxes(const std::vector<std::uint8_t>& bytes);

// The shown page sizes of the PDF `bytes` holds, in page order, or why it
// cannot be combined. Keeps nothing.
selvo::utils::Expected<std::vector<core::PageDims>, Refusal> inspect(
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes);

}  // namespace pilvar::render::pdf_info
