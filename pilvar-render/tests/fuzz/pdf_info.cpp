// Any bytes are inspected without failing: a PDF is accepted with at least
// one page, each at least 1 pt a side, or refused with a reason.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pilvar/render/pdf_info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const auto pages = pilvar::render::pdf_info::inspect(bytes);
  if (!pages) return 0;
  if (pages->empty()) std::abort();
  for (const pilvar::core::PageDims& page : *pages) {
    if (!(page.width >= 1) || !(page.height >= 1) || !std::isfinite(page.width) || !std::isfinite(page.height)) {
      std::abort();
    }
  }
  return 0;
}
