// Preparing any bytes gives either an error or pages that can be placed:
// at least one, each with bytes, a size above 0 and an identity of its own.
// The pages then make an image document, one per page or on contact
// sheets, with one numbered virtual file per placed page.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "pilvar/core/options.hpp"
#include "pilvar/emit/image/emit.hpp"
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

  pilvar::core::ConvertOptions options;
  options.image_caption = pilvar::core::ImageCaption::FileName;
  options.image_placement = static_cast<pilvar::core::ImagePlacement>(size % 3);
  if (size % 2 == 1) options.image_layout = pilvar::core::ImageLayout::contact_sheet(size % 4, 2);
  reduce::NoCache cache;
  emit::ImageDoc doc(options, cache, 3, pilvar::core::Lang::En);
  const std::vector<emit::ImageFile> files = {emit::ImageFile{"f", image, std::nullopt}};
  doc.write(files);
  const pilvar::emit::EmitBody body = std::move(doc).finish("f");
  if (body.files.size() != image.pages.size() || body.buf.markup.empty()) std::abort();
  for (std::size_t i = 0; i < body.files.size(); ++i) {
    if (body.files[i].path.rfind("/inputs/" + std::to_string(3 + i) + ".", 0) != 0) std::abort();
  }
  return 0;
}
