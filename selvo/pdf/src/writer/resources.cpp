// Images: their shared values, the compression of their samples on the
// thread pool, the numbers they get in a document and their objects when
// it is finished.

#include <libdeflate.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <cstddef>
#include <limits>
#include <string>

#include "selvo/pdf/document.hpp"
#include "selvo/utils/fault.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

namespace {

// A whole-buffer compressor of one thread and one level, kept for the
// thread's life: its tables take a few hundred KiB, which made anew for
// every page's content came from the system and went back to it each time.
// The compressor is not safe to share, so each thread holds its own.
class Deflater final {
 public:
  explicit Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {
    if (compressor_ == nullptr) utils::fault("stream compression failed");
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { libdeflate_free_compressor(compressor_); }

  libdeflate_compressor* get() const { return compressor_; }

 private:
  libdeflate_compressor* compressor_;
};

// The level of each effort. The whole buffer is in memory, so the
// compressor's search sees all of it. On a long table's streams, against
// zlib's sixth level with a tuned search: page contents at the sixth level
// come out a fiftieth smaller in three fifths of the time (the fifth is
// larger than zlib's), object streams at the fifth a tenth smaller in two
// fifths of the time (the sixth takes half as long again for a fiftieth
// less). Each level above the sixth takes half as long again or more for
// under a hundredth.
constexpr int kDefaultLevel = 6;
constexpr int kTextLevel = 6;
constexpr int kObjectsLevel = 5;

// The thread's compressor of one level, shared by the efforts that use it.
template <int Level>
libdeflate_compressor* at_level() {
  thread_local const Deflater deflater(Level);
  return deflater.get();
}

libdeflate_compressor* compressor(DeflateEffort effort) {
  switch (effort) {
    case DeflateEffort::Default: break;
    case DeflateEffort::Text: return at_level<kTextLevel>();
    case DeflateEffort::Objects: return at_level<kObjectsLevel>();
  }
  return at_level<kDefaultLevel>();
}

}  // namespace

std::string deflate(std::span<const std::uint8_t> data, DeflateEffort effort) {
  libdeflate_compressor* const stream = compressor(effort);
  std::string out(libdeflate_zlib_compress_bound(stream, data.size()), '\0');
  const std::size_t size = libdeflate_zlib_compress(stream, data.data(), data.size(), out.data(), out.size());
  // The bound always fits the compressed bytes: none written is a fault.
  if (size == 0) utils::fault("stream compression failed");
  out.resize(size);
  return out;
}

std::string inflate(std::string_view data, std::size_t size) {
  // The output's size is known: one call fills it, a thread's own
  // decompressor taking a few KiB.
  struct Inflater {
    libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();
    Inflater() = default;
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;
    ~Inflater() { libdeflate_free_decompressor(decompressor); }
  };
  thread_local const Inflater inflater;
  if (inflater.decompressor == nullptr) utils::fault("a compressed stream of our own did not decompress");
  std::string out(size, '\0');
  std::size_t written = 0;
  const libdeflate_result status =
      libdeflate_zlib_decompress(inflater.decompressor, data.data(), data.size(), out.data(), size, &written);
  if (status != LIBDEFLATE_SUCCESS || written != size) {
    utils::fault("a compressed stream of our own did not decompress");
  }
  return out;
}

Matrix after(const Matrix& a, const Matrix& b) {
  return {b[0] * a[0] + b[1] * a[2],         b[0] * a[1] + b[1] * a[3],
          b[2] * a[0] + b[3] * a[2],         b[2] * a[1] + b[3] * a[3],
          b[4] * a[0] + b[5] * a[2] + a[4], b[4] * a[1] + b[5] * a[3] + a[5]};
}

std::uint32_t image_channels(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return 1;
    case ImageSpace::Rgb: return 3;
    case ImageSpace::Cmyk: return 4;
  }
  return 3;
}

// ---- JPEG and ICC headers ---------------------------------------------------------

utils::MessageResult<JpegInfo> read_jpeg_header(std::span<const std::uint8_t> data) {
  if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8) return utils::unexpected(utils::SharedString("not a JPEG file"));
  JpegInfo info;
  std::size_t pos = 2;
  while (true) {
    while (pos < data.size() && data[pos] == 0xFF && pos + 1 < data.size() && data[pos + 1] == 0xFF) ++pos;
    if (pos + 1 >= data.size() || data[pos] != 0xFF) return utils::unexpected(utils::SharedString("JPEG file is damaged"));
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
      pos += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return utils::unexpected(utils::SharedString("JPEG file has no frame header"));
    if (pos + 4 > data.size()) return utils::unexpected(utils::SharedString("JPEG file is truncated"));
    const std::size_t length = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    if (length < 2 || pos + 2 + length > data.size()) return utils::unexpected(utils::SharedString("JPEG file is truncated"));
    const std::uint8_t* segment = data.data() + pos + 4;
    const std::size_t body = length - 2;
    if (marker == 0xEE && body >= 5 && std::memcmp(segment, "Adobe", 5) == 0) info.adobe = true;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (body < 6) return utils::unexpected(utils::SharedString("JPEG file is truncated"));
      if (segment[0] != 8) return utils::unexpected(utils::SharedString("JPEG files with other than 8-bit samples are not supported"));
      info.height = (std::uint32_t{segment[1]} << 8) | segment[2];
      info.width = (std::uint32_t{segment[3]} << 8) | segment[4];
      info.components = segment[5];
      if (info.width == 0 || info.height == 0) return utils::unexpected(utils::SharedString("JPEG file has no size"));
      if (info.components != 1 && info.components != 3 && info.components != 4) {
        return utils::unexpected(utils::SharedString("JPEG file has an unsupported number of colour components"));
      }
      return info;
    }
    pos += 2 + length;
  }
}

bool icc_fits(std::span<const std::uint8_t> profile, ImageSpace space) {
  if (profile.size() < 128) return false;
  const std::uint32_t declared = (std::uint32_t{profile[0]} << 24) | (std::uint32_t{profile[1]} << 16) |
                                 (std::uint32_t{profile[2]} << 8) | profile[3];
  if (declared > profile.size() || declared < 128) return false;
  if (std::memcmp(profile.data() + 36, "acsp", 4) != 0) return false;
  const char* expected = space == ImageSpace::Gray ? "GRAY" : space == ImageSpace::Rgb ? "RGB " : "CMYK";
  return std::memcmp(profile.data() + 16, expected, 4) == 0;
}

// ---- Images ---------------------------------------------------------------------------

namespace {

std::atomic<std::size_t> pending_image_bytes{0};

utils::Hash128 flagged(utils::Hash128 identity, bool interpolate) {
  utils::StableHasher hasher;
  utils::hash_into(hasher, identity);
  const std::uint8_t flag = interpolate ? 1 : 0;
  hasher.write(&flag, 1);
  return hasher.finish128();
}

}  // namespace

utils::MessageResult<WriterImage> image_from_jpeg(library::Bytes data, std::optional<library::Bytes> icc,
                                                          bool interpolate) {
  SELVO_TRY(auto info, read_jpeg_header(data.as_slice()));
  auto image = std::make_shared<ImageData>();
  image->width = info.width;
  image->height = info.height;
  image->space = info.components == 1 ? ImageSpace::Gray : info.components == 3 ? ImageSpace::Rgb : ImageSpace::Cmyk;
  image->interpolate = interpolate;
  image->inverted = info.adobe && image->space == ImageSpace::Cmyk;
  if (icc && icc_fits(icc->as_slice(), image->space)) image->icc = std::move(icc);
  utils::StableHasher hasher;
  utils::hash_into(hasher, data.hash());
  if (image->icc) utils::hash_into(hasher, image->icc->hash());
  image->identity = flagged(hasher.finish128(), interpolate);
  image->jpeg = std::move(data);
  return WriterImage(std::move(image));
}

WriterImage image_from_source(std::shared_ptr<RasterSource> source, bool interpolate) {
  auto image = std::make_shared<ImageData>();
  image->width = source->width();
  image->height = source->height();
  image->space = source->space();
  image->interpolate = interpolate;
  image->identity = flagged(source->identity(), interpolate);
  image->has_alpha = source->alpha_plane().has_value();
  if (auto profile = source->icc(); profile && icc_fits(profile->as_slice(), image->space)) {
    image->icc = std::move(profile);
  }
  const std::size_t held = source->held_bytes();
  image->source_ = std::move(source);
  // Past the budget the caller compresses, so that the samples waiting for
  // the pool stay within it.
  if (pending_image_bytes.fetch_add(held) + held > kMaxPendingImageBytes) {
    pending_image_bytes.fetch_sub(held);
    image->encoded();
  } else {
    tbb::this_task_arena::enqueue([image, held] {
      image->encoded();
      pending_image_bytes.fetch_sub(held);
    });
  }
  return image;
}

const ImageData::Encoded& ImageData::encoded() const {
  std::call_once(once_, [this] {
    std::shared_ptr<RasterSource> source = std::move(source_);
    if (!source) return;  // a JPEG: nothing to encode
    const std::size_t pixels = std::size_t{width} * height;
    const std::span<const std::uint8_t> samples = source->pixels8();
    if (samples.size() != pixels * image_channels(space)) utils::fault("image samples of the wrong length");
    encoded_.color = deflate(samples);
    if (const auto& alpha = source->alpha_plane()) {
      if (alpha->size() != pixels) utils::fault("alpha plane of the wrong length");
      encoded_.alpha = deflate(*alpha);
    }
  });
  return encoded_;
}

Ref Document::image_ref(const WriterImage& image) {
  for (const ImageEntry& entry : images_) {
    if (entry.image == image || entry.image->identity == image->identity) return entry.ref;
  }
  images_.push_back({image, reserve()});
  return images_.back().ref;
}

std::string_view device_space(ImageSpace space) {
  switch (space) {
    case ImageSpace::Gray: return "DeviceGray";
    case ImageSpace::Rgb: return "DeviceRGB";
    case ImageSpace::Cmyk: return "DeviceCMYK";
  }
  return "DeviceRGB";
}

namespace {

std::string as_string(std::span<const std::uint8_t> bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

void Document::write_images(std::vector<IndirectObject>& objects) {
  for (const ImageEntry& entry : images_) {
    const ImageData& image = *entry.image;
    Dict dict;
    dict.set("Type", name("XObject")).set("Subtype", name("Image"));
    dict.set("Width", image.width).set("Height", image.height);
    if (image.icc) {
      Dict profile;
      profile.set("N", image_channels(image.space)).set("Alternate", name(device_space(image.space)));
      const Ref ref = reserve();
      objects.push_back({ref, std::move(profile), as_string(image.icc->as_slice()), true});
      dict.set("ColorSpace", Array{name("ICCBased"), ref});
    } else {
      dict.set("ColorSpace", name(device_space(image.space)));
    }
    dict.set("BitsPerComponent", 8);
    if (image.interpolate) dict.set("Interpolate", true);
    if (image.jpeg) {
      dict.set("Filter", name("DCTDecode"));
      if (image.inverted) dict.set("Decode", Array{1, 0, 1, 0, 1, 0, 1, 0});
      objects.push_back({entry.ref, std::move(dict), as_string(image.jpeg->as_slice()), false});
      continue;
    }
    const ImageData::Encoded& encoded = image.encoded();
    if (encoded.alpha) {
      Dict mask;
      mask.set("Type", name("XObject")).set("Subtype", name("Image"));
      mask.set("Width", image.width).set("Height", image.height);
      mask.set("ColorSpace", name("DeviceGray")).set("BitsPerComponent", 8).set("Filter", name("FlateDecode"));
      if (image.interpolate) mask.set("Interpolate", true);
      const Ref ref = reserve();
      objects.push_back({ref, std::move(mask), *encoded.alpha, false});
      dict.set("SMask", ref);
    }
    dict.set("Filter", name("FlateDecode"));
    objects.push_back({entry.ref, std::move(dict), encoded.color, false});
  }
}

}  // namespace selvo::pdf
