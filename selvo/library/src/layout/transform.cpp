/*
 * Builds, combines and inverts affine matrices for layout. A matrix maps x to sx * x + kx * y + tx
 * and y to ky * x + sy * y + ty, and the coefficient formulas below follow from that.
 */
#include "selvo/library/layout/transform.hpp"

#include <cmath>

#include "selvo/library/layout/scalar.hpp"

namespace selvo::library {
namespace {

// Coefficient products and sums go through Scalar so that NaN becomes zero
// at every step, as in the NaN-free arithmetic of the units.
Ratio mul_add(Ratio a, Ratio b, Ratio c, Ratio d) {
  return Ratio((Scalar(a.get()) * Scalar(b.get()) + Scalar(c.get()) * Scalar(d.get())).get());
}

}  // namespace

Transform Transform::translate(Abs tx, Abs ty) {
  Transform t;
  t.tx = tx;
  t.ty = ty;
  return t;
}

Transform Transform::scale(Ratio sx, Ratio sy) {
  Transform t;
  t.sx = sx;
  t.sy = sy;
  return t;
}

Transform Transform::rotate(Angle angle) {
  const double c = angle.cos();
  const double s = angle.sin();
  Transform t;
  t.sx = Ratio(c);
  t.ky = Ratio(s);
  t.kx = Ratio(-s);
  t.sy = Ratio(c);
  return t;
}

Transform Transform::rotate_at(Angle angle, Point center) {
  const double c = angle.cos();
  const double s = angle.sin();
  const Abs x = center.x;
  const Abs y = center.y;
  Transform t;
  t.sx = Ratio(c);
  t.ky = Ratio(s);
  t.kx = Ratio(-s);
  t.sy = Ratio(c);
  // The translation is the center minus its rotated position, which keeps the center fixed. For 90
  // degrees around (10, 0), tx is 10 and ty is -10, and (10, 0) maps to itself.
  t.tx = x - x * c + y * s;
  t.ty = y - x * s - y * c;
  return t;
}

bool Transform::is_identity() const {
  return sx.get() == 1.0 && ky.get() == 0.0 && kx.get() == 0.0 && sy.get() == 1.0 &&
         tx.to_raw() == 0.0 && ty.to_raw() == 0.0;
}

// The result applies prev first and this matrix second. Scaling by 2 pre-concatenated with a move
// of 10 along x moves by 20, since the move is scaled too.
Transform Transform::pre_concat(const Transform& prev) const {
  const Transform& p = prev;
  Transform out;
  out.sx = mul_add(p.sx, sx, p.ky, kx);
  out.ky = mul_add(p.sx, ky, p.ky, sy);
  out.kx = mul_add(p.kx, sx, p.sy, kx);
  out.sy = mul_add(p.kx, ky, p.sy, sy);
  out.tx = sx.apply_to(p.tx) + kx.apply_to(p.ty) + tx;
  out.ty = ky.apply_to(p.tx) + sy.apply_to(p.ty) + ty;
  return out;
}

std::optional<Transform> Transform::invert() const {
  if (is_identity()) return *this;

  if (kx.is_zero() && ky.is_zero()) {
    // A zero scale has no reciprocal, so this branch negates the translation alone and still
    // returns a matrix.
    if (sx.is_zero() || sy.is_zero()) return translate(-tx, -ty);
    const Ratio isx(1.0 / sx.get());
    const Ratio isy(1.0 / sy.get());
    Transform out = scale(isx, isy);
    // The translation must be scaled back as well: with sx = 2 and tx = 10, the inverse has sx =
    // 0.5 and tx = -5.
    out.tx = isx.apply_to(-tx);
    out.ty = isy.apply_to(-ty);
    return out;
  }

  const Scalar d = Scalar(sx.get()) * Scalar(sy.get()) - Scalar(kx.get()) * Scalar(ky.get());
  // A determinant this close to zero means that the matrix flattens the plane, and dividing by it
  // would blow up the coefficients.
  if (std::abs(d.get()) < 1e-12) return std::nullopt;
  const Scalar i = Scalar(1.0) / d;
  // The translation is solved in points, the unit of the matrix as PDF
  // writes it, and converted back to raw units.
  const Scalar tx_pt(tx.to_pt());
  const Scalar ty_pt(ty.to_pt());
  Transform out;
  out.sx = Ratio((Scalar(sy.get()) * i).get());
  out.ky = Ratio((-Scalar(ky.get()) * i).get());
  out.kx = Ratio((-Scalar(kx.get()) * i).get());
  out.sy = Ratio((Scalar(sx.get()) * i).get());
  out.tx = Abs::pt(((Scalar(kx.get()) * ty_pt - Scalar(sy.get()) * tx_pt) * i).get());
  out.ty = Abs::pt(((Scalar(ky.get()) * tx_pt - Scalar(sx.get()) * ty_pt) * i).get());
  return out;
}

}  // namespace selvo::library
