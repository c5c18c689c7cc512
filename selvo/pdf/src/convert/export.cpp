#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/context.hpp"
#include "selvo/layout/link_payload.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/heap.hpp"
#include "selvo/utils/timing.hpp"
#include "tags/tree.hpp"
#include "util/tasks.hpp"

namespace selvo::pdf {

namespace {

DiagList internal(std::string_view message, library::CodePlace where = library::CodePlace::current()) {
  return library::error_at_span(library::Span::detached(), library::internal_error(message, where));
}

bool selected(const std::vector<PageRange>& ranges, std::uint64_t number) {
  return std::any_of(ranges.begin(), ranges.end(), [&](const PageRange& range) {
    return (!range.first || *range.first <= number) && (!range.last || number <= *range.last);
  });
}

// One side of the media box: at least 3 pt, NaN as 0.
float media_side(Abs frame, Abs before, Abs after) {
  float side = static_cast<float>(frame.to_pt() + before.to_pt() + after.to_pt());
  if (std::isnan(side)) side = 0;
  return std::max(side, 3.0f);
}

std::optional<PageRect> trim_box(const layout::Page& page) {
  const auto& bleed = page.bleed;
  if (bleed.left == Abs::zero() && bleed.top == Abs::zero() && bleed.right == Abs::zero() &&
      bleed.bottom == Abs::zero()) {
    return std::nullopt;
  }
  const PageRect rect{to_points(bleed.left), to_points(bleed.top), to_points(page.frame.width()),
                      to_points(page.frame.height())};
  constexpr float kMax = std::numeric_limits<float>::max();
  const bool valid = std::isfinite(rect.x) && std::isfinite(rect.y) && std::isfinite(rect.width) &&
                     std::isfinite(rect.height) && rect.width >= 0 && rect.height >= 0 && rect.width < kMax &&
                     rect.height < kMax;
  if (!valid) return std::nullopt;
  return rect;
}

DiagResult<PageSettings> page_settings(const ExportCtx& ctx, const layout::Page& page, std::size_t document_index) {
  const auto& bleed = page.bleed;
  PageSettings settings;
  settings.width = media_side(page.frame.width(), bleed.left, bleed.right);
  settings.height = media_side(page.frame.height(), bleed.top, bleed.bottom);
  constexpr float kMax = std::numeric_limits<float>::max();
  if (!std::isfinite(settings.width) || !std::isfinite(settings.height) || settings.width >= kMax ||
      settings.height >= kMax) {
    return utils::unexpected(internal("invalid page size"));
  }
  settings.trim_box = trim_box(page);
  // A page numbered by a pattern shows its number; otherwise, when pages
  // were left out, its number in the document.
  if (page.numbering) settings.label = generate_page_label(*page.numbering, page.number);
  if (!settings.label && ctx.skipped_pages > 0) {
    PageLabel label;
    label.style = PageLabel::Style::Decimal;
    if (document_index + 1 <= std::numeric_limits<std::uint32_t>::max()) {
      label.start = static_cast<std::uint32_t>(document_index + 1);
    }
    settings.label = label;
  }
  return settings;
}

FrameCtx page_frame_ctx(const layout::Page& page, std::size_t output_index) {
  FrameCtx frame_ctx;
  frame_ctx.page = output_index;
  convert::State initial;
  initial.container_size = Size{page.frame.width() + page.bleed.left + page.bleed.right,
                                page.frame.height() + page.bleed.top + page.bleed.bottom};
  frame_ctx.states.push_back(initial);
  return frame_ctx;
}

DiagResult<void> walk_page(FrameCtx& frame_ctx, const layout::Page& page, Surface& surface, ExportCtx& ctx) {
  std::optional<library::Paint> fill;
  if (page.fill && page.fill->custom()) fill = *page.fill->custom();
  return walk_frame(frame_ctx, page.frame, page.bleed, fill, surface, ctx);
}

// The page's links, and the page done.
void finish_walked_page(ExportCtx& ctx, FrameCtx& frame_ctx) {
  for (PageLink& link : frame_ctx.link_annotations) {
    const AnnotationId id = ctx.writer.add_annotation(std::move(link.annotation));
    if (link.slot && ctx.tags != nullptr) ctx.tags->set_annotation(*link.slot, id);
  }
  ctx.writer.finish_page();
}

DiagResult<void> convert_page(ExportCtx& ctx, const layout::Page& page, std::size_t output_index,
                              std::size_t document_index) {
  SELVO_TRY(PageSettings settings, page_settings(ctx, page, document_index));
  Surface& surface = ctx.writer.start_page(std::move(settings));
  FrameCtx frame_ctx = page_frame_ctx(page, output_index);
  SELVO_CHECK(walk_page(frame_ctx, page, surface, ctx));
  finish_walked_page(ctx, frame_ctx);
  return {};
}

// ---- Pages drawn apart ------------------------------------------------------------

// Whether a paint is a plain colour, which converts without the export.
bool plain_paint(const library::Paint& paint) { return paint.color() != nullptr; }

// The fonts of a frame's text runs: each distinct instance once, in the
// order first met, and the index of each run's.
struct RunFonts {
  std::vector<const FontInstance*> distinct;
  std::vector<std::uint32_t> of_run;

  void add(const FontInstance& font) {
    // Runs in a row mostly share their font.
    if (distinct.empty() || !(*distinct[last_] == font)) {
      const auto known = std::find_if(distinct.begin(), distinct.end(), [&](const FontInstance* f) { return *f == font; });
      last_ = static_cast<std::size_t>(known - distinct.begin());
      if (known == distinct.end()) distinct.push_back(&font);
    }
    of_run.push_back(static_cast<std::uint32_t>(last_));
  }

 private:
  std::size_t last_ = 0;
};

// Whether the page can be drawn apart, its runs' fonts, and how much its
// walk keeps: so much room is made at once rather than grown item by item.
struct PageLook {
  bool plain = false;
  RunFonts fonts;
  std::size_t glyphs = 0;
  std::size_t marked = 0;  // items marked when tagged
  std::size_t events = 0;  // at most, when tagged
};

// Whether every item of the frame can be drawn apart from the export
// (text in plain colours, shapes in plain colours, links, tags), and the
// fonts of its text runs in the order the walk meets them.
bool drawable_apart(const library::Frame& frame, PageLook& look) {
  for (const auto& [position, item] : frame.items()) {
    const bool plain = visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, library::FrameGroupRef>) {
            // A group with a logical parent is a step on entry and on exit.
            look.events += 2;
            return drawable_apart(entry.get().frame, look);
          } else if constexpr (std::is_same_v<T, library::TextItemRef>) {
            const auto* text = library::payload_as<library::TextItem>(entry.text);
            if (text == nullptr || !plain_paint(text->fill)) return false;
            if (text->stroke && !plain_paint(text->stroke->paint)) return false;
            look.fonts.add(text->font);
            look.glyphs += text->glyphs.size();
            ++look.marked;
            look.events += 2;
            return true;
          } else if constexpr (std::is_same_v<T, library::ShapeItem>) {
            const auto* shape = library::payload_as<library::Shape>(entry.shape);
            if (shape == nullptr) return false;
            if (shape->fill && !plain_paint(*shape->fill)) return false;
            ++look.marked;
            look.events += 2;
            return !shape->stroke || plain_paint(shape->stroke->paint);
          } else if constexpr (std::is_same_v<T, library::ImageItem>) {
            return false;
          } else {
            ++look.events;
            return true;  // links and tags
          }
        },
        item.v);
    if (!plain) return false;
  }
  return true;
}

PageLook look_at(const layout::Page& page) {
  PageLook look;
  const bool plain_fill = !page.fill || !page.fill->custom() || plain_paint(*page.fill->custom());
  look.plain = plain_fill && drawable_apart(page.frame, look);
  return look;
}

// A page drawn on the pool while the pages before it are put into the
// document; its frame is only read there. Pages that cannot be drawn apart
// (images, gradients, tilings, bitmap fonts: numbered by the document as
// they are drawn; a font that fails) are drawn on this thread in their
// turn.
struct ApartPage {
  std::size_t index = 0;         // in the document
  std::size_t output_index = 0;  // in the file
  PageLook look;
  // Set when it is drawn apart, or drawn here.
  bool drawing = false;
  bool here = false;
  PageSettings settings;
  FrameCtx frame_ctx;
  std::unique_ptr<Surface> surface;
  std::optional<DiagResult<void>> walked;
  // Whoever claims the page first draws it: a task of the pool, or this
  // thread when the page is next in line (or after it) and no task has
  // begun it, so that the pages come in order whatever else the pool does.
  std::atomic<bool> claimed{false};
  std::atomic<bool> drawn{false};
  std::exception_ptr fault;  // an internal fault of a task's drawing

  // Draws the page when nobody has begun it.
  bool claim_and_draw(ExportCtx& ctx, const layout::Page& page) {
    if (claimed.exchange(true, std::memory_order_acq_rel)) return false;
    walked.emplace(walk_page(frame_ctx, page, *surface, ctx));
    drawn.store(true, std::memory_order_release);
    drawn.notify_all();
    return true;
  }
};

// Starts drawing a page on the pool, its fonts added here in the order the
// walk would have added them; false when it must be drawn here.
bool start_apart(ExportCtx& ctx, const layout::PagedDocument& document, const std::shared_ptr<ApartPage>& shared,
                 tbb::task_group& tasks) {
  ApartPage& apart = *shared;
  const layout::Page& page = document.pages[apart.index];
  if (!apart.look.plain) return false;
  auto settings = page_settings(ctx, page, apart.index);
  if (!settings) return false;
  std::vector<FontId> fonts;
  fonts.reserve(apart.look.fonts.distinct.size());
  for (const FontInstance* instance : apart.look.fonts.distinct) {
    auto font = convert_font(ctx, *instance);
    if (!font || ctx.writer.has_glyph_pictures(*font)) return false;
    fonts.push_back(*font);
  }
  apart.settings = std::move(*settings);
  apart.frame_ctx = page_frame_ctx(page, apart.output_index);
  ApartWalk& walk = apart.frame_ctx.apart.emplace();
  walk.fonts.reserve(apart.look.fonts.of_run.size());
  for (const std::uint32_t index : apart.look.fonts.of_run) walk.fonts.push_back(fonts[index]);
  apart.surface = ctx.writer.start_page_apart(apart.settings.height);
  const bool tagged = ctx.tags != nullptr;
  if (tagged) {
    walk.events.reserve(apart.look.events);
    walk.items.reserve(apart.look.marked);
  }
  apart.surface->expect_runs(apart.look.fonts.of_run.size(), apart.look.glyphs, tagged ? apart.look.marked : 0);
  apart.look = PageLook{};
  apart.drawing = true;
  // The task keeps the page while it may still begin it.
  tasks.run([shared, &ctx, &page] {
    try {
      shared->claim_and_draw(ctx, page);
    } catch (...) {
      // Thrown again where the page is put into the document.
      shared->fault = std::current_exception();
      shared->drawn.store(true, std::memory_order_release);
      shared->drawn.notify_all();
    }
  });
  return true;
}

// Puts a page drawn apart into the document as if drawn here: the tag
// tree and the links take what the walk met, in its order, each item's tag
// decided as the writer meets it. False when the page is to be drawn here
// (a glyph met before with other text).
DiagResult<bool> adopt_apart(ExportCtx& ctx, ApartPage& drawn) {
  FrameCtx& frame_ctx = drawn.frame_ctx;
  const std::vector<ApartEvent>& events = frame_ctx.apart->events;
  const std::vector<ApartItem>& items = frame_ctx.apart->items;
  const auto page = static_cast<std::uint32_t>(*frame_ctx.page);
  std::size_t next = 0;
  DiagResult<void> replayed;
  // Replays the events up to the next item's, or to the end.
  const auto replay = [&](Surface& surface, bool to_item) {
    while (replayed && next < events.size()) {
      const ApartEvent& event = events[next++];
      switch (event.kind) {
        case ApartEvent::Kind::Step: ctx.tags->step(); break;
        case ApartEvent::Kind::Item: {
          const ApartItem& item = items[event.index];
          tags::BBoxRect box{item.min, item.max};
          if (item.text != nullptr) {
            box = ctx.tags->wants_box() ? text_page_box(item.transform, ctx.text_ink, *item.text) : tags::BBoxRect{};
          }
          ctx.tags->begin_item(surface, page, box, item.text, item.page_size);
          if (to_item) return;
          break;
        }
        case ApartEvent::Kind::Shape: {
          const ApartItem& item = items[event.index];
          ctx.tags->begin_shape(surface, page, tags::BBoxRect{item.min, item.max}, item.page_size);
          if (to_item) return;
          break;
        }
        case ApartEvent::Kind::End: ctx.tags->end_item(surface); break;
        case ApartEvent::Kind::Link: replayed = adopt_link(frame_ctx, ctx, frame_ctx.apart->links[event.index]); break;
      }
    }
    if (replayed && to_item) utils::fault("a page drawn apart marked more than its walk met");
  };
  Surface* surface = ctx.writer.adopt_page(std::move(drawn.surface), drawn.settings,
                                           [&](Surface& marked) { replay(marked, true); });
  if (surface == nullptr) return false;
  replay(*surface, false);
  SELVO_CHECK(std::move(replayed));
  return true;
}

// Whether a paint is a tiling, whose cell is a frame of its own.
bool tiling_paint(const library::Paint& paint) { return paint.tiling() != nullptr; }

// Adds the locations the frame's links lead to; false when the frame paints
// with a tiling, whose cell may hold links of its own.
bool link_locations(const library::Frame& frame, std::vector<library::Location>& out) {
  for (const auto& [position, item] : frame.items()) {
    const bool known = visit(
        [&](const auto& entry) {
          using T = std::decay_t<decltype(entry)>;
          if constexpr (std::is_same_v<T, library::FrameGroupRef>) {
            return link_locations(entry.get().frame, out);
          } else if constexpr (std::is_same_v<T, library::TextItemRef>) {
            const auto* text = library::payload_as<library::TextItem>(entry.text);
            return text == nullptr ||
                   (!tiling_paint(text->fill) && !(text->stroke && tiling_paint(text->stroke->paint)));
          } else if constexpr (std::is_same_v<T, library::ShapeItem>) {
            const auto* shape = library::payload_as<library::Shape>(entry.shape);
            return shape == nullptr || ((!shape->fill || !tiling_paint(*shape->fill)) &&
                                        (!shape->stroke || !tiling_paint(shape->stroke->paint)));
          } else if constexpr (std::is_same_v<T, library::LinkItem>) {
            if (const auto* destination = layout::destination_of(entry.destination)) {
              if (const library::Location* location = destination->as_location()) out.push_back(*location);
            }
            return true;
          } else {
            return true;
          }
        },
        item.v);
    if (!known) return false;
  }
  return true;
}

// What the export asks of the introspector once the pages are being
// drawn, asked now: where the drawn pages' links lead and the headings lie,
// the headings and the attachments. None when a page paints with a tiling.
std::optional<ExportCtx::Answers> answer_ahead(const ExportCtx& ctx) {
  const layout::PagedDocument& document = ctx.document;
  if (!document.introspector || ctx.answers) return std::nullopt;
  // Each page's links are looked for on the pool (a long table's frames
  // took this thread long), and joined in page order.
  std::vector<std::optional<std::vector<library::Location>>> found(document.pages.size());
  tbb::parallel_for(std::size_t{0}, document.pages.size(), [&](std::size_t i) {
    if (!ctx.page_index_map.contains(i)) return;
    const layout::Page& page = document.pages[i];
    if (page.fill && page.fill->custom() && tiling_paint(*page.fill->custom())) return;
    std::vector<library::Location> locations;
    if (link_locations(page.frame, locations)) found[i] = std::move(locations);
  });
  std::vector<library::Location> wanted;
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    if (!ctx.page_index_map.contains(i)) continue;
    if (!found[i]) return std::nullopt;
    wanted.insert(wanted.end(), found[i]->begin(), found[i]->end());
  }
  std::vector<std::optional<std::vector<library::Location>>>().swap(found);
  ExportCtx::Answers answers;
  answers.headings = document_headings(ctx);
  answers.attachments = document_attachments(ctx);
  for (const library::Content& heading : answers.headings) {
    if (const auto location = heading.location()) wanted.push_back(*location);
  }
  for (const auto& [location, name] : ctx.options.extra_named) wanted.push_back(location);
  for (const library::Location location : wanted) {
    if (answers.positions.contains(location)) continue;
    if (auto found = document.introspector->position(location)) answers.positions.emplace(location, *found);
  }
  return answers;
}

// The tags of a frame that nothing else shares let go of their elements,
// and so do those of its groups that nothing else shares. The number of
// items walked is returned.
std::size_t let_go_of_tag_elements(library::Frame& frame) {
  auto* items = frame.items_if_unique();
  if (items == nullptr) return 0;
  std::size_t walked = items->size();
  for (auto& [position, item] : *items) {
    if (auto* tag = get_if<library::ElementTag>(&item.v)) {
      tag->let_go_of_element();
    } else if (auto* group = get_if<library::FrameGroupRef>(&item.v)) {
      if (library::FrameGroup* own = group->get_if_unique()) walked += let_go_of_tag_elements(own->frame);
    }
  }
  return walked;
}

// The items of a frame and of the groups inside it.
std::size_t items_within(const library::Frame& frame) {
  std::size_t count = frame.item_count();
  for (const auto& [position, item] : frame.items()) {
    if (const library::FrameGroup* group = item.group()) count += items_within(group->frame);
  }
  return count;
}

// Handing freed memory back walks the free lists of every heap, which
// takes the longer the more the heaps hold: done after every few hundred
// pages, it made a document of many light pages (an added PDF's) quadratic.
// It is done each time about as much has been let go of as a few hundred
// pages of a long table hold, counted in the items passed, and paced in
// time too: with one thread the frees wait for the end and come in a burst.
class ReleasePace final {
 public:
  static constexpr std::size_t kItemsPerRelease = std::size_t{1} << 18;

  void passed(std::size_t items) {
    const std::size_t before = items_.fetch_add(items, std::memory_order_relaxed);
    if (before / kItemsPerRelease != (before + items) / kItemsPerRelease) utils::release_free_memory_paced();
  }

 private:
  std::atomic<std::size_t> items_{0};
};

}  // namespace

library::DiagResult<std::vector<std::uint8_t>> write_pdf(const layout::PagedDocument& document,
                                                         const PdfExportOptions& options, ExportTimings* timings) {
  return export_document(document, options, timings, nullptr);
}

library::DiagResult<std::vector<std::uint8_t>> write_pdf(layout::PagedDocument&& document,
                                                         const PdfExportOptions& options, ExportTimings* timings) {
  // The tags' pre-pass and the pages' looks have read every frame before
  // the first page is drawn; after its own page nothing reads a frame again.
  // A frame of many items takes long to free: it is freed on the pool
  // while the next pages are put into the document. The frames were made
  // on the layout's threads, whose heaps keep what is freed for them
  // alone: it is handed back before the file is assembled, by a task that
  // waits for the last frames while the tags are resolved here.
  // As the pages are freed, what they held is handed back too, paced by
  // what was let go of: freed on the pool, it stayed with the layout's
  // threads while this one went on allocating for the pages drawn (a long
  // table's peak was in the export).
  ReleasePace freed;
  tbb::task_group freeing;
  const WaitOnExit freeing_wait{freeing};
  tbb::task_group releasing;
  const WaitOnExit releasing_wait{releasing};
  // The introspector holds every element the document located, a long
  // table's cells and their grid among them, which the export alone held
  // besides once its pages are drawn: it goes on the pool, as the frames
  // do, while the tags' pre-pass runs (or, when the export asks it more
  // as it draws, while the tags are resolved).
  tbb::task_group forgetting;
  const WaitOnExit forgetting_wait{forgetting};
  // With one thread the pool's tasks wait until the end, and every frame
  // with them: each is freed here once its page is drawn, the introspector
  // once it has answered.
  const bool pooled = pool_threads() > 1;
  const auto done = [&](std::size_t page) {
    if (!pooled) {
      const std::size_t items = items_within(document.pages[page].frame);
      document.pages[page].frame = library::Frame();
      freed.passed(items);
    } else {
      auto frame = std::make_shared<library::Frame>(std::move(document.pages[page].frame));
      document.pages[page].frame = library::Frame();
      freeing.run([frame, &freed] {
        const std::size_t items = items_within(*frame);
        *frame = library::Frame();
        freed.passed(items);
      });
    }
    if (page + 1 == document.pages.size()) {
      releasing.run([&freeing] {
        freeing.wait();
        utils::release_free_memory();
      });
    }
  };
  const auto answered = [&] {
    if (!pooled) {
      document.introspector = nullptr;
      utils::release_free_memory();
      return;
    }
    auto introspector = std::make_shared<std::shared_ptr<const library::Introspector>>(std::move(document.introspector));
    document.introspector = nullptr;
    forgetting.run([introspector] {
      introspector->reset();
      utils::release_free_memory();
    });
  };
  // Once the tags' pre-pass has read them, the frames' tags let go of their
  // elements: with the introspector, they held a long table's cells until
  // the last page was drawn. A frame or a group is changed only where
  // nothing else holds it, which stays true only while no other thread can
  // take hold of it or free it: each page is let go of here, as the
  // pre-pass passes it, since a task of the pool could still be at a page
  // when this thread draws it and frees its frame. Every page is let go of
  // once more, side by side, before the first is drawn (what was shared as
  // the pre-pass passed may be held alone by then), and that returns only
  // when all are done. What they free was made on the layout's threads and
  // stays with their heaps: it is handed back as the pages drawn are, paced
  // by the items walked.
  ReleasePace let_go;
  const auto page_tags_read = [&document, &let_go](std::size_t page) {
    let_go.passed(let_go_of_tag_elements(document.pages[page].frame));
  };
  const auto tags_read = [&document] {
    tbb::parallel_for(std::size_t{0}, document.pages.size(),
                      [&](std::size_t page) { let_go_of_tag_elements(document.pages[page].frame); });
  };
  return export_document(document, options, timings, nullptr, done, answered, page_tags_read, tags_read);
}

library::DiagResult<std::vector<std::uint8_t>> export_document(const layout::PagedDocument& document,
                                                               const PdfExportOptions& options, ExportTimings* timings,
                                                               StructTree* structure_out,
                                                               const std::function<void(std::size_t)>& done,
                                                               const std::function<void()>& answered,
                                                               const std::function<void(std::size_t)>& page_tags_read,
                                                               const std::function<void()>& tags_read) {
  const auto timing = utils::TimingScope::create("convert document");
  Document writer(WriterSettings{options.standards.version, !options.readable_output, options.standards.set()});
  ExportCtx ctx(writer, document, options);

  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    if (!options.page_ranges || selected(*options.page_ranges, i + 1)) {
      ctx.page_index_map.emplace(i, i - ctx.skipped_pages);
    } else {
      ++ctx.skipped_pages;
    }
  }
  if (options.tagged && options.page_ranges) {
    return utils::unexpected(library::error_at_span(
        library::Span::detached(), library::SharedString("cannot enable tagged PDF and export a page range")));
  }
  writer.expect_pages(document.pages.size() - ctx.skipped_pages, options.ident);

  // What each page draws with, for drawing the pages on the pool, is
  // looked at on the pool while the tag tree's pre-pass runs here.
  const int threads = static_cast<int>(pool_threads());
  const bool apart = threads > 1;
  // Pages are drawn up to a window ahead (below).
  const std::size_t window = apart ? 2 * static_cast<std::size_t>(threads) : 0;
  std::vector<PageLook> looks;
  if (apart) looks.resize(document.pages.size());
  tbb::task_group measuring;
  const WaitOnExit measuring_wait{measuring};
  if (!looks.empty()) {
    measuring.run([&] {
      tbb::parallel_for(std::size_t{0}, document.pages.size(), [&](std::size_t i) {
        if (ctx.page_index_map.contains(i)) looks[i] = look_at(document.pages[i]);
      });
    });
  }

  // What the pages and the outline ask of the introspector is answered
  // before the tags' pre-pass: it holds every element the document located,
  // and with it gone, each page's tags let go of theirs once the pre-pass
  // has passed it, rather than all of them waiting through the pre-pass.
  bool answered_ahead = false;
  if (answered) {
    if (auto answers = answer_ahead(ctx)) {
      ctx.answers = std::move(*answers);
      answered();
      answered_ahead = true;
    }
  }

  // The tag tree's pre-pass sees every page before any is drawn.
  std::optional<tags::TagData> tag_data;
  std::optional<tags::TagWalk> tag_walk;
  if (options.tagged) {
    tags::TagTreeBuilder builder(document.info.locale, options.standards.ua, options.standards.set().listed());
    for (std::size_t i = 0; i < document.pages.size(); ++i) {
      SELVO_CHECK(builder.visit_frame(document.pages[i].frame));
      if (page_tags_read) page_tags_read(i);
    }
    SELVO_TRY(tags::TagData finished, std::move(builder).finish());
    tag_data.emplace(std::move(finished));
    tag_walk.emplace(*tag_data, options.standards.version);
    ctx.tags = &*tag_walk;
  }

  make_named_destinations(ctx, options.extra_named);
  measuring.wait();
  // Nothing reads the frames' tags' elements any more: this lets go of
  // those the pre-pass could not, whose frames were shared as it passed.
  if (tags_read) tags_read();
  // Pages are drawn on the pool, a bounded window of them ahead of the one
  // put into the document, and put into it in page order. Drawing goes on
  // up to the next page that must be drawn on this thread in its turn, as
  // its fonts come in the order drawn.
  const auto walk_start = std::chrono::steady_clock::now();
  // The pages' contents are held back to be compressed while the tags are
  // resolved after the last page, which for a long table's cells keeps
  // this thread busy long after the pool is done. Without tables little is
  // left to resolve, and compressed at the end they would make this thread
  // wait: they are compressed as the pages come.
  if (!tag_data || tag_data->tables.size() == 0) writer.write_finished_pages();
  tbb::task_group drawing;
  const WaitOnExit drawing_wait{drawing};
  std::deque<std::shared_ptr<ApartPage>> ahead;
  std::size_t listed = 0;  // the pages before it are in `ahead` or done
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    for (; listed < document.pages.size() && ahead.size() < window; ++listed) {
      const auto found = ctx.page_index_map.find(listed);
      if (found == ctx.page_index_map.end()) continue;
      auto page = std::make_shared<ApartPage>();
      page->index = listed;
      page->output_index = found->second;
      page->look = std::move(looks[listed]);
      ahead.push_back(std::move(page));
    }
    for (const std::shared_ptr<ApartPage>& page : ahead) {
      if (page->drawing) continue;
      if (page->here || !start_apart(ctx, document, page, drawing)) {
        page->here = true;
        break;
      }
    }
    const auto found = ctx.page_index_map.find(i);
    if (found != ctx.page_index_map.end()) {
      if (!ahead.empty() && ahead.front()->index == i && ahead.front()->drawing) {
        ApartPage& drawn = *ahead.front();
        // Drawn here unless a task has begun it; while one draws it, this
        // thread draws the pages after it that no task has begun.
        if (!drawn.claim_and_draw(ctx, document.pages[i])) {
          auto next = ahead.begin() + 1;
          while (!drawn.drawn.load(std::memory_order_acquire)) {
            if (next != ahead.end() && (*next)->drawing) {
              (*next)->claim_and_draw(ctx, document.pages[(*next)->index]);
              ++next;
            } else {
              // Nothing left to claim: asleep until the task has drawn it.
              drawn.drawn.wait(false, std::memory_order_acquire);
            }
          }
        }
        if (drawn.fault) std::rethrow_exception(drawn.fault);
        SELVO_CHECK(std::move(*drawn.walked));
        SELVO_TRY(const bool adopted, adopt_apart(ctx, drawn));
        if (adopted) {
          finish_walked_page(ctx, drawn.frame_ctx);
        } else {
          SELVO_CHECK(convert_page(ctx, document.pages[i], found->second, i));
        }
      } else {
        SELVO_CHECK(convert_page(ctx, document.pages[i], found->second, i));
      }
      if (!ahead.empty() && ahead.front()->index == i) ahead.pop_front();
    }
    if (done) done(i);
  }
  // The tasks of pages drawn here have nothing left to do. The pages'
  // contents held back are compressed on the pool while the tags are
  // resolved here.
  drawing.wait();
  writer.write_finished_pages();
  ctx.content_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - walk_start).count();
  SELVO_CHECK(embed_files(ctx));
  writer.set_outline(build_outline(ctx));
  if (answered && !answered_ahead) answered();

  if (tag_walk) {
    tag_walk->finish_contexts();
    // What only the walk read is freed on the pool while the tags are
    // resolved: the located groups and the cells' records have an entry for
    // every cell of a table.
    tbb::task_group walked;
    const WaitOnExit walked_wait{walked};
    using Read = std::tuple<decltype(tag_data->groups.located), decltype(tag_data->logical_children),
                            decltype(tag_data->cell_records)>;
    auto read = std::make_shared<Read>(std::move(tag_data->groups.located), std::move(tag_data->logical_children),
                                       std::move(tag_data->cell_records));
    tag_data->groups.located = {};
    tag_data->logical_children = {};
    tag_data->cell_records = {};
    walked.run([read] {
      *read = Read();
      utils::release_free_memory();
    });
    SELVO_TRY(StructTree structure, tags::resolve_tags(*tag_data));
    if (structure_out) *structure_out = structure;
    writer.set_structure(std::move(structure));
  }

  // Tagged, the language the tags settled: the document's, else that of
  // the first element that has one.
  const std::optional<library::Locale> language = tag_data ? tag_data->language : document.info.locale;
  writer.set_metadata(write_metadata(document, options, language));
  // The groups hold an entry for every piece of marked content; the writer
  // has the resolved tree, so they go before it writes its objects.
  // They are freed on the pool while the writer goes on.
  ctx.tags = nullptr;
  tag_walk.reset();
  tbb::task_group dropping;
  const WaitOnExit drop_wait{dropping};
  if (tag_data) {
    auto held = std::make_shared<std::optional<tags::TagData>>(std::move(tag_data));
    tag_data.reset();
    dropping.run([held] { held->reset(); });
  }

  const auto finish_timing = utils::TimingScope::create("finish export");
  auto finished = std::move(writer).finish();
  if (timings) {
    timings->content_seconds = ctx.content_seconds;
    timings->subset_seconds = writer.timings().subset_seconds;
    timings->compress_seconds = writer.timings().compress_seconds;
  }
  if (!finished) return utils::unexpected(convert_writer_error(finished.error(), ctx));
  return std::move(*finished);
}

}  // namespace selvo::pdf
