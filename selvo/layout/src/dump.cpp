#include "selvo/layout/dump.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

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
