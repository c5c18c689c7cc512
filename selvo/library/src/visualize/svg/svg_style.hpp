#pragma once
// Computed styles of the SVG reader: what each element inherits, and the
// values read from presentation attributes, style sheets and `style`.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "selvo/library/text/variant.hpp"
#include "selvo/library/visualize/svg_tree.hpp"

namespace selvo::library::visualize::svg {

struct SvgLength {
  enum class Unit : std::uint8_t { None, Px, Em, Ex, Percent };
  double value = 0;
  Unit unit = Unit::None;  // absolute units are converted to px when read
};
std::optional<SvgLength> parse_svg_length(std::string_view text);
std::optional<Rgb> parse_svg_color(std::string_view text);

struct PaintSpec {
  enum class Kind : std::uint8_t { None, Color, CurrentColor, Url };
  Kind kind = Kind::None;
  Rgb color;
  std::string id;  // for Url
  // What a url paints when its target is missing.
  Kind fallback = Kind::None;
  Rgb fallback_color;
};

enum class TextAnchor : std::uint8_t { Start, Middle, End };

struct SvgStyle {
  PaintSpec fill{PaintSpec::Kind::Color, {}, {}, PaintSpec::Kind::None, {}};
  double fill_opacity = 1;
  FillRule fill_rule = FillRule::NonZero;
  FillRule clip_rule = FillRule::NonZero;
  PaintSpec stroke;
  SvgLength stroke_width{1, SvgLength::Unit::None};
  double stroke_opacity = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
  std::vector<SvgLength> dash;
  SvgLength dash_offset;
  Rgb color;
  std::string font_family;
  double font_size = 12;
  FontVariant font;
  TextAnchor anchor = TextAnchor::Start;
  bool visible = true;
  std::string marker_start, marker_mid, marker_end;
};

}  // namespace selvo::library::visualize::svg
