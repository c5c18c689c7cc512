/*
 * Paints PDF pages with poppler onto cairo surfaces, encodes them as PNG and keeps the pictures in
 * a cache charged by their size in bytes. page_png is the way through: it looks in the cache, asks
 * the caller's find for the job's output, has that output's PdfRaster paint the page, then stores
 * the result. A PdfRaster has its page sizes from the start, but opens poppler documents only for
 * painting or in open_ahead. Those documents wait in a pool behind a mutex, so threads can paint
 * at once, each from its own. The cache has a separate mutex, which is not held while a page is
 * painted.
 */
#include "pilvar/render/preview.hpp"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>
#include <vips/vips8>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "byte_lru.hpp"
#include "pilvar/render/log.hpp"
#include "selvo/utils/vips_session.hpp"

namespace pilvar::render::preview {
namespace {

using selvo::utils::unexpected;

RenderError raster_error(std::string message) { return RenderError::plain(std::move(message)); }

struct PageKeyHash {
  std::size_t operator()(const PageKey& key) const {
    // Each part is xored in before the multiply, so its position counts and equal numbers in
    // different fields don't cancel out.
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

// Cairo hands over the PNG in pieces, so each call appends; closure is the vector render_png
// passes in.
cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// How many opened documents a raster keeps for its next pages: as many as
// threads usually paint its pages at once.
constexpr std::size_t kKeptDocuments = 4;
// The picture's deflate level: the fastest. A page is mostly flat white
// and text, which the fastest level packs within a few percent of the
// default, in a fifth of the time.
constexpr int kPngCompression = 1;

// The painted page (cairo's RGB24: a native-endian 32-bit word per pixel,
// its top byte unused) as packed samples: one a pixel when the page is grey
// throughout, as text pages are, else three.
struct Samples {
  std::vector<std::uint8_t> bytes;
  int bands = 1;
};

// Works in two passes: the first looks for a coloured pixel and stops at it, the second packs the
// rows without padding. The sample count has to be known before the buffer is sized, hence the
// separate scan.
Samples samples_of(cairo_surface_t* surface, int width, int height) {
  // Finishes pending drawing, which cairo asks for before the pixels are read directly.
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const auto pixel = [&](std::size_t y, std::size_t x) {
    std::uint32_t word = 0;
    // Rows are found by the stride, which cairo chooses and which may exceed width * 4. Copying
    // the word out avoids an aliased read through a byte pointer.
    std::memcpy(&word, data + y * stride + x * 4, 4);
    return word;
  };
  const auto grey = [](std::uint32_t word) {
    const std::uint32_t b = word & 0xFF;
    return ((word >> 8) & 0xFF) == b && ((word >> 16) & 0xFF) == b;
  };
  bool all_grey = true;
  for (std::size_t y = 0; y < h && all_grey; ++y)
    for (std::size_t x = 0; x < w && all_grey; ++x) all_grey = grey(pixel(y, x));
  Samples samples;
  samples.bands = all_grey ? 1 : 3;
  samples.bytes.resize(w * h * static_cast<std::size_t>(samples.bands));
  std::uint8_t* out = samples.bytes.data();
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t x = 0; x < w; ++x) {
      const std::uint32_t word = pixel(y, x);
      // Samples go out as red, green, blue: the word 0x00FF8040 becomes FF, 80, 40. A grey
      // 0x00808080 on an all-grey page becomes the single byte 80.
      if (all_grey) {
        *out++ = static_cast<std::uint8_t>(word & 0xFF);
      } else {
        *out++ = static_cast<std::uint8_t>(word >> 16);
        *out++ = static_cast<std::uint8_t>(word >> 8);
        *out++ = static_cast<std::uint8_t>(word);
      }
    }
  }
  return samples;
}

// The page as PNG at the fastest level, grey when it is grey throughout;
// none when the image library is not there or fails, and cairo's own
// (slower) writer does it instead.
std::optional<std::vector<std::uint8_t>> fast_png(cairo_surface_t* surface, int width, int height) {
  if (!selvo::utils::ensure_vips()) return std::nullopt;
  Samples samples = samples_of(surface, width, height);
  // Declared before the image, so it is held until the image is gone.
  const auto shared = selvo::utils::vips_shared();
  try {
    // The image reads samples.bytes in place without a copy, so samples must outlive it and must
    // not be resized.
    const vips::VImage image = vips::VImage::new_from_memory(samples.bytes.data(), samples.bytes.size(), width, height,
                                                             samples.bands, VIPS_FORMAT_UCHAR);
    void* buffer = nullptr;
    std::size_t size = 0;
    // The encoding happens here, as vips works only when output is asked for. Without a row filter
    // the samples go to deflate as they are.
    image.write_to_buffer(".png", &buffer, &size,
                          vips::VImage::option()
                              ->set("compression", kPngCompression)
                              ->set("filter", static_cast<int>(VIPS_FOREIGN_PNG_FILTER_NONE)));
    // The buffer was allocated by vips with glib and must go back through g_free; the owner does
    // that even if the copy below throws.
    const std::unique_ptr<void, decltype(&g_free)> owned(buffer, &g_free);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    return std::vector<std::uint8_t>(bytes, bytes + size);
  } catch (const vips::VError&) {
    // vips gathers its messages in a shared buffer; left there, this one would turn up in a later
    // failure's text.
    vips_error_clear();
    return std::nullopt;
  }
}

}  // namespace

// A pool of idle poppler documents over one PDF. A document is either in free_ or owned by whoever
// took or opened it, never both, which is what keeps two threads off the same one.
class PdfRaster::Documents final {
 public:
  // The documents read `pdf` in place: it stays while they do.
  explicit Documents(std::shared_ptr<const std::vector<std::uint8_t>> pdf) : pdf_(std::move(pdf)) {}
  Documents(const Documents&) = delete;
  Documents& operator=(const Documents&) = delete;
  ~Documents() {
    // Runs before pdf_ is released, so the bytes are still there while the documents close.
    for (PopplerDocument* document : free_) g_object_unref(document);
  }

  // A document of the PDF opened afresh, or why it cannot be.
  selvo::utils::Expected<PopplerDocument*, RenderError> open() const {
    // Wraps the bytes without copying them. The unref below drops just this function's reference;
    // the document holds its own for as long as it needs the data.
    GBytes* bytes = g_bytes_new_static(pdf_->data(), pdf_->size());
    GError* error = nullptr;
    PopplerDocument* opened = poppler_document_new_from_bytes(bytes, nullptr, &error);
    g_bytes_unref(bytes);
    if (opened == nullptr) {
      std::string why = error ? error->message : "unknown error";
      if (error) g_error_free(error);
      return unexpected(raster_error("the PDF cannot be read: " + why));
    }
    return opened;
  }

  // The answer can be out of date as soon as the lock is released, so use it as a hint and still
  // check take() for null.
  bool any_kept() {
    const std::lock_guard lock(mutex_);
    return !free_.empty();
  }

  // An opened document no other thread uses, or none.
  PopplerDocument* take() {
    const std::lock_guard lock(mutex_);
    if (free_.empty()) return nullptr;
    PopplerDocument* document = free_.back();
    free_.pop_back();
    return document;
  }
  // Takes the document back for the next page, or lets it go.
  void give_back(PopplerDocument* document) {
    {
      const std::lock_guard lock(mutex_);
      if (free_.size() < kKeptDocuments) {
        free_.push_back(document);
        return;
      }
    }
    // Reached only when the pool is full; closing happens outside the lock so that other threads
    // don't wait for it.
    g_object_unref(document);
  }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> pdf_;
  std::mutex mutex_;
  std::vector<PopplerDocument*> free_;
};

// Rounds up to one of five widths, so that nearby requests share a cached picture: 0 and 400 give
// 400, 401 gives 800. Anything from 1601 up gives 2400, so a request for 3000 gets a narrower
// picture than it asked for.
std::uint32_t snap_width(std::uint32_t width) {
  if (width < 401) return 400;
  if (width < 801) return 800;
  if (width < 1201) return 1200;
  if (width < 1601) return 1600;
  return 2400;
}

// Reads the page boxes but opens no poppler document, so a PDF that poppler refuses can pass here
// and fail later in render_png.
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
  raster.documents_ = std::make_shared<Documents>(raster.pdf_);
  return raster;
}

// Builds the raster from sizes already known instead of parsing the PDF. Just the far corner of
// each box is set, to the page's width and height in points, with media and crop alike.
PdfRaster PdfRaster::of_pages(std::shared_ptr<const std::vector<std::uint8_t>> pdf, const std::vector<PageInfo>& pages) {
  PdfRaster raster;
  raster.pdf_ = std::move(pdf);
  raster.pages_.reserve(pages.size());
  for (const PageInfo& page : pages) {
    pdf_info::PageBoxes boxes;
    boxes.media[2] = boxes.crop[2] = page.w_pt;
    boxes.media[3] = boxes.crop[3] = page.h_pt;
    raster.pages_.push_back(boxes);
  }
  raster.documents_ = std::make_shared<Documents>(raster.pdf_);
  return raster;
}

// Puts one document in the pool so that the next page needn't wait for the opening. A failure is
// dropped here, as render_png tries again and reports it. Two threads may both open one; give_back
// keeps the pool within its limit.
void PdfRaster::open_ahead() const {
  if (documents_->any_kept()) return;
  if (auto opened = documents_->open()) documents_->give_back(*opened);
}

selvo::utils::Expected<std::pair<std::uint32_t, std::uint32_t>, RenderError> PdfRaster::picture_size(
    std::uint64_t page, std::uint32_t width) const {
  // Pages count from 0 here but from 1 in messages: page 3 of a three-page PDF is reported as page
  // 4 of 3.
  if (page >= pages_.size()) {
    return unexpected(raster_error("page " + std::to_string(page + 1) + " of " + std::to_string(pages_.size()) +
                                   " doesn't exist"));
  }
  const core::PageDims size = pdf_info::shown_size(pages_[page]);
  if (width == 0 || width > kMaxSidePixels) return unexpected(raster_error("can't paint " + std::to_string(width) + " px wide"));
  const float scale = static_cast<float>(width) / static_cast<float>(size.width);
  // A 595 by 842 pt page at 800 px gets a scale of about 1.3445 and a height of 1132. The floor of
  // one row keeps a very flat page from ending up with no picture.
  const double height = std::max(1.0, std::round(size.height * static_cast<double>(scale)));
  const std::string tall = "page too tall at " + std::to_string(width) + " px wide";
  // The height is checked while still a double: converting one too large for the integer type is
  // undefined. The bound also comes before the multiplication below.
  if (height > kMaxSidePixels) return unexpected(raster_error(tall));
  if (static_cast<std::uint64_t>(height) * width > kPreviewPixelBudget) return unexpected(raster_error(tall));
  return std::pair{width, static_cast<std::uint32_t>(height)};
}

selvo::utils::Expected<std::vector<std::uint8_t>, RenderError> PdfRaster::render_png(std::uint64_t page,
                                                                                     std::uint32_t width) const {
  SELVO_TRY(auto size, picture_size(page, width));
  const auto [w, h] = size;
  // The same formula as in picture_size, so that the drawing fills the surface sized there.
  const float scale = static_cast<float>(w) / static_cast<float>(pdf_info::shown_size(pages_[page]).width);

  // A document no other thread paints from: the renderer's caches are not
  // shared between threads. It goes back to the raster for the next page.
  const auto give_back = [documents = documents_](PopplerDocument* document) { documents->give_back(document); };
  // An empty pool gives null, for which unique_ptr doesn't call the deleter.
  std::unique_ptr<PopplerDocument, decltype(give_back)> document(documents_->take(), give_back);
  if (!document) {
    SELVO_TRY(PopplerDocument* opened, documents_->open());
    document.reset(opened);
  }
  // Declared after document, so the page is released before the document goes back and another
  // thread can take it.
  const std::unique_ptr<PopplerPage, GObjectUnref> shown(
      poppler_document_get_page(document.get(), static_cast<int>(page)));
  if (!shown) return unexpected(raster_error("page " + std::to_string(page + 1) + " cannot be read"));

  const std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(w), static_cast<int>(h)));
  // Cairo reports a failed creation through the surface's status, not by returning null.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return unexpected(raster_error("can't paint " + std::to_string(w) + " px wide"));
  }
  {
    const std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    // The surface starts out black and poppler doesn't paint the paper, so it is whitened first.
    // The scale comes after that and maps the page's points to pixels.
    cairo_set_source_rgb(context.get(), 1, 1, 1);
    cairo_paint(context.get());
    cairo_scale(context.get(), scale, scale);
    poppler_page_render(shown.get(), context.get());
  }
  // The context is gone by now, so nothing draws while the pixels are read.
  if (auto fast = fast_png(surface.get(), static_cast<int>(w), static_cast<int>(h))) {
    return std::move(*fast);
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

// Entries is complete only in this file, so the constructor and destructor are defined here rather
// than in the header.
PreviewCache::PreviewCache(std::uint64_t budget) : entries_(std::make_unique<Entries>(budget)) {}
PreviewCache::~PreviewCache() = default;

std::optional<Png> PreviewCache::find(const PageKey& key) {
  const std::lock_guard lock(mutex_);
  return entries_->lru.find(key);
}

void PreviewCache::store(const PageKey& key, Png png) {
  // Taken before the move below empties png. The cost counts the PNG bytes alone, and a null
  // picture costs 0.
  const std::uint64_t cost = png ? png->size() : 0;
  const std::lock_guard lock(mutex_);
  entries_->lru.store(key, std::move(png), cost);
}

void PreviewCache::remove(const PageKey& key) {
  const std::lock_guard lock(mutex_);
  entries_->lru.remove(key);
}

// A copy made under the lock; entries may come and go before the caller uses it.
std::vector<PageKey> PreviewCache::keys() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.keys();
}

std::uint64_t PreviewCache::total() const {
  const std::lock_guard lock(mutex_);
  return entries_->lru.used();
}

// No lock spans the lookup and the store, so two threads missing the same page both paint it and
// both store it.
selvo::utils::Expected<Png, PreviewError> page_png(PreviewCache& cache, const FindOutput& find, std::uint32_t job,
                                                   std::uint32_t doc, std::uint32_t rev, std::uint32_t page,
                                                   std::uint32_t width) {
  // The key holds the snapped width: requests for 500 and 800 px share one entry, and painting
  // uses that width too.
  const PageKey key{job, doc, rev, page, snap_width(width)};
  // A hit is answered without calling find, so a stored page is served until it is removed or
  // evicted, whatever has become of its job.
  if (std::optional<Png> cached = cache.find(key)) return *cached;

  bool job_found = false;
  const std::optional<std::shared_ptr<const RevOutput>> output = find(job, doc, job_found);
  if (!job_found) return unexpected(PreviewError{NotFound{}});
  // The output must be of the very revision asked for; otherwise another revision's picture would
  // be stored under this key.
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
  // The cache and the caller share one buffer, const so that neither can alter the other's
  // picture.
  Png shared = std::make_shared<const std::vector<std::uint8_t>>(std::move(*png));
  cache.store(key, shared);
  return shared;
}

}  // namespace pilvar::render::preview
