#pragma once
// What the steps of one export share: the writer's document, the inputs,
// the page selection and the font maps (ExportCtx), and the geometric state
// of one frame walk (FrameCtx with its stack of State).

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/library/model/link.hpp"
#include "selvo/library/visualize/image.hpp"
#include "selvo/library/visualize/plain_fills.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "convert/labels.hpp"
#include "selvo/pdf/document.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::pdf {

namespace tags {
class TagWalk;
struct BBoxRect;
}

using library::Abs;
using library::DiagList;
using library::DiagResult;
using library::FontInstance;
using library::Size;
using library::Transform;

struct FontInstanceHash {
  std::size_t operator()(const FontInstance& font) const {
    return static_cast<std::size_t>(utils::hash128(font));
  }
};

struct LocationHash {
  std::size_t operator()(library::Location location) const {
    return static_cast<std::size_t>(location.bits()) ^ static_cast<std::size_t>(location.bits() >> 64);
  }
};
struct SpanHash {
  std::size_t operator()(const library::Span& span) const;
};

// The ink of text runs as `TextItem::bbox` finds it, each glyph's outline
// box asked of the shaper once: a page of text or of a table's cells draws
// a few glyphs thousands of times, and the shaper finds each box from its
// outline.
class TextInk final {
 public:
  library::TextBox of(const library::TextItem& text);

 private:
  std::optional<library::GlyphBox> glyph_box(const FontInstance& font, std::uint16_t glyph);

  static constexpr std::uint8_t kUnknown = 0;
  static constexpr std::uint8_t kNone = 1;
  static constexpr std::uint8_t kBox = 2;
  struct Known {
    // Held, so that no other font takes its face's address while the
    // export goes on: the frames that hold a font go as their pages are
    // done.
    FontInstance font;
    std::vector<std::uint8_t> state;  // by glyph
    std::vector<library::GlyphBox> boxes;
  };
  // Stable while entries are added: the last entry is kept by address.
  std::deque<Known> fonts_;
  Known* last_ = nullptr;
};

struct ExportCtx {
  ExportCtx(Document& writer_in, const layout::PagedDocument& document_in, const PdfExportOptions& options_in)
      : writer(writer_in), document(document_in), options(options_in) {}

  Document& writer;
  const layout::PagedDocument& document;
  const PdfExportOptions& options;
  // From a selected page's index in the document to its index in the file.
  std::unordered_map<std::size_t, std::size_t> page_index_map;
  std::size_t skipped_pages = 0;
  std::unordered_map<FontInstance, FontId, FontInstanceHash> fonts;
  // The instance of each writer font, by the font's index.
  std::vector<FontInstance> font_instances;
  // Seconds spent walking frames into content, for the benchmark's split.
  double content_seconds = 0;
  // The tag tree's walk when tagged output is made.
  tags::TagWalk* tags = nullptr;
  // The ink of the text runs whose boxes the tags take, measured on this
  // thread as the tags ask: only a context's runs on its first page count.
  TextInk text_ink;
  // The named destination made for a location (headings with labels and
  // the caller's named locations), for links and the outline.
  std::unordered_map<library::Location, NamedDestination, LocationHash> destination_of_location;
  // Every named destination made, by its name, for "#name" links.
  std::unordered_map<std::string, NamedDestination> destination_of_name;
  // Where images were drawn, and the first place of each raster image.
  std::unordered_set<library::Span, SpanHash> image_span_set;
  std::unordered_map<utils::Hash128, library::Span, utils::Hash128Bucket> span_of_image;
  // True while a tiling's cell is walked.
  bool tiling = false;
  // What the export asks of the document's introspector, answered before
  // the pages are drawn when the introspector is let go of then: it holds
  // every element the document located, a long table's cells among them.
  struct Answers {
    // Where each location a link leads to or a heading lies is placed.
    std::unordered_map<library::Location, library::PagedPosition, LocationHash> positions;
    library::ContentList headings;
    library::ContentList attachments;
  };
  std::optional<Answers> answers;
};

// The introspector's answers, or those kept when it was let go of.
std::optional<library::PagedPosition> position_of_location(const ExportCtx& ctx, library::Location location);
library::ContentList document_headings(const ExportCtx& ctx);
library::ContentList document_attachments(const ExportCtx& ctx);

namespace convert {

struct State {
  Transform transform;
  Transform container_transform;
  Size container_size;

  // `t` applies first, then the transform so far.
  void pre_concat(const Transform& t) { transform = transform.pre_concat(t); }
  void register_container(Size size) {
    container_transform = transform;
    container_size = size;
  }
};

}  // namespace convert

// A link annotation of a walk: the index of its link group in a tagged
// export, and the slot through which that group holds it when it is
// tagged.
struct PageLink {
  LinkAnnotation annotation;
  std::optional<std::uint32_t> group;
  std::optional<std::uint32_t> slot;
};

// What the walk of a page drawn apart from the export, on another thread,
// takes from it and leaves for it: the fonts of its text runs in the order
// the walk meets them (added beforehand), and what it met of the tag tree
// and of links, replayed in that order when the page is adopted: the steps
// of the tree, the items marked (whose tags are decided then) and their
// ends, and the link areas, whose targets are looked up then. Steps and
// ends are most of a long table's events and carry nothing but their kind:
// what an item or a link carries is kept apart, by the event's index.
struct ApartEvent {
  enum class Kind : std::uint8_t { Step, Item, Shape, End, Link };
  Kind kind = Kind::Step;
  std::uint32_t index = 0;  // items and shapes: into `items`; links: into `links`
};
// An item marked: the box on the page, the run drawn, the page's size with
// its bleed. A run's box is measured when the page is adopted, from where
// the run is placed, and only when the tags take it.
struct ApartItem {
  library::Point min, max;
  const library::TextItem* text = nullptr;
  Transform transform;
  Size page_size;
};
struct ApartLink {
  const library::Destination* destination = nullptr;
  std::array<float, 4> bounds{};  // left, top, right, bottom on the page
};
struct ApartWalk {
  std::vector<FontId> fonts;
  std::size_t next_font = 0;
  std::vector<ApartEvent> events;
  std::vector<ApartItem> items;
  std::vector<ApartLink> links;
};

// A paint as the writer's colour and opacity byte.
struct ConvertedPaint {
  WriterColor color;
  std::uint8_t opacity = 255;
};

struct FrameCtx {
  std::optional<std::size_t> page;  // none for a tiling
  std::vector<convert::State> states;
  // The links of the page, written when it is finished.
  std::vector<PageLink> link_annotations;
  // Set for a page drawn apart from the export, on another thread.
  std::optional<ApartWalk> apart;
  // The writer's glyphs of the text run being drawn, kept for the next:
  // a table's page draws a short run per cell.
  std::vector<WriterGlyph> glyphs;
  // The box of the last line or curve measured for its tag: a table's
  // rules and the backgrounds of a notebook's code blocks repeat theirs, and
  // a curve's box or a stroke's takes long to find.
  struct ShapeBox {
    library::Geometry geometry;
    std::optional<library::FixedStroke> stroke;
    library::Rect box;
  };
  std::optional<ShapeBox> shape_box;
  // The last plain colour a text run was filled with, converted: a page's
  // runs mostly share theirs.
  std::optional<std::pair<library::Color, ConvertedPaint>> text_color;
  // The font of the last text run and the writer's id for it, for the
  // same reason: a lookup hashes the font's bytes and coordinates.
  std::optional<std::pair<FontInstance, FontId>> text_font;
  // The room of the last shape's path, for the next: a table's page draws
  // its cells' fills and rules each as a path of a few segments.
  std::vector<PathSegment> path_room;
  // Plain fills of one colour as rectangles of the frame's space, those of
  // one row that touch joined, and the room their joining orders them in,
  // kept for the next run of them.
  std::vector<library::FillRect> joined_fills;
  std::vector<library::FillOrder> fill_order;

  convert::State& state();
  void push_state();
  void pop_state();
};

// Points as the writer takes them.
inline float to_points(Abs value) { return static_cast<float>(value.to_pt()); }
Surface::Transform writer_transform(const Transform& transform);

// Walks a frame onto the surface; `inset` moves the items (a page's bleed)
// and `fill` paints the frame with the inset first.
DiagResult<void> walk_frame(FrameCtx& ctx, const library::Frame& frame, library::Sides<Abs> inset,
                            const std::optional<library::Paint>& fill, Surface& surface, ExportCtx& export_ctx);

// The ink boxes of the frame's text runs, its groups' included, in the
// order `walk_frame` meets them.
std::vector<library::TextBox> text_boxes(const library::Frame& frame);
// The box on the page around `min` and `max` of an item placed by
// `transform`.
tags::BBoxRect page_box(const Transform& transform, library::Point min, library::Point max);
// The box on the page of a text run placed by `transform`.
tags::BBoxRect text_page_box(const Transform& transform, TextInk& ink, const library::TextItem& text);

DiagResult<void> draw_text_run(FrameCtx& ctx, const library::TextItem& text, Surface& surface, ExportCtx& export_ctx);
DiagResult<FontId> convert_font(ExportCtx& ctx, const FontInstance& font);
// "font `\"Family\"`", or "a font" without one.
std::string display_font(const library::Font* font);

// Where a paint is laid out: the walk's state and the box of what is
// drawn (none: the box of no size).
struct PaintPlace {
  const convert::State* state = nullptr;
  std::optional<std::pair<library::Point, Size>> box;
};
DiagResult<ConvertedPaint> convert_paint(ExportCtx& ctx, const library::Paint& paint, bool on_text,
                                         const PaintPlace& place = {});
ConvertedPaint convert_color(const library::Color& color);
std::pair<RegularColor, std::uint8_t> convert_process_color(const library::ProcessColor& color);
std::uint8_t component_byte(float component);

DiagResult<void> handle_shape(FrameCtx& ctx, const library::Shape& shape, Surface& surface, ExportCtx& export_ctx);
DiagResult<StrokeStyle> convert_stroke(ExportCtx& ctx, const library::FixedStroke& stroke, bool on_text,
                                       const PaintPlace& place = {});
void convert_curve(const library::Curve& curve, PathBuilder& builder);

// `write_pdf`, also handing out the structure tree of a tagged export;
// `done`, when given, is told the index of each page, in order, once
// nothing more of the export reads its frame (after it is drawn, or when
// it is left out); `answered`, when given, is called once nothing more of
// the export asks the document's introspector (the outline is made, or
// before the pages are drawn when what it asks was answered then);
// `page_tags_read`, when given, is told the index of each page as the
// tags' pre-pass passes it, and `tags_read` is called once every page has
// been read, before any is drawn: from then on nothing of the export reads
// the elements of those frames' tags. Each is called on the caller's
// thread, and the export goes on when it returns.
library::DiagResult<std::vector<std::uint8_t>> export_document(
    const layout::PagedDocument& document, const PdfExportOptions& options, ExportTimings* timings,
    StructTree* structure_out, const std::function<void(std::size_t)>& done = {},
    const std::function<void()>& answered = {}, const std::function<void(std::size_t)>& page_tags_read = {},
    const std::function<void()>& tags_read = {});
// Images, links and the steps before and after the pages.
DiagResult<void> handle_image(FrameCtx& ctx, const library::visualize::Image& image, Size size, Surface& surface,
                              ExportCtx& export_ctx, const library::Span& span);
DiagResult<void> collect_link(FrameCtx& ctx, ExportCtx& export_ctx, const library::Destination& destination,
                              Size size);
// A link area met by the walk of a page drawn apart, as `collect_link`
// would have made it.
DiagResult<void> adopt_link(FrameCtx& ctx, ExportCtx& export_ctx, const ApartLink& link);
// A step of the tag tree, or a step kept for when the page is adopted.
void tag_step(FrameCtx& ctx, ExportCtx& export_ctx);
// The writer's image of a raster image with its interpolation flag (one per
// process while cached), or the writer's reason to refuse it.
utils::MessageResult<WriterImage> raster_to_pdf_image(const library::visualize::RasterImage& raster,
                                                              bool interpolate);
// An SVG drawing filling the rectangle from the origin to (width, height).
void draw_svg(ExportCtx& ctx, Surface& surface, const library::visualize::SvgImage& image, float width, float height);
// A JPEG's EXIF orientation as a transform, and the size to draw it at.
std::pair<Transform, Size> orientation_transform(const library::visualize::RasterImage& raster, Size size);
std::optional<XyzDestination> position_destination(const std::unordered_map<std::size_t, std::size_t>& page_index_map,
                                                   const library::PagedPosition& position);
void make_named_destinations(ExportCtx& ctx, std::span<const std::pair<library::Location, std::string>> extra);
std::vector<OutlineEntry> build_outline(const ExportCtx& ctx);
DiagResult<void> embed_files(ExportCtx& ctx);

// A gradient laid onto the box (`origin`, `size`) of the space that `base`
// maps into the drawn content's.
PatternPaint convert_gradient(const library::Gradient& gradient, const Transform& base, library::Point origin,
                              Size size);

// A tiling's cell walked into a pattern placed by `base`.
DiagResult<PatternPaint> convert_tiling(ExportCtx& ctx, const library::Tiling& tiling, const Transform& base);

// The diagnostics of a writer that could not finish.
DiagList convert_writer_error(const WriterError& error, const ExportCtx& ctx);
// One violation of the chosen standards as the error shown for it, found
// under `set` while exporting to `version`.
library::SourceDiagnostic convert_validation_error(const ExportCtx& ctx, const ConformanceSet& set,
                                                   const Violation& violation, PdfVersion version);

}  // namespace selvo::pdf
