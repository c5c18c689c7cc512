#pragma once
// An affine map of the plane. A point (x, y) maps to
// (sx·x + kx·y + tx, ky·x + sy·y + ty); the six fields are, in order, the
// entries a to f of a PDF transformation matrix. Every product of a
// coefficient with a length is zero when it is not finite, and every sum
// that would be NaN is zero, so a transform never produces NaN.

#include <optional>

#include "selvo/library/layout/abs.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/point.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Transform {
  Ratio sx = Ratio::one();
  Ratio ky = Ratio::zero();
  Ratio kx = Ratio::zero();
  Ratio sy = Ratio::one();
  Abs tx = Abs::zero();
  Abs ty = Abs::zero();

  static Transform identity() { return {}; }
  static Transform translate(Abs tx, Abs ty);
  static Transform scale(Ratio sx, Ratio sy);
  // Rotation about the origin (clockwise on the page, whose y axis points
  // down, for a positive angle).
  static Transform rotate(Angle angle);
  // Rotation by `angle` about `center`, which stays in place.
  static Transform rotate_at(Angle angle, Point center);

  // Exactly the identity, without tolerance.
  bool is_identity() const;

  // The transform that applies `prev` first and this one after it.
  Transform pre_concat(const Transform& prev) const;

  // The inverse map, or nothing for a singular general transform. A pure
  // scale with a zero factor gives the translation back (it has no inverse,
  // but callers undo the move rather than fail).
  std::optional<Transform> invert() const;

  friend bool operator==(const Transform&, const Transform&) = default;

  friend void hash_into(utils::StableHasher& hasher, const Transform& t) {
    hash_into(hasher, t.sx);
    hash_into(hasher, t.ky);
    hash_into(hasher, t.kx);
    hash_into(hasher, t.sy);
    hash_into(hasher, t.tx);
    hash_into(hasher, t.ty);
  }
};

}  // namespace selvo::library
