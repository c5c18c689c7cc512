// Image items: placed with their orientation, converted into the writer's
// images once per process (raster images) or per file and page (pages of
// PDF files), drawn as vector content (SVG drawings), and drawn at their
// laid-out size.

#include <cmath>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "convert/context.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"
#include "selvo/utils/timing.hpp"

namespace selvo::pdf {

namespace visualize = library::visualize;

std::size_t SpanHash::operator()(const library::Span& span) const {
  return static_cast<std::size_t>(utils::hash128(span));
}

namespace {

// ---- Raster samples as the writer takes them ---------------------------------------

// 8-bit grey or RGB samples and an 8-bit alpha plane of a decoded image,
// each made once on first request.
class PdfRasterImage final : public RasterSource {
 public:
  explicit PdfRasterImage(visualize::RasterImage raster) : raster_(std::move(raster)) {}

  std::uint32_t width() const override { return raster_.width(); }
  std::uint32_t height() const override { return raster_.height(); }
  ImageSpace space() const override {
    const auto color = raster_.pixels().color;
    return color == visualize::PixelColor::Luma || color == visualize::PixelColor::LumaA ? ImageSpace::Gray
                                                                                          : ImageSpace::Rgb;
  }

  const std::optional<std::vector<std::uint8_t>>& alpha_plane() override {
    std::call_once(alpha_once_, [this] { alpha_ = make_alpha(); });
    return alpha_;
  }

  std::span<const std::uint8_t> pixels8() override {
    std::call_once(pixels_once_, [this] { make_pixels(); });
    if (shares_buffer()) return raster_.pixels().samples;
    return pixels_;
  }

  // Profiles describe samples as stored; reduced samples are not those.
  std::optional<library::Bytes> icc() const override {
    if (raster_.pixels().depth != visualize::SampleDepth::U8) return std::nullopt;
    return raster_.icc();
  }

  utils::Hash128 identity() const override { return raster_identity(raster_); }

  std::size_t held_bytes() const override { return raster_.pixels().samples.size(); }

  static utils::Hash128 raster_identity(const visualize::RasterImage& raster) {
    utils::StableHasher hasher;
    utils::hash_into(hasher, raster.inner().data.hash());
    std::visit(
        [&](const auto& format) {
          using T = std::decay_t<decltype(format)>;
          if constexpr (std::is_same_v<T, visualize::ExchangeFormat>) {
            hasher.write_usize(0);
            hasher.write_usize(static_cast<std::uint64_t>(format));
          } else {
            hasher.write_usize(1);
            hasher.write_usize(static_cast<std::uint64_t>(format.encoding));
            hasher.write(&format.width, 4);
            hasher.write(&format.height, 4);
          }
        },
        raster.format().v);
    hasher.write_usize(raster.icc() ? 1 : 0);
    if (raster.icc()) utils::hash_into(hasher, raster.icc()->hash());
    return hasher.finish128();
  }

 private:
  bool shares_buffer() const {
    const auto& pixels = raster_.pixels();
    return pixels.depth == visualize::SampleDepth::U8 &&
           (pixels.color == visualize::PixelColor::Luma || pixels.color == visualize::PixelColor::Rgb);
  }

  // One sample as a byte: 16-bit values rounded, floats clamped to 0..1.
  std::uint8_t sample(std::size_t index) const {
    const auto& pixels = raster_.pixels();
    const std::uint8_t* data = pixels.samples.data();
    switch (pixels.depth) {
      case visualize::SampleDepth::U8: return data[index];
      case visualize::SampleDepth::U16: {
        std::uint16_t value = 0;
        std::memcpy(&value, data + index * 2, 2);
        return static_cast<std::uint8_t>((std::uint32_t{value} * 255 + 32767) / 65535);
      }
      case visualize::SampleDepth::F32: {
        float value = 0;
        std::memcpy(&value, data + index * 4, 4);
        if (!(value > 0)) return 0;
        if (value >= 1) return 255;
        return static_cast<std::uint8_t>(std::lround(value * 255));
      }
    }
    return 0;
  }

  std::optional<std::vector<std::uint8_t>> make_alpha() const {
    const auto& pixels = raster_.pixels();
    const std::uint32_t channels = visualize::channel_count(pixels.color);
    if (pixels.color != visualize::PixelColor::LumaA && pixels.color != visualize::PixelColor::Rgba) return std::nullopt;
    const std::size_t count = std::size_t{pixels.width} * pixels.height;
    std::vector<std::uint8_t> alpha(count);
    if (pixels.depth == visualize::SampleDepth::U8) {
      const std::uint8_t* data = pixels.samples.data() + channels - 1;
      for (std::size_t i = 0; i < count; ++i) alpha[i] = data[i * channels];
    } else {
      for (std::size_t i = 0; i < count; ++i) alpha[i] = sample(i * channels + channels - 1);
    }
    return alpha;
  }

  void make_pixels() {
    if (shares_buffer()) return;
    const auto& pixels = raster_.pixels();
    const std::uint32_t channels = visualize::channel_count(pixels.color);
    const std::uint32_t kept = space() == ImageSpace::Gray ? 1 : 3;
    const std::size_t count = std::size_t{pixels.width} * pixels.height;
    pixels_.resize(count * kept);
    if (pixels.depth == visualize::SampleDepth::U8) {
      // The common case, an 8-bit image with alpha: the colour bytes kept.
      const std::uint8_t* data = pixels.samples.data();
      for (std::size_t i = 0; i < count; ++i) {
        for (std::uint32_t c = 0; c < kept; ++c) pixels_[i * kept + c] = data[i * channels + c];
      }
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      for (std::uint32_t c = 0; c < kept; ++c) pixels_[i * kept + c] = sample(i * channels + c);
    }
  }

  visualize::RasterImage raster_;
  std::once_flag alpha_once_;
  std::optional<std::vector<std::uint8_t>> alpha_;
  std::once_flag pixels_once_;
  std::vector<std::uint8_t> pixels_;
};

// ---- Process-wide caches ---------------------------------------------------------------

// Converted images kept for later exports: past either bound the oldest
// half is dropped. The bytes count what an entry keeps alive besides the
// decoded image (its compressed samples).
constexpr std::size_t kMaxCachedImages = 4096;
constexpr std::size_t kMaxCachedImageBytes = 512u * 1024 * 1024;

template <class Value>
class ImageCache final {
 public:
  std::optional<Value> find(utils::Hash128 key) const {
    const std::shared_lock lock(mutex_);
    auto found = entries_.find(key);
    if (found == entries_.end()) return std::nullopt;
    return found->second.value;
  }
  void clear() {
    const std::unique_lock lock(mutex_);
    entries_.clear();
    order_.clear();
    bytes_ = 0;
  }
  void insert(utils::Hash128 key, Value value, std::size_t bytes) {
    const std::unique_lock lock(mutex_);
    if (entries_.size() >= kMaxCachedImages || bytes_ + bytes > kMaxCachedImageBytes) {
      const std::size_t drop = order_.size() - order_.size() / 2;
      for (std::size_t i = 0; i < drop; ++i) {
        auto found = entries_.find(order_[i]);
        bytes_ -= found->second.bytes;
        entries_.erase(found);
      }
      order_.erase(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    if (entries_.emplace(key, Entry{std::move(value), bytes}).second) {
      order_.push_back(key);
      bytes_ += bytes;
    }
  }

 private:
  struct Entry {
    Value value;
    std::size_t bytes = 0;
  };
  mutable std::shared_mutex mutex_;
  std::unordered_map<utils::Hash128, Entry, utils::Hash128Bucket> entries_;
  std::vector<utils::Hash128> order_;
  std::size_t bytes_ = 0;
};

using RasterResult = utils::MessageResult<WriterImage>;

ImageCache<RasterResult>& raster_cache() {
  static auto* cache = new ImageCache<RasterResult>;
  return *cache;
}

ImageCache<WriterPdf>& pdf_cache() {
  static auto* cache = new ImageCache<WriterPdf>;
  return *cache;
}

}  // namespace

void evict_converted_images() {
  raster_cache().clear();
  pdf_cache().clear();
}

// The writer's image of a raster image with its interpolation flag, made
// once while it is cached. Two threads missing the same key both convert.
RasterResult raster_to_pdf_image(const visualize::RasterImage& raster, bool interpolate) {
  utils::StableHasher hasher;
  utils::hash_into(hasher, PdfRasterImage::raster_identity(raster));
  const std::uint8_t flag = interpolate ? 1 : 0;
  hasher.write(&flag, 1);
  const utils::Hash128 key = hasher.finish128();
  if (auto found = raster_cache().find(key)) return *found;
  RasterResult result = [&]() -> RasterResult {
    if (raster.embeds_file()) return image_from_jpeg(raster.inner().data, raster.icc(), interpolate);
    return image_from_source(std::make_shared<PdfRasterImage>(raster), interpolate);
  }();
  // Compressed samples take at most about what the 8-bit samples do.
  std::size_t bytes = 0;
  if (result && !(*result)->jpeg) {
    bytes = std::size_t{(*result)->width} * (*result)->height *
            (image_channels((*result)->space) + ((*result)->has_alpha ? 1 : 0));
  }
  raster_cache().insert(key, result, bytes);
  return result;
}

namespace {

WriterPdf pdf_image_document(const visualize::PdfImage& image) {
  utils::StableHasher hasher;
  utils::hash_into(hasher, image.document().bytes().hash());
  hasher.write_usize(image.page_index());
  const utils::Hash128 key = hasher.finish128();
  if (auto found = pdf_cache().find(key)) return *found;
  auto made = std::make_shared<EmbeddedPdf>();
  made->bytes = image.document().bytes();
  made->reader = image.document().inner().reader_document;
  WriterPdf result = std::move(made);
  pdf_cache().insert(key, result, 0);
  return result;
}

bool valid_size(float width, float height) {
  return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

}  // namespace

// The transform that shows a JPEG written as its own bytes upright by its
// EXIF orientation, and the size to draw it at. (Decoded pixels are upright
// already.)
std::pair<Transform, Size> orientation_transform(const visualize::RasterImage& raster, Size size) {
  const std::optional<std::uint32_t> value = raster.exif_orientation();
  if (!raster.embeds_file() || !value || *value < 2 || *value > 8) {
    return {Transform::identity(), size};
  }
  const std::uint32_t v = *value;
  const bool rotated = v >= 5;
  const bool flip_x = v == 2 || v == 3 || v == 7 || v == 8;
  const bool flip_y = v == 3 || v == 4 || v == 6 || v == 7;
  const Size drawn = rotated ? Size{size.y, size.x} : size;
  Transform transform = Transform::identity();
  if (rotated) {
    transform = Transform::rotate_at(library::Angle::rad(1.5707963267948966), library::Point{})
                    .pre_concat(Transform::scale(library::Ratio(1), library::Ratio(-1)));
  }
  if (flip_x) {
    transform = transform.pre_concat(Transform::scale(library::Ratio(-1), library::Ratio(1))
                                         .pre_concat(Transform::translate(-drawn.x, Abs::zero())));
  }
  if (flip_y) {
    transform = transform.pre_concat(Transform::scale(library::Ratio(1), library::Ratio(-1))
                                         .pre_concat(Transform::translate(Abs::zero(), -drawn.y)));
  }
  return {transform, drawn};
}

DiagResult<void> handle_image(FrameCtx& ctx, const visualize::Image& image, Size size, Surface& surface,
                              ExportCtx& export_ctx, const library::Span& span) {
  const auto timing = utils::TimingScope::create("handle image");
  surface.push_transform(writer_transform(ctx.state().transform));
  surface.set_location(span);
  struct Guard {
    Surface& surface;
    ~Guard() {
      surface.pop();
      surface.set_location(std::nullopt);
    }
  } guard{surface};

  const bool interpolate = image.scaling().custom() == library::ImageScaling::Smooth;
  export_ctx.image_span_set.insert(span);

  if (const auto* raster = std::get_if<visualize::RasterImage>(&image.kind())) {
    const auto [orientation, drawn] = orientation_transform(*raster, size);
    RasterResult converted = raster_to_pdf_image(*raster, interpolate);
    if (!converted) {
      return utils::unexpected(library::error_at_span(
          span, library::SharedString("failed to process image (" + converted.error().str() + ")")));
    }
    export_ctx.span_of_image.try_emplace((*converted)->identity, span);
    const float width = to_points(drawn.x);
    const float height = to_points(drawn.y);
    if (valid_size(width, height)) {
      surface.push_transform(writer_transform(orientation));
      surface.draw_image(*converted, width, height);
      surface.pop();
    }
    return {};
  }
  if (const auto* drawing = std::get_if<visualize::SvgImage>(&image.kind())) {
    const float width = to_points(size.x);
    const float height = to_points(size.y);
    if (valid_size(width, height)) draw_svg(export_ctx, surface, *drawing, width, height);
    return {};
  }
  if (const auto* page = std::get_if<visualize::PdfImage>(&image.kind())) {
    const float width = to_points(size.x);
    const float height = to_points(size.y);
    if (valid_size(width, height)) surface.draw_pdf_page(pdf_image_document(*page), page->page_index(), width, height);
    return {};
  }
  return {};
}

}  // namespace selvo::pdf
