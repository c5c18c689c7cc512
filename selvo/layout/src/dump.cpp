/*
 * Turns a laid out frame into indented text, one line per item, with nested groups written by
 * recursion. dump_frame starts the text and hands the string to dump_into, which appends each item
 * in the order the frame stores it and calls itself for a group's inner frame. Lengths go through
 * the same rounding, so tiny numeric noise does not show up as a difference between two dumps.
 * Items without a format of their own fall back to the library's debug text.
 */
#include "selvo/layout/dump.hpp"

#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/overloaded.hpp"

namespace selvo::layout {
namespace {

using library::Abs;
using library::Frame;

// Three decimals at most, and no "-0".
std::string number(double value) {
  double rounded = std::round(value * 1000.0) / 1000.0;
  // Negative zero compares equal to zero, so this replaces it with the positive one: -0.0004
  // rounds to -0.0 and is written as "0".
  if (rounded == 0.0) rounded = 0.0;
  char buffer[64];
  // %g keeps six significant digits and drops trailing zeros, so large values lose decimals:
  // 1234.567 becomes "1234.57", while 2.5 stays "2.5".
  std::snprintf(buffer, sizeof buffer, "%g", rounded);
  return buffer;
}

std::string pt(Abs value) { return number(value.to_pt()); }
std::string dump_point(library::Point p) { return "(" + pt(p.x) + ", " + pt(p.y) + ")"; }

// A shape by its geometry (a path item by item), then its fill and stroke.
std::string dump_shape(const library::Shape& shape) {
  std::string out = "shape ";
  std::visit(utils::Overloaded{
                 [&](const library::LineGeometry& line) { out += "line to " + dump_point(line.end); },
                 [&](const library::RectGeometry& rect) {
                   out += "rect " + pt(rect.size.x) + " x " + pt(rect.size.y);
                 },
                 [&](const library::Curve& curve) {
                   out += "path";
                   // A cubic contributes only its end point, so two curves that differ just in
                   // their control points give the same text.
                   for (const library::CurveItem& item : curve.items) {
                     std::visit(utils::Overloaded{
                                    [&](const library::CurveItem::Move& m) { out += " M" + dump_point(m.to); },
                                    [&](const library::CurveItem::Line& l) { out += " L" + dump_point(l.to); },
                                    [&](const library::CurveItem::Cubic& c) { out += " C" + dump_point(c.to); },
                                    [&](const library::CurveItem::Close&) { out += " Z"; },
                                },
                                item.v);
                   }
                 },
             },
             shape.geometry);
  // A fill that is not a plain colour is written only as "paint", without its details.
  if (shape.fill) out += ", fill " + (shape.fill->color() ? shape.fill->color()->repr() : std::string("paint"));
  if (shape.stroke) out += ", stroke " + pt(shape.stroke->thickness);
  return out;
}

// Continues the line the caller has begun: the frame's size and flags end that line, and its items
// follow on their own. Items are indented by two spaces per level, so those of the outermost frame
// (depth 0) get two and those of a group inside it four.
void dump_into(std::string& out, const Frame& frame, int depth) {
  out += pt(frame.width()) + " x " + pt(frame.height());
  if (frame.has_baseline()) out += ", baseline " + pt(frame.baseline());
  if (frame.kind() == library::FrameKind::Hard) out += ", hard";
  out += '\n';
  for (const auto& [pos, item] : frame.items()) {
    out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "at " + pt(pos.x) + ", " + pt(pos.y) + ": ";
    if (const library::FrameGroup* group = item.group()) {
      out += "group ";
      if (!group->transform().is_identity()) {
        const library::Transform& t = group->transform();
        // The first four coefficients are bare numbers, the last two are offsets in points.
        out += "transformed (" + number(t.sx.get()) + ", " + number(t.ky.get()) + ", " +
               number(t.kx.get()) + ", " + number(t.sy.get()) + ", " + pt(t.tx) + ", " + pt(t.ty) +
               ") ";
      }
      if (group->clip()) out += "clipped ";
      if (group->label()) out += "labelled " + library::repr(*group->label()) + " ";
      // Writes no line break first, so the inner frame's size lands on the same line as the
      // group's own attributes.
      dump_into(out, group->frame, depth + 1);
    } else if (const auto* shape = get_if<library::ShapeItem>(&item.v);
               shape != nullptr && library::payload_as<library::Shape>(shape->shape) != nullptr) {
      out += dump_shape(*library::payload_as<library::Shape>(shape->shape)) + '\n';
    } else if (const auto* image = get_if<library::ImageItem>(&item.v)) {
      out += "image " + pt(image->size.x) + " x " + pt(image->size.y) + ": " + image->image->debug() + '\n';
    } else if (const auto* link = get_if<library::LinkItem>(&item.v)) {
      // A payload of another class yields null here, and then the payload's own debug text is
      // used. Locations are singled out to be written in the same form as in dump_tag, so a link
      // can be matched with the tag it points to.
      const library::Destination* destination = destination_of(link->destination);
      const library::Location* location = destination != nullptr ? destination->as_location() : nullptr;
      out += "link " + (location != nullptr ? location->debug(true) : link->destination->debug()) + " " +
             pt(link->size.x) + " x " + pt(link->size.y) + '\n';
    } else if (const auto* tag = get_if<library::ElementTag>(&item.v)) {
      out += dump_tag(*tag) + '\n';
    } else {
      // Also reached by a shape item whose payload is not a library Shape.
      out += library::debug(item) + '\n';
    }
  }
}

}  // namespace

std::string dump_tag(const library::ElementTag& tag) {
  if (const library::ElementTag::Start* start = tag.as_start()) {
    const std::optional<library::Location> location = start->location();
    // The location is what pairs a start with its end in the dump, so a start without one is
    // treated as a broken invariant.
    if (!location) utils::fault("start tag of an element without a location");
    return "Start(" + std::string(start->elem().name()) + ", " + location->debug(true) + ")";
  }
  return "End(" + tag.as_end()->location.debug(true) + ")";
}

// The text ends with a line break: an empty soft frame of 10 by 20 points without a baseline gives
// "frame 10 x 20" and a newline.
std::string dump_frame(const Frame& frame) {
  std::string out = "frame ";
  dump_into(out, frame, 0);
  return out;
}

}  // namespace selvo::layout
