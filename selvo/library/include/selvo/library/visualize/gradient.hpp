#pragma once
// Gradients: linear, radial and conic paints whose colour changes between
// stops, interpolated in one colour space. A gradient is immutable and
// shared by reference counting.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/library/layout/axes.hpp"
#include "selvo/library/layout/ratio.hpp"
#include "selvo/library/visualize/color.hpp"

namespace selvo::library {

// The box a gradient or tiling is laid over: the painted element's bounding
// box, or that of the innermost enclosing box or block (else the page).
enum class RelativeTo : std::uint8_t { Self, Parent };

// A stop as written: a colour and an optional offset.
struct GradientStop {
  Color color;
  std::optional<Ratio> offset;

  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A stop as stored: the colour already in the gradient's space.
struct ColorStop {
  Color color;
  Ratio offset;

  friend bool operator==(const ColorStop& a, const ColorStop& b) {
    return a.color == b.color && a.offset.get() == b.offset.get();
  }
};

// A written stop with the span of its argument.
struct SpannedStop {
  GradientStop stop;
  Span span;
};

// The `space` argument: auto (nullopt) or a space, with its span (detached
// when the argument was absent).
struct SpaceArg {
  std::optional<ColorSpace> space;
  Span span = Span::detached();
};

using Stops = std::vector<ColorStop>;

struct LinearGradient {
  Stops stops;
  Angle angle;
  ColorSpace space = ProcessColorSpace::Oklab;
  std::optional<RelativeTo> relative;  // auto until the painter fixes it
  bool anti_alias = true;
};

struct RadialGradient {
  Stops stops;
  Axes<Ratio> center;
  Ratio radius;
  Axes<Ratio> focal_center;
  Ratio focal_radius;
  ColorSpace space = ProcessColorSpace::Oklab;
  std::optional<RelativeTo> relative;
  bool anti_alias = true;
};

struct ConicGradient {
  Stops stops;
  Angle angle;
  Axes<Ratio> center;
  ColorSpace space = ProcessColorSpace::Oklab;
  std::optional<RelativeTo> relative;
  bool anti_alias = true;
};

using GradientKind = std::variant<LinearGradient, RadialGradient, ConicGradient>;

// A position along a gradient: a ratio, or an angle as a share of a turn.
using RatioOrAngle = std::variant<Ratio, Angle>;

// The space as written: the constructor function's name or the colorant.
std::string repr(const ColorSpace& space);

// The most stops a derived gradient may have. Counts come from documents
// (sharp steps, repetitions); a list beyond this would only exhaust memory.
inline constexpr std::size_t kMaxGradientStops = std::size_t{1} << 20;

class Gradient final {
 public:
  explicit Gradient(GradientKind kind)
      : kind_(std::make_shared<const GradientKind>(std::move(kind))) {}

  static DiagResult<Gradient> linear(Span call, std::span<const SpannedStop> stops,
                                     const SpaceArg& space, std::optional<RelativeTo> relative,
                                     Angle angle);
  static DiagResult<Gradient> radial(Span call, std::span<const SpannedStop> stops,
                                     const SpaceArg& space, std::optional<RelativeTo> relative,
                                     Axes<Ratio> center, Ratio radius,
                                     std::optional<Axes<Ratio>> focal_center,
                                     Ratio focal_radius, Span focal_radius_span);
  static DiagResult<Gradient> conic(Span call, std::span<const SpannedStop> stops,
                                    const SpaceArg& space, std::optional<RelativeTo> relative,
                                    Angle angle, Axes<Ratio> center);

  const GradientKind& kind() const { return *kind_; }
  const Stops& color_stops() const;
  std::vector<GradientStop> stops() const;
  const ColorSpace& space() const;
  std::optional<RelativeTo> relative() const;
  bool anti_alias() const;

  Color sample(RatioOrAngle position) const;
  std::vector<Color> samples(std::span<const RatioOrAngle> positions) const;

  // Bands of solid colour; `steps` at least 2, `smoothness` 0 to 1.
  DiagResult<Gradient> sharp(Spanned<std::int64_t> steps, Spanned<Ratio> smoothness) const;
  // The stops `repetitions` times across the same extent.
  DiagResult<Gradient> repeat(Spanned<std::int64_t> repetitions, bool mirror) const;
  Gradient with_relative(RelativeTo relative) const;

  // The constructor call that describes the gradient.
  std::string repr() const;

  bool shares_record(const Gradient& other) const { return kind_ == other.kind_; }
  friend bool operator==(const Gradient& a, const Gradient& b);
  friend void hash_into(utils::StableHasher& hasher, const Gradient& gradient);

 private:
  std::shared_ptr<const GradientKind> kind_;
};

inline std::string repr(const Gradient& gradient) { return gradient.repr(); }
// The record's structure, for logs.
std::string debug(const Gradient& gradient);

// Validates the written stops, gives them offsets and converts their colours
// into the interpolation space, which it also chooses for auto. Memoised:
// the same stops at the same places (and the same space argument) give the
// stored result, errors included.
struct PreparedStops {
  Stops stops;
  ColorSpace space;
};
DiagResult<PreparedStops> prepare_stops(std::span<const SpannedStop> stops, const SpaceArg& space);

// The colour at t (0 to 1) between the stops, mixed in `space`.
Color interpolate_stops(const Stops& stops, const ColorSpace& space, double t);

// Drops every stop equal (colour and offset) to the one kept before it.
Stops dedup_stops(Stops stops);

}  // namespace selvo::library
