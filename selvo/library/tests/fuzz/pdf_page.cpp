// PDF files placed as images: opening untrusted bytes and sizing the first
// pages.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/utils/memo.hpp"

using namespace selvo::library;
using namespace selvo::library::visualize;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes bytes = Bytes::copy_from({data, size});
  (void)is_pdf(bytes.as_slice());
  auto document = PdfDocument::create(bytes);
  if (document) {
    for (std::uint64_t index = 0; index <= document->page_count() && index < 8; ++index) {
      auto page = PdfImage::create(*document, index);
      if (!page) {
        if (index < document->page_count() && page.error() == PdfPageError::Missing) std::abort();
        continue;
      }
      // A placed page has a finite size of at least one point.
      if (!(std::isfinite(page->width()) && std::isfinite(page->height()))) std::abort();
      if (page->width() < 1 || page->height() < 1) std::abort();
    }
  }
  selvo::utils::evict(0);
  return 0;
}
