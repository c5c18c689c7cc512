#pragma once
// What the steps of one export share: the writer's document, the inputs,
// the page selection and the font maps (ExportCtx), and the geometric state
// of one frame walk (FrameCtx with its stack of State).

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "selvo/layout/paged_document.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/layout/size.hpp"
#include "selvo/library/layout/transform.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "selvo/pdf/document.hpp"
#include "selvo/pdf/export.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::pdf {

namespace tags {
class TagWalk;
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

struct ExportCtx {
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
};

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

struct FrameCtx {
  std::optional<std::size_t> page;  // none for a tiling
  std::vector<convert::State> states;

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

DiagResult<void> draw_text_run(FrameCtx& ctx, const library::TextItem& text, Surface& surface, ExportCtx& export_ctx);
DiagResult<FontId> convert_font(ExportCtx& ctx, const FontInstance& font);
// "font `\"Family\"`", or "a font" without one.
std::string display_font(const library::Font* font);

// A paint as the writer's colour and opacity byte.
struct ConvertedPaint {
  WriterColor color;
  std::uint8_t opacity = 255;
};
DiagResult<ConvertedPaint> convert_paint(ExportCtx& ctx, const library::Paint& paint, bool on_text);
ConvertedPaint convert_color(const library::Color& color);
std::pair<RegularColor, std::uint8_t> convert_process_color(const library::ProcessColor& color);
std::uint8_t component_byte(float component);

DiagResult<void> handle_shape(FrameCtx& ctx, const library::Shape& shape, Surface& surface, ExportCtx& export_ctx);
DiagResult<StrokeStyle> convert_stroke(ExportCtx& ctx, const library::FixedStroke& stroke, bool on_text);
void convert_curve(const library::Curve& curve, PathBuilder& builder);

// `write_pdf`, also handing out the structure tree of a tagged export.
library::DiagResult<std::vector<std::uint8_t>> export_document(const layout::PagedDocument& document,
                                                               const PdfExportOptions& options, ExportTimings* timings,
                                                               StructTree* structure_out);

// The diagnostics of a writer that could not finish.
DiagList convert_writer_error(const WriterError& error, const ExportCtx& ctx);

}  // namespace selvo::pdf
