#include "pdf_reader.hpp"

// The reader's smart pointers in their final form, without its warning.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <cmath>
#include <exception>

namespace selvo::library::visualize::pdf_reader {
namespace {

// Opened documents live in memo caches, which the process destroys at exit
// after the reader's own static data is gone; destroying a document then
// reads freed memory. So a document that outlives the process's exit is
// kept (still reachable) instead of destroyed.
std::atomic<bool> exiting{false};

void keep_past_exit(QPDF* reader) {
  static auto* kept = new std::vector<QPDF*>;
  static std::mutex mutex;
  const std::lock_guard lock(mutex);
  kept->push_back(reader);
}

struct ReaderDeleter {
  void operator()(QPDF* reader) const {
    if (exiting.load()) {
      keep_past_exit(reader);
      return;
    }
    delete reader;
  }
};

// Registered once the reader's static data exists, so that it runs before
// that data is destroyed.
void watch_exit() {
  static const bool registered = std::atexit([] { exiting.store(true); }) == 0;
  (void)registered;
}

bool read_box(QPDFObjectHandle box, Box& out) {
  if (!box.isRectangle()) return false;
  const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
  // Corners may be given in any order.
  out = Box{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx), std::max(r.lly, r.ury)};
  return std::isfinite(out.left) && std::isfinite(out.bottom) && std::isfinite(out.right) && std::isfinite(out.top);
}

Page read_page(QPDFObjectHandle object) {
  QPDFPageObjectHelper page(object);
  Page out;
  out.has_media = read_box(page.getMediaBox(), out.media);
  out.has_crop = read_box(page.getCropBox(), out.crop);
  if (!out.has_crop) {
    out.has_crop = out.has_media;
    out.crop = out.media;
  }
  QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
  if (rotate.isInteger()) out.rotate = rotate.getIntValue();
  return out;
}

}  // namespace

Opened open(const std::uint8_t* data, std::size_t size) {
  Opened opened;
  try {
    std::shared_ptr<QPDF> reader(new QPDF(), ReaderDeleter{});
    reader->setSuppressWarnings(true);
    reader->setAttemptRecovery(true);
    reader->processMemoryFile("image", reinterpret_cast<const char*>(data), size, nullptr);
    for (const QPDFObjectHandle& page : reader->getAllPages()) opened.pages.push_back(read_page(page));
    opened.optional_content = reader->getRoot().hasKey("/OCProperties");
    watch_exit();
    opened.document = std::move(reader);
    opened.status = Status::Ok;
  } catch (const QPDFExc& error) {
    opened.pages.clear();
    opened.status = error.getErrorCode() == qpdf_e_password ? Status::Encrypted : Status::Unreadable;
  } catch (const std::exception&) {
    opened.pages.clear();
    opened.status = Status::Unreadable;
  }
  return opened;
}

}  // namespace selvo::library::visualize::pdf_reader
