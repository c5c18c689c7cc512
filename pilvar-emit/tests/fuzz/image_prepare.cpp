// Preparing any bytes gives either an error or pages that can be placed:
// at least one, each with bytes, a size above 0 and an identity of its own.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "pilvar/emit/image/prepare.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit::image;
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  const auto result = prepare(bytes);
  if (!result.has_value()) return 0;
  const PreparedImage& image = result.value();
  if (image.pages.empty()) std::abort();
  std::set<std::uint64_t> ids;
  for (const PreparedPage& page : image.pages) {
    if (!page.bytes || page.bytes->empty() || !(page.width > 0) || !(page.height > 0)) {
      std::abort();
    }
    if (!ids.insert(page.id).second) std::abort();
  }
  return 0;
}
