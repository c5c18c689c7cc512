#pragma once
// The pieces math layout works with: shaped glyphs, laid-out boxes, gaps and
// introspection markers, with the metrics every construct reads of them and
// their conversion into frames.

#include <cmath>
#include <cstdint>
#include <optional>
#include <variant>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/introspection/tag.hpp"
#include "selvo/library/layout/frame.hpp"
#include "selvo/library/style/resolve.hpp"
#include "selvo/library/text/item.hpp"
#include "selvo/utils/math_class.hpp"

namespace selvo::layout::math {

using library::Abs;
using library::Frame;
using library::MathSize;
using library::Point;
using library::Size;
using library::StyleChain;
using library::TextItem;
using utils::MathClass;

// A lengths that is not finite counts as 0 in every metric of this module.
inline Abs finite_abs(double raw) { return Abs::raw(std::isfinite(raw) ? raw : 0.0); }

// A shaped run of one font: usually one glyph, several for an assembly.
struct GlyphFragment {
  explicit GlyphFragment(TextItem run) : run(std::move(run)) {}

  // From the box's top down to its baseline; unset: the whole box is ascent.
  std::optional<Abs> frame_baseline;
  FrameMarkers markers;
  Size box_size;
  Abs top_attach;
  Abs bottom_attach;
  TextItem run;
  Abs italic_correction;
  Abs baseline_shift;
  // Keeps the ink in place when the box's baseline is moved.
  Abs ink_shift;
  bool is_extended = false;
  MathSize style_level = MathSize::Text;
  MathClass math_class = MathClass::Normal;

  Abs ascent() const { return frame_baseline.value_or(box_size.y); }
  Abs descent() const { return box_size.y - ascent(); }
  Abs font_size() const { return run.size; }

  // The box and metrics recomputed from the first glyph.
  void refresh_metrics();
  // Moves the box's baseline so that the box's middle lies on the font's
  // math axis; the ink does not move.
  void center_on_axis();
};

// An already laid-out frame with the metrics math needs of it.
struct MathBox {
  Frame frame;
  Abs font_size;
  Abs ascent;
  Abs descent;
  Abs italic_correction;
  Abs top_attach;
  Abs bottom_attach;
  bool counts_as_text = false;
  MathSize style_level = MathSize::Text;
  MathClass math_class = MathClass::Normal;

  // Metrics from the frame and the styles: the styles' link and hidden
  // flag applied to the frame.
  static MathBox from_frame(MathSize size, std::optional<MathClass> math_class,
                            const StyleChain& styles, Frame frame);
};

struct MathGap {
  Abs amount;
};

struct MathMarker {
  library::ElementTag tag;
};

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomRight, BottomLeft };

class MathFragment final {
 public:
  using Variant = std::variant<GlyphFragment, MathBox, MathGap, MathMarker>;

  MathFragment(GlyphFragment glyph) : v_(std::move(glyph)) {}  // NOLINT: a glyph is a fragment
  MathFragment(MathBox box) : v_(std::move(box)) {}            // NOLINT: so is a box
  MathFragment(MathGap gap) : v_(gap) {}                       // NOLINT: and a gap
  MathFragment(MathMarker marker) : v_(std::move(marker)) {}   // NOLINT: and a marker

  const GlyphFragment* glyph() const { return std::get_if<GlyphFragment>(&v_); }
  GlyphFragment* glyph() { return std::get_if<GlyphFragment>(&v_); }
  const MathBox* box() const { return std::get_if<MathBox>(&v_); }
  const MathGap* gap() const { return std::get_if<MathGap>(&v_); }
  bool is_marker() const { return std::holds_alternative<MathMarker>(v_); }

  Abs width() const;
  Abs ascent() const;
  Abs descent() const;
  Abs height() const { return ascent() + descent(); }
  MathClass math_class() const;
  Abs italic_correction() const;
  Abs top_attach() const;
  Abs bottom_attach() const;
  std::optional<Abs> text_size() const;
  std::optional<MathSize> style_level() const;
  bool counts_as_text() const;

  Frame to_frame() &&;
  // The font's MATH kerning at a corner for a height; 0 for anything but a
  // glyph run.
  Abs kern_at(Corner corner, Abs height) const;

 private:
  Variant v_;
};

}  // namespace selvo::layout::math
