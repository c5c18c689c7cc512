#include "pilvar/render/diagnose.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <oneapi/tbb/enumerable_thread_specific.h>
#include <oneapi/tbb/parallel_for.h>

#include "pilvar/emit/excerpt.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/foundations/content.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/utils/utf8.hpp"

namespace pilvar::render::diagnose {

namespace lib = selvo::library;

namespace {

double finite(double value) { return std::isfinite(value) ? value : 0.0; }

// An affine map of the page: x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine of(const lib::Transform& t) {
    return {t.sx.get(), t.ky.get(), t.kx.get(), t.sy.get(), t.tx.to_pt(), t.ty.to_pt()};
  }
  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  // This map after `inner`: inner is applied first.
  Affine then_inner(const Affine& inner) const {
    return {a * inner.a + c * inner.b, b * inner.a + d * inner.b, a * inner.c + c * inner.d,
            b * inner.c + d * inner.d, a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
  }
  std::pair<double, double> map(double x, double y) const {
    return {finite(a * x + c * y + e), finite(b * x + d * y + f)};
  }
  // The axis-aligned box around the mapped rectangle.
  Box map_box(double x, double y, double width, double height) const {
    const std::pair<double, double> corners[] = {map(x, y), map(x + width, y), map(x, y + height),
                                                 map(x + width, y + height)};
    double x0 = corners[0].first, x1 = x0, y0 = corners[0].second, y1 = y0;
    for (const auto& [px, py] : corners) {
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
    return {x0, y0, finite(x1 - x0), finite(y1 - y0)};
  }
  double vertical_scale() const { return std::sqrt(c * c + d * d); }
};

Box intersect(const Box& box, const std::optional<Box>& clip) {
  if (!clip) return box;
  const double x0 = std::max(box.x, clip->x);
  const double y0 = std::max(box.y, clip->y);
  const double x1 = std::min(box.x + box.width, clip->x + clip->width);
  const double y1 = std::min(box.y + box.height, clip->y + clip->height);
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

std::optional<Box> curve_box(const lib::PayloadRef& payload) {
  const auto* curve = lib::payload_as<lib::Curve>(payload);
  if (curve == nullptr) return std::nullopt;
  std::optional<Box> box;
  const auto add = [&](const lib::Point& point) {
    const double x = finite(point.x.to_pt());
    const double y = finite(point.y.to_pt());
    if (!box) {
      box = Box{x, y, 0, 0};
      return;
    }
    const double x1 = std::max(box->x + box->width, x);
    const double y1 = std::max(box->y + box->height, y);
    box->x = std::min(box->x, x);
    box->y = std::min(box->y, y);
    box->width = x1 - box->x;
    box->height = y1 - box->y;
  };
  for (const lib::CurveItem& item : curve->items) {
    std::visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, lib::CurveItem::Cubic>) {
            add(entry.control1);
            add(entry.control2);
            add(entry.to);
          } else if constexpr (!std::is_same_v<T, lib::CurveItem::Close>) {
            add(entry.to);
          }
        },
        item.v);
  }
  return box;
}

struct Hash128Hash {
  std::size_t operator()(selvo::utils::Hash128 hash) const {
    return static_cast<std::size_t>(hash ^ (hash >> 64));
  }
};

// What a walk meets, in the order of the pages: each page's size before
// its runs and images. A run comes with its text apart (the run's own is
// left empty): only a sink that keeps it copies it.
class WalkSink {
 public:
  virtual ~WalkSink() = default;
  virtual void page(double width, double height) = 0;
  virtual void run(const TextRun& run, std::string_view text) = 0;
  virtual void image(ImageBox image) = 0;
  // Whether handing the sink this run of a page of this size could change
  // what it makes; one that cannot need not be held for it. Asked from
  // any thread.
  virtual bool wants(const TextRun&, double /*width*/, double /*height*/) const { return true; }
};

// The vertical extent of each glyph of one font instance, asked of the
// font once: a document's runs repeat few glyphs of few fonts many times.
class GlyphBoxes {
 public:
  struct Extent {
    std::int16_t y_min = 0;
    std::int16_t y_max = 0;
    bool inked = false;
  };

  explicit GlyphBoxes(lib::FontInstance font) : font_(std::move(font)) {}

  Extent of(std::uint16_t glyph) {
    if (glyph >= extents_.size()) extents_.resize(glyph + std::size_t{1});
    Known& known = extents_[glyph];
    if (!known.asked) {
      if (const std::optional<lib::GlyphBox> box = font_.glyph_box(glyph)) {
        known.extent = {box->y_min, box->y_max, true};
      }
      known.asked = true;
    }
    return known.extent;
  }

 private:
  struct Known {
    Extent extent;
    bool asked = false;
  };
  // Held so that the font, whose shaper font keys the walk's table, lives
  // as long as the table.
  lib::FontInstance font_;
  std::vector<Known> extents_;
};

class Walker {
 public:
  explicit Walker(WalkSink& out) : out_(&out) {}
  void to(WalkSink& out) { out_ = &out; }

  // The artifacts and equations open where the walk begins, for a walk
  // that begins within the document; and those open where it stopped.
  using Open = std::unordered_set<selvo::utils::Hash128, Hash128Hash>;
  void open(const Open& artifacts, const Open& equations) {
    artifacts_ = artifacts;
    equations_ = equations;
  }
  const Open& open_artifacts() const { return artifacts_; }
  const Open& open_equations() const { return equations_; }

  void page(const lib::Frame& frame, std::uint64_t number) {
    page_ = number;
    out_->page(finite(frame.width().to_pt()), finite(frame.height().to_pt()));
    frame_items(frame, Affine{}, std::nullopt);
  }

 private:
  void frame_items(const lib::Frame& frame, const Affine& transform, const std::optional<Box>& clip) {
    for (const auto& [position, item] : frame.items()) {
      const Affine here = transform.then_inner(Affine::translate(position.x.to_pt(), position.y.to_pt()));
      item.v.visit([&](const auto& entry) { visit(entry, here, clip); });
    }
  }

  void visit(const lib::FrameGroupRef& group, const Affine& here, const std::optional<Box>& clip) {
    visit(group.get(), here, clip);
  }

  void visit(const lib::FrameGroup& group, const Affine& here, const std::optional<Box>& clip) {
    const Affine inner = here.then_inner(Affine::of(group.transform()));
    std::optional<Box> next = clip;
    if (group.clip()) {
      if (std::optional<Box> local = curve_box(*group.clip())) {
        const Box mapped = inner.map_box(local->x, local->y, local->width, local->height);
        next = clip ? intersect(mapped, clip) : mapped;
      }
    }
    frame_items(group.frame, inner, next);
  }

  void visit(const lib::TextItemRef& ref, const Affine& here, const std::optional<Box>& clip) {
    const auto* text = lib::payload_as<lib::TextItem>(ref.text);
    if (text == nullptr) return;
    const double size = text->size.to_pt();
    const double per_em = text->font.metrics().units_per_em;
    GlyphBoxes& boxes = boxes_of(text->font);
    double bottom = 32767, top = -32768;
    bool inked = false;
    // The advances are summed as the item's own width sums them, in the
    // same pass that reads the glyphs' boxes.
    lib::Em advance;
    bool missing = false;
    text->glyphs.advances(advances_);
    for (const auto& [id, x_advance] : advances_) {
      advance += x_advance;
      if (const GlyphBoxes::Extent extent = boxes.of(id); extent.inked) {
        bottom = std::min(bottom, static_cast<double>(extent.y_min));
        top = std::max(top, static_cast<double>(extent.y_max));
        inked = true;
      }
      missing = missing || id == 0;
    }
    TextRun run;
    // The characters are read from the glyphs themselves only for the few
    // runs that miss any.
    if (missing) {
      for (const lib::Glyph& glyph : text->glyphs) {
        if (glyph.id != 0) continue;
        const std::string_view chars = text->text_of(glyph);
        for (std::size_t at = 0; at < chars.size();) run.missing.push_back(selvo::utils::utf8::next(chars, at));
      }
    }
    const double width = advance.at_size(text->size).to_pt();
    double height = 0, above = 0;
    if (inked && per_em > 0) {
      height = (top - bottom) / per_em * size;
      above = top / per_em * size;
    }
    run.page = page_;
    run.box = intersect(here.map_box(0, -above, width, height), clip);
    run.size = finite(size * here.vertical_scale());
    run.in_artifact = !artifacts_.empty();
    run.in_equation = !equations_.empty();
    out_->run(run, text->text.view());
  }

  void visit(const lib::ImageItem& image, const Affine& here, const std::optional<Box>& clip) {
    out_->image(
        {page_, intersect(here.map_box(0, 0, image.size.x.to_pt(), image.size.y.to_pt()), clip), !artifacts_.empty()});
  }

  void visit(const lib::ElementTag& tag, const Affine&, const std::optional<Box>&) {
    if (const auto* start = tag.as_start()) {
      const std::optional<lib::Location> location = start->location();
      if (!location) return;
      if (start->is<lib::pdf::ArtifactElem>()) artifacts_.insert(location->bits());
      if (start->is<lib::math::EquationElem>()) equations_.insert(location->bits());
    } else if (const auto* end = tag.as_end()) {
      artifacts_.erase(end->location.bits());
      equations_.erase(end->location.bits());
    }
  }

  void visit(const lib::ShapeItem&, const Affine&, const std::optional<Box>&) {}
  void visit(const lib::LinkItem&, const Affine&, const std::optional<Box>&) {}

  GlyphBoxes& boxes_of(const lib::FontInstance& font) {
    hb_font_t* face = font.face();
    if (face == last_face_) return *last_boxes_;
    auto [at, added] = boxes_.try_emplace(face, nullptr);
    if (added) at->second = std::make_unique<GlyphBoxes>(font);
    last_face_ = face;
    last_boxes_ = at->second.get();
    return *last_boxes_;
  }

  WalkSink* out_;
  std::uint64_t page_ = 0;
  // The glyphs of the run being looked at, kept for the next.
  std::vector<lib::GlyphList::Advance> advances_;
  std::unordered_map<const hb_font_t*, std::unique_ptr<GlyphBoxes>> boxes_;
  const hb_font_t* last_face_ = nullptr;
  GlyphBoxes* last_boxes_ = nullptr;
  std::unordered_set<selvo::utils::Hash128, Hash128Hash> artifacts_;
  std::unordered_set<selvo::utils::Hash128, Hash128Hash> equations_;
};

bool overflows(const Box& box, double width, double height, double left, double right, double tolerance) {
  // A comparison with NaN is false, so such a box never counts.
  return box.x < left - tolerance || box.x + box.width > width - right + tolerance || box.y < -tolerance ||
         box.y + box.height > height + tolerance;
}

void walk_into(const selvo::layout::PagedDocument& document, WalkSink& sink) {
  Walker walker(sink);
  std::uint64_t number = 0;
  for (const selvo::layout::Page& page : document.pages) walker.page(page.frame, ++number);
}

// A page's walk held until the pages before it are handed on: the runs'
// texts are views into the page's frame, which is held as long.
class PageRecord final : public WalkSink {
 public:
  // Only the runs `final` wants are kept: most text of a page is plainly
  // in place, drawn and large enough.
  explicit PageRecord(const WalkSink* final = nullptr) : final_(final) {}

  void page(double width, double height) override { size_ = {width, height}; }
  void run(const TextRun& run, std::string_view text) override {
    if (final_ == nullptr || final_->wants(run, size_.first, size_.second)) runs_.emplace_back(run, text);
  }
  void image(ImageBox image) override { images_.push_back(image); }

  void replay(WalkSink& sink) const {
    sink.page(size_.first, size_.second);
    for (const auto& [run, text] : runs_) sink.run(run, text);
    for (const ImageBox& image : images_) sink.image(image);
  }

  // What the page left open, walked from nothing open.
  std::unordered_set<selvo::utils::Hash128, Hash128Hash> artifacts;
  std::unordered_set<selvo::utils::Hash128, Hash128Hash> equations;

 private:
  const WalkSink* final_;
  std::pair<double, double> size_;
  std::vector<std::pair<TextRun, std::string_view>> runs_;
  std::vector<ImageBox> images_;
};

// The walk of a document handed over, its pages walked on the pool some
// at a time and handed to the sink in their order; each page's frame goes
// once it is handed on. A page that an earlier one left within an
// artifact or equation is walked again, in its turn, from what is open.
void walk_releasing(selvo::layout::PagedDocument& document, WalkSink& sink) {
  constexpr std::size_t kBatch = 64;
  const std::size_t pages = document.pages.size();
  // A walker for each thread keeps the glyph boxes it asked the fonts for.
  PageRecord unused;
  tbb::enumerable_thread_specific<Walker> walkers([&] { return Walker(unused); });
  Walker::Open artifacts, equations;
  std::vector<PageRecord> records;
  for (std::size_t first = 0; first < pages; first += kBatch) {
    const std::size_t count = std::min(kBatch, pages - first);
    records.assign(count, PageRecord(&sink));
    tbb::parallel_for(std::size_t{0}, count, [&](std::size_t i) {
      Walker& walker = walkers.local();
      walker.to(records[i]);
      walker.open({}, {});
      walker.page(document.pages[first + i].frame, first + i + 1);
      records[i].artifacts = walker.open_artifacts();
      records[i].equations = walker.open_equations();
    });
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t page = first + i;
      if (artifacts.empty() && equations.empty()) {
        records[i].replay(sink);
        artifacts = std::move(records[i].artifacts);
        equations = std::move(records[i].equations);
      } else {
        Walker again(sink);
        again.open(artifacts, equations);
        again.page(document.pages[page].frame, page + 1);
        artifacts = again.open_artifacts();
        equations = again.open_equations();
      }
      records[i] = PageRecord(&sink);
      document.pages[page].frame = lib::Frame();
    }
  }
}

class Collect final : public WalkSink {
 public:
  explicit Collect(LayoutWalk& out) : out_(out) {}
  void page(double width, double height) override { out_.page_sizes.emplace_back(width, height); }
  void run(const TextRun& run, std::string_view text) override {
    out_.runs.push_back(run);
    out_.runs.back().text = std::string(text);
  }
  void image(ImageBox image) override { out_.images.push_back(image); }

 private:
  LayoutWalk& out_;
};

// The checks on the runs and images as they come, so that a document's
// runs need not all be held at once: only what a warning names is kept.
class Checks final : public WalkSink {
 public:
  Checks(std::vector<Margins> margins, const Limits& limits) : margins_(std::move(margins)), limits_(limits) {}

  void page(double width, double height) override { page_sizes_.emplace_back(width, height); }

  bool wants(const TextRun& run, double width, double height) const override {
    const Margins side = side_of(run.page, run.in_artifact);
    const bool warned = run.page >= 1 && run.page <= overflow_pages_.size() && overflow_pages_[run.page - 1];
    return !run.missing.empty() || run.size < size_limit(run) - 0.000001 ||
           (!warned && overflows(run.box, width, height, side.left, side.right, limits_.overflow_tolerance));
  }

  void run(const TextRun& run, std::string_view text) override {
    test(run.page, run.box, run.in_artifact, text);
    for (char32_t c : run.missing) {
      if (!first_missing_page_) first_missing_page_ = run.page;
      if (std::find(missing_.begin(), missing_.end(), c) == missing_.end()) missing_.push_back(c);
    }
    if (run.size < size_limit(run) - 0.000001 && (!smallest_ || run.size < smallest_->second)) {
      smallest_.emplace(run.page, run.size);
    }
  }

  // Images are tested after every run, as their warnings follow the runs'.
  void image(ImageBox image) override { images_.push_back(image); }

  std::vector<core::Warning> overflow_warnings() && {
    for (const ImageBox& image : images_) test(image.page, image.box, image.in_artifact, {});
    return std::move(overflows_);
  }

  // The checks' warnings, then the templates' reports, in the order the
  // warnings are given.
  LayoutReport report(const std::vector<theme::TemplateReport>& reports) && {
    LayoutReport report;
    report.page_sizes = page_sizes_;
    report.warnings = std::move(*this).overflow_warnings();
    if (first_missing_page_) {
      report.warnings.emplace_back(core::Warning::MissingGlyph{std::move(missing_), *first_missing_page_});
    }
    if (smallest_) report.warnings.emplace_back(core::Warning::TinyText{smallest_->first, smallest_->second});
    append_reports(reports, report.warnings);
    const std::uint64_t pages = page_sizes_.size();
    if (pages > kLargeDocumentPages) report.warnings.emplace_back(core::Warning::LargeDocument{pages});
    return report;
  }

 private:
  double size_limit(const TextRun& run) const {
    return run.in_equation ? limits_.min_equation_text : limits_.min_text;
  }

  Margins side_of(std::uint64_t page, bool artifact) const {
    return page >= 1 && page <= margins_.size() && !artifact ? margins_[page - 1] : Margins{};
  }

  void test(std::uint64_t page, const Box& box, bool artifact, std::string_view text) {
    if (page < 1 || page > page_sizes_.size()) return;
    const auto [width, height] = page_sizes_[page - 1];
    const Margins side = side_of(page, artifact);
    // One warning a page: every further overflow there would read the same.
    if (overflow_pages_.size() < page) overflow_pages_.resize(page_sizes_.size(), false);
    if (overflow_pages_[page - 1]) return;
    if (overflows(box, width, height, side.left, side.right, limits_.overflow_tolerance)) {
      overflow_pages_[page - 1] = true;
      overflows_.emplace_back(core::Warning::Overflow{page, pilvar::emit::excerpt(text)});
    }
  }

  static void append_reports(const std::vector<theme::TemplateReport>& reports, std::vector<core::Warning>& warnings) {
    for (const theme::TemplateReport& item : reports) {
      if (const auto* shrunk = std::get_if<theme::ShrunkTable>(&item)) {
        warnings.emplace_back(core::Warning::ShrunkTable{shrunk->from, shrunk->to, shrunk->landscape});
      } else if (const auto* table = std::get_if<theme::TableOverflow>(&item)) {
        const bool told = std::any_of(warnings.begin(), warnings.end(), [&](const core::Warning& w) {
          const auto* overflow = std::get_if<core::Warning::Overflow>(&w.kind());
          return overflow != nullptr && overflow->page == table->page;
        });
        if (!told) warnings.emplace_back(core::Warning::Overflow{table->page, {}});
      } else if (const auto* image = std::get_if<theme::ImageScaled>(&item)) {
        warnings.emplace_back(core::Warning::ImageScaledToFit{image->name});
      } else if (std::holds_alternative<theme::TallHeader>(item)) {
        // One warning however many tables or column groups had such a header.
        const bool told = std::any_of(warnings.begin(), warnings.end(), [](const core::Warning& w) {
          return std::holds_alternative<core::Warning::TallHeaderShownOnce>(w.kind());
        });
        if (!told) warnings.emplace_back(core::Warning::TallHeaderShownOnce{});
      }
    }
  }

  std::vector<Margins> margins_;
  Limits limits_;
  std::vector<std::pair<double, double>> page_sizes_;
  std::vector<core::Warning> overflows_;
  std::vector<bool> overflow_pages_;  // by page: already warned of
  std::vector<ImageBox> images_;
  std::vector<char32_t> missing_;  // distinct, in the order met
  std::optional<std::uint64_t> first_missing_page_;
  std::optional<std::pair<std::uint64_t, double>> smallest_;  // page and size
};

// Hands a walk that was made before to a sink, as walking it gave it.
void replay(const LayoutWalk& walk, WalkSink& sink) {
  for (const auto& [width, height] : walk.page_sizes) sink.page(width, height);
  for (const TextRun& run : walk.runs) sink.run(run, run.text);
  for (const ImageBox& image : walk.images) sink.image(image);
}

}  // namespace

std::vector<std::pair<std::uint64_t, char32_t>> LayoutWalk::missing_glyphs() const {
  std::vector<std::pair<std::uint64_t, char32_t>> out;
  for (const TextRun& run : runs) {
    for (char32_t c : run.missing) out.emplace_back(run.page, c);
  }
  return out;
}

namespace walk {

LayoutWalk walk(const selvo::layout::PagedDocument& document) {
  LayoutWalk out;
  Collect collect(out);
  walk_into(document, collect);
  return out;
}

}  // namespace walk

std::vector<Margins> page_margins(const std::vector<theme::TemplateReport>& reports, std::size_t pages) {
  std::vector<Margins> margins(pages);
  for (const theme::TemplateReport& report : reports) {
    const auto* page = std::get_if<theme::PageMargins>(&report);
    if (page == nullptr || page->page < 1 || page->page > pages) continue;
    margins[page->page - 1] = {page->top, page->right, page->bottom, page->left};
  }
  return margins;
}

std::vector<core::Warning> overflowing(const LayoutWalk& walk, const std::vector<Margins>& margins, double tolerance) {
  Limits limits;
  limits.overflow_tolerance = tolerance;
  Checks checks(margins, limits);
  replay(walk, checks);
  return std::move(checks).overflow_warnings();
}

LayoutReport diagnose_walk(const LayoutWalk& walk, const std::vector<theme::TemplateReport>& reports,
                           const Limits& limits) {
  Checks checks(page_margins(reports, walk.page_sizes.size()), limits);
  replay(walk, checks);
  return std::move(checks).report(reports);
}

namespace {

LayoutReport diagnose_pages(const selvo::layout::PagedDocument& document,
                            const std::vector<theme::TemplateReport>& reports, const Limits& limits,
                            selvo::layout::PagedDocument* releasing) {
  // Handed over, the document's introspector goes at once: the walk does
  // not ask it, it holds every element the document located, and the
  // export lets go of its own once it has made the outline.
  if (releasing != nullptr) releasing->introspector = nullptr;
  Checks checks(page_margins(reports, document.pages.size()), limits);
  if (releasing != nullptr) {
    walk_releasing(*releasing, checks);
  } else {
    walk_into(document, checks);
  }
  return std::move(checks).report(reports);
}

}  // namespace

LayoutReport diagnose(const selvo::layout::PagedDocument& document, const Limits& limits) {
  return diagnose_pages(document, theme::theme_warnings(document), limits, nullptr);
}

LayoutReport diagnose(selvo::layout::PagedDocument&& document, const Limits& limits) {
  const std::vector<theme::TemplateReport> reports = theme::theme_warnings(document);
  return diagnose(std::move(document), reports, limits);
}

LayoutReport diagnose(selvo::layout::PagedDocument&& document, const std::vector<theme::TemplateReport>& reports,
                      const Limits& limits) {
  return diagnose_pages(document, reports, limits, &document);
}

}  // namespace pilvar::render::diagnose
