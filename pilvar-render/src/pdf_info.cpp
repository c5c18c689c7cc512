#include "pilvar/render/pdf_info.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

namespace pilvar::render::pdf_info {
namespace {

// No real document uses it: a control byte, 24 characters, a control byte.
// Any document that needs a password fails to open with it.
constexpr std::string_view kNoPassword = "\x01pilvar-no-password-here\x02";
static_assert(kNoPassword.size() == 26);

constexpr double kA4Width = 595.2756;
constexpr double kA4Height = 841.8898;
// A side at most this long counts as none.
constexpr float kEmptySide = 1.0F / 4096.0F;
// Where the end-of-file marker must start, counted from the end.
constexpr std::size_t kEndMarkerWindow = 1024;

bool ends_with_marker(const std::vector<std::uint8_t>& bytes) {
  constexpr std::string_view kMarker = "%%EOF";
  const std::size_t from = bytes.size() > kEndMarkerWindow ? bytes.size() - kEndMarkerWindow : 0;
  const std::string_view tail(reinterpret_cast<const char*>(bytes.data()) + from, bytes.size() - from);
  return tail.find(kMarker) != std::string_view::npos;
}

bool read_box(QPDFObjectHandle box, double (&out)[4]) {
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  out[0] = std::min(r.llx, r.urx);
  out[1] = std::min(r.lly, r.ury);
  out[2] = std::max(r.llx, r.urx);
  out[3] = std::max(r.lly, r.ury);
  return std::all_of(std::begin(out), std::end(out), [](double v) { return std::isfinite(v); });
}

PageBoxes boxes_of(QPDFObjectHandle object) {
  QPDFPageObjectHelper page(object);
  PageBoxes boxes;
  const bool media = read_box(page.getMediaBox(), boxes.media);
  if (!read_box(page.getCropBox(), boxes.crop) && media) std::copy(std::begin(boxes.media), std::end(boxes.media), boxes.crop);
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger()) boxes.rotate = rotate.getIntValue();
  return boxes;
}

}  // namespace

core::PageDims shown_size(const PageBoxes& boxes) {
  const double left = std::max(boxes.media[0], boxes.crop[0]);
  const double bottom = std::max(boxes.media[1], boxes.crop[1]);
  const double right = std::min(boxes.media[2], boxes.crop[2]);
  const double top = std::min(boxes.media[3], boxes.crop[3]);
  const auto width = static_cast<float>(std::max(0.0, right - left));
  const auto height = static_cast<float>(std::max(0.0, top - bottom));
  core::PageDims dims;
  if (std::abs(width) <= kEmptySide || std::abs(height) <= kEmptySide) {
    dims = {kA4Width, kA4Height};
  } else {
    dims = {std::max(1.0, static_cast<double>(width)), std::max(1.0, static_cast<double>(height))};
  }
  const long long quarter = ((boxes.rotate % 360) + 360) % 360;
  if (quarter == 90 || quarter == 270) std::swap(dims.width, dims.height);
  return dims;
}

selvo::utils::Expected<std::vector<PageBoxes>, Refusal> read_boxes(const std::vector<std::uint8_t>& bytes) {
  std::vector<PageBoxes> pages;
  try {
    QPDF reader;
    reader.setSuppressWarnings(true);
    // A cross-reference that cannot be read is rebuilt by scanning the file.
    reader.setAttemptRecovery(true);
    const std::string password(kNoPassword);
    reader.processMemoryFile("added", reinterpret_cast<const char*>(bytes.data()), bytes.size(), password.c_str());
    // The reader's own view of the trailer decides, not a scan of the bytes:
    // a document that opens but carries encryption (an owner password only,
    // restrictions) is never combined.
    if (reader.isEncrypted()) return selvo::utils::unexpected(Refusal::Protected);
    for (const QPDFObjectHandle& page : reader.getAllPages()) pages.push_back(boxes_of(page));
  } catch (const QPDFExc& error) {
    return selvo::utils::unexpected(error.getErrorCode() == qpdf_e_password ? Refusal::Protected
                                                                             : Refusal::Damaged);
  } catch (const std::exception&) {
    return selvo::utils::unexpected(Refusal::Damaged);
  }
  return pages;
}

selvo::utils::Expected<std::vector<core::PageDims>, Refusal> inspect(
    const std::shared_ptr<const std::vector<std::uint8_t>>& bytes) {
  if (!bytes || !ends_with_marker(*bytes)) return selvo::utils::unexpected(Refusal::Damaged);
  auto boxes = read_boxes(*bytes);
  if (!boxes) return selvo::utils::unexpected(boxes.error());
  if (boxes->empty()) return selvo::utils::unexpected(Refusal::Damaged);
  std::vector<core::PageDims> pages;
  pages.reserve(boxes->size());
  for (const PageBoxes& page : *boxes) pages.push_back(shown_size(page));
  return pages;
}

}  // namespace pilvar::render::pdf_info
