#pragma once
// The decorations that the show rules of underline, overline, strike and
// highlight add to the text style, with their settings resolved.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/corners.hpp"
#include "selvo/library/layout/rel.hpp"
#include "selvo/library/layout/sides.hpp"
#include "selvo/library/text/instance.hpp"
#include "selvo/library/visualize/stroke.hpp"

namespace selvo::library {

// A line under, through or over text. A stroke left `auto` is one whose
// every part is unset; an absent offset is `auto`.
struct LineDecoration {
  Stroke<Abs> stroke;
  std::optional<Abs> offset;
  bool evade = true;  // ignored by strike-through
  bool background = false;

  friend bool operator==(const LineDecoration&, const LineDecoration&) = default;
};

struct HighlightDecoration {
  std::optional<Paint> fill;
  Sides<std::optional<FixedStroke>> stroke;
  TopEdge top_edge;
  BottomEdge bottom_edge;
  // Resolved against the font size: the lengths hold no em part.
  Corners<Rel> radius;

  friend bool operator==(const HighlightDecoration&, const HighlightDecoration&) = default;
};

struct Underline : LineDecoration {};
struct Strikethrough : LineDecoration {};
struct Overline : LineDecoration {};
using DecorationKind = std::variant<Underline, Strikethrough, Overline, HighlightDecoration>;

struct Decoration {
  DecorationKind line;
  Abs extent;

  friend bool operator==(const Decoration&, const Decoration&) = default;
};

// Part by part, so that the text style can hold a list of decorations as a
// property's value.
void hash_into(utils::StableHasher& hasher, const Decoration& decoration);
// "[Underline(extent: 0pt), Highlight(...)]": the kinds and extents.
std::string debug(const std::vector<Decoration>& decorations);

}  // namespace selvo::library
