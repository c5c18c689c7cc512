#pragma once
// The math layout context: the math fonts in force, the fragments emitted
// so far, the region for nested content, and the dispatch of every math
// item to the routine of its kind; and the rows with their alignment points.

#include <optional>
#include <vector>

#include "math/fragment.hpp"
#include "selvo/library/diag.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/layout/regions.hpp"
#include "selvo/library/math/ir/item.hpp"
#include "selvo/library/text/instance.hpp"

namespace selvo::layout::math {

namespace ir = library::math::ir;
using ir::Component;
using ir::MathItem;
using library::DiagResult;
using library::Em;
using library::Engine;
using library::FontInstance;

using Fragments = std::vector<MathFragment>;

class MathLayoutState final {
 public:
  MathLayoutState(Engine& engine, FontInstance font, library::LayoutRegion base)
      : engine_(engine), base_(base) {
    fonts_.push_back(std::move(font));
  }

  Engine& engine() { return engine_; }
  const library::LayoutRegion& base_region() const { return base_; }
  const FontInstance& font() const;

  void push(MathFragment fragment) { emitted_.push_back(std::move(fragment)); }

  // Appends the fragments of one item.
  DiagResult<void> emit_item(MathItem& item, const StyleChain& styles);
  // The item (or each child of a group) laid out, its fragments taken off
  // the emitted list.
  DiagResult<Fragments> collect_fragments(MathItem& item, const StyleChain& styles);
  // The item as exactly one fragment: several are placed into one box.
  DiagResult<MathFragment> collect_single(MathItem& item, const StyleChain& styles);

 private:
  Engine& engine_;
  library::LayoutRegion base_;
  std::vector<FontInstance> fonts_;
  Fragments emitted_;
};

// The first math font of the chain's families for its variant and size, or
// "no font could be found".
DiagResult<FontInstance> select_math_font(Engine& engine, const StyleChain& styles, library::Span span);
// Warns once per span when the font has no MATH table.
void warn_if_not_math_font(const FontInstance& font, Engine& engine, library::Span span);
// The style that sets the script sizes of the font; `storage` holds it.
StyleChain with_script_scale(const FontInstance& font, const StyleChain& styles, library::Styles& storage);

// ---- Rows and alignment points -----------------------------------------------------

// How the next segment of a row meets its alignment point: alternately
// ending and starting there, following the previous segment, or every
// segment starting at the previous point (left-aligned columns).
enum class SegmentAnchor : std::uint8_t { EndAtPoint, StartAtPoint, Flow, StartEachAtPoint };

struct PlacedRow {
  Frame frame;
  Point pos;
};

struct MathRunFrameBuilder {
  std::vector<PlacedRow> rows;
  Size bounds;

  static DiagResult<MathRunFrameBuilder> from_rows(std::vector<library::math::ir::AlignedRow>& rows,
                                                   MathLayoutState& ctx, const StyleChain& styles);
  Frame finish(bool take_first_baseline) &&;
};

struct Extents {
  Abs ascent;
  Abs descent;
};

// The fragments of each segment of a row, between its alignment points.
DiagResult<std::vector<Fragments>> lay_out_row_segments(library::math::ir::AlignedRow& row, MathLayoutState& ctx,
                                                         const StyleChain& styles);
Extents row_extents(const std::vector<Fragments>& segments);
// The alignment points of columns of these widths, and the total width.
std::pair<std::vector<Abs>, Abs> column_points(const std::vector<Abs>& widths);
Frame segments_into_frame(std::vector<Fragments> segments, const std::vector<Abs>& points, SegmentAnchor first,
                          std::optional<Extents> extents);

// An inline equation's fragments as paragraph items: runs closed after the
// operators and relations a line may end after.
std::vector<library::InlineItem> into_par_items(Fragments fragments);

}  // namespace selvo::layout::math
