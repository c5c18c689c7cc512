#pragma once
// A point in the coordinate system of a frame: origin at the top-left
// corner, x growing to the right, y growing downwards.

#include <string>

#include "selvo/library/layout/abs.hpp"
#include "selvo/utils/hash.hpp"

namespace selvo::library {

struct Transform;

struct Point {
  Abs x;
  Abs y;

  static Point zero() { return {}; }

  // Component-wise, in the order of the underlying scalars.
  Point max(const Point& other) const { return {x.max(other.x), y.max(other.y)}; }
  Point min(const Point& other) const { return {x.min(other.x), y.min(other.y)}; }

  // The point mapped by `transform`.
  Point transform(const Transform& transform) const;

  friend Point operator+(const Point& a, const Point& b) { return {a.x + b.x, a.y + b.y}; }
  friend Point operator-(const Point& a, const Point& b) { return {a.x - b.x, a.y - b.y}; }
  friend Point operator-(const Point& p) { return {-p.x, -p.y}; }
  friend Point operator*(const Point& p, double factor) { return {p.x * factor, p.y * factor}; }
  friend Point operator*(double factor, const Point& p) { return p * factor; }
  friend Point operator/(const Point& p, double divisor) { return {p.x / divisor, p.y / divisor}; }
  Point& operator+=(const Point& other) { return *this = *this + other; }
  Point& operator-=(const Point& other) { return *this = *this - other; }

  friend bool operator==(const Point&, const Point&) = default;

  friend void hash_into(utils::StableHasher& hasher, const Point& point) {
    hash_into(hasher, point.x);
    hash_into(hasher, point.y);
  }
};

// "Point(x, y)" with the debug texts of the coordinates.
std::string debug(const Point& point);

}  // namespace selvo::library
