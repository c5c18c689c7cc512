#include "qpdf_boxes.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace pilvar::render::qpdf_boxes {
namespace {

// A control byte, 24 characters, a control byte: 26 bytes no real
// document uses, so any document that needs a password fails to open.
const char kNoPassword[] = "\x01pilvar-no-passwords-here\x02";
static_assert(sizeof kNoPassword == 27, "26 bytes and the terminator");

bool read_box(QPDFObjectHandle box, double (&out)[4]) {
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  out[0] = std::min(r.llx, r.urx);
  out[1] = std::min(r.lly, r.ury);
  out[2] = std::max(r.llx, r.urx);
  out[3] = std::max(r.lly, r.ury);
  return std::all_of(std::begin(out), std::end(out), [](double v) { return std::isfinite(v); });
}

Boxes boxes_of(QPDFObjectHandle object) {
  QPDFPageObjectHelper page(object);
  Boxes boxes;
  const bool media = read_box(page.getMediaBox(), boxes.media);
  if (!media) std::fill(std::begin(boxes.media), std::end(boxes.media), 0.0);
  if (!read_box(page.getCropBox(), boxes.crop)) std::copy(std::begin(boxes.media), std::end(boxes.media), boxes.crop);
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger()) boxes.rotate = rotate.getIntValue();
  return boxes;
}

}  // namespace

Status read(const std::uint8_t* data, std::size_t size, std::vector<Boxes>& pages) {
  pages.clear();
  try {
    QPDF reader;
    reader.setSuppressWarnings(true);
    reader.setAttemptRecovery(true);
    reader.processMemoryFile("added", reinterpret_cast<const char*>(data), size, kNoPassword);
    // The reader's own view of the trailer decides, not a scan of the bytes:
    // a document that opens but carries encryption (an owner password only,
    // restrictions) is never combined.
    if (reader.isEncrypted()) return Status::Protected;
    for (const QPDFObjectHandle& page : reader.getAllPages()) pages.push_back(boxes_of(page));
  } catch (const QPDFExc& error) {
    pages.clear();
    return error.getErrorCode() == qpdf_e_password ? Status::Protected : Status::Damaged;
  } catch (const std::exception&) {
    pages.clear();
    return Status::Damaged;
  }
  return Status::Ok;
}

}  // namespace pilvar::render::qpdf_boxes
