/*
 * Finds the size at which each page of a PDF is shown, or says why the file is refused. The bytes
 * must first have an end marker near their end; then qpdf reads the boxes and rotation of the
 * pages, and these are reduced to one width and height a page. read_boxes stops at the raw boxes
 * and skips the checks for the marker, for unpacked stream size and for an empty page list.
 */
#include "pilvar/render/pdf_info.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include "qpdf_boxes.hpp"

namespace pilvar::render::pdf_info {
namespace {

constexpr double kA4Width = 595.2756;
constexpr double kA4Height = 841.8898;
// A side at most this long counts as none.
constexpr float kEmptySide = 1.0F / 4096.0F;
// Where the end-of-file marker must start, counted from the end.
constexpr std::size_t kEndMarkerWindow = 1024;

// The marker may be followed by other bytes as long as it lies whole within the window; a shorter
// file is searched from its start.
bool ends_with_marker(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view kMarker = "%%EOF";
  const std::size_t from = bytes.size() > kEndMarkerWindow ? bytes.size() - kEndMarkerWindow : 0;
  const std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
  return tail.find(kMarker) != std::string_view::npos;
}

}  // namespace

// Boxes are left, bottom, right, top, and the shown part is where the two overlap. Media 0 0 600
// 800 with crop 50 50 500 900 gives 450 by 750, and 750 by 450 when rotated by 90.
core::PageDims shown_size(const PageBoxes& boxes) {
  const double left = std::max(boxes.media[0], boxes.crop[0]);
  const double bottom = std::max(boxes.media[1], boxes.crop[1]);
  const double right = std::min(boxes.media[2], boxes.crop[2]);
  const double top = std::min(boxes.media[3], boxes.crop[3]);
  // Boxes that do not overlap would give a negative side; it becomes 0 here and the page then
  // counts as A4.
  const auto width = static_cast<float>(std::max(0.0, right - left));
  const auto height = static_cast<float>(std::max(0.0, top - bottom));
  core::PageDims dims;
  if (std::abs(width) <= kEmptySide || std::abs(height) <= kEmptySide) {
    dims = {kA4Width, kA4Height};
  } else {
    dims = {std::max(1.0, static_cast<double>(width)), std::max(1.0, static_cast<double>(height))};
  }
  // The remainder of a negative angle is negative in C++, so a turn is added: -90 becomes 270.
  const long long quarter = ((boxes.rotate % 360) + 360) % 360;
  if (quarter == 90 || quarter == 270) std::swap(dims.width, dims.height);
  return dims;
}

namespace {

selvo::utils::Expected<std::vector<PageBoxes>, Refusal> boxes_from(qpdf_boxes::Status status,
                                                                 const std::vector<qpdf_boxes::Boxes>& read) {
  switch (status) {
    case qpdf_boxes::Status::Protected:
      return selvo::utils::unexpected(Refusal::Protected);
    case qpdf_boxes::Status::Damaged:
      return selvo::utils::unexpected(Refusal::Damaged);
    case qpdf_boxes::Status::Ok:
      break;
  }
  std::vector<PageBoxes> pages(read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    std::copy(std::begin(read[i].media), std::end(read[i].media), pages[i].media);
    std::copy(std::begin(read[i].crop), std::end(read[i].crop), pages[i].crop);
    pages[i].rotate = read[i].rotate;
  }
  return pages;
}

}  // namespace

selvo::utils::Expected<std::vector<PageBoxes>, Refusal> read_boxes(const std::vector<std::uint8_t>& bytes) {
  std::vector<qpdf_boxes::Boxes> read;
  const qpdf_boxes::Status status = qpdf_boxes::read(bytes.data(), bytes.size(), read);
  return boxes_from(status, read);
}

selvo::utils::Expected<std::vector<core::PageDims>, Refusal> inspect(
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
  // A null pointer is refused in the same way as a file without the marker.
  if (!bytes || !ends_with_marker(*bytes)) return selvo::utils::unexpected(Refusal::Damaged);
  std::vector<qpdf_boxes::Boxes> read;
  bool within = true;
  const qpdf_boxes::Status status =
      qpdf_boxes::read_checked(bytes->data(), bytes->size(), kMaxUnpackedStreamBytes, read, within);
  SELVO_TRY(auto boxes, boxes_from(status, read));
  if (boxes.empty()) return selvo::utils::unexpected(Refusal::Damaged);
  // Checked last, so that a file that cannot be read or has no pages is reported as such, and not
  // by its streams.
  if (!within) return selvo::utils::unexpected(Refusal::Inflates);
  std::vector<core::PageDims> pages;
  pages.reserve(boxes.size());
  for (const PageBoxes& page : boxes) pages.push_back(shown_size(page));
  return pages;
}

}  // namespace pilvar::render::pdf_info
