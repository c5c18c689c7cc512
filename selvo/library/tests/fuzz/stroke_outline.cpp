// Paths and strokes as documents can make them (any coordinates, widths,
// joins, caps, miter limits and dash patterns, including degenerate ones):
// the boxes with and without the stroke finish and are well formed.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "selvo/library/visualize/shape.hpp"

using namespace selvo::library;

namespace {

// Reads the input front to back; past its end every read is zero.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t byte() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  // A coordinate from -3276.8pt to 3276.7pt in tenths of a point; 0x8000
  // stands for an extreme length.
  Abs length() {
    const auto raw = static_cast<std::int16_t>(byte() << 8 | byte());
    if (raw == INT16_MIN) return Abs::pt(1e300);
    return Abs::pt(raw / 10.0);
  }
  Point point() { return {length(), length()}; }
};

void check(const Rect& box) {
  if (!(box.min.x <= box.max.x) || !(box.min.y <= box.max.y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  FixedStroke stroke;
  stroke.thickness = in.length();
  stroke.cap = static_cast<LineCap>(in.byte() % 3);
  stroke.join = static_cast<LineJoin>(in.byte() % 3);
  stroke.miter_limit = in.byte() / 8.0;
  const std::uint8_t dashes = in.byte() % 6;
  if (dashes > 0) {
    FixedDashPattern pattern;
    for (std::uint8_t i = 0; i < dashes; ++i) pattern.array.push_back(in.length());
    pattern.phase = in.length();
    stroke.dash = pattern;
  }
  Curve curve;
  for (int items = 0; items < 64 && in.size > 0; ++items) {
    switch (in.byte() % 4) {
      case 0:
        curve.move_to(in.point());
        break;
      case 1:
        curve.line_to(in.point());
        break;
      case 2: {
        const Point a = in.point();
        const Point b = in.point();
        curve.cubic_to(a, b, in.point());
        break;
      }
      default:
        curve.close();
    }
  }
  check(curve.bbox());
  check(curve.bbox(&stroke));
  check(bbox(LineGeometry{in.point()}, &stroke));
  return 0;
}
