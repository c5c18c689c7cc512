#include "pilvar/render/preview.hpp"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cmath>
#include <string>

#include "byte_lru.hpp"
#include "pilvar/render/log.hpp"

namespace pilvar::render::preview {
namespace {

using selvo::utils::unexpected;

RenderError raster_error(std::string message) { return RenderError::plain(std::move(message)); }

struct PageKeyHash {
  std::size_t operator()(const PageKey& key) const {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const std::uint32_t part : {key.job, key.doc, key.rev, key.page, key.width}) {
      h = (h ^ part) * 0x100000001B3ULL;
    }
    return static_cast<std::size_t>(h);
  }
};

// Owners of the renderer's objects, released on every path.
struct GObjectUnref {
  void operator()(void* object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::uint32_t snap_width(std::uint32_t width) {
  if (width < 401) return 400;
  if (width < 801) return 800;
  if (width < 1201) return 1200;
  if (width < 1601) return 1600;
  return 2400;
}

selvo::utils::Expected<PdfRaster, RenderError> PdfRaster::open(std::shared_ptr<const std::vector<std::uint8_t>> pdf) {
  if (!pdf) return unexpected(raster_error("Invalid"));
  auto boxes = pdf_info::read_boxes(*pdf);
  if (!boxes) {
    return unexpected(
        raster_error(boxes.error() == pdf_info::Refusal::Protected ? "Decryption(PasswordProtected)" : "Invalid"));
  }
  PdfRaster raster;
  raster.pdf_ = std::move(pdf);
  raster.pages_ = std::move(*boxes);
  return raster;
}

selvo::utils::Expected<std::pair<std::uint32_t, std::uint32_t>, RenderError> PdfRaster::picture_size(
    std::uint64_t page, std::uint32_t width) const {
  if (page >= pages_.size()) {
    return unexpected(raster_error("page " + std::to_string(page + 1) + " of " + std::to_string(pages_.size()) +
                                   " doesn't exist"));
  }
  const core::PageDims size = pdf_info::shown_size(pages_[page]);
  if (width == 0 || width > kMaxSidePixels) return unexpected(raster_error("can't paint " + std::to_string(width) + " px wide"));
  const float scale = static_cast<float>(width) / static_cast<float>(size.width);
  const double height = std::max(1.0, std::round(size.height * static_cast<double>(scale)));
  const std::string tall = "page too tall at " + std::to_string(width) + " px wide";
  if (height > kMaxSidePixels) return unexpected(raster_error(tall));
  if (static_cast<std::uint64_t>(height) * width > kPreviewPixelBudget) return unexpected(raster_error(tall));
  return std::pair{width, static_cast<std::uint32_t>(height)};
}

selvo::utils::Expected<std::vector<std::uint8_t>, RenderError> PdfRaster::render_png(std::uint64_t page,
                                                                                     std::uint32_t width) const {
  SELVO_TRY(auto size, picture_size(page, width));
  const auto [w, h] = size;
  const float scale = static_cast<float>(w) / static_cast<float>(pdf_info::shown_size(pages_[page]).width);

  // A document of its own for this call: the renderer's caches are not
  // shared between threads.
  GBytes* bytes = g_bytes_new_static(pdf_->data(), pdf_->size());
  GError* error = nullptr;
  const std::unique_ptr<PopplerDocument, GObjectUnref> document(poppler_document_new_from_bytes(bytes, nullptr, &error));
  g_bytes_unref(bytes);
  if (!document) {
    std::string why = error ? error->message : "unknown error";
    if (error) g_error_free(error);
    return unexpected(raster_error("the PDF cannot be read: " + why));
  }
  const std::unique_ptr<PopplerPage, GObjectUnref> shown(
      poppler_document_get_page(document.get(), static_cast<int>(page)));
  if (!shown) return unexpected(raster_error("page " + std::to_string(page + 1) + " cannot be read"));

  const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h)));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return unexpected(raster_error("can't paint " + std::to_string(w) + " px wide"));
  }
  {
    const std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    cairo_scale(context.get(), scale, scale);
    poppler_page_render(shown.get(), context.get());
  }
  std::vector<std::uint8_t> png;
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), append_png, &png);
  if (status != CAIRO_STATUS_SUCCESS) {
    return unexpected(raster_error(std::string("PNG encoding failed: ") + cairo_status_to_string(status)));
  }
  return png;
}

class PreviewCache::Entries final {
 public:
  explicit Entries(std::uint64_t budget) : lru(budget) {}
  lru::ByteLru<PageKey, Png, PageKeyHash> lru;
};

PreviewCache::PreviewCache(std::uint64_t budget) : entries_(std::make_unique<Entries>(budget)) {}
PreviewCache::~PreviewCache() = default;

std::optional<Png> PreviewCache::find(const PageKey& key) {
  const std::lock_guard lock(mutex_);
  return entries_->lru.find(key);
}

void PreviewCache::store(const PageKey& key, Png png) {
  const std::uint64_t cost = png ? png->size() : 0;
  const std::lock_guard lock(mutex_);
  entries_->lru.store(key, std::move(png), cost);
}

void PreviewCache::remove(const PageKey& key) {
  const std::lock_guard lock(mutex_);
  entries_->lru.remove(key);
}

std::vector<PageKey> PreviewCache::keys() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.keys();
}

std::uint64_t PreviewCache::total() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.used();
}

selvo::utils::Expected<Png, PreviewError> page_png(PreviewCache& cache, const FindOutput& find, std::uint32_t job,
                                                   std::uint32_t doc, std::uint32_t rev, std::uint32_t page,
                                                   std::uint32_t width) {
  const PageKey key{job, doc, rev, page, snap_width(width)};
  if (std::optional<Png> cached = cache.find(key)) return *cached;

  bool job_found = false;
  const std::optional<std::shared_ptr<const RevOutput>> output = find(job, doc, job_found);
  if (!job_found) return unexpected(PreviewError{NotFound{}});
  if (!output || !*output || (*output)->rev != rev || !(*output)->raster) {
    return unexpected(PreviewError{NotRendered{rev}});
  }
  if (page >= (*output)->pages) return unexpected(PreviewError{NotFound{}});

  const auto start = std::chrono::steady_clock::now();
  auto png = (*output)->raster->render_png(page, key.width);
  if (!png) return unexpected(PreviewError{Raster{std::move(png.error())}});
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::array<char, 32> tenths{};
  std::snprintf(tenths.data(), tenths.size(), "%.1f", ms);
  log::debug("pilvar_engine::preview", "preview: job " + std::to_string(job) + " rev " + std::to_string(rev) +
                                           " page " + std::to_string(page + 1) + " at " + std::to_string(key.width) +
                                           " px in " + tenths.data() + " ms");
  Png shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  cache.store(key, shared);
  return shared;
}

}  // namespace pilvar::render::preview
