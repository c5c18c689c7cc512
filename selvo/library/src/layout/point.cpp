/*
 * Maps a point through an affine matrix and prints points for debugging.
 */
#include "selvo/library/layout/point.hpp"

#include "selvo/library/layout/transform.hpp"

namespace selvo::library {

Point Point::transform(const Transform& t) const {
  // With sx = sy = 0, ky = 1, kx = -1 and no translation, (1, 0) becomes (0, 1).
  return {t.sx.apply_to(x) + t.kx.apply_to(y) + t.tx, t.ky.apply_to(x) + t.sy.apply_to(y) + t.ty};
}

std::string debug(const Point& point) {
  std::string out = "Point(";
  out += debug(point.x);
  out += ", ";
  out += debug(point.y);
  out += ')';
  return out;
}

}  // namespace selvo::library
