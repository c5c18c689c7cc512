// Every fact reader answers on any bytes, within the bounds of the input:
// header probes for each format (not only the sniffed one), EXIF, the
// resolution sources, the GIF frame decoder and the SVG reader.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "pilvar/emit/image/format.hpp"
#include "pilvar/emit/image/info.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace pilvar::emit::image;
  const std::span<const std::uint8_t> bytes(data, size);
  (void)format::sniff(bytes);
  for (int f = 0; f <= static_cast<int>(ImageFileFormat::Tiff); ++f) {
    const auto shown = info::shown_px(bytes, static_cast<ImageFileFormat>(f));
    if (shown && static_cast<ImageFileFormat>(f) != ImageFileFormat::Svg &&
        (shown->first < 1 || shown->second < 1 || shown->first >= 4294967296.0)) {
      std::abort();
    }
  }
  const std::uint32_t orientation = info::exif_orientation(bytes);
  if (orientation < 1 || orientation > 8) std::abort();
  if (const auto d = info::dpi(bytes); d && !(std::isfinite(*d) && *d > 0)) std::abort();
  (void)info::is_animated_gif(bytes);
  (void)info::svg_info(bytes);
  return 0;
}
