// The SVG reader: bytes (plain or gzip) to XML with pugixml (the checks
// of the input and the style sheets are in svg_input.cpp), XML to the
// drawable tree (paint servers, clip paths and masks are read in
// svg_paint_servers.cpp, text and images in svg_text_and_images.cpp).
// Styles are resolved per element from presentation attributes, the
// document's style sheets and `style`, in that order of precedence;
// references (`use`, paint servers, clips, masks, markers) are followed
// with a depth bound and a cycle check, and every node made counts against
// the tree's budget.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <pugixml.hpp>
#include <unordered_map>
#include <unordered_set>

#include "selvo/library/visualize/svg_parse.hpp"
#include "visualize/svg/svg_input.hpp"
#include "visualize/svg/svg_internal.hpp"
#include "visualize/svg/svg_reader.hpp"
#include "visualize/svg/svg_style.hpp"
#include "visualize/svg/svg_text.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::visualize::svg {

// Gzip data is accepted on its two leading bytes alone, so a true result says nothing about what
// is inside; parse_svg settles that later. Plain data needs the SVG namespace within its first
// kSniffLength bytes, so a declaration behind a longer prologue is not found. Empty input gives
// false.
bool is_svg_data(std::span<const std::uint8_t> data) {
  if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) return true;
  const std::string_view head(reinterpret_cast<const char*>(data.data()), std::min(data.size(), kSniffLength));
  return head.find("http://www.w3.org/2000/svg") != std::string_view::npos;
}

std::string_view failure_detail(ParseFailure::Kind kind) {
  switch (kind) {
    case ParseFailure::Kind::NotUtf8: return "file is not valid UTF-8";
    case ParseFailure::Kind::NotCompressed: return "file is not compressed correctly";
    case ParseFailure::Kind::TooLarge: return "file is too large";
    case ParseFailure::Kind::BadSize: return "width, height, or viewbox is invalid";
    // The XML case has no fixed text because parse_svg fills the failure's second field with a
    // positioned error for that kind and leaves it empty for the others.
    case ParseFailure::Kind::Xml: return "";
    case ParseFailure::Kind::TooDeep: return "elements are nested too deeply";
  }
  return "";
}

namespace {

using utils::unexpected;

// ---- The reader ------------------------------------------------------------------------

constexpr std::string_view kPresentation[] = {
    "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity", "stroke-linecap",
    "stroke-linejoin", "stroke-miterlimit", "stroke-dasharray", "stroke-dashoffset", "color", "opacity",
    "clip-path", "clip-rule", "mask", "display", "visibility", "font-family", "font-size", "font-weight",
    "font-style", "font-stretch", "text-anchor", "stop-color", "stop-opacity", "marker-start", "marker-mid",
    "marker-end", "marker", "transform", "font", "overflow"};

}  // namespace

// Accepts the two spellings of a local reference: `#a`, as a link attribute holds it, and
// `url(#a)` with optional quotes, as paint and clip properties hold it. Both give `a`. What does
// not begin with `#` once unwrapped, such as `none` or `other.svg#a`, gives an empty string, which
// callers take as no reference.
std::string reference_id(std::string_view text) {
  text = trim_svg_text(text);
  if (text.starts_with("url(")) {
    const std::size_t close = text.find(')');
    // Four is the length of `url(`. Text after the closing bracket is dropped here, so `url(#g)
    // red` yields `g`; parse_paint reads the remainder itself. Without a closing bracket the rest
    // of the text is used.
    text = trim_svg_text(text.substr(4, close == std::string_view::npos ? std::string_view::npos : close - 4));
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'')) text = text.substr(1, text.size() - 2);
  }
  if (!text.starts_with("#")) return {};
  return std::string(text.substr(1));
}

// Text that matches neither `none` nor the alignment shape returns the rule with its default
// members, so a missing attribute needs no special handling by callers.
AspectRule parse_aspect(std::string_view text) {
  AspectRule rule;
  text = trim_svg_text(text);
  if (text.starts_with("defer")) text = trim_svg_text(text.substr(5));
  if (text.starts_with("none")) {
    rule.none = true;
    return rule;
  }
  // The alignment word has a fixed layout: in `xMidYMax` the x is at 0, its word at 1 to 3, the Y
  // at 4 and its word at 5 to 7. The size check comes first so that the indexing stays inside the
  // text.
  if (text.size() >= 8 && text[0] == 'x' && text[4] == 'Y') {
    // The result counts halves of the free space to put before the content: 0 for Min, 1 for Mid,
    // 2 for Max. view_box_transform divides it by 2. An unknown word counts as Mid.
    auto axis = [](std::string_view word) { return word == "Min" ? 0 : word == "Mid" ? 1 : word == "Max" ? 2 : 1; };
    rule.x = axis(text.substr(1, 3));
    rule.y = axis(text.substr(5, 3));
    rule.slice = text.find("slice") != std::string_view::npos;
  }
  return rule;
}

// Maps the box onto a viewport of the given size. The box must have positive width and height,
// since both are divisors; callers check this first. In a then_after chain the last transform acts
// first, so the box corner is moved to the origin before scaling and aligning.
Affine view_box_transform(const SvgRect& box, const AspectRule& rule, double width, double height) {
  double sx = width / box.width, sy = height / box.height;
  if (rule.none) return Affine::scale(sx, sy).then_after(Affine::translate(-box.x, -box.y));
  // One scale serves both axes. A 100 by 50 box in a 200 by 200 viewport has sx 2 and sy 4.
  // Without slice s is 2, leaving 100 units of height, of which Mid puts 50 above. With slice s is
  // 4, and tx becomes (200 - 400) / 2 = -100, so the overflow is cut evenly.
  const double s = rule.slice ? std::max(sx, sy) : std::min(sx, sy);
  const double tx = (width - box.width * s) * rule.x / 2.0;
  const double ty = (height - box.height * s) * rule.y / 2.0;
  return Affine::translate(tx, ty).then_after(Affine::scale(s, s)).then_after(Affine::translate(-box.x, -box.y));
}

// Needs four readable numbers, otherwise the result is empty. Zero or negative sizes pass through,
// so a caller has to test width and height before handing the box to view_box_transform.
std::optional<SvgRect> parse_view_box(std::string_view text) {
  SvgCursor cursor(text);
  double v[4];
  for (double& item : v) {
    auto n = cursor.number();
    if (!n) return std::nullopt;
    item = *n;
    cursor.skip_separator();
  }
  return SvgRect{v[0], v[1], v[2], v[3]};
}

namespace {

// Transforms all four corners and takes their extremes, because under a rotation or skew two
// opposite corners no longer span the result. The answer is the axis-aligned box around the
// transformed rectangle, which can be larger than the content.
SvgRect transform_rect(const SvgRect& rect, const Affine& m) {
  double xs[4] = {rect.x, rect.x + rect.width, rect.x, rect.x + rect.width};
  double ys[4] = {rect.y, rect.y, rect.y + rect.height, rect.y + rect.height};
  for (int i = 0; i < 4; ++i) m.apply(xs[i], ys[i]);
  const double x0 = *std::min_element(xs, xs + 4), x1 = *std::max_element(xs, xs + 4);
  const double y0 = *std::min_element(ys, ys + 4), y1 = *std::max_element(ys, ys + 4);
  return {x0, y0, x1 - x0, y1 - y0};
}

// An empty optional means nothing drawn, not a rectangle at the origin. Keeping the two apart
// stops an empty child from stretching the union to (0, 0).
std::optional<SvgRect> union_rect(const std::optional<SvgRect>& a, const std::optional<SvgRect>& b) {
  if (!a) return b;
  if (!b) return a;
  const double x0 = std::min(a->x, b->x), y0 = std::min(a->y, b->y);
  const double x1 = std::max(a->x + a->width, b->x + b->width), y1 = std::max(a->y + a->height, b->y + b->height);
  return SvgRect{x0, y0, x1 - x0, y1 - y0};
}

std::optional<SvgRect> group_bounds(const Group& group);

// The bounds are in the coordinates of the node's parent: a child group's own transform is applied
// here, while group_bounds leaves out the transform of the group it is given. Stroke width does
// not enter, as a path reports the bounds of its geometry.
std::optional<SvgRect> node_bounds(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Path: return node.path->path.bounds();
    case Node::Kind::Image: return node.image->clip ? node.image->clip : node.image->view;
    case Node::Kind::Group: {
      auto inner = group_bounds(*node.group);
      if (!inner) return std::nullopt;
      return transform_rect(*inner, node.group->transform);
    }
  }
  return std::nullopt;
}

std::optional<SvgRect> group_bounds(const Group& group) {
  std::optional<SvgRect> total;
  for (const Node& child : group.children) total = union_rect(total, node_bounds(child));
  return total;
}

// False for NaN and infinities too.
bool within_extent(double value) { return std::fabs(value) <= kMaxExtent; }

}  // namespace

// Collects ids and style text in one walk that has to run before by_id or declared can give full
// answers. The walk uses its own stack instead of recursion, so deep nesting costs heap memory
// rather than call stack.
void Reader::index(const pugi::xml_node& root) {
  std::vector<pugi::xml_node> pending{root};
  std::string sheet;
  while (!pending.empty()) {
    const pugi::xml_node node = pending.back();
    pending.pop_back();
    const std::string_view id = node.attribute("id").value();
    // try_emplace keeps the first entry, so with duplicate ids the element earliest in the
    // document wins. This relies on the walk visiting nodes in document order.
    if (!id.empty()) ids_.try_emplace(id, node);
    if (std::string_view(node.name()) == "style") {
      for (const pugi::xml_node text : node.children()) {
        if (text.type() == pugi::node_pcdata || text.type() == pugi::node_cdata) sheet += text.value();
      }
      // The contents of all style elements are joined into one sheet, so rules keep their order
      // across elements. The line break keeps the last token of one element from running into the
      // first token of the next.
      sheet += '\n';
    }
    // Children are pushed from last to first because the stack hands them back reversed; the first
    // child is then visited next, which gives document order.
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
      if (child.type() == pugi::node_element) pending.push_back(child);
    }
  }
  parse_style_sheet(sheet, rules_);
}

// An unknown id gives a null pugixml node. It tests false and has an empty name, so callers can
// compare the name without a separate check.
pugi::xml_node Reader::by_id(std::string_view id) const {
  auto found = ids_.find(id);
  return found == ids_.end() ? pugi::xml_node() : found->second;
}

// Builds the element's declarations once and caches them by node identity. The list runs from
// weakest to strongest: presentation attributes, matching rules, then the `style` attribute.
// Readers depend on that order: property searches from the back and compute_style lets later
// entries overwrite earlier ones. The cache assumes that the document and the rules do not change
// afterwards.
const std::vector<Declaration>& Reader::declared(const pugi::xml_node& node) {
  auto found = declared_.find(node.internal_object());
  if (found != declared_.end()) return found->second;
  std::vector<Declaration> list;
  for (const pugi::xml_attribute attribute : node.attributes()) {
    const std::string_view name = attribute.name();
    // Attributes outside the list, such as `d` or `width`, are geometry or structure and must be
    // read from the node directly; property finds them only if a style sheet or `style` declares
    // them.
    if (std::find(std::begin(kPresentation), std::end(kPresentation), name) != std::end(kPresentation)) {
      list.push_back({std::string(name), std::string(trim_svg_text(attribute.value()))});
    }
  }
  for (const CssRule& rule : rules_) {
    if (rule_matches(rule.selector, node)) list.insert(list.end(), rule.declarations.begin(), rule.declarations.end());
  }
  parse_declarations(node.attribute("style").value(), list);
  return declared_.emplace(node.internal_object(), std::move(list)).first->second;
}

// Returns the strongest declaration on this element alone, without looking at its ancestors. That
// suits values which do not inherit, such as `opacity`, `clip-path`, `mask` and `display`. The
// view points into the cached list, so it stays usable after the call.
std::optional<std::string_view> Reader::property(const pugi::xml_node& node, std::string_view name) {
  const auto& list = declared(node);
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if (it->name == name) return std::string_view(it->value);
  }
  return std::nullopt;
}

namespace {

// A default PaintSpec stands for no paint, which is why `none` returns it untouched. currentColor
// is kept as a kind rather than turned into a color here, since `color` may be declared later in
// the same list.
PaintSpec parse_paint(std::string_view text, const PaintSpec& inherited) {
  text = trim_svg_text(text);
  PaintSpec spec;
  if (text == "none") return spec;
  if (text == "inherit") return inherited;
  if (text == "currentColor" || text == "currentcolor") {
    spec.kind = PaintSpec::Kind::CurrentColor;
    return spec;
  }
  if (text.starts_with("url(")) {
    spec.kind = PaintSpec::Kind::Url;
    spec.id = reference_id(text);
    const std::size_t close = text.find(')');
    // What follows the bracket is the paint to fall back on: `url(#g) red` stores id `g` with red
    // as fallback color. If the remainder is empty or unreadable, the fallback members keep their
    // defaults.
    const std::string_view rest = close == std::string_view::npos ? "" : trim_svg_text(text.substr(close + 1));
    if (rest == "currentColor") {
      spec.fallback = PaintSpec::Kind::CurrentColor;
    } else if (auto color = parse_svg_color(rest)) {
      spec.fallback = PaintSpec::Kind::Color;
      spec.fallback_color = *color;
    }
    return spec;
  }
  if (auto color = parse_svg_color(text)) {
    spec.kind = PaintSpec::Kind::Color;
    spec.color = *color;
    return spec;
  }
  return inherited;  // an unreadable paint keeps what was inherited
}

}  // namespace

// A percentage is scaled before clamping, so `50%` gives 0.5 and `150%` gives 1. Only text that
// does not start with a number yields the fallback; numbers out of range are clamped, not
// rejected.
double parse_opacity(std::string_view text, double fallback) {
  SvgCursor cursor(trim_svg_text(text));
  auto value = cursor.number();
  if (!value) return fallback;
  double v = *value;
  if (cursor.peek() == '%') v /= 100;
  return std::clamp(v, 0.0, 1.0);
}

// Starts from a full copy of the parent's style, so whatever the element does not declare is
// inherited. Entries are applied from weakest to strongest and the last readable one wins.
// Properties that must not inherit are absent here; they are looked up through property where they
// are used.
SvgStyle Reader::compute_style(const pugi::xml_node& node, const SvgStyle& parent) {
  SvgStyle style = parent;
  const auto& list = declared(node);
  // Font size first: em lengths of other properties depend on it.
  for (const Declaration& d : list) {
    if (d.name == "font-size") {
      if (auto len = parse_svg_length(d.value)) {
        // Relative sizes refer to the parent's font size, not to one set earlier in this loop.
        // With a parent size of 16, `1.5em` gives 24 and `120%` gives 19.2, even if a weaker
        // declaration has already changed style.font_size.
        if (len->unit == SvgLength::Unit::Em) style.font_size = len->value * parent.font_size;
        else if (len->unit == SvgLength::Unit::Ex) style.font_size = len->value * parent.font_size / 2;
        else if (len->unit == SvgLength::Unit::Percent) style.font_size = len->value * parent.font_size / 100;
        else style.font_size = len->value;
      } else if (d.value == "larger") {
        style.font_size = parent.font_size * 1.2;
      } else if (d.value == "smaller") {
        style.font_size = parent.font_size / 1.2;
      }
    }
  }
  for (const Declaration& d : list) {
    const std::string_view v = d.value;
    const std::string_view n = d.name;
    if (v == "inherit") continue;  // already inherited
    if (n == "fill") style.fill = parse_paint(v, parent.fill);
    else if (n == "stroke") style.stroke = parse_paint(v, parent.stroke);
    else if (n == "fill-opacity") style.fill_opacity = parse_opacity(v, 1);
    else if (n == "stroke-opacity") style.stroke_opacity = parse_opacity(v, 1);
    else if (n == "fill-rule") style.fill_rule = v == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
    else if (n == "clip-rule") style.clip_rule = v == "evenodd" ? FillRule::EvenOdd : FillRule::NonZero;
    else if (n == "stroke-width") {
      // The length keeps its unit and is resolved by length() when the path is built, because a
      // percentage depends on the viewport in force there. Negative or unreadable widths leave the
      // previous value in place.
      if (auto len = parse_svg_length(v); len && len->value >= 0) style.stroke_width = *len;
    } else if (n == "stroke-linecap") {
      style.cap = v == "round" ? LineCap::Round : v == "square" ? LineCap::Square : LineCap::Butt;
    } else if (n == "stroke-linejoin") {
      style.join = v == "round" ? LineJoin::Round : v == "bevel" ? LineJoin::Bevel : LineJoin::Miter;
    } else if (n == "stroke-miterlimit") {
      SvgCursor cursor(v);
      // A limit below 1 is ignored and the value from before this declaration stays.
      if (auto m = cursor.number(); m && *m >= 1) style.miter_limit = *m;
    } else if (n == "stroke-dasharray") {
      // The inherited pattern is cleared first, so a new declaration replaces it rather than
      // adding to it. An empty list means a solid line.
      style.dash.clear();
      if (v != "none") {
        std::string_view rest = v;
        while (!rest.empty()) {
          std::size_t end = rest.find_first_of(", ");
          const std::string_view item = rest.substr(0, end);
          // Separators may be commas, spaces or both, so `5, 3` yields an empty item between the
          // comma and the space. Such items are skipped instead of counting as errors.
          if (!trim_svg_text(item).empty()) {
            auto len = parse_svg_length(item);
            // One negative or unreadable entry discards the whole pattern, including entries
            // already read, and the line becomes solid.
            if (!len || len->value < 0) {
              style.dash.clear();
              break;
            }
            style.dash.push_back(*len);
          }
          if (end == std::string_view::npos) break;
          rest = rest.substr(end + 1);
        }
      }
    } else if (n == "stroke-dashoffset") {
      if (auto len = parse_svg_length(v)) style.dash_offset = *len;
    } else if (n == "color") {
      if (auto c = parse_svg_color(v)) style.color = *c;
    } else if (n == "font-family") {
      style.font_family = std::string(v);
    } else if (n == "font-weight") {
      // Relative weights are simplified to fixed ones: `bolder` is 700 and `lighter` is 400,
      // whatever the parent's weight is.
      if (v == "bold" || v == "bolder") style.font.weight.number = 700;
      else if (v == "normal" || v == "lighter") style.font.weight.number = 400;
      else if (SvgCursor c(v); auto w = c.number()) {
        // Clamping comes before the cast, so a huge or negative number cannot fall outside the
        // 16-bit range during conversion.
        style.font.weight.number = static_cast<std::uint16_t>(std::clamp(*w, 100.0, 900.0));
      }
    } else if (n == "font-style") {
      style.font.style = v == "italic" ? FontStyle::Italic : v == "oblique" ? FontStyle::Oblique : FontStyle::Normal;
    } else if (n == "font-stretch") {
      static constexpr std::pair<std::string_view, std::uint16_t> kStretch[] = {
          {"ultra-condensed", 500}, {"extra-condensed", 625}, {"condensed", 750}, {"semi-condensed", 875},
          {"normal", 1000}, {"semi-expanded", 1125}, {"expanded", 1250}, {"extra-expanded", 1500},
          {"ultra-expanded", 2000}};
      for (const auto& [name, value] : kStretch) {
        // Keywords alone are matched; other text, percentages included, leaves the inherited
        // stretch as it is.
        if (v == name) style.font.stretch.thousandths = value;
      }
    } else if (n == "text-anchor") {
      style.anchor = v == "middle" ? TextAnchor::Middle : v == "end" ? TextAnchor::End : TextAnchor::Start;
    } else if (n == "visibility") {
      // Every value other than `visible` hides, so `collapse` acts like `hidden`. The flag is
      // inherited but a child can turn it on again, which is why hidden groups are still walked
      // and the test sits in path_node.
      style.visible = v == "visible";
    } else if (n == "marker-start" || n == "marker") {
      // `none` has no leading `#`, so reference_id turns it into an empty id, which add_markers
      // reads as no marker. The `marker` shorthand sets all three positions; a later specific
      // declaration can still replace one of them.
      style.marker_start = reference_id(v);
      if (n == "marker") style.marker_mid = style.marker_end = style.marker_start;
    } else if (n == "marker-mid") {
      style.marker_mid = reference_id(v);
    } else if (n == "marker-end") {
      style.marker_end = reference_id(v);
    }
  }
  return style;
}

// Turns a length into user units. Axis 0 takes percentages of the viewport width, axis 1 of its
// height, and other values of the root mean square of both, for lengths without a direction. In a
// 300 by 400 viewport, 10% is 30, 40 or about 35.4. The innermost entry of viewports_ is used, so
// the result depends on where in the walk the call is made.
double Reader::length(const SvgLength& value, const SvgStyle& style, int axis) const {
  switch (value.unit) {
    case SvgLength::Unit::None:
    case SvgLength::Unit::Px: return value.value;
    case SvgLength::Unit::Em: return value.value * style.font_size;
    case SvgLength::Unit::Ex: return value.value * style.font_size / 2;
    case SvgLength::Unit::Percent: {
      const Viewport vp = viewports_.empty() ? Viewport{} : viewports_.back();
      const double base = axis == 0   ? vp.width
                          : axis == 1 ? vp.height
                                      : std::sqrt((vp.width * vp.width + vp.height * vp.height) / 2);
      return value.value * base / 100;
    }
  }
  return value.value;
}

// The fallback is returned as given, with no unit applied. Callers use this to pass -1 as a mark
// for a missing value, or the size of the enclosing viewport.
double Reader::length_attr(const pugi::xml_node& node, const char* name, const SvgStyle& style, int axis,
                           double fallback) {
  const pugi::xml_attribute attribute = node.attribute(name);
  if (!attribute) return fallback;
  auto len = parse_svg_length(attribute.value());
  if (!len) return fallback;
  return length(*len, style, axis);
}

// Gives the geometry of a basic shape in the element's own coordinates. An empty result means that
// there is nothing to draw, through a missing size, too few points or an element name that is not
// a shape.
std::optional<PathData> Reader::shape_path(const pugi::xml_node& node, const SvgStyle& style) {
  const std::string_view name = node.name();
  SvgPathBuilder builder;
  if (name == "path") {
    PathData data = parse_path_data(node.attribute("d").value());
    // A single segment can at most place the pen, so at least two are needed for something
    // drawable.
    if (data.segments.size() < 2) return std::nullopt;
    return data;
  }
  if (name == "rect") {
    const double x = length_attr(node, "x", style, 0), y = length_attr(node, "y", style, 1);
    const double w = length_attr(node, "width", style, 0), h = length_attr(node, "height", style, 1);
    // The negated comparison also rejects NaN, which `w <= 0 || h <= 0` would let through.
    if (!(w > 0 && h > 0)) return std::nullopt;
    // The -1 fallback marks a radius as not given, which differs from an explicit 0. With `rx` 5
    // alone, ry becomes 5 too; with `rx` 5 and `ry` 0, ry stays 0 and the corners are square.
    double rx = length_attr(node, "rx", style, 0, -1), ry = length_attr(node, "ry", style, 1, -1);
    if (rx < 0 && ry < 0) rx = ry = 0;
    else if (rx < 0) rx = ry;
    else if (ry < 0) ry = rx;
    // Capping comes after the missing radius has been copied, and separately per axis. A rect 10
    // wide and 40 high with `rx` 8 has both radii at 8 first, then rx is cut to 5 while ry stays
    // 8.
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx > 0 && ry > 0) {
      constexpr double k = 0.5522847498307936;
      builder.move_to(x + rx, y);
      builder.line_to(x + w - rx, y);
      builder.cubic_to(x + w - rx + k * rx, y, x + w, y + ry - k * ry, x + w, y + ry);
      builder.line_to(x + w, y + h - ry);
      builder.cubic_to(x + w, y + h - ry + k * ry, x + w - rx + k * rx, y + h, x + w - rx, y + h);
      builder.line_to(x + rx, y + h);
      builder.cubic_to(x + rx - k * rx, y + h, x, y + h - ry + k * ry, x, y + h - ry);
      builder.line_to(x, y + ry);
      builder.cubic_to(x, y + ry - k * ry, x + rx - k * rx, y, x + rx, y);
    } else {
      builder.move_to(x, y);
      builder.line_to(x + w, y);
      builder.line_to(x + w, y + h);
      builder.line_to(x, y + h);
    }
    builder.close();
    return std::move(builder).finish();
  }
  if (name == "circle" || name == "ellipse") {
    const double cx = length_attr(node, "cx", style, 0), cy = length_attr(node, "cy", style, 1);
    double rx = 0, ry = 0;
    if (name == "circle") {
      // Axis 2 is chosen because a radius has no direction; a percentage refers to the viewport's
      // mean size.
      rx = ry = length_attr(node, "r", style, 2);
    } else {
      rx = length_attr(node, "rx", style, 0, -1);
      ry = length_attr(node, "ry", style, 1, -1);
      // A missing radius takes the value of the other. If neither is given both stay at -1, and
      // the check below drops the ellipse.
      if (rx < 0) rx = ry;
      if (ry < 0) ry = rx;
    }
    if (!(rx > 0 && ry > 0)) return std::nullopt;
    svg_push_ellipse(builder, cx, cy, rx, ry);
    return std::move(builder).finish();
  }
  if (name == "line") {
    builder.move_to(length_attr(node, "x1", style, 0), length_attr(node, "y1", style, 1));
    builder.line_to(length_attr(node, "x2", style, 0), length_attr(node, "y2", style, 1));
    return std::move(builder).finish();
  }
  if (name == "polyline" || name == "polygon") {
    SvgCursor cursor(node.attribute("points").value());
    bool first = true;
    while (true) {
      auto x = cursor.number();
      cursor.skip_separator();
      auto y = cursor.number();
      cursor.skip_separator();
      // Reading stops at the first incomplete pair, so `0,0 10,0 5` keeps two points and drops the
      // lone 5. Points read before bad text are kept.
      if (!x || !y) break;
      if (first) builder.move_to(*x, *y);
      else builder.line_to(*x, *y);
      first = false;
    }
    if (name == "polygon") builder.close();
    PathData data = std::move(builder).finish();
    if (data.segments.size() < 2) return std::nullopt;
    return data;
  }
  return std::nullopt;
}

// Turns geometry plus style into a drawable node, or nothing if the shape is hidden or ends up
// with neither fill nor stroke. The node is counted only once it is certain to be made, so
// discarded shapes do not use up the budget.
std::optional<Node> Reader::path_node(PathData path, const SvgStyle& style) {
  if (!style.visible) return std::nullopt;
  auto out = std::make_shared<PathNode>();
  // The box covers the geometry without the stroke, and fill and stroke paints are both resolved
  // against it. It must be taken before the path is moved into the node.
  const std::optional<SvgRect> bbox = path.bounds();
  out->fill = resolve_paint(style.fill, style.fill_opacity, style, bbox);
  out->fill_rule = style.fill_rule;
  const double width = length(style.stroke_width, style, 2);
  if (width > 0) {
    if (auto paint = resolve_paint(style.stroke, style.stroke_opacity, style, bbox)) {
      SvgStroke stroke;
      stroke.paint = std::move(*paint);
      stroke.width = width;
      stroke.cap = style.cap;
      stroke.join = style.join;
      stroke.miter_limit = style.miter_limit;
      double sum = 0;
      for (const SvgLength& len : style.dash) {
        stroke.dash.push_back(length(len, style, 2));
        sum += stroke.dash.back();
      }
      if (stroke.dash.size() % 2 == 1) stroke.dash.insert(stroke.dash.end(), stroke.dash.begin(), stroke.dash.end());
      // A pattern whose lengths add up to zero would never advance along the path, so it is
      // dropped and the line is drawn solid.
      if (!(sum > 0)) stroke.dash.clear();
      stroke.dash_offset = length(style.dash_offset, style, 2);
      out->stroke = std::move(stroke);
    }
  }
  if (!out->fill && !out->stroke) return std::nullopt;
  out->path = std::move(path);
  count_node();
  Node node;
  node.kind = Node::Kind::Path;
  node.path = std::move(out);
  return node;
}

namespace {

// The places and directions of a path's vertices, for markers.
struct Vertex {
  SvgPoint at;
  double in = 0, out = 0;  // angles in radians
};

// Lists the vertices with the direction arriving at and leaving each one. The first segment has to
// be a Move, because the other kinds write to the last vertex in the list.
std::vector<Vertex> path_vertices(const PathData& path) {
  std::vector<Vertex> vertices;
  SvgPoint current, start;
  std::size_t start_index = 0;
  auto angle = [](SvgPoint a, SvgPoint b) { return std::atan2(b.y - a.y, b.x - a.x); };
  for (const Segment& segment : path.segments) {
    switch (segment.kind) {
      case Segment::Kind::Move:
        current = start = segment.p[0];
        start_index = vertices.size();
        vertices.push_back({current, 0, 0});
        break;
      case Segment::Kind::Line: {
        const double a = angle(current, segment.p[0]);
        vertices.back().out = a;
        // The first vertex of a subpath has nothing arriving, so its incoming angle is set to the
        // outgoing one. Averaging the two in add_markers then gives the plain direction of the
        // first segment.
        if (vertices.size() - 1 == start_index) vertices.back().in = a;
        // The outgoing angle starts equal to the incoming one and is overwritten if another
        // segment follows. The last vertex of an open subpath thus keeps the direction of its
        // final segment.
        vertices.push_back({segment.p[0], a, a});
        current = segment.p[0];
        break;
      }
      case Segment::Kind::Cubic: {
        SvgPoint c1 = segment.p[0], c2 = segment.p[1];
        // A control point lying on its end point gives no direction, so the other control point
        // stands in for it. For a curve from (0,0) with controls (0,0) and (5,5) to (10,0), the
        // outgoing direction is taken towards (5,5), not from a zero-length vector.
        if (c1.x == current.x && c1.y == current.y) c1 = c2;
        if (c2.x == segment.p[2].x && c2.y == segment.p[2].y) c2 = c1;
        const double a = angle(current, c1);
        vertices.back().out = a;
        if (vertices.size() - 1 == start_index) vertices.back().in = a;
        const double b = angle(c2, segment.p[2]);
        vertices.push_back({segment.p[2], b, b});
        current = segment.p[2];
        break;
      }
      case Segment::Kind::Close: {
        const double a = angle(current, start);
        vertices.back().out = a;
        // Closing adds a vertex at the start point that arrives along the closing edge and leaves
        // along the first segment, so a marker there is turned to the middle of that corner.
        vertices.push_back({start, a, vertices[start_index].out});
        current = start;
        break;
      }
    }
  }
  return vertices;
}

}  // namespace

// Places copies of the referenced marker elements on the path's vertices, appending them to the
// group that already holds the path node, so they are drawn after it. Shapes such as rect and
// circle take no markers.
void Reader::add_markers(const pugi::xml_node& node, const PathData& path, const SvgStyle& style, Group& out) {
  const std::string_view name = node.name();
  if (name != "path" && name != "line" && name != "polyline" && name != "polygon") return;
  if (style.marker_start.empty() && style.marker_mid.empty() && style.marker_end.empty()) return;
  const std::vector<Vertex> vertices = path_vertices(path);
  if (vertices.empty()) return;
  const double stroke_width = length(style.stroke_width, style, 2);
  auto place = [&](const std::string& id, const Vertex& vertex, bool start) {
    if (id.empty()) return;
    const pugi::xml_node marker = by_id(id);
    if (!marker || std::string_view(marker.name()) != "marker") return;
    // Registers the marker as being followed until this lambda returns. A marker whose content
    // refers back to itself then fails the check on the inner visit, which ends the recursion.
    const Following follow(active_, marker);
    if (!follow.ok()) return;
    // Lengths on the marker element are resolved with a default style, so `em` values do not
    // depend on the font size of the shape that carries the marker.
    const SvgStyle plain;
    const double w = length_attr(marker, "markerWidth", plain, 0, 3);
    const double h = length_attr(marker, "markerHeight", plain, 1, 3);
    if (!(w > 0 && h > 0)) return;
    const std::string_view orient = marker.attribute("orient").value();
    double angle = 0;
    if (orient == "auto" || orient == "auto-start-reverse") {
      double bisector = vertex.in;
      // The angle lies halfway between both directions. The difference is first brought into the
      // range of -180 to 180 degrees so that the short way round is taken: arriving at 170 and
      // leaving at -170 gives -340, wrapped to 20, hence 180. A plain average would give 0,
      // pointing backwards.
      double diff = vertex.out - vertex.in;
      while (diff > std::numbers::pi) diff -= 2 * std::numbers::pi;
      while (diff < -std::numbers::pi) diff += 2 * std::numbers::pi;
      bisector += diff / 2;
      angle = bisector;
      if (start && orient == "auto-start-reverse") angle += std::numbers::pi;
    } else {
      SvgCursor cursor(orient);
      // A missing or unreadable `orient` counts as 0 degrees.
      angle = cursor.number().value_or(0) * std::numbers::pi / 180;
    }
    // Unless the marker asks for user space, its size is multiplied by the stroke width, so a 3 by
    // 3 marker on a line of width 2 covers 6 by 6 units.
    const double scale = std::string_view(marker.attribute("markerUnits").value()) == "userSpaceOnUse" ? 1 : stroke_width;
    auto group = std::make_shared<Group>();
    // Read from the right: the marker is scaled, then rotated, then moved to the vertex. Another
    // order would rotate or scale the vertex position as well.
    Affine m = Affine::translate(vertex.at.x, vertex.at.y)
                   .then_after(Affine{std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0})
                   .then_after(Affine::scale(scale, scale));
    Affine view;
    const auto box = parse_view_box(marker.attribute("viewBox").value());
    if (box && box->width > 0 && box->height > 0) {
      view = view_box_transform(*box, parse_aspect(marker.attribute("preserveAspectRatio").value()), w, h);
    }
    double rx = length_attr(marker, "refX", plain, 0), ry = length_attr(marker, "refY", plain, 1);
    double vx = rx, vy = ry;
    // The reference point is given in view box coordinates and has to be carried into those of the
    // marker's viewport before it is subtracted. With a `viewBox` of 0 0 10 10, size 3 by 3 and
    // `refX` 5, the offset is 1.5.
    view.apply(vx, vy);
    m = m.then_after(Affine::translate(-vx, -vy));
    group->transform = m;
    // The marker is clipped to its viewport unless `overflow` is `visible`, either as an attribute
    // or through a style declaration.
    if (std::string_view(marker.attribute("overflow").value()) != "visible" &&
        property(marker, "overflow").value_or("hidden") != "visible") {
      auto clip = std::make_shared<ClipPath>();
      SvgPathBuilder rect;
      rect.move_to(0, 0);
      rect.line_to(w, 0);
      rect.line_to(w, h);
      rect.line_to(0, h);
      rect.close();
      clip->shapes.push_back({std::move(rect).finish(), FillRule::NonZero, Affine{}});
      group->clip = std::move(clip);
    }
    // Two groups are needed because the clip rectangle is in viewport units, 0 to w and 0 to h,
    // while the content is in view box units. The outer group carries placement and clip, the
    // inner one the view box mapping.
    auto inner = std::make_shared<Group>();
    inner->transform = view;
    // The content inherits from the marker element and the initial style, not from the shape that
    // uses it, so the shape's fill does not leak into its markers.
    convert_children(marker, compute_style(marker, SvgStyle{}), *inner);
    count_node();
    group->children.push_back({Node::Kind::Group, std::move(inner), nullptr, nullptr});
    count_node();
    out.children.push_back({Node::Kind::Group, std::move(group), nullptr, nullptr});
  };
  place(style.marker_start, vertices.front(), true);
  // Writing the bound as `i + 1 < size` avoids an unsigned underflow. A path with two vertices
  // gets no middle markers, and one with a single vertex gets just the start marker.
  for (std::size_t i = 1; i + 1 < vertices.size(); ++i) place(style.marker_mid, vertices[i], false);
  if (vertices.size() > 1) place(style.marker_end, vertices.back(), false);
}

namespace {

constexpr std::string_view kDrawn[] = {"g", "a", "switch", "svg", "use", "path", "rect", "circle",
                                       "ellipse", "line", "polyline", "polygon", "image", "text"};

// Whether an element of this name is drawn (or holds drawn elements); the
// reader skips every other kind.
bool is_drawn(std::string_view name) {
  return std::find(std::begin(kDrawn), std::end(kDrawn), name) != std::end(kDrawn);
}

}  // namespace

// Estimates how many nodes an element would become with its references expanded, without building
// them. A `g` with three paths counts 4, a `use` of it 5, and a `g` holding two such uses 11.
// Results are kept per element, so chains that double at each step are counted in little time
// although their expansion would be huge.
std::size_t Reader::expansion(const pugi::xml_node& node, std::size_t uses) {
  // Sums are capped one above the limit: enough to be recognized as too large, and small enough
  // that further additions cannot overflow.
  constexpr std::size_t kSaturated = kMaxTreeNodes + 1;
  constexpr std::size_t kUnderWay = static_cast<std::size_t>(-1);
  const std::string_view name = node.name();
  if (!is_drawn(name)) return 0;
  if (property(node, "display") == std::optional<std::string_view>("none")) return 0;
  const auto [entry, fresh] = expansions_.try_emplace(node.internal_object(), kUnderWay);
  // An entry still marked as under way means that the walk has come back to an element it is
  // inside of. The cycle adds 0, which ends the recursion; the build leaves such references out
  // too.
  if (!fresh) return entry->second == kUnderWay ? 0 : entry->second;
  std::size_t total = 1;
  if (name == "g" || name == "a" || name == "svg") {
    total += children_expansion(node, uses);
  } else if (name == "switch") {
    // The build stops at the first drawn child it may take.
    for (const pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element || child.attribute("requiredExtensions")) continue;
      if (!is_drawn(child.name())) continue;
      const Descent down(depth_);
      total += expansion(child, uses);
      break;
    }
  } else if (name == "use" && uses < kMaxReferenceDepth) {
    // Past the reference depth the build leaves copies out; counting less
    // there only defers the refusal to the node budget.
    const pugi::xml_node target = by_id(reference_id(href_of(node)));
    const std::string_view target_name = target.name();
    if (target_name == "symbol" || target_name == "svg") {
      // The target's children are counted directly, with 1 for the group that wraps them,
      // mirroring how convert_element expands a symbol.
      total += 1 + children_expansion(target, uses + 1);
    } else if (target) {
      const Descent down(depth_);
      total += expansion(target, uses + 1);
    }
  }
  // The map may have grown meanwhile: look the entry up again.
  return expansions_[node.internal_object()] = std::min(total, kSaturated);
}

std::size_t Reader::children_expansion(const pugi::xml_node& node, std::size_t uses) {
  // Counted as the build counts them: children one level below.
  const Descent down(depth_);
  std::size_t total = 0;
  for (const pugi::xml_node child : node.children()) {
    // The cap is applied after each child rather than at the end, so the running sum stays bounded
    // however many children there are.
    if (child.type() == pugi::node_element) total = std::min(total + expansion(child, uses), kMaxTreeNodes + 1);
  }
  return total;
}

void Reader::convert_children(const pugi::xml_node& node, const SvgStyle& style, Group& out) {
  for (const pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element) convert_element(child, style, out);
  }
}

// Converts one element and its subtree and appends the result to `out`. Content is gathered in a
// temporary group first; transform, opacity, clip and mask are attached to it, and the group is
// kept only if it carries one of them. An early return drops the element altogether, since nothing
// has reached `out` yet.
void Reader::convert_element(const pugi::xml_node& node, const SvgStyle& parent, Group& out,
                             std::optional<Affine> extra) {
  const std::string_view name = node.name();
  if (!is_drawn(name)) return;
  // The test comes before styles and children are handled, so `display` none removes the whole
  // subtree. Unlike `visibility`, a descendant cannot undo it.
  if (property(node, "display") == std::optional<std::string_view>("none")) return;
  const Descent down(depth_);
  const SvgStyle style = compute_style(node, parent);

  auto group = std::make_shared<Group>();
  group->transform = parse_transform(node.attribute("transform").value()).value_or(Affine{});
  if (const auto t = property(node, "transform"); t && !node.attribute("transform")) {
    group->transform = parse_transform(*t).value_or(Affine{});
  }
  // The extra transform acts on the content before the element's own transform does.
  if (extra) group->transform = group->transform.then_after(*extra);
  if (auto opacity = property(node, "opacity")) group->opacity = parse_opacity(*opacity, 1);

  bool pushed_viewport = false;
  if (name == "g" || name == "a") {
    convert_children(node, style, *group);
  } else if (name == "switch") {
    for (const pugi::xml_node child : node.children()) {
      if (child.type() != pugi::node_element || child.attribute("requiredExtensions")) continue;
      const std::size_t before = group->children.size();
      convert_element(child, style, *group);
      // The first child with a drawable name ends the switch even if it produced nothing, for
      // instance because it is hidden. Names that are not drawn, such as `title`, are passed over.
      // expansion picks its child by the same tests.
      if (group->children.size() > before || is_drawn(child.name())) break;
    }
  } else if (name == "svg") {
    // A nested viewport.
    const double x = length_attr(node, "x", style, 0), y = length_attr(node, "y", style, 1);
    // A missing size takes that of the enclosing viewport, which has to be read before the new
    // viewport is pushed below.
    const double w = length_attr(node, "width", style, 0, viewports_.empty() ? 100 : viewports_.back().width);
    const double h = length_attr(node, "height", style, 1, viewports_.empty() ? 100 : viewports_.back().height);
    if (!(w > 0 && h > 0)) return;
    Affine inner = Affine::translate(x, y);
    const auto box = parse_view_box(node.attribute("viewBox").value());
    if (box && box->width > 0 && box->height > 0) {
      inner = inner.then_after(view_box_transform(*box, parse_aspect(node.attribute("preserveAspectRatio").value()), w, h));
      // With a view box, percentages inside refer to the box's size, because the content is laid
      // out in box units and scaled afterwards. The entry must be popped again after the children,
      // or later siblings would resolve against it.
      viewports_.push_back({box->width, box->height});
    } else {
      viewports_.push_back({w, h});
    }
    pushed_viewport = true;
    // The clip is the viewport rectangle in the coordinates outside the nested svg, so it sits on
    // a holder above the group that maps the view box. The outer group's own clip slot stays free
    // for a `clip-path` on the element.
    auto clip = std::make_shared<ClipPath>();
    SvgPathBuilder rect;
    rect.move_to(x, y);
    rect.line_to(x + w, y);
    rect.line_to(x + w, y + h);
    rect.line_to(x, y + h);
    rect.close();
    clip->shapes.push_back({std::move(rect).finish(), FillRule::NonZero, Affine{}});
    auto content = std::make_shared<Group>();
    content->transform = inner;
    convert_children(node, style, *content);
    auto holder = std::make_shared<Group>();
    holder->clip = std::move(clip);
    holder->children.push_back({Node::Kind::Group, std::move(content), nullptr, nullptr});
    count_node();
    group->children.push_back({Node::Kind::Group, std::move(holder), nullptr, nullptr});
  } else if (name == "use") {
    const pugi::xml_node target = by_id(reference_id(href_of(node)));
    if (!target) return;
    const Following follow(active_, target);
    if (!follow.ok()) return;  // a cycle or too deep: left out
    // An ancestor of the use element cannot be its target either.
    for (pugi::xml_node up = node.parent(); up; up = up.parent()) {
      // Expanding an ancestor would reach this same element again. The reference guard does not
      // notice this on the first visit, as the ancestor was entered as an ordinary child and not
      // through a reference.
      if (up == target) return;
    }
    // Copies of copies grow geometrically from a small file: refuse them
    // from their count, before building any of them.
    if (copying_ == 0) {
      copied_ += expansion(node);
      if (copied_ > kMaxTreeNodes) throw TooLargeSignal{};
    }
    // The counter is lowered by a destructor because this branch can be left by an early return or
    // an exception as well as at its end.
    struct Nested {
      std::size_t& depth;
      explicit Nested(std::size_t& d) : depth(++d) {}
      ~Nested() { --depth; }
      Nested(const Nested&) = delete;
      Nested& operator=(const Nested&) = delete;
    } const nested(copying_);
    const double x = length_attr(node, "x", style, 0), y = length_attr(node, "y", style, 1);
    const Affine shift = Affine::translate(x, y);
    const std::string_view target_name = target.name();
    if (target_name == "symbol" || target_name == "svg") {
      // The size on the `use` element comes first, then the one on the target, then 100.
      const double w = length_attr(node, "width", style, 0, length_attr(target, "width", style, 0, 100));
      const double h = length_attr(node, "height", style, 1, length_attr(target, "height", style, 1, 100));
      if (!(w > 0 && h > 0)) return;
      auto content = std::make_shared<Group>();
      content->transform = shift;
      const auto box = parse_view_box(target.attribute("viewBox").value());
      if (box && box->width > 0 && box->height > 0) {
        // The view box is mapped first and the result is shifted by the `x` and `y` of the `use`.
        // Without a usable view box the shift alone remains.
        content->transform = shift.then_after(
            view_box_transform(*box, parse_aspect(target.attribute("preserveAspectRatio").value()), w, h));
      }
      const SvgStyle target_style = compute_style(target, style);
      convert_children(target, target_style, *content);
      count_node();
      group->children.push_back({Node::Kind::Group, std::move(content), nullptr, nullptr});
    } else {
      convert_element(target, style, *group, std::nullopt);
      // The shift belongs inside the element's own transform, so it acts first: with `scale(2)`
      // and `x` 10, the copy lands 20 units to the right.
      if (!shift.is_identity()) group->transform = group->transform.then_after(shift);
    }
  } else if (name == "image") {
    if (auto made = image_node(node, style)) group->children.push_back(std::move(*made));
  } else if (name == "text") {
    text_element(node, style, *group);
  } else {
    auto path = shape_path(node, style);
    if (!path) return;
    // The path is copied here rather than moved, because add_markers still needs it on the next
    // line.
    if (auto made = path_node(*path, style)) group->children.push_back(std::move(*made));
    add_markers(node, *path, style, *group);
  }
  // The viewport is popped before clip and mask are resolved, so those percentages refer to the
  // surroundings of the element, not to its inside.
  if (pushed_viewport) viewports_.pop_back();
  // An element without drawable content is dropped here, before clip and mask are looked up for
  // it.
  if (group->children.empty()) return;

  // Finding the bounds walks the whole subtree, so this is done just for elements that declare a
  // clip or mask. The box is in the element's own coordinates, before its transform.
  const std::optional<SvgRect> bbox = (property(node, "clip-path") || property(node, "mask"))
                                          ? group_bounds(*group)
                                          : std::nullopt;
  if (auto clip = property(node, "clip-path")) {
    const std::string id = reference_id(*clip);
    const pugi::xml_node target = by_id(id);
    // Three outcomes are possible: a clipPath is applied, an id that leads nowhere hides the
    // element, and a reference to another kind of element is ignored. Masks are treated the same
    // way below.
    if (!id.empty() && target && std::string_view(target.name()) == "clipPath") {
      group->clip = clip_path(target, style, bbox);
      if (!group->clip) return;  // a clip that refers to itself hides the element
    } else if (!id.empty() && !target) {
      return;  // a link to nothing hides the element
    }
  }
  if (auto mask_ref = property(node, "mask")) {
    const std::string id = reference_id(*mask_ref);
    const pugi::xml_node target = by_id(id);
    if (!id.empty() && target && std::string_view(target.name()) == "mask") {
      group->mask = mask(target, style, bbox);
      if (!group->mask || !group->mask->content) return;
    } else if (!id.empty() && !target) {
      return;
    }
  }
  // A plain element needs no group of its own.
  if (group->transform.is_identity() && group->opacity == 1 && !group->clip && !group->mask) {
    // Moving the children up keeps the tree shallow and saves a counted node. It is valid only
    // while the group changes nothing, so a new group-level effect has to be added to the
    // condition above.
    for (Node& child : group->children) out.children.push_back(std::move(child));
    return;
  }
  count_node();
  out.children.push_back({Node::Kind::Group, std::move(group), nullptr, nullptr});
}

// Works out the drawing's size and sets up the outermost viewport before any child is converted,
// as percentages in the children need it. The root does not pass through convert_element, so its
// style and opacity are taken over here.
utils::Expected<std::shared_ptr<const Tree>, ParseFailure> Reader::read(const pugi::xml_node& root) {
  const SvgStyle initial;
  const SvgStyle style = compute_style(root, initial);
  const auto box_attr = root.attribute("viewBox");
  std::optional<SvgRect> box;
  if (box_attr) {
    box = parse_view_box(box_attr.value());
    // A `viewBox` that is present but unusable fails the whole document, whereas nested ones are
    // simply ignored: the drawing's size may depend on this one.
    if (!box || !(box->width > 0 && box->height > 0) || !within_extent(box->x) || !within_extent(box->y) ||
        !within_extent(box->width) || !within_extent(box->height)) {
      return unexpected(ParseFailure{ParseFailure::Kind::BadSize, {}});
    }
  }
  // A missing or unreadable size counts as not given, so the rules below fill it in. A percentage
  // refers to the view box: `50%` with a box 200 wide gives 100.
  auto read_size = [&](const char* name, double box_size) -> std::optional<double> {
    const pugi::xml_attribute attribute = root.attribute(name);
    if (!attribute) return std::nullopt;
    auto len = parse_svg_length(attribute.value());
    if (!len) return std::nullopt;
    if (len->unit == SvgLength::Unit::Percent) return box_size * len->value / 100;
    if (len->unit == SvgLength::Unit::Em) return len->value * style.font_size;
    if (len->unit == SvgLength::Unit::Ex) return len->value * style.font_size / 2;
    return len->value;
  };
  const double box_w = box ? box->width : 100, box_h = box ? box->height : 100;
  std::optional<double> width = read_size("width", box_w);
  std::optional<double> height = read_size("height", box_h);
  // A single given side takes the other from the proportions of the box: with a `viewBox` of 0 0
  // 200 100 and width 400, the height becomes 200. With neither side given the box size is used,
  // and without a box 100 by 100.
  if (box && width && !height) height = *width * box->height / box->width;
  if (box && height && !width) width = *height * box->width / box->height;
  const double w = width.value_or(box_w), h = height.value_or(box_h);
  // The sizes are checked after they have been derived, so an extreme ratio between box and width
  // is caught too. The negated comparison also rejects NaN.
  if (!(w > 0 && h > 0) || !within_extent(w) || !within_extent(h)) {
    return unexpected(ParseFailure{ParseFailure::Kind::BadSize, {}});
  }
  auto tree = std::make_shared<Tree>();
  tree->width = w;
  tree->height = h;
  if (box) {
    tree->root.transform = view_box_transform(*box, parse_aspect(root.attribute("preserveAspectRatio").value()), w, h);
    viewports_.push_back({box->width, box->height});
  } else {
    viewports_.push_back({w, h});
  }
  if (auto opacity = property(root, "opacity")) tree->root.opacity = parse_opacity(*opacity, 1);
  convert_children(root, style, tree->root);
  tree->node_count = nodes_;
  return std::shared_ptr<const Tree>(std::move(tree));
}

// Runs the checks from cheap to costly: decompression, encoding, XML, element count and root name,
// then the conversion. Failures deep inside the recursive reader arrive as the two signal
// exceptions and are turned into ordinary results here, so they do not reach the caller.
utils::Expected<std::shared_ptr<const Tree>, ParseFailure> parse_svg(std::span<const std::uint8_t> data,
                                                                     SvgCallbacks* callbacks) {
  try {
    // Declared outside the branch because `text` views into it for the rest of the function when
    // the input is compressed.
    std::string inflated;
    std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (data.size() >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
      auto made = inflate_svgz(data);
      if (!made) return unexpected(ParseFailure{ParseFailure::Kind::NotCompressed, {}});
      inflated = std::move(*made);
      text = inflated;
    }
    if (validate_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
      return unexpected(ParseFailure{ParseFailure::Kind::NotUtf8, {}});
    }
    pugi::xml_document document;
    const pugi::xml_parse_result result =
        document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!result) return unexpected(ParseFailure{ParseFailure::Kind::Xml, map_xml_error(text, result)});
    // pugixml leaves unknown entities in the text as they stand and accepts repeated attributes,
    // so both are checked separately after a successful parse.
    if (auto error = unknown_entity(text)) return unexpected(ParseFailure{ParseFailure::Kind::Xml, *error});
    const pugi::xml_node root = document.document_element();
    if (auto error = duplicate_attribute(text, root)) return unexpected(ParseFailure{ParseFailure::Kind::Xml, *error});
    std::size_t elements = 0;
    // Walks the tree in document order without recursion or a stack, climbing through parents when
    // a node has no next sibling. Elements are counted before the Reader is created, so a document
    // with too many of them is refused before ids, styles or nodes are built.
    for (pugi::xml_node node = root; node;) {
      if (node.type() == pugi::node_element && ++elements > kMaxElements) {
        return unexpected(ParseFailure{ParseFailure::Kind::TooLarge, {}});
      }
      if (node.first_child()) {
        node = node.first_child();
        continue;
      }
      while (node && !node.next_sibling() && node != root) node = node.parent();
      // Arriving back at the root means that everything below it has been visited; going on would
      // leave the root's subtree.
      if (!node || node == root) break;
      node = node.next_sibling();
    }
    if (std::string_view(root.name()) != "svg") {
      // pugixml reports a negative offset when it has no position for a node; it is raised to 0 so
      // that the conversion to an unsigned type does not produce a huge index.
      XmlReaderError error = xml_error_at(text, static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, root.offset_debug())));
      error.text = SharedString(std::string("the root element is not svg"));
      return unexpected(ParseFailure{ParseFailure::Kind::Xml, error});
    }
    Reader reader(document, callbacks);
    return reader.read(root);
  } catch (const TooLargeSignal&) {
    return unexpected(ParseFailure{ParseFailure::Kind::TooLarge, {}});
  } catch (const TooDeepSignal&) {
    return unexpected(ParseFailure{ParseFailure::Kind::TooDeep, {}});
  }
}

}  // namespace selvo::library::visualize::svg
