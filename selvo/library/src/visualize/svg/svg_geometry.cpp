// Numbers, transforms and path data of SVG attributes.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "selvo/library/visualize/svg_parse.hpp"
#include "visualize/svg/svg_internal.hpp"

namespace selvo::library::visualize::svg {

// Matrix product of this and `m`: a point goes through `m` first and then through this transform.
// Swapping the two gives another result as soon as translation and scaling mix.
Affine Affine::then_after(const Affine& m) const {
  return {a * m.a + c * m.b,       b * m.a + d * m.b,       a * m.c + c * m.d,
          b * m.c + d * m.d,       a * m.e + c * m.f + e,   b * m.e + d * m.f + f};
}

std::optional<Affine> Affine::inverted() const {
  const double det = a * d - b * c;
  // Written as a negated comparison so that a NaN determinant is refused too, along with zero and
  // nearly zero ones.
  if (!(std::fabs(det) > 1e-300) || !std::isfinite(det)) return std::nullopt;
  const double ia = d / det, ib = -b / det, ic = -c / det, id = a / det;
  // The translation is the original offset taken through the inverted linear part and negated. For
  // scale 2 with offset 10 the result is scale 0.5 with offset -5, so 12 maps back to 1.
  return Affine{ia, ib, ic, id, -(ia * e + ic * f), -(ib * e + id * f)};
}

void Affine::apply(double& x, double& y) const {
  // Held in a temporary, because the line for `y` still needs the old `x`.
  const double nx = a * x + c * y + e;
  y = b * x + d * y + f;
  x = nx;
}

// Box around end points and control points. It encloses the curves but can be larger: a cubic from
// (0,0) to (10,0) with controls (0,10) and (10,10) gives height 10, though the curve only reaches
// 7.5.
std::optional<SvgRect> PathData::bounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  auto add = [&](const SvgPoint& p) {
    // The first point seeds the box. Starting from the zeros instead would pull the origin into
    // each box.
    if (!any) {
      x0 = x1 = p.x;
      y0 = y1 = p.y;
      any = true;
      return;
    }
    x0 = std::min(x0, p.x);
    y0 = std::min(y0, p.y);
    x1 = std::max(x1, p.x);
    y1 = std::max(y1, p.y);
  };
  for (const Segment& segment : segments) {
    // The point on a Close segment repeats the subpath's start, which its Move has already added.
    if (segment.kind == Segment::Kind::Close) continue;
    add(segment.p[0]);
    if (segment.kind == Segment::Kind::Cubic) {
      add(segment.p[1]);
      add(segment.p[2]);
    }
  }
  if (!any) return std::nullopt;
  return SvgRect{x0, y0, x1 - x0, y1 - y0};
}

// ---- Cursor ----------------------------------------------------------------------

namespace {

bool svg_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool svg_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void SvgCursor::skip_spaces() {
  while (!done() && svg_space(text_[pos_])) ++pos_;
}

void SvgCursor::skip_separator() {
  skip_spaces();
  // Takes one comma at most. In `1,,2` the second comma stays and makes the next `number()` fail.
  if (peek() == ',') {
    ++pos_;
    skip_spaces();
  }
}

// Finds the longest number by hand and then converts just that span. Numbers may touch: `10-5`
// reads as 10 and -5, and `1.5.5` as 1.5 and .5.
std::optional<double> SvgCursor::number() {
  skip_spaces();
  const std::size_t start = pos_;
  std::size_t i = pos_;
  if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
  const std::size_t digits_start = i;
  while (i < text_.size() && svg_digit(text_[i])) ++i;
  // Digits on either side of the point are enough, so `5.` and `.5` both pass while a lone sign or
  // point does not.
  bool any = i > digits_start;
  if (i < text_.size() && text_[i] == '.') {
    ++i;
    const std::size_t frac = i;
    while (i < text_.size() && svg_digit(text_[i])) ++i;
    any = any || i > frac;
  }
  if (!any) {
    pos_ = start;
    return std::nullopt;
  }
  if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
    const std::size_t exp = j;
    while (j < text_.size() && svg_digit(text_[j])) ++j;
    if (j > exp) i = j;  // "1em" keeps its unit
  }
  // Locale-free conversion of the exact span.
  const std::string piece(text_.substr(start, i - start));
  char* end = nullptr;
  const double value = std::strtod(piece.c_str(), &end);
  pos_ = i;
  // Overflow such as `1e999` yields 0 as a found number, with the cursor already past it, so
  // parsing goes on.
  if (!std::isfinite(value)) return 0.0;
  return value;
}

// Reads exactly one character, since arc flags may be written without separators: `0110` is flag
// 0, flag 1 and then the number 10. `number()` would swallow all four digits.
std::optional<bool> SvgCursor::flag() {
  skip_spaces();
  const char c = peek();
  if (c != '0' && c != '1') return std::nullopt;
  ++pos_;
  skip_separator();
  return c == '1';
}

// ---- Path building -----------------------------------------------------------------

void SvgPathBuilder::ensure_start() {
  // Drawing after a close, or before any move, needs a Move of its own. After a close, `current_`
  // is the start of the closed subpath, so the new one begins there.
  if (!open_) {
    data_.segments.push_back({Segment::Kind::Move, {current_}});
    start_ = current_;
    open_ = true;
  }
}

void SvgPathBuilder::move_to(double x, double y) {
  current_ = {x, y};
  start_ = current_;
  // Consecutive moves collapse into the last one: `M0 0 M5 5` leaves a single Move at (5,5) and no
  // empty subpath.
  if (!data_.segments.empty() && data_.segments.back().kind == Segment::Kind::Move) {
    data_.segments.back().p[0] = current_;
  } else {
    data_.segments.push_back({Segment::Kind::Move, {current_}});
  }
  open_ = true;
}

void SvgPathBuilder::line_to(double x, double y) {
  ensure_start();
  current_ = {x, y};
  data_.segments.push_back({Segment::Kind::Line, {current_}});
}

void SvgPathBuilder::cubic_to(double x1, double y1, double x2, double y2, double x, double y) {
  ensure_start();
  current_ = {x, y};
  data_.segments.push_back({Segment::Kind::Cubic, {{x1, y1}, {x2, y2}, current_}});
}

void SvgPathBuilder::quad_to(double x1, double y1, double x, double y) {
  // Raises the quadratic to an equal cubic by moving each end two thirds of the way to the control
  // point. Ends (0,0) and (6,0) with control (3,3) give the controls (2,2) and (4,2).
  const SvgPoint p0 = current_;
  cubic_to(p0.x + 2.0 / 3.0 * (x1 - p0.x), p0.y + 2.0 / 3.0 * (y1 - p0.y), x + 2.0 / 3.0 * (x1 - x),
           y + 2.0 / 3.0 * (y1 - y), x, y);
}

void SvgPathBuilder::arc_to(double rx, double ry, double rotation_deg, bool large, bool sweep, double x, double y) {
  const SvgPoint p0 = current_;
  // Coinciding end points draw nothing, not even the Move that other segments would trigger.
  if (p0.x == x && p0.y == y) return;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  // A zero radius makes the arc a straight line; it would also be a divisor below.
  if (rx == 0 || ry == 0) {
    line_to(x, y);
    return;
  }
  const double phi = rotation_deg * std::numbers::pi / 180.0;
  const double cos_phi = std::cos(phi), sin_phi = std::sin(phi);
  // Half the chord, then turned into the ellipse's own axes, where the center can be solved
  // without the rotation.
  const double dx = (p0.x - x) / 2, dy = (p0.y - y) / 2;
  const double x1p = cos_phi * dx + sin_phi * dy;
  const double y1p = -sin_phi * dx + cos_phi * dy;
  const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
  // Radii too short to span the chord are enlarged evenly until they just do. From (0,0) to (10,0)
  // with both radii 1, `lambda` is 25 and the radii become 5, making the chord a diameter.
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
  const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
  // After enlarging, `num` should be zero but rounding can leave it slightly negative; the clamp
  // keeps the square root from giving NaN.
  double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0;
  // Two ellipses of this size pass through both points, with centers on opposite sides of the
  // chord. The flags choose which one by this sign.
  if (large == sweep) coef = -coef;
  const double cxp = coef * rx * y1p / ry;
  const double cyp = -coef * ry * x1p / rx;
  const double cx = cos_phi * cxp - sin_phi * cyp + (p0.x + x) / 2;
  const double cy = sin_phi * cxp + cos_phi * cyp + (p0.y + y) / 2;
  auto angle = [](double ux, double uy, double vx, double vy) {
    return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  };
  const double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
  double delta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
  // `atan2` returns the short way round, between minus and plus pi. A full turn is added or taken
  // off when its sign disagrees with `sweep`: 90 degrees without sweep becomes -270.
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  // Checked before `delta` is turned into a piece count, as casting a non-finite value to int is
  // undefined. Such an arc becomes a line.
  if (!std::isfinite(delta) || !std::isfinite(cx) || !std::isfinite(cy)) {
    line_to(x, y);
    return;
  }
  // One cubic covers at most a quarter turn. The small subtraction keeps rounding from adding a
  // piece: a quarter that comes out a hair too large still gives 1.
  const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)));
  const double step = delta / pieces;
  // Handle length on the unit circle for one step, about 0.5523 for a quarter turn. It takes the
  // sign of `step`, so the handles point the right way for both directions.
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  double t = theta1;
  for (int i = 0; i < pieces; ++i) {
    const double c1 = std::cos(t), s1 = std::sin(t);
    const double c2 = std::cos(t + step), s2 = std::sin(t + step);
    auto map = [&](double ux, double uy, double& ox, double& oy) {
      // Takes a unit circle point to the ellipse: stretch by the radii, rotate, then shift to the
      // center.
      ox = cx + rx * ux * cos_phi - ry * uy * sin_phi;
      oy = cy + rx * ux * sin_phi + ry * uy * cos_phi;
    };
    double ax = 0, ay = 0, bx = 0, by = 0, ex = 0, ey = 0;
    map(c1 - k * s1, s1 + k * c1, ax, ay);
    map(c2 + k * s2, s2 - k * c2, bx, by);
    // The last piece ends on the exact target, so that rounding in the angles can't shift the
    // point where the next segment starts.
    if (i + 1 == pieces) {
      ex = x;
      ey = y;
    } else {
      map(c2, s2, ex, ey);
    }
    cubic_to(ax, ay, bx, by, ex, ey);
    t += step;
  }
}

void SvgPathBuilder::close() {
  // A repeated close is ignored, as no subpath is open after the first.
  if (!open_) return;
  data_.segments.push_back({Segment::Kind::Close, {start_}});
  current_ = start_;
  open_ = false;
}

void svg_push_ellipse(SvgPathBuilder& builder, double cx, double cy, double rx, double ry) {
  constexpr double k = 0.5522847498307936;
  // Starts at the point with the largest x and runs through `cy + ry` first, in four cubics. The
  // last one ends where the move began, so the close adds no visible edge.
  builder.move_to(cx + rx, cy);
  builder.cubic_to(cx + rx, cy + k * ry, cx + k * rx, cy + ry, cx, cy + ry);
  builder.cubic_to(cx - k * rx, cy + ry, cx - rx, cy + k * ry, cx - rx, cy);
  builder.cubic_to(cx - rx, cy - k * ry, cx - k * rx, cy - ry, cx, cy - ry);
  builder.cubic_to(cx + k * rx, cy - ry, cx + rx, cy - k * ry, cx + rx, cy);
  builder.close();
}

// ---- Path data ---------------------------------------------------------------------

PathData parse_path_data(std::string_view text) {
  // Each pass reads one command with one set of arguments. `command` outlives the pass, so `L1 1 2
  // 2` draws two lines from one letter.
  SvgCursor cursor(text);
  SvgPathBuilder builder;
  char command = 0;
  SvgPoint last_control;  // reflected by S and T
  char previous = 0;
  while (true) {
    cursor.skip_spaces();
    if (cursor.done()) break;
    const char c = cursor.peek();
    if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(c) != std::string_view::npos) {
      command = c;
      cursor.advance();
    } else if (command == 0 || command == 'Z' || command == 'z') {
      break;  // numbers without a command: the rest is in error
    } else if (command == 'M') {
      command = 'L';  // further pairs after a move are lines
    } else if (command == 'm') {
      command = 'l';
    }
    const bool rel = command >= 'a' && command <= 'z';
    // Taken before the segment is added, so in a relative command the controls and the end point
    // are all offset from the same starting point.
    const SvgPoint cur = builder.current();
    const double ox = rel ? cur.x : 0, oy = rel ? cur.y : 0;
    auto num = [&](double& out) {
      auto value = cursor.number();
      if (!value) return false;
      out = *value;
      // Eating the separator here lets the next argument, or the next letter, follow directly.
      cursor.skip_separator();
      return true;
    };
    const char upper = static_cast<char>(rel ? command - 32 : command);
    bool ok = true;
    switch (upper) {
      case 'Z': builder.close(); break;
      case 'M': {
        double x = 0, y = 0;
        ok = num(x) && num(y);
        if (ok) builder.move_to(ox + x, oy + y);
        break;
      }
      case 'L': {
        double x = 0, y = 0;
        ok = num(x) && num(y);
        if (ok) builder.line_to(ox + x, oy + y);
        break;
      }
      case 'H': {
        double x = 0;
        ok = num(x);
        if (ok) builder.line_to(ox + x, cur.y);
        break;
      }
      case 'V': {
        double y = 0;
        ok = num(y);
        if (ok) builder.line_to(cur.x, oy + y);
        break;
      }
      case 'C': {
        double v[6];
        for (double& item : v) ok = ok && num(item);
        if (ok) {
          builder.cubic_to(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
          last_control = {ox + v[2], oy + v[3]};
        }
        break;
      }
      case 'S': {
        double v[4];
        for (double& item : v) ok = ok && num(item);
        if (ok) {
          // Only a preceding curve of the same family gives a control point to reflect; otherwise
          // the current point serves. With the current point at (10,0) and the last control at
          // (8,5), the first control becomes (12,-5).
          const bool follows = previous == 'C' || previous == 'S';
          const double x1 = follows ? 2 * cur.x - last_control.x : cur.x;
          const double y1 = follows ? 2 * cur.y - last_control.y : cur.y;
          builder.cubic_to(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
          last_control = {ox + v[0], oy + v[1]};
        }
        break;
      }
      case 'Q': {
        double v[4];
        for (double& item : v) ok = ok && num(item);
        if (ok) {
          builder.quad_to(ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
          last_control = {ox + v[0], oy + v[1]};
        }
        break;
      }
      case 'T': {
        double v[2];
        for (double& item : v) ok = ok && num(item);
        if (ok) {
          const bool follows = previous == 'Q' || previous == 'T';
          const SvgPoint control = follows ? SvgPoint{2 * cur.x - last_control.x, 2 * cur.y - last_control.y} : cur;
          builder.quad_to(control.x, control.y, ox + v[0], oy + v[1]);
          // Stores the reflected control, not one from the text, so a run of T commands keeps
          // reflecting from one to the next.
          last_control = control;
        }
        break;
      }
      case 'A': {
        double rx = 0, ry = 0, rotation = 0, x = 0, y = 0;
        std::optional<bool> large, sweep;
        ok = num(rx) && num(ry) && num(rotation);
        // The flags need `flag()` and its single-character reading; a failure at either one skips
        // the remaining arguments.
        if (ok) large = cursor.flag();
        if (ok && large) sweep = cursor.flag();
        ok = ok && large && sweep && num(x) && num(y);
        if (ok) builder.arc_to(rx, ry, rotation, *large, *sweep, ox + x, oy + y);
        break;
      }
      default: ok = false;
    }
    if (!ok) break;  // what was read before the error stays drawn
    // Kept in upper case, so that `c` followed by `S` counts as the same family.
    previous = upper;
  }
  return std::move(builder).finish();
}

// ---- Transforms ----------------------------------------------------------------------

std::optional<Affine> parse_transform(std::string_view text) {
  SvgCursor cursor(text);
  Affine total;
  while (true) {
    cursor.skip_separator();
    if (cursor.done()) break;
    std::size_t start = cursor.pos();
    while (!cursor.done() && std::isalpha(static_cast<unsigned char>(cursor.peek()))) cursor.advance();
    const std::string_view name = text.substr(start, cursor.pos() - start);
    cursor.skip_spaces();
    if (cursor.peek() != '(') return std::nullopt;
    cursor.advance();
    double v[6];
    int count = 0;
    // Stops at six values. A seventh leaves the cursor on a digit, which then fails the test for
    // the closing parenthesis.
    while (count < 6) {
      auto value = cursor.number();
      if (!value) break;
      v[count++] = *value;
      cursor.skip_separator();
    }
    cursor.skip_spaces();
    if (cursor.peek() != ')') return std::nullopt;
    cursor.advance();
    Affine m;
    if (name == "matrix" && count == 6) {
      m = {v[0], v[1], v[2], v[3], v[4], v[5]};
    } else if (name == "translate" && (count == 1 || count == 2)) {
      m = Affine::translate(v[0], count == 2 ? v[1] : 0);
    } else if (name == "scale" && (count == 1 || count == 2)) {
      m = Affine::scale(v[0], count == 2 ? v[1] : v[0]);
    } else if (name == "rotate" && (count == 1 || count == 3)) {
      const double r = v[0] * std::numbers::pi / 180;
      const Affine rot{std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
      // Moves the center to the origin, rotates and moves back; the rightmost factor acts first.
      // `rotate(90 10 0)` leaves (10,0) in place and takes (11,0) to (10,1).
      m = count == 3 ? Affine::translate(v[1], v[2]).then_after(rot).then_after(Affine::translate(-v[1], -v[2])) : rot;
    } else if (name == "skewX" && count == 1) {
      m = {1, 0, std::tan(v[0] * std::numbers::pi / 180), 1, 0, 0};
    } else if (name == "skewY" && count == 1) {
      m = {1, std::tan(v[0] * std::numbers::pi / 180), 0, 1, 0, 0};
    } else {
      // An unknown name or a wrong argument count discards the whole list, unlike path data, which
      // keeps what came before the error.
      return std::nullopt;
    }
    // Later functions act on the point first: `translate(10) scale(2)` takes (1,0) to (2,0) and
    // then to (12,0).
    total = total.then_after(m);
  }
  return total;
}

}  // namespace selvo::library::visualize::svg
