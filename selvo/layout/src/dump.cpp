#include "selvo/layout/dump.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "selvo/library/layout/payload.hpp"

namespace selvo::layout {
namespace {

using library::Abs;
using library::Frame;

std::string pt(Abs value) {
  double points = std::round(value.to_pt() * 1000.0) / 1000.0;
  if (points == 0.0) points = 0.0;  // no "-0"
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", points);
  return buffer;
}

std::string point(library::Point p) { return pt(p.x) + ", " + pt(p.y); }

std::string paint(const library::Paint& paint) {
  if (const auto* color = paint.color()) return library::debug(*color);
  return paint.gradient() != nullptr ? "gradient" : "tiling";
}

// A shape with its geometry, fill and stroke, so that dumps show where
// lines and backgrounds are drawn.
std::string shape(const library::Shape& shape) {
  std::string out = "Shape(";
  if (const auto* line = std::get_if<library::LineGeometry>(&shape.geometry)) {
    out += "line to " + point(line->end);
  } else if (const auto* rect = std::get_if<library::RectGeometry>(&shape.geometry)) {
    out += "rect " + pt(rect->size.x) + " x " + pt(rect->size.y);
  } else {
    out += "curve";
    for (const library::CurveItem& item : std::get<library::Curve>(shape.geometry).items) {
      if (const auto* move = std::get_if<library::CurveItem::Move>(&item.v)) {
        out += " M " + point(move->to);
      } else if (const auto* to = std::get_if<library::CurveItem::Line>(&item.v)) {
        out += " L " + point(to->to);
      } else if (const auto* cubic = std::get_if<library::CurveItem::Cubic>(&item.v)) {
        out += " C " + point(cubic->control1) + " " + point(cubic->control2) + " " + point(cubic->to);
      } else {
        out += " Z";
      }
    }
  }
  if (shape.fill) out += ", fill " + paint(*shape.fill);
  if (shape.stroke) out += ", stroke " + pt(shape.stroke->thickness) + " " + paint(shape.stroke->paint);
  return out + ")";
}

void dump_into(std::string& out, const Frame& frame, int depth) {
  out += pt(frame.width()) + " x " + pt(frame.height());
  if (frame.has_baseline()) out += ", baseline " + pt(frame.baseline());
  if (frame.kind() == library::FrameKind::Hard) out += ", hard";
  out += '\n';
  for (const auto& [pos, item] : frame.items()) {
    out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "at " + pt(pos.x) + ", " + pt(pos.y) + ": ";
    if (const auto* group = std::get_if<library::FrameGroup>(&item.v)) {
      out += "group ";
      dump_into(out, group->frame, depth + 1);
    } else if (const auto* drawn = std::get_if<library::ShapeItem>(&item.v);
               drawn != nullptr && library::payload_as<library::Shape>(drawn->shape) != nullptr) {
      out += shape(*library::payload_as<library::Shape>(drawn->shape)) + '\n';
    } else {
      out += library::debug(item) + '\n';
    }
  }
}

}  // namespace

std::string dump_frame(const Frame& frame) {
  std::string out = "frame ";
  dump_into(out, frame, 0);
  return out;
}

}  // namespace selvo::layout
