// Whether a GIF moves: its first two frames must both decode.

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "pilvar/emit/image/info.hpp"

namespace pilvar::emit::image::info {
namespace {

struct Source {
  std::span<const std::uint8_t> bytes;
  std::size_t at = 0;
};

int read_source(GifFileType* gif, GifByteType* out, int want) {
  auto* src = static_cast<Source*>(gif->UserData);
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(want, 0)),
                                              src->bytes.size() - src->at);
  std::memcpy(out, src->bytes.data() + src->at, n);
  src->at += n;
  return static_cast<int>(n);
}

struct Closer {
  void operator()(GifFileType* gif) const {
    int error = 0;
    DGifCloseFile(gif, &error);
  }
};

// Decodes every row of the current frame into a one-row buffer.
bool decode_frame(GifFileType* gif) {
  if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
  const GifImageDesc& d = gif->Image;
  if (d.Width <= 0 || d.Height <= 0) return false;
  std::vector<GifPixelType> row(static_cast<std::size_t>(d.Width));
  // Interlaced frames hold the same number of rows, in another order.
  for (int y = 0; y < d.Height; ++y) {
    if (DGifGetLine(gif, row.data(), d.Width) == GIF_ERROR) return false;
  }
  return true;
}

bool skip_extension(GifFileType* gif) {
  int code = 0;
  GifByteType* ext = nullptr;
  if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return false;
  while (ext != nullptr) {
    if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return false;
  }
  return true;
}

}  // namespace

bool is_animated_gif(std::span<const std::uint8_t> bytes) {
  Source src{bytes};
  int error = 0;
  std::unique_ptr<GifFileType, Closer> gif(DGifOpen(&src, read_source, &error));
  if (!gif) return false;
  int frames = 0;
  while (frames < 2) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif.get(), &type) == GIF_ERROR) return false;
    switch (type) {
      case IMAGE_DESC_RECORD_TYPE:
        if (!decode_frame(gif.get())) return false;
        ++frames;
        break;
      case EXTENSION_RECORD_TYPE:
        if (!skip_extension(gif.get())) return false;
        break;
      default:  // the trailer or a damaged record type
        return false;
    }
  }
  return true;
}

}  // namespace pilvar::emit::image::info
