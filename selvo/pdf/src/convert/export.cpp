#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "convert/context.hpp"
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

DiagResult<void> convert_page(ExportCtx& ctx, const layout::Page& page, std::size_t output_index,
                              std::size_t document_index, const std::vector<library::TextBox>* text_boxes) {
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

  Surface& surface = ctx.writer.start_page(settings);
  FrameCtx frame_ctx;
  frame_ctx.page = output_index;
  frame_ctx.text_boxes = text_boxes;
  convert::State initial;
  initial.container_size = Size{page.frame.width() + bleed.left + bleed.right,
                                page.frame.height() + bleed.top + bleed.bottom};
  frame_ctx.states.push_back(initial);
  std::optional<library::Paint> fill;
  if (page.fill && page.fill->custom()) fill = *page.fill->custom();
  const auto start = std::chrono::steady_clock::now();
  auto walked = walk_frame(frame_ctx, page.frame, bleed, fill, surface, ctx);
  ctx.content_seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!walked) return walked;
  for (PageLink& link : frame_ctx.link_annotations) {
    const AnnotationId id = ctx.writer.add_annotation(std::move(link.annotation));
    if (link.slot && ctx.tags != nullptr) ctx.tags->set_annotation(*link.slot, id);
  }
  ctx.writer.finish_page();
  return {};
}

}  // namespace

library::DiagResult<std::vector<std::uint8_t>> write_pdf(const layout::PagedDocument& document,
                                                         const PdfExportOptions& options, ExportTimings* timings) {
  return export_document(document, options, timings, nullptr);
}

library::DiagResult<std::vector<std::uint8_t>> write_pdf(layout::PagedDocument&& document,
                                                         const PdfExportOptions& options, ExportTimings* timings) {
  // The tags' pre-pass and the ink boxes have read every frame before the
  // first page is drawn; after its own page nothing reads a frame again.
  // The frames were made on the layout's threads, whose heaps keep what is
  // freed for them alone: it is handed back before the file is assembled.
  return export_document(document, options, timings, nullptr, [&document](std::size_t page) {
    document.pages[page].frame = library::Frame();
    if (page + 1 == document.pages.size()) utils::release_free_memory();
  });
}

library::DiagResult<std::vector<std::uint8_t>> export_document(const layout::PagedDocument& document,
                                                               const PdfExportOptions& options, ExportTimings* timings,
                                                               StructTree* structure_out,
                                                               const std::function<void(std::size_t)>& done) {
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

  // The tag tree's pre-pass sees every page before any is drawn.
  std::optional<tags::TagData> tag_data;
  std::optional<tags::TagWalk> tag_walk;
  if (options.tagged) {
    tags::TagTreeBuilder builder(document.info.locale, options.standards.ua, options.standards.set().listed());
    for (const layout::Page& page : document.pages) {
      SELVO_CHECK(builder.visit_frame(page.frame));
    }
    SELVO_TRY(tags::TagData finished, std::move(builder).finish());
    tag_data.emplace(std::move(finished));
    tag_walk.emplace(*tag_data, options.standards.version);
    ctx.tags = &*tag_walk;
  }

  make_named_destinations(ctx, options.extra_named);

  // The tags give each text run its ink box: the boxes are measured on the
  // pool first, as they depend on nothing drawn.
  std::vector<std::vector<library::TextBox>> boxes;
  if (ctx.tags != nullptr) {
    boxes.resize(document.pages.size());
    tbb::parallel_for(std::size_t{0}, document.pages.size(), [&](std::size_t i) {
      if (ctx.page_index_map.contains(i)) boxes[i] = text_boxes(document.pages[i].frame);
    });
  }
  for (std::size_t i = 0; i < document.pages.size(); ++i) {
    const auto found = ctx.page_index_map.find(i);
    if (found != ctx.page_index_map.end()) {
      SELVO_CHECK(convert_page(ctx, document.pages[i], found->second, i, boxes.empty() ? nullptr : &boxes[i]));
      if (!boxes.empty()) std::vector<library::TextBox>().swap(boxes[i]);
    }
    if (done) done(i);
  }
  SELVO_CHECK(embed_files(ctx));
  writer.set_outline(build_outline(ctx));

  if (tag_walk) {
    tag_walk->finish_contexts();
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
