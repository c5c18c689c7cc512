#include "qpdf_boxes.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/Pipeline.hh>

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

// Counts what passes and stops the stream once past the limit.
class CountingSink final : public Pipeline {
 public:
  struct Past {};

  CountingSink(std::uint64_t limit) : Pipeline("count", nullptr), limit_(limit) {}
  void write(unsigned char const* /*data*/, size_t length) override {
    count_ += length;
    if (count_ > limit_) throw Past{};
  }
  void finish() override {}
  void reset() { count_ = 0; }

 private:
  std::uint64_t limit_;
  std::uint64_t count_ = 0;
};

// Whether every stream of an open document unpacks to at most `limit` bytes.
bool all_streams_within(QPDF& reader, std::uint64_t limit) {
  try {
    CountingSink sink(limit);
    for (QPDFObjectHandle& object : reader.getAllObjects()) {
      if (!object.isStream()) continue;
      sink.reset();
      try {
        object.pipeStreamData(&sink, 0, qpdf_dl_generalized, true);
      } catch (const CountingSink::Past&) {
        return false;
      } catch (const std::exception&) {
        // A stream that does not unpack is the reader's to report where it
        // is used, as before.
      }
    }
  } catch (const std::exception&) {
    // The document's own failure is told by how it opened.
  }
  return true;
}

// Opens the document and reads its pages' boxes; `within`, when given, is
// set from the streams of a document that has pages.
Status read_pages(const std::uint8_t* data, std::size_t size, std::vector<Boxes>& pages, const std::uint64_t* limit,
                  bool* within) {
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
    if (limit != nullptr && within != nullptr && !pages.empty()) *within = all_streams_within(reader, *limit);
  } catch (const QPDFExc& error) {
    pages.clear();
    return error.getErrorCode() == qpdf_e_password ? Status::Protected : Status::Damaged;
  } catch (const std::exception&) {
    pages.clear();
    return Status::Damaged;
  }
  return Status::Ok;
}

}  // namespace

Status read(const std::uint8_t* data, std::size_t size, std::vector<Boxes>& pages) {
  return read_pages(data, size, pages, nullptr, nullptr);
}

Status read_checked(const std::uint8_t* data, std::size_t size, std::uint64_t limit, std::vector<Boxes>& pages,
                    bool& within) {
  return read_pages(data, size, pages, &limit, &within);
}

}  // namespace pilvar::render::qpdf_boxes
