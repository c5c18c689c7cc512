// The page's files by the paths a web view asks for: every path finds the
// entry document or a file of the page, with its policy when it is HTML.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pilvar/desktop/page_assets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view path(reinterpret_cast<const char*>(data), size);
  const auto asset = pilvar::desktop::page::find(path);
  if (!asset || asset->body.empty()) std::abort();
  if ((asset->mime == "text/html") != !asset->policy.empty()) std::abort();
  return 0;
}
