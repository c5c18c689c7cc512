// The grid tests' dumps: every frame with its fills and lines, the paints
// of the strokes included.

#include <string>
#include <variant>
#include <vector>

#include "grid/grid_fixture.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/shape.hpp"
#include "support/golden.hpp"

namespace selvo::layout::testing::grid_tests {

using library::Abs;
using library::Point;
using library::Size;

// ---- Dumps ------------------------------------------------------------------------------------

namespace {

// As the shared dump writes lengths: points, three decimals at most.
std::string number(Abs value) {
  // Goes through the shared frame dump so that both round alike. The width starts after the six
  // characters of "frame " and ends at the next space: for "frame 12.5 x 0" that space is at 10,
  // and 10 - 6 = 4 characters give "12.5".
  const std::string dump = dump_frame(Frame::soft(Size{value, Abs::zero()}));
  // "frame W x 0\n"
  return dump.substr(6, dump.find(' ', 6) - 6);
}

std::string point(Point p) { return number(p.x) + ", " + number(p.y); }

// A paint without a single color is written as the bare word "paint", so two such paints look the
// same in a dump.
std::string paint_of(const Paint& paint) { return paint.color() ? paint.color()->repr() : "paint"; }

// Writes the size first and without indentation, because the caller has already begun the line
// with "region N: " or "group ". Items follow two spaces deeper for each level of groups.
void dump_into(std::string& out, const Frame& frame, int depth, bool tags) {
  out += number(frame.width()) + " x " + number(frame.height()) + "\n";
  for (const auto& [pos, item] : frame.items()) {
    if (item.is_tag() && !tags) continue;
    out.append(static_cast<std::size_t>(depth + 1) * 2, ' ');
    out += "at " + point(pos) + ": ";
    if (const library::FrameGroup* group = item.group()) {
      out += "group ";
      dump_into(out, group->frame, depth + 1, tags);
      continue;
    }
    const auto* shape_item = get_if<library::ShapeItem>(&item.v);
    const library::Shape* shape =
        shape_item != nullptr ? library::payload_as<library::Shape>(shape_item->shape) : nullptr;
    // Null for an item that is no shape as well as for a shape item whose payload is of another
    // type; both are written by their tag or debug form.
    if (shape == nullptr) {
      const auto* tag = get_if<library::ElementTag>(&item.v);
      out += (tag != nullptr ? dump_tag(*tag) : library::debug(item)) + "\n";
      continue;
    }
    if (const auto* line = std::get_if<library::LineGeometry>(&shape->geometry)) {
      out += "line to (" + point(line->end) + ")";
    } else if (const auto* rect = std::get_if<library::RectGeometry>(&shape->geometry)) {
      out += "rect " + number(rect->size.x) + " x " + number(rect->size.y);
    }
    if (shape->fill) out += ", fill " + paint_of(*shape->fill);
    if (shape->stroke) out += ", stroke " + number(shape->stroke->thickness) + " " + paint_of(shape->stroke->paint);
    out += "\n";
  }
}

}  // namespace

// Errors take the place of the frames in the text. The locations are numbered in one pass over the
// finished dump, so the numbering spans all regions.
std::string describe_grid(const DiagResult<Fragment>& result, bool tags) {
  if (!result) return describe(result);
  std::string out;
  std::size_t index = 0;
  for (const Frame& frame : result->frames()) {
    out += "region " + std::to_string(++index) + ": ";
    dump_into(out, frame, 0, tags);
  }
  return numbered_locations(out);
}

void expect_grid_golden(const std::string& name, const std::string& actual) { expect_golden(name, actual); }

// Descends into a group where it stands, so the locations come in the order of the frame's items.
// Only start tags count, and each must carry a location.
void collect_cell_locations(const Frame& frame, std::vector<library::Location>& out) {
  for (const auto& [pos, item] : frame.items()) {
    if (const library::FrameGroup* group = item.group()) collect_cell_locations(group->frame, out);
    const auto* tag = get_if<library::ElementTag>(&item.v);
    if (tag != nullptr && tag->as_start() != nullptr && tag->as_start()->elem().name() == "cell") {
      out.push_back(*tag->as_start()->location());
    }
  }
}

}  // namespace selvo::layout::testing::grid_tests
