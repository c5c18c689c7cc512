// The reader's paint servers (gradients and patterns), clip paths and
// masks, and the `href` chains that paint servers inherit along.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "visualize/svg/svg_internal.hpp"
#include "visualize/svg/svg_reader.hpp"
#include "visualize/svg/svg_style.hpp"

namespace selvo::library::visualize::svg {

std::string_view Reader::href_of(const pugi::xml_node& node) {
  const pugi::xml_attribute plain = node.attribute("href");
  if (plain) return plain.value();
  return node.attribute("xlink:href").value();
}

// Follows the `href` chain until an element has the attribute, so the nearest one wins. The depth
// limit ends chains that loop, such as `a` to `b` to `a`. A null attribute comes back when nothing
// is found; its value reads as empty, which lets callers compare or parse it directly.
pugi::xml_attribute Reader::inherited_attr(const pugi::xml_node& node, const char* name) const {
  pugi::xml_node current = node;
  for (std::size_t depth = 0; current && depth < kMaxReferenceDepth; ++depth) {
    if (const pugi::xml_attribute attribute = current.attribute(name)) return attribute;
    const std::string id = reference_id(href_of(current));
    if (id.empty()) break;
    current = by_id(id);
  }
  return {};
}

// Gives the element whose children count: the first along the chain that has an element child,
// text and comments aside. If there is none it is `node` itself, so the result can be iterated
// without a test.
pugi::xml_node Reader::inherited_children(const pugi::xml_node& node) const {
  pugi::xml_node current = node;
  for (std::size_t depth = 0; current && depth < kMaxReferenceDepth; ++depth) {
    for (const pugi::xml_node child : current.children()) {
      if (child.type() == pugi::node_element) return current;
    }
    const std::string id = reference_id(href_of(current));
    if (id.empty()) break;
    current = by_id(id);
  }
  return node;
}

// None means that nothing is painted. The fallback color is for a reference that leads to no
// gradient or pattern; one that is found but cannot be built, say for lack of a box or of stops,
// gives none and not the fallback.
std::optional<Paint> Reader::resolve_paint(const PaintSpec& spec, double opacity, const SvgStyle& style,
                                           const std::optional<SvgRect>& bbox) {
  Paint paint;
  paint.opacity = opacity;
  auto plain = [&](PaintSpec::Kind kind, Rgb color) -> std::optional<Paint> {
    if (kind == PaintSpec::Kind::None) return std::nullopt;
    paint.kind = Paint::Kind::Color;
    paint.color = kind == PaintSpec::Kind::CurrentColor ? style.color : color;
    return paint;
  };
  if (spec.kind != PaintSpec::Kind::Url) return plain(spec.kind, spec.color);
  const pugi::xml_node target = by_id(spec.id);
  const std::string_view name = target ? target.name() : "";
  if (name == "linearGradient" || name == "radialGradient") {
    if (!bbox) return std::nullopt;
    auto made = gradient(target, *bbox);
    if (!made) return std::nullopt;
    // One stop leaves nothing to blend and becomes a plain color. The opacities multiply: 0.5
    // passed in and 0.4 on the stop give 0.2.
    if (made->stops.size() == 1) {
      paint.kind = Paint::Kind::Color;
      paint.color = made->stops[0].color;
      paint.opacity *= made->stops[0].opacity;
      return paint;
    }
    paint.kind = Paint::Kind::Gradient;
    paint.gradient = std::move(made);
    return paint;
  }
  if (name == "pattern") {
    if (!bbox) return std::nullopt;
    auto made = pattern(target, style, *bbox);
    if (!made) return std::nullopt;
    paint.kind = Paint::Kind::Pattern;
    paint.pattern = std::move(made);
    return paint;
  }
  return plain(spec.fallback, spec.fallback_color);
}

std::shared_ptr<const Gradient> Reader::gradient(const pugi::xml_node& node, const SvgRect& bbox) {
  auto out = std::make_shared<Gradient>();
  out->kind = std::string_view(node.name()) == "radialGradient" ? Gradient::Kind::Radial : Gradient::Kind::Linear;
  const bool user = std::string_view(inherited_attr(node, "gradientUnits").value()) == "userSpaceOnUse";
  const SvgStyle plain;
  // In bounding-box units `50%` and `0.5` both give 0.5, a fraction that the matrix below scales.
  // In user space the length is resolved with a default style, so the style of the painted element
  // plays no part.
  auto num = [&](const char* name, double fallback, int axis) {
    const pugi::xml_attribute attribute = inherited_attr(node, name);
    if (!attribute) return fallback;
    auto len = parse_svg_length(attribute.value());
    if (!len) return fallback;
    if (!user) return len->unit == SvgLength::Unit::Percent ? len->value / 100 : len->value;
    return length(*len, plain, axis);
  };
  const Viewport vp = viewports_.empty() ? Viewport{} : viewports_.back();
  // Turns a default fraction into the units in use. In user space axis 2, used for radii, takes
  // the root of half the sum of the squared viewport sides: for 300 by 400 that is about 353.6, so
  // the default radius is about 176.8.
  auto pct = [&](double fraction, int axis) {
    if (!user) return fraction;
    return fraction * (axis == 0 ? vp.width : axis == 1 ? vp.height : std::sqrt((vp.width * vp.width + vp.height * vp.height) / 2));
  };
  if (out->kind == Gradient::Kind::Linear) {
    out->x1 = num("x1", pct(0, 0), 0);
    out->y1 = num("y1", pct(0, 1), 1);
    out->x2 = num("x2", pct(1, 0), 0);
    out->y2 = num("y2", pct(0, 1), 1);
  } else {
    out->cx = num("cx", pct(0.5, 0), 0);
    out->cy = num("cy", pct(0.5, 1), 1);
    out->r = num("r", pct(0.5, 2), 2);
    // The focus defaults to the center, so `cx` and `cy` must be resolved first.
    out->fx = num("fx", out->cx, 0);
    out->fy = num("fy", out->cy, 1);
    out->fr = num("fr", 0, 2);
    if (!(out->r > 0)) return nullptr;
  }
  const std::string_view spread = inherited_attr(node, "spreadMethod").value();
  out->spread = spread == "reflect" ? Spread::Reflect : spread == "repeat" ? Spread::Repeat : Spread::Pad;
  Affine transform = parse_transform(inherited_attr(node, "gradientTransform").value()).value_or(Affine{});
  if (!user) {
    if (!(bbox.width > 0 && bbox.height > 0)) return nullptr;
    // then_after applies its argument first: gradientTransform works in the unit square, then the
    // box places the result. For a box of 200 by 100 at (10, 20) and no gradientTransform, the
    // point (0.5, 0.5) lands on (110, 70).
    transform = Affine{bbox.width, 0, 0, bbox.height, bbox.x, bbox.y}.then_after(transform);
  }
  out->transform = transform;
  const pugi::xml_node holder = inherited_children(node);
  double last = 0;
  for (const pugi::xml_node stop : holder.children("stop")) {
    GradientStop item;
    const SvgStyle stop_style = compute_style(stop, SvgStyle{});
    SvgCursor cursor(stop.attribute("offset").value());
    double offset = cursor.number().value_or(0);
    if (cursor.peek() == '%') offset /= 100;
    offset = std::clamp(offset, 0.0, 1.0);
    // Offsets may not run backwards: 0.4 followed by 0.2 is stored as 0.4 and 0.4.
    item.offset = std::max(offset, last);
    last = item.offset;
    item.color = {0, 0, 0};
    if (auto color = property(stop, "stop-color")) {
      if (*color == "currentColor") item.color = stop_style.color;
      else if (auto parsed = parse_svg_color(*color)) item.color = *parsed;
    }
    if (auto opacity = property(stop, "stop-opacity")) item.opacity = parse_opacity(*opacity, 1);
    out->stops.push_back(item);
  }
  if (out->stops.empty()) return nullptr;
  return out;
}

std::shared_ptr<const Pattern> Reader::pattern(const pugi::xml_node& node, const SvgStyle& style,
                                               const SvgRect& bbox) {
  const Following follow(active_, node);
  if (!follow.ok()) return nullptr;
  const bool user = std::string_view(inherited_attr(node, "patternUnits").value()) == "userSpaceOnUse";
  const bool content_bbox =
      std::string_view(inherited_attr(node, "patternContentUnits").value()) == "objectBoundingBox";
  // The axes 0 to 3 stand for x, y, width and height. Positions add the corner of the box, sizes
  // do not: with a box at x 10 and 200 wide, `25%` gives 60 for x and 50 for width. In user space
  // `axis % 2` pairs width with x and height with y. An unreadable value counts as 0, so a pattern
  // without a width or height is refused below.
  auto num = [&](const char* name, int axis) {
    const pugi::xml_attribute attribute = inherited_attr(node, name);
    auto len = parse_svg_length(attribute.value());
    if (!len) return 0.0;
    if (!user) {
      const double fraction = len->unit == SvgLength::Unit::Percent ? len->value / 100 : len->value;
      return axis == 0 ? bbox.x + fraction * bbox.width : axis == 1 ? bbox.y + fraction * bbox.height
                       : axis == 2 ? fraction * bbox.width : fraction * bbox.height;
    }
    return length(*len, style, axis % 2);
  };
  auto out = std::make_shared<Pattern>();
  out->tile = {num("x", 0), num("y", 1), num("width", 2), num("height", 3)};
  if (!(out->tile.width > 0 && out->tile.height > 0)) return nullptr;
  out->transform = parse_transform(inherited_attr(node, "patternTransform").value()).value_or(Affine{});
  auto content = std::make_shared<Group>();
  Affine inner = Affine::translate(out->tile.x, out->tile.y);
  // A usable viewBox wins over patternContentUnits: the content is fitted to the tile's size first
  // and then moved to the tile's corner.
  if (auto box = parse_view_box(inherited_attr(node, "viewBox").value()); box && box->width > 0 && box->height > 0) {
    inner = inner.then_after(view_box_transform(*box, parse_aspect(inherited_attr(node, "preserveAspectRatio").value()),
                                                out->tile.width, out->tile.height));
  } else if (content_bbox) {
    inner = Affine{bbox.width, 0, 0, bbox.height, 0, 0};  // content in bounding-box units, not shifted by x, y
  } else {
    inner = Affine{};
  }
  content->transform = inner;
  // The content starts from a default style and takes nothing from the element being painted;
  // `style` serves the lengths above.
  convert_children(inherited_children(node), SvgStyle{}, *content);
  out->content = std::move(content);
  return out;
}

std::shared_ptr<const ClipPath> Reader::clip_path(const pugi::xml_node& node, const SvgStyle& style,
                                                  const std::optional<SvgRect>& bbox) {
  // A `clip-path` on the clipPath can lead back here through the call at the end. The guard is in
  // scope until the function returns, so it covers that call, and a node it refuses gives null.
  const Following follow(active_, node);
  if (!follow.ok()) return nullptr;
  auto out = std::make_shared<ClipPath>();
  out->transform = parse_transform(node.attribute("transform").value()).value_or(Affine{});
  if (std::string_view(node.attribute("clipPathUnits").value()) == "objectBoundingBox") {
    if (!bbox || !(bbox->width > 0 && bbox->height > 0)) return std::make_shared<ClipPath>();  // clips everything
    out->transform = out->transform.then_after(Affine{bbox->width, 0, 0, bbox->height, bbox->x, bbox->y});
  }
  const SvgStyle clip_style = compute_style(node, style);
  for (const pugi::xml_node child : node.children()) {
    if (child.type() != pugi::node_element) continue;
    // Each child draws as it would, and its outline clips.
    Group holder;
    convert_element(child, clip_style, holder);
    // The stack holds pointers into `holder`, which must stay alive and unchanged until the stack
    // is empty.
    std::vector<std::pair<const Node*, Affine>> pending;
    for (const Node& made : holder.children) pending.emplace_back(&made, Affine{});
    while (!pending.empty()) {
      auto [item, m] = pending.back();
      pending.pop_back();
      if (item->kind == Node::Kind::Path) {
        const SvgStyle child_style = compute_style(child, clip_style);
        out->shapes.push_back({item->path->path, child_style.clip_rule, m});
      } else if (item->kind == Node::Kind::Group) {
        // Nested groups are flattened: `m` collects the transforms from the outside in, so the
        // innermost one acts on the path first. Node kinds other than paths and groups add no
        // shape.
        const Affine inner = m.then_after(item->group->transform);
        for (const Node& sub : item->group->children) pending.emplace_back(&sub, inner);
      }
    }
  }
  const std::string id = reference_id(property(node, "clip-path").value_or(""));
  if (!id.empty()) {
    if (const pugi::xml_node next = by_id(id); next && std::string_view(next.name()) == "clipPath") {
      out->clip = clip_path(next, style, bbox);
    }
  }
  return out;
}

std::shared_ptr<const Mask> Reader::mask(const pugi::xml_node& node, const SvgStyle& style,
                                         const std::optional<SvgRect>& bbox) {
  const Following follow(active_, node);
  if (!follow.ok()) return nullptr;
  const bool user = std::string_view(node.attribute("maskUnits").value()) == "userSpaceOnUse";
  const bool content_bbox = std::string_view(node.attribute("maskContentUnits").value()) == "objectBoundingBox";
  auto out = std::make_shared<Mask>();
  // The fallbacks are fractions of the box; for user space they become percentages, -0.1 turning
  // into -10%. Without a box, box units give 0 for each value.
  auto num = [&](const char* name, double fallback, int axis) {
    auto len = parse_svg_length(node.attribute(name).value());
    if (!user) {
      double fraction = fallback;
      if (len) fraction = len->unit == SvgLength::Unit::Percent ? len->value / 100 : len->value;
      if (!bbox) return 0.0;
      return axis == 0 ? bbox->x + fraction * bbox->width : axis == 1 ? bbox->y + fraction * bbox->height
                       : axis == 2 ? fraction * bbox->width : fraction * bbox->height;
    }
    if (!len) len = SvgLength{fallback * 100, SvgLength::Unit::Percent};
    return length(*len, style, axis % 2);
  };
  // The default region reaches a tenth past the box on each side: for a box at x 10 and 200 wide,
  // x is -10 and the width 240, so it runs to 230.
  out->region = {num("x", -0.1, 0), num("y", -0.1, 1), num("width", 1.2, 2), num("height", 1.2, 3)};
  auto content = std::make_shared<Group>();
  if (content_bbox) {
    // Content in box units has no scale without a box, so the mask goes back with its region and
    // no converted content.
    if (!bbox) return out;
    content->transform = Affine{bbox->width, 0, 0, bbox->height, bbox->x, bbox->y};
  }
  convert_children(node, SvgStyle{}, *content);
  out->content = std::move(content);
  return out;
}

}  // namespace selvo::library::visualize::svg
