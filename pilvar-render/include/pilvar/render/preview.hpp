#pragma once
// Pages of a rendered document as PNG pictures for the preview: a page
// rasterised at one of five widths, and a cache of the pictures with a byte
// budget that drops the least recently used first. Nothing is locked while
// a page is rasterised.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

#include "pilvar/render/convert.hpp"
#include "pilvar/render/error.hpp"
#include "pilvar/render/pdf_info.hpp"
#include "selvo/utils/expected.hpp"

namespace pilvar::render::preview {

using Png = std::shared_ptr<const std::vector<std::uint8_t>>;

// The budget the program gives its cache of preview pictures.
inline constexpr std::uint64_t kPreviewCacheBudget = 268'435'456;
// Most pixels one preview picture may have (128 MiB of pixels), so that a
// page far taller than it is wide cannot exhaust memory.
inline constexpr std::uint64_t kPreviewPixelBudget = std::uint64_t{1} << 25;
// Widest and tallest picture the rasteriser paints.
inline constexpr std::uint32_t kMaxSidePixels = 65'535;

// The width asked for, snapped to 400, 800, 1200, 1600 or 2400 pixels.
std::uint32_t snap_width(std::uint32_t width);

// The PDF of a rendered revision, read once: its bytes and the boxes of
// its pages. Each thread that rasterises takes an opened document of its
// own, kept for the next page, so any number of threads may rasterise from
// one raster at once and a large PDF is parsed once, not once a page.
class PdfRaster final {
 public:
  // The reader's refusal is the error's message: "Invalid", or
  // "Decryption(PasswordProtected)" for an encrypted PDF.
  static selvo::utils::Expected<PdfRaster, RenderError> open(std::shared_ptr<const std::vector<std::uint8_t>> pdf);
  // The PDF our own export just wrote, with the sizes its pages were laid
  // out at: each page's media box, uncropped and upright, as the export
  // writes them, so the bytes need no second reading (a few seconds for a
  // table of thousands of pages).
  static PdfRaster of_pages(std::shared_ptr<const std::vector<std::uint8_t>> pdf, const std::vector<PageInfo>& pages);

  std::uint64_t page_count() const { return pages_.size(); }

  // Page `page` (0-based) painted `width` pixels wide on white, as PNG.
  selvo::utils::Expected<std::vector<std::uint8_t>, RenderError> render_png(std::uint64_t page,
                                                                           std::uint32_t width) const;

  // Opens a document for the first page to be painted, unless one is kept
  // already: for a PDF of thousands of pages that is most of a first
  // page's time, spent before the page is asked for.
  void open_ahead() const;

  // The picture's size in pixels for a page painted `width` wide, or why
  // it cannot be painted.
  selvo::utils::Expected<std::pair<std::uint32_t, std::uint32_t>, RenderError> picture_size(
      std::uint64_t page, std::uint32_t width) const;

 private:
  class Documents;

  std::shared_ptr<const std::vector<std::uint8_t>> pdf_;
  std::vector<pdf_info::PageBoxes> pages_;
  // Opened documents not in use; shared by the copies of the raster.
  std::shared_ptr<Documents> documents_;
};

// One cached picture: the job, its document (0 for the merged one), the
// revision, the 0-based page and the snapped width.
struct PageKey {
  std::uint32_t job = 0;
  std::uint32_t doc = 0;
  std::uint32_t rev = 0;
  std::uint32_t page = 0;
  std::uint32_t width = 0;

  friend bool operator==(const PageKey&, const PageKey&) = default;
};

class PreviewCache final {
 public:
  explicit PreviewCache(std::uint64_t budget = kPreviewCacheBudget);
  PreviewCache(const PreviewCache&) = delete;
  PreviewCache& operator=(const PreviewCache&) = delete;
  ~PreviewCache();

  std::optional<Png> find(const PageKey& key);
  // Replaces any picture of the key; keeps none larger than the budget.
  void store(const PageKey& key, Png png);
  void remove(const PageKey& key);
  // The keys of every cached picture, in no particular order.
  std::vector<PageKey> keys() const;

  std::uint64_t total() const;

 private:
  class Entries;
  mutable std::mutex mutex_;
  std::unique_ptr<Entries> entries_;
};

// What a job slot keeps of a rendered revision.
struct RevOutput {
  std::uint32_t rev = 0;
  std::uint64_t pages = 0;
  std::shared_ptr<const PdfRaster> raster;
};

struct NotRendered {
  std::uint32_t rev = 0;
};
struct NotFound {};
struct Raster {
  RenderError error;
};
using PreviewError = std::variant<NotRendered, NotFound, Raster>;

// Finds the rendered revision of the job's document under the job slots'
// lock: none for no such job; else the document's rendered output, if any.
using FindOutput = std::function<std::optional<std::shared_ptr<const RevOutput>>(std::uint32_t job,
                                                                                 std::uint32_t doc,
                                                                                 bool& job_found)>;

// The picture of a page: from the cache, else rasterised from the revision
// `find` gives and kept. The cache is unlocked before `find` runs, and
// neither is locked while the page is painted.
selvo::utils::Expected<Png, PreviewError> page_png(PreviewCache& cache, const FindOutput& find, std::uint32_t job,
                                                   std::uint32_t doc, std::uint32_t rev, std::uint32_t page,
                                                   std::uint32_t width);

}  // namespace pilvar::render::preview
