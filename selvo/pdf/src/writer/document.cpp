#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include <oneapi/tbb/task_group.h>

#include "selvo/utils/fault.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {

// ---- The document ------------------------------------------------------------------

namespace {

// The version's limits, and under the first three parts of PDF/A their own
// smaller ones for strings and saved graphics states.
Limits writer_limits(const WriterSettings& settings) {
  Limits limits = Limits::of(settings.version);
  if (settings.conformance.pdfa && pdfa_part(*settings.conformance.pdfa) < 4) {
    constexpr std::size_t kArchivalString = 32767;
    limits.max_string = std::min(limits.max_string.value_or(kArchivalString), kArchivalString);
    limits.max_graphics_depth = 28;
  }
  return limits;
}

}  // namespace

// The compressions of the finished pages, each a task of the pool, and the
// time they took together.
struct Document::PageCompression {
  tbb::task_group tasks;
  std::atomic<std::int64_t> nanoseconds{0};

  PageCompression() = default;
  PageCompression(const PageCompression&) = delete;
  PageCompression& operator=(const PageCompression&) = delete;
  // A document dropped before it is finished still waits for its tasks;
  // what they failed with no longer matters.
  ~PageCompression() {
    try {
      tasks.wait();
    } catch (...) {
    }
  }
};

Document::Document(WriterSettings settings) : settings_(settings), writer_(writer_limits(settings)) {}

Document::~Document() = default;

FontData& Document::font(FontId id) {
  if (id.index >= fonts_.size()) utils::fault("unknown font of the writer's document");
  return *fonts_[id.index];
}

std::optional<FontId> Document::add_font(library::Bytes data, std::uint32_t index,
                                         const library::FontVariations& coordinates) {
  auto font = FontData::make(std::move(data), index, coordinates);
  if (!font) return std::nullopt;
  fonts_.push_back(std::move(font));
  return FontId{static_cast<std::uint32_t>(fonts_.size() - 1)};
}

std::array<Ref, 5> Document::font_refs(FontId id) {
  if (id.index >= font_refs_.size()) font_refs_.resize(id.index + 1);
  std::optional<std::array<Ref, 5>>& refs = font_refs_[id.index];
  if (!refs) {
    refs.emplace();
    for (Ref& ref : *refs) ref = reserve();
  }
  return *refs;
}

std::array<Ref, 2> Document::type3_refs(FontId id, std::uint32_t part) {
  auto [it, inserted] = type3_refs_.try_emplace({id.index, part});
  if (inserted) it->second = {reserve(), reserve()};
  return it->second;
}

bool Document::has_glyph_pictures(FontId id) { return font(id).outlines == Outlines::Bitmap; }

std::optional<std::string> Document::glyph_png_wanted(FontId id, std::uint16_t glyph) {
  FontData& data = font(id);
  if (data.outlines != Outlines::Bitmap) return std::nullopt;
  if (!data.pictures.try_emplace(glyph).second) return std::nullopt;
  return data.glyph_png(glyph);
}

void Document::set_glyph_picture(FontId id, std::uint16_t glyph, const WriterImage& image) {
  FontData& data = font(id);
  if (data.outlines != Outlines::Bitmap || !image) return;
  data.pictures[glyph] = data.picture_box(glyph, image_ref(image));
}

Ref Document::reserve() { return Ref{next_ref_++}; }

Surface& Document::start_tiling(float width, float height) {
  OpenTiling tiling{std::unique_ptr<Surface>(new Surface(*this, height)), width, height};
  // A cell is drawn in its own y-down space; the pattern's matrix places it.
  tiling.surface->content_.clear();
  tiling.surface->base_ = {1, 0, 0, 1, 0, 0};
  tilings_.push_back(std::move(tiling));
  return *tilings_.back().surface;
}

std::shared_ptr<WriterTiling> Document::finish_tiling() {
  if (tilings_.empty()) utils::fault("no tiling to finish");
  OpenTiling& open = tilings_.back();
  if (open.surface->depth() != 0) utils::fault("a tiling was finished with pushed states");
  auto tiling = std::make_shared<WriterTiling>();
  tiling->content = std::move(open.surface->content_);
  tiling->resources = open.surface->resources();
  tiling->width = open.width;
  tiling->height = open.height;
  tilings_.pop_back();
  return tiling;
}

void Document::discard_tiling() {
  if (!tilings_.empty()) tilings_.pop_back();
}

Surface& Document::start_page(PageSettings settings) {
  if (open_) utils::fault("a page was started while another was open");
  open_settings_ = std::move(settings);
  open_.reset(new Surface(*this, open_settings_.height));
  return *open_;
}

void Document::finish_page() {
  if (!open_) utils::fault("no page to finish");
  if (open_->depth() != 0) utils::fault("a page was finished with pushed states");
  if (open_->marked_open_) open_->end_marked();
  PageData page;
  page.marked = open_->next_mcid_;
  page.settings = std::move(open_settings_);
  page.content = std::move(open_->content_);
  page.content_size = page.content.size();
  if (settings_.compress) {
    // Deflate gives the same bytes on any thread; the drawing of the next
    // page goes on meanwhile.
    if (!compression_) compression_ = std::make_unique<PageCompression>();
    page.compressed = std::make_shared<std::string>();
    compression_->tasks.run([into = page.compressed, raw = std::move(page.content),
                             spent = &compression_->nanoseconds] {
      const auto start = std::chrono::steady_clock::now();
      *into = deflate({reinterpret_cast<const std::uint8_t*>(raw.data()), raw.size()});
      into->shrink_to_fit();
      spent->fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count(),
                       std::memory_order_relaxed);
    });
    page.content.clear();
  }
  page.fonts = open_->fonts_;
  page.resources = open_->resources();
  page.first_annotation = annotation_count_ - static_cast<std::uint32_t>(open_annotations_.size());
  page.annotations = std::move(open_annotations_);
  open_annotations_.clear();
  pages_.push_back(std::move(page));
  open_.reset();
}

void Document::settle_page_contents() {
  if (!compression_) return;
  compression_->tasks.wait();
  timings_.compress_seconds += static_cast<double>(compression_->nanoseconds.exchange(0)) / 1e9;
  for (PageData& page : pages_) {
    if (!page.compressed) continue;
    page.content = std::move(*page.compressed);
    page.compressed.reset();
  }
}

std::string Document::compress(std::string_view data) {
  const auto start = std::chrono::steady_clock::now();
  std::string out = deflate({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  timings_.compress_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace selvo::pdf
