#include "selvo/pdf/document.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <oneapi/tbb/task_group.h>

#include "selvo/utils/fault.hpp"
#include "util/tasks.hpp"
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

// The contents of finished pages waiting for the pool may hold at most
// this many bytes together; past it, a page is written and compressed on
// the thread that draws. With one thread the pool's only worker may be
// busy elsewhere while every page is drawn, and the contents would wait
// uncompressed until the end.
constexpr std::size_t kMaxPendingPageBytes = std::size_t{16} << 20;
// The written contents of finished pages held back from compression
// until the caller has drawn every page may hold at most this many bytes
// together; past it, a page is compressed as it is written. A page's
// content is a small part of its frame, which is let go once it is drawn:
// 64 MiB hold the contents of a table of 100,000 rows.
constexpr std::size_t kMaxHeldPageBytes = std::size_t{64} << 20;

// Pages are written on the pool in any order, so one written before the
// pages ahead of it keeps its content until they are hashed; whoever finds
// the next page in line hashes it and those waiting after it.
struct Document::ContentHashing {
  ContentHashing(std::size_t pages, const std::optional<std::string>& ident)
      : pages(pages), ident(ident), hasher(content_hash_start(ident, pages)) {}

  void add(std::size_t index, std::string content) {
    std::unique_lock lock(mutex);
    waiting.emplace(index, std::move(content));
    if (hashing) return;
    hashing = true;
    for (auto next = waiting.find(hashed); next != waiting.end(); next = waiting.find(hashed)) {
      const std::string text = std::move(next->second);
      waiting.erase(next);
      lock.unlock();
      utils::hash_into(hasher, text);
      lock.lock();
      ++hashed;
    }
    hashing = false;
  }

  const std::size_t pages;
  const std::optional<std::string> ident;
  std::mutex mutex;
  std::map<std::size_t, std::string> waiting;
  std::size_t hashed = 0;  // the pages fed, the first ones
  bool hashing = false;    // a thread is feeding them
  utils::StableHasher hasher;
};

// The compressions of the finished pages, each a task of the pool, the
// bytes they wait with, and the time they took together. The hashing
// outlives the tasks that feed it.
struct Document::PageCompression {
  std::optional<ContentHashing> hashing;
  // Keeps the page's written content for later when there is room for it.
  bool hold(const std::shared_ptr<PageJob>& job, std::string& content);

  // The pages written and held back from compression while `holding`.
  std::mutex held_mutex;
  bool holding = true;
  std::vector<std::shared_ptr<PageJob>> held;
  std::size_t held_bytes = 0;
  tbb::task_group tasks;
  // A document dropped before it is finished still waits for its tasks.
  WaitOnExit waits{tasks};
  std::atomic<std::size_t> pending_bytes{0};
  std::atomic<std::int64_t> nanoseconds{0};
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
  if (image->interpolate) {
    Violation v;
    v.kind = ViolationKind::SmoothScaling;
    report(std::move(v), true, false);
  }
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
  open.surface->write_mark();
  open.surface->close_text();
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
  open_->defer_codes_ = true;
  return *open_;
}

std::unique_ptr<Surface> Document::start_page_apart(float height) {
  auto apart = std::make_unique<Surface::Apart>(writer_);
  apart->fonts.reserve(fonts_.size());
  for (const auto& font : fonts_) apart->fonts.push_back(font.get());
  std::unique_ptr<Surface> surface(new Surface(*this, height, std::move(apart)));
  surface->defer_codes_ = true;
  return surface;
}

Surface* Document::adopt_page(std::unique_ptr<Surface> surface, PageSettings settings,
                              const std::function<void(Surface&)>& mark) {
  if (open_) utils::fault("a page was adopted while another was open");
  if (!surface || !surface->apart_ || surface->document_ != this) utils::fault("a page adopted that was not drawn apart");
  if (surface->depth() != 0 || surface->marked_open_) utils::fault("a page adopted with pushed states or open marks");
  std::unique_ptr<Surface::Apart> apart = std::move(surface->apart_);
  // In drawing order, as the page would have changed the document: the
  // glyphs' texts, then what it broke of the standards, the limit it
  // crossed first and its fonts' numbers, each independent of the others.
  // A glyph's first text on the page is its first text unless the
  // document met it before with another.
  bool met_otherwise = false;
  for (Surface::Apart::FirstText& first : apart->firsts) {
    met_otherwise = !font(first.font).use(first.glyph, first.text) || met_otherwise;
  }
  if (met_otherwise) return nullptr;
  surface->replaying_ = true;
  const bool crossed_before = writer_.violation.has_value();
  for (Surface::GlyphCodes& run : surface->deferred_) run.crossed_before = run.crossed_before || crossed_before;
  for (const Surface::Apart::Effect& effect : apart->effects) {
    switch (effect.kind) {
      case Surface::Apart::Effect::Kind::Mark:
        if (!mark) utils::fault("a tag decided later without a way to decide it");
        mark(*surface);
        break;
      case Surface::Apart::Effect::Kind::Spot: check_spot(apart->spots[effect.index]); break;
      case Surface::Apart::Effect::Kind::Violation: {
        Surface::Apart::Reported& reported = apart->violations[effect.index];
        report(std::move(reported.violation), reported.pdfa, reported.ua);
        break;
      }
    }
  }
  if (!writer_.violation) writer_.violation = apart->writer.violation;
  for (FontId font : surface->fonts_) font_refs(font);
  open_settings_ = std::move(settings);
  open_ = std::move(surface);
  return open_.get();
}

struct Document::PageJob {
  std::shared_ptr<PageData::Written> into;
  std::string raw;
  std::vector<Surface::GlyphCodes> runs;
  std::vector<WriterGlyph> glyphs;  // of the runs
  std::vector<Surface::LaterMark> marks;  // of a page drawn apart
  std::string mark_texts;                 // theirs
  ObjectWriter writer;
  bool compress = false;
  std::atomic<std::int64_t>* spent = nullptr;
  ContentHashing* hashing = nullptr;  // when the document id's hash is fed as pages are written
  std::size_t index = 0;
};

bool Document::PageCompression::hold(const std::shared_ptr<PageJob>& job, std::string& content) {
  const std::lock_guard lock(held_mutex);
  if (!holding || held_bytes + content.size() > kMaxHeldPageBytes) return false;
  held_bytes += content.size();
  job->raw = std::move(content);
  held.push_back(job);
  return true;
}

std::string Document::write_content(PageJob& job) {
  PageData::Written& into = *job.into;
  std::string content;
  if (job.runs.empty() && job.marks.empty()) {
    content = std::move(job.raw);
  } else {
    std::size_t added = 0;
    added += job.glyphs.size() * 6;
    added += job.mark_texts.size();
    content.reserve(job.raw.size() + added);
    const auto unused = [](std::string&, std::uint32_t) { utils::fault("a waiting glyph run changed its font"); };
    // The runs and the tags in the order of their places; a tag at a run's
    // place comes after it (a run's place follows its move, which follows
    // the tag of its sequence).
    std::size_t at = 0;
    auto mark = job.marks.begin();
    const auto marks_until = [&](std::size_t offset) {
      for (; mark != job.marks.end() && mark->offset < offset; ++mark) {
        content.append(job.raw, at, mark->offset - at);
        at = mark->offset;
        if (mark->joins) {
          // The sequence before goes on: its `EMC` is taken back.
          if (!std::string_view(content).ends_with("EMC\n")) utils::fault("a joined tag not right after an end");
          content.resize(content.size() - 4);
        } else {
          content.append(job.mark_texts, mark->text_at, mark->text_size);
        }
      }
    };
    for (const Surface::GlyphCodes& run : job.runs) {
      marks_until(run.offset);
      content.append(job.raw, at, run.offset - at);
      at = run.offset;
      job.writer.violation.reset();
      Surface::write_glyph_codes(job.writer, content, run,
                                 std::span<const WriterGlyph>(job.glyphs).subspan(run.first_glyph, run.glyph_count), 0,
                                 unused);
      if (job.writer.violation && !run.crossed_before && !into.crossed) into.crossed = job.writer.violation;
    }
    marks_until(job.raw.size() + 1);
    content.append(job.raw, at);
    std::string().swap(job.raw);
    std::vector<Surface::GlyphCodes>().swap(job.runs);
    std::vector<WriterGlyph>().swap(job.glyphs);
    std::vector<Surface::LaterMark>().swap(job.marks);
    std::string().swap(job.mark_texts);
  }
  into.size = content.size();
  return content;
}

void Document::compress_content(PageJob& job, std::string content) {
  PageData::Written& into = *job.into;
  const auto start = std::chrono::steady_clock::now();
  into.content = deflate({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}, DeflateEffort::Text);
  into.content.shrink_to_fit();
  job.spent->fetch_add(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count(),
      std::memory_order_relaxed);
  if (job.hashing != nullptr) job.hashing->add(job.index, std::move(content));
}

void Document::write_page(PageJob& job) {
  std::string content = write_content(job);
  if (job.compress) {
    compress_content(job, std::move(content));
  } else {
    job.into->content = std::move(content);
  }
}

void Document::finish_page() {
  if (!open_) utils::fault("no page to finish");
  if (open_->depth() != 0) utils::fault("a page was finished with pushed states");
  if (open_->replaying_) {
    if (open_->next_later_ != open_->later_marks_.size()) utils::fault("a tag of a page drawn apart was not decided");
    open_->replaying_ = false;
  }
  open_->settle();
  PageData page;
  page.marked = open_->next_mcid_;
  page.settings = std::move(open_settings_);
  // The glyph runs are written into the content, and it is compressed
  // when the writer compresses, on the pool: the same bytes on any
  // thread, while the next page is drawn.
  page.written = std::make_shared<PageData::Written>();
  if (settings_.compress && !compression_) compression_ = std::make_unique<PageCompression>();
  ContentHashing* hashing = compression_ && compression_->hashing ? &*compression_->hashing : nullptr;
  std::size_t held = open_->content_.size();
  held += open_->deferred_glyphs_.size() * sizeof(WriterGlyph);
  held += open_->later_text_.size();
  auto job = std::make_shared<PageJob>(PageJob{page.written, std::move(open_->content_), std::move(open_->deferred_),
                                               std::move(open_->deferred_glyphs_),
                                               std::move(open_->later_marks_), std::move(open_->later_text_),
                                               writer_, settings_.compress,
                                               compression_ ? &compression_->nanoseconds : nullptr, hashing,
                                               pages_.size()});
  // With one thread, a task waits until the end, and the contents of the
  // pages after it, written here, would wait with it to be hashed in order:
  // each page is written and compressed at once.
  const bool pooled = settings_.compress && pool_threads() > 1;
  if (pooled && compression_->pending_bytes.fetch_add(held) + held <= kMaxPendingPageBytes) {
    // Written now, for its drawing to let go, and compressed now or, held
    // back, once the caller has drawn every page.
    compression_->tasks.run([job, held, compression = compression_.get()] {
      std::string content = write_content(*job);
      compression->pending_bytes.fetch_sub(held);
      if (!compression->hold(job, content)) compress_content(*job, std::move(content));
    });
  } else {
    if (pooled) compression_->pending_bytes.fetch_sub(held);
    write_page(*job);
  }
  page.fonts = open_->fonts_;
  page.resources = open_->resources();
  page.first_annotation = annotation_count_ - static_cast<std::uint32_t>(open_annotations_.size());
  page.annotations = std::move(open_annotations_);
  open_annotations_.clear();
  pages_.push_back(std::move(page));
  open_.reset();
}

void Document::write_finished_pages() {
  if (!settings_.compress) return;
  // Told before the first page, the pages are compressed as they are written.
  if (!compression_) compression_ = std::make_unique<PageCompression>();
  std::vector<std::shared_ptr<PageJob>> held;
  {
    const std::lock_guard lock(compression_->held_mutex);
    compression_->holding = false;
    held.swap(compression_->held);
    compression_->held_bytes = 0;
  }
  for (std::shared_ptr<PageJob>& job : held) {
    compression_->tasks.run([job = std::move(job)] { compress_content(*job, std::move(job->raw)); });
  }
}

void Document::expect_pages(std::size_t count, const std::optional<std::string>& ident) {
  if (!pages_.empty() || open_) utils::fault("the pages were announced after the first");
  // Uncompressed contents are hashed as they are at the end.
  if (!settings_.compress) return;
  if (!compression_) compression_ = std::make_unique<PageCompression>();
  compression_->hashing.emplace(count, ident);
}

std::optional<utils::Hash128> Document::streamed_content_hash() const {
  if (!compression_ || !compression_->hashing) return std::nullopt;
  const ContentHashing& hashing = *compression_->hashing;
  // Read after the compressions were waited for: every page was fed.
  if (hashing.pages != pages_.size() || hashing.ident != metadata_.ident || hashing.hashed != pages_.size()) {
    return std::nullopt;
  }
  return hashing.hasher.finish128();
}

void Document::settle_page_contents() {
  write_finished_pages();
  if (compression_) {
    compression_->tasks.wait();
    timings_.compress_seconds += static_cast<double>(compression_->nanoseconds.exchange(0)) / 1e9;
  }
  // The first limit a page's glyph runs crossed comes before any crossed
  // after it was drawn.
  bool crossed = false;
  for (PageData& page : pages_) {
    if (!page.written) continue;
    if (!crossed && page.written->crossed) {
      writer_.violation = page.written->crossed;
      crossed = true;
    }
    page.content = std::move(page.written->content);
    page.content_size = page.written->size;
    page.written.reset();
  }
}

std::string Document::compress(std::string_view data) {
  const auto start = std::chrono::steady_clock::now();
  std::string out = deflate({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  timings_.compress_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return out;
}

}  // namespace selvo::pdf
