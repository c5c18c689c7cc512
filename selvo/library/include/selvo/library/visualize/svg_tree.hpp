#pragma once
// An SVG document as a tree that is simple to draw: groups (transform,
// opacity, clip, mask), filled and stroked paths, and embedded raster
// images. Everything that needs the document to be understood is resolved
// while parsing: styles and inheritance, `use` copies, markers, bounding-box
// units of gradients, patterns, clips and masks, and text, which becomes
// glyph outlines. A drawer walks the tree and never looks back at the XML.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/visualize/image_format.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::library::visualize::svg {

// x' = a x + c y + e, y' = b x + d y + f.
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Affine translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Affine scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }
  // `this` after `inner`: inner applies first.
  Affine then_after(const Affine& inner) const;
  bool is_identity() const { return a == 1 && b == 0 && c == 0 && d == 1 && e == 0 && f == 0; }
  // None when the matrix cannot be inverted.
  std::optional<Affine> inverted() const;
  void apply(double& x, double& y) const;
  friend bool operator==(const Affine&, const Affine&) = default;
};

struct SvgPoint {
  double x = 0, y = 0;
  friend bool operator==(const SvgPoint&, const SvgPoint&) = default;
};

// Moves, lines, cubic curves and closes; quadratic curves and arcs are
// turned into cubics while parsing.
struct Segment {
  enum class Kind : std::uint8_t { Move, Line, Cubic, Close };
  Kind kind = Kind::Move;
  SvgPoint p[3]{};  // a cubic: two controls and the end; else p[0]
};

struct SvgRect {
  double x = 0, y = 0, width = 0, height = 0;
};

struct PathData {
  std::vector<Segment> segments;
  // The bounds of every point (controls included); none for an empty path.
  std::optional<SvgRect> bounds() const;
};

// Straight sRGB, 0 to 1.
struct Rgb {
  float r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

enum class Spread : std::uint8_t { Pad, Reflect, Repeat };

struct GradientStop {
  double offset = 0;  // 0 to 1, never decreasing along the list
  Rgb color;
  double opacity = 1;
};

// Coordinates are in the user space of the painted element with
// `transform` applied first (bounding-box units already folded in).
struct Gradient {
  enum class Kind : std::uint8_t { Linear, Radial };
  Kind kind = Kind::Linear;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;           // linear
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5, fr = 0;  // radial
  Affine transform;
  Spread spread = Spread::Pad;
  std::vector<GradientStop> stops;  // at least two
};

struct Group;

// A tile at `tile` (in pattern space), repeated over the plane; `transform`
// maps pattern space into the user space of the painted element, and the
// content is drawn in pattern space.
struct Pattern {
  SvgRect tile;
  Affine transform;
  std::shared_ptr<const Group> content;
};

struct Paint {
  enum class Kind : std::uint8_t { Color, Gradient, Pattern };
  Kind kind = Kind::Color;
  Rgb color;
  std::shared_ptr<const Gradient> gradient;
  std::shared_ptr<const Pattern> pattern;
  double opacity = 1;  // fill-opacity or stroke-opacity
};

struct SvgStroke {
  Paint paint;
  double width = 1;
  LineCap cap = LineCap::Butt;
  LineJoin join = LineJoin::Miter;
  double miter_limit = 4;
  std::vector<double> dash;  // even count, not all zero; empty for solid
  double dash_offset = 0;
};

struct PathNode {
  PathData path;
  std::optional<Paint> fill;
  FillRule fill_rule = FillRule::NonZero;
  std::optional<SvgStroke> stroke;
};

// A raster image placed into `view`, already fitted by its aspect rule;
// `clip` is the viewport when the fit overflows it.
struct ImageNode {
  Bytes data;
  ExchangeFormat format = ExchangeFormat::Png;
  SvgRect view;
  std::optional<SvgRect> clip;
};

// Paths that clip, each in its own transform; the union of them, itself
// cut by `clip` when the clip path is clipped in turn.
struct ClipPath {
  struct Shape {
    PathData path;
    FillRule rule = FillRule::NonZero;
    Affine transform;
  };
  std::vector<Shape> shapes;
  Affine transform;
  std::shared_ptr<const ClipPath> clip;
};

// Luminance times alpha of `content`, limited to `region`.
struct Mask {
  SvgRect region;
  std::shared_ptr<const Group> content;
};

struct Node;

struct Group {
  Affine transform;
  double opacity = 1;
  std::shared_ptr<const ClipPath> clip;  // in the group's space (after `transform`)
  std::shared_ptr<const Mask> mask;      // likewise
  std::vector<Node> children;
};

struct Node {
  enum class Kind : std::uint8_t { Group, Path, Image };
  Kind kind = Kind::Path;
  std::shared_ptr<const Group> group;
  std::shared_ptr<const PathNode> path;
  std::shared_ptr<const ImageNode> image;
};

// The document: its size in CSS pixels (taken as points) and its content,
// whose transform maps the view box onto that size.
struct Tree {
  double width = 0;
  double height = 0;
  Group root;
  // Nodes made while reading, every copy counted: a measure of its memory.
  std::size_t node_count = 0;
};

}  // namespace selvo::library::visualize::svg
