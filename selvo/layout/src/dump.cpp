#include "selvo/layout/dump.hpp"

#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

namespace selvo::layout {
namespace {

using library::Abs;
using library::Frame;

// Three decimals at most, and no "-0".
std::string number(double value) {
  double rounded = std::round(value * 1000.0) / 1000.0;
  if (rounded == 0.0) rounded = 0.0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", rounded);
  return buffer;
}

std::string pt(Abs value) { return number(value.to_pt()); }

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
      if (!group->transform.is_identity()) {
        const library::Transform& t = group->transform;
        out += "transformed (" + number(t.sx.get()) + ", " + number(t.ky.get()) + ", " +
               number(t.kx.get()) + ", " + number(t.sy.get()) + ", " + pt(t.tx) + ", " + pt(t.ty) +
               ") ";
      }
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
