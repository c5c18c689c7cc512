// Gradients as shadings: placed on their paint box, with stops chosen so
// that the reader's linear interpolation follows the gradient's own space.

#include <bit>
#include <cmath>
#include <numbers>

#include "convert/context.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::pdf {

namespace {

using library::Color;
using library::ColorSpace;
using library::ProcessColorSpace;

// Blends two colours in the given space with weights wa and wb; the callers here pass weights that
// add up to 1. A mix that yields no colour is a fault, so callers can use the result unchecked.
Color mix_pair(const Color& a, double wa, const Color& b, double wb, const ColorSpace& space) {
  const library::WeightedColor colors[] = {{a, wa}, {b, wb}};
  auto mixed = library::mix(colors, space);
  if (!mixed) utils::fault("a gradient's colours could not be mixed");
  return *mixed;
}

// The colour as sRGB with its alpha multiplied in.
std::array<float, 3> premultiplied(const Color& color) {
  const library::ProcessColor rgb = color.to_rgb();
  // Multiplying by alpha makes a colour difference count only as much as it shows: at alpha 0.1
  // the error that subdivide measures is a tenth of the opaque one.
  const float alpha = rgb[3];
  return {rgb[0] * alpha, rgb[1] * alpha, rgb[2] * alpha};
}

struct Stop {
  Color color;
  double offset = 0;
};

// Tells linear_stops whether straight sRGB interpolation between two stops would miss the
// gradient's own path. Non-process spaces and process spaces not listed here keep just their given
// stops.
bool subdivided(const ColorSpace& space) {
  if (!space.is_process()) return false;
  switch (space.process()) {
    case ProcessColorSpace::Oklab:
    case ProcessColorSpace::Oklch:
    case ProcessColorSpace::Hsl:
    case ProcessColorSpace::Hsv: return true;
    default: return false;
  }
}

// Interior stops of one pair on the pair's dyadic grid, as fine as the
// difference from linear sRGB interpolation requires.
void subdivide(const library::Gradient& gradient, const Stop& a, const Stop& b, std::vector<Stop>& out) {
  const double t0 = a.offset, d = b.offset - a.offset;
  auto sample = [&](double t) { return gradient.sample(library::Ratio(t)); };
  Color left = a.color;
  Stop candidate{b.color, b.offset};
  // The candidate sits at n/m of the pair and left at (n-1)/m, so 1/1 starts with the whole pair.
  // Every step below must keep this relation.
  std::uint64_t n = 1, m = 1;
  const ColorSpace srgb = ProcessColorSpace::Srgb;
  while (true) {
    // The test point is the middle of the current interval, where the gradient's true colour is
    // compared with the even sRGB mix of both ends.
    const double mid = t0 + (static_cast<double>(n) - 0.5) * d / static_cast<double>(m);
    const Color s = sample(mid);
    const Color c = mix_pair(left, 0.5, candidate.color, 0.5, srgb);
    const auto ps = premultiplied(s), pc = premultiplied(c);
    const float error = std::sqrt((ps[0] - pc[0]) * (ps[0] - pc[0]) + (ps[1] - pc[1]) * (ps[1] - pc[1]) +
                                  (ps[2] - pc[2]) * (ps[2] - pc[2]));
    // 0.001 is about a quarter of one 8-bit step (1/255). The limit on m bounds the halving, so a
    // pair gets at most 63 interior stops even if the error stays high.
    if (error > 0.001f && m < 64) {
      m *= 2;
      // Halves the interval while left stays put: 1/1 becomes 1/2, and 2/2 becomes 3/4 with left
      // at 1/2.
      n = 2 * n - 1;
      const double t = t0 + static_cast<double>(n) * d / static_cast<double>(m);
      candidate = {sample(t), t};
      continue;
    }
    // The candidate is now the pair's end, which the caller adds itself, so it is not pushed here.
    if (n >= m) return;
    out.push_back(candidate);
    left = candidate.color;
    // Reducing the fraction widens the next interval again after a fine stretch. Accepting 2/4
    // gives one zero bit, so m becomes 2 and n becomes 2, and the next candidate is the end at
    // 2/2. An odd n keeps m and just moves on by one.
    const int zeros = std::countr_zero(n);
    m >>= zeros;
    n = (n >> zeros) + 1;
    const double t = t0 + static_cast<double>(n) * d / static_cast<double>(m);
    candidate = {sample(t), t};
  }
}

std::vector<Stop> given_stops(const library::Gradient& gradient) {
  std::vector<Stop> stops;
  for (const library::ColorStop& stop : gradient.color_stops()) stops.push_back({stop.color, stop.offset.get()});
  return stops;
}

std::vector<Stop> linear_stops(const library::Gradient& gradient) {
  const std::vector<Stop> stops = given_stops(gradient);
  std::vector<Stop> out;
  if (stops.empty()) return out;
  out.push_back(stops.front());
  const bool subdivide_pairs = subdivided(gradient.space());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    out.push_back(stops[i]);
    // Two stops at the same offset form a hard edge with nothing between them, and are kept as
    // they are.
    if (subdivide_pairs && stops[i].offset < stops[i + 1].offset) subdivide(gradient, stops[i], stops[i + 1], out);
  }
  // The loop pushes only the start of each pair, so the last stop is added here. A single stop
  // therefore comes out twice.
  out.push_back(stops.back());
  return out;
}

// Largest offset between conic stops: 0.005 gives about 200 steps over the full range, 0.05 about
// 20. The spaces with a hue angle get the finer one.
double conic_step(const ColorSpace& space) {
  if (!space.is_process()) return 0.05;
  switch (space.process()) {
    case ProcessColorSpace::Oklch:
    case ProcessColorSpace::Hsl:
    case ProcessColorSpace::Hsv: return 0.005;
    default: return 0.05;
  }
}

// Unlike linear_stops, this uses a fixed step and does not measure the error.
std::vector<Stop> conic_stops(const library::Gradient& gradient) {
  const std::vector<Stop> stops = given_stops(gradient);
  std::vector<Stop> out;
  if (stops.empty()) return out;
  out.push_back(stops.front());
  for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
    const Stop& a = stops[i];
    const Stop& b = stops[i + 1];
    // Equal colours need no blending, so wide steps are enough.
    double step = a.color == b.color ? 0.25 : conic_step(gradient.space());
    if (a.offset == b.offset) {
      out.push_back(b);
      continue;
    }
    step = std::min(step, b.offset - a.offset);
    if (a.offset < b.offset) {
      double t = a.offset;
      while (true) {
        // Clamping to b.offset makes the last weight exactly 1 and ends the loop. From 0 to 0.12
        // with step 0.05, t takes 0.05, 0.1 and 0.12.
        t = std::min(t + step, b.offset);
        const double w = (t - a.offset) / (b.offset - a.offset);
        out.push_back({mix_pair(a.color, 1 - w, b.color, w, gradient.space()), t});
        if (t >= b.offset) break;
      }
    }
    out.push_back(b);
  }
  return out;
}

// The stops in one writer colour space: grey or CMYK when every stop is
// one, else RGB.
void put_stops(const std::vector<Stop>& stops, WriterGradient& out) {
  bool all_gray = true, all_cmyk = true;
  std::vector<ConvertedPaint> converted;
  for (const Stop& stop : stops) {
    converted.push_back(convert_color(stop.color));
    all_gray = all_gray && std::holds_alternative<Gray>(converted.back().color);
    all_cmyk = all_cmyk && std::holds_alternative<Cmyk>(converted.back().color);
  }
  // With no stops both flags are still true, so the emptiness checks are what lead to RGB.
  out.space = all_gray && !stops.empty() ? ImageSpace::Gray : all_cmyk && !stops.empty() ? ImageSpace::Cmyk : ImageSpace::Rgb;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    WriterGradient::Stop stop;
    const double offset = stops[i].offset;
    // Written as a negated range test so that NaN is refused too.
    if (!(offset >= 0 && offset <= 1)) utils::fault("a gradient stop outside 0 to 1");
    stop.offset = static_cast<float>(offset);
    stop.opacity = converted[i].opacity / 255.0f;
    if (const Gray* gray = std::get_if<Gray>(&converted[i].color); gray && out.space == ImageSpace::Gray) {
      stop.color.c[0] = gray->v / 255.0f;
    } else if (const Cmyk* cmyk = std::get_if<Cmyk>(&converted[i].color); cmyk && out.space == ImageSpace::Cmyk) {
      stop.color.c = {cmyk->c / 255.0f, cmyk->m / 255.0f, cmyk->y / 255.0f, cmyk->k / 255.0f};
    } else {
      // In a mixed gradient, grey and CMYK stops also come here and are converted from the
      // original colour, since all stops must share one space.
      const library::ProcessColor rgb = stops[i].color.to_rgb();
      stop.color.c = {component_byte(rgb[0]) / 255.0f, component_byte(rgb[1]) / 255.0f,
                      component_byte(rgb[2]) / 255.0f, 0};
    }
    out.stops.push_back(stop);
  }
}

Matrix to_matrix(const Transform& t) {
  const auto w = writer_transform(t);
  return {w[0], w[1], w[2], w[3], w[4], w[5]};
}

}  // namespace

PatternPaint convert_gradient(const library::Gradient& gradient, const Transform& base, library::Point origin,
                              Size size) {
  auto out = std::make_shared<WriterGradient>();
  out->anti_alias = gradient.anti_alias();
  const Transform placed = base.pre_concat(Transform::translate(origin.x, origin.y));
  // Maps the unit square onto the paint box, so linear and radial coordinates can be given as
  // fractions of its size.
  const Transform unit = placed.pre_concat(
      Transform::scale(library::Ratio(size.x.to_pt()), library::Ratio(size.y.to_pt())));
  std::visit(
      [&](const auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, library::LinearGradient>) {
          out->kind = WriterGradient::Kind::Linear;
          const double a = kind.angle.to_rad();
          const double r = std::fabs(size.x.to_pt() / size.y.to_pt());
          // Stretching the unit square to the box would tilt the colour bands, so the angle is
          // adjusted beforehand. For 45 degrees on a 200 by 100 box, r is 2 and t is about 26.6
          // degrees; after stretching, the bands lie square to 45 degrees again.
          double t = std::atan2(std::sin(a) / r, std::cos(a));
          if (t < 0) t += 2 * std::numbers::pi;
          // With this length, the band through the end point touches the corner opposite the
          // start, so the gradient just covers the box. In the 45 degree example it is about 1.34,
          // and the axis ends at (1.2, 0.6).
          const double length = std::fabs(std::sin(t)) + std::fabs(std::cos(t));
          const double degrees = std::fmod(t * 180 / std::numbers::pi, 360.0);
          double x1 = 0, y1 = 0;
          // The axis starts at the corner it points away from: up to 90 degrees that is (0, 0),
          // and at 135 degrees, heading towards smaller x, it is (1, 0).
          if (degrees <= 90) {
          } else if (degrees <= 180) {
            x1 = 1;
          } else if (degrees <= 270) {
            x1 = 1;
            y1 = 1;
          } else {
            y1 = 1;
          }
          out->coords = {static_cast<float>(x1), static_cast<float>(y1),
                         static_cast<float>(x1 + std::cos(t) * length), static_cast<float>(y1 + std::sin(t) * length),
                         0, 0};
          out->transform = to_matrix(unit);
          put_stops(linear_stops(gradient), *out);
        } else if constexpr (std::is_same_v<T, library::RadialGradient>) {
          out->kind = WriterGradient::Kind::Radial;
          // The focal circle comes first, as the start of the gradient, then the outer circle.
          // Both are in unit space, so they become ellipses on a box that is not square.
          out->coords = {static_cast<float>(kind.focal_center.x.get()), static_cast<float>(kind.focal_center.y.get()),
                         static_cast<float>(kind.focal_radius.get()),   static_cast<float>(kind.center.x.get()),
                         static_cast<float>(kind.center.y.get()),       static_cast<float>(kind.radius.get())};
          out->transform = to_matrix(unit);
          put_stops(linear_stops(gradient), *out);
        } else {
          out->kind = WriterGradient::Kind::Angular;
          // The centre is in points, not unit space, because uneven scaling would distort the
          // angles of the sweep.
          const float cx = static_cast<float>(kind.center.x.get()) * to_points(size.x);
          const float cy = static_cast<float>(kind.center.y.get()) * to_points(size.y);
          const Transform rotation = Transform::rotate_at(
              library::Angle::rad(kind.angle.to_rad() + std::numbers::pi), library::Point{Abs::pt(cx), Abs::pt(cy)});
          // The sweep is always a full 0 to 360 degrees; the gradient's own angle enters through
          // the rotation in the transform.
          out->coords = {cx, cy, 0, 360, 0, 0};
          out->transform = to_matrix(base.pre_concat(rotation).pre_concat(Transform::translate(origin.x, origin.y)));
          put_stops(conic_stops(gradient), *out);
        }
      },
      gradient.kind());
  return PatternPaint{std::move(out), nullptr};
}

}  // namespace selvo::pdf
