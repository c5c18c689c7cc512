// Gradient construction, sampling and the derived gradients (sharp,
// repeated, placed).

#include "selvo/library/visualize/gradient.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/memo.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

// An empty hint means no hint, so callers with nothing to suggest can leave the argument out.
DiagList one_error(Span span, std::string_view message, std::string_view hint = {}) {
  SourceDiagnostic error = SourceDiagnostic::error(span, message);
  if (!hint.empty()) error.hint(hint);
  return DiagList{std::move(error)};
}

// The decltype(auto) on both levels passes a reference result through unchanged. That lets
// color_stops() and space() return references into the gradient's record instead of copies.
template <class F>
decltype(auto) visit_fields(const GradientKind& kind, F&& f) {
  return std::visit([&](const auto& g) -> decltype(auto) { return f(g); }, kind);
}

// Replaces NaN alone; an infinity comes back as it is.
double finite_or_zero(double x) { return std::isnan(x) ? 0.0 : x; }

// Converts every stop to one mixing space and gives each an offset. Callers must have checked that
// there are at least two stops: even spacing divides by the count less one. On success with
// explicit offsets, they run in order from exactly 0 to exactly 1, which interpolate_stops relies
// on.
DiagResult<PreparedStops> prepare_stops_uncached(std::span<const SpannedStop> stops,
                                                 const SpaceArg& arg) {
  std::optional<Span> hint_span;
  // A detached span points at no source, so the extra hint in convert is added only when the space
  // argument has a place to show.
  if (!arg.span.is_detached()) hint_span = arg.span;

  ColorSpace space = arg.space ? *arg.space
                               : auto_space(stops, [](const SpannedStop& s) -> const Color& {
                                   return s.stop.color;
                                 });

  // The error points at the stop whose colour cannot be converted and carries over the
  // conversion's own hints, since the plain message alone would lose them.
  auto convert = [&](const SpannedStop& s) -> DiagResult<Color> {
    auto converted = s.stop.color.to_space(space);
    if (converted) return *converted;
    SourceDiagnostic error = SourceDiagnostic::error(s.span, converted.error().message);
    for (const std::string& hint : converted.error().hints) error.hint(hint);
    if (hint_span) error.hint_at(*hint_span, "gradient color mixing space specified here");
    return unexpected(DiagList{std::move(error)});
  };

  PreparedStops out{{}, space};
  out.stops.reserve(stops.size());
  bool any_offset = std::any_of(stops.begin(), stops.end(),
                                [](const SpannedStop& s) { return s.stop.offset.has_value(); });
  if (!any_offset) {
    // Without offsets the stops are spread evenly with both ends included: three stops give 0/2,
    // 1/2 and 2/2, so 0, 0.5 and 1.
    double last = static_cast<double>(stops.size()) - 1.0;
    for (std::size_t i = 0; i < stops.size(); ++i) {
      SELVO_TRY(auto color, convert(stops[i]));
      out.stops.push_back({color, Ratio(static_cast<double>(i) / last)});
    }
    return out;
  }

  // Starting at minus infinity lets the first stop pass the order check with whatever offset it
  // has; its range is checked further down.
  double previous = -std::numeric_limits<double>::infinity();
  for (const SpannedStop& s : stops) {
    if (!s.stop.offset) {
      return unexpected(one_error(s.span, "either all stops must have an offset or none of them can",
                                  "try adding an offset to all stops"));
    }
    // Equal offsets are allowed, and two colours at one offset make a hard edge.
    if (s.stop.offset->get() < previous) {
      return unexpected(one_error(s.span, "offsets must be in monotonic order"));
    }
    previous = s.stop.offset->get();
  }
  // This second pass starts after all stops have passed the checks for missing and unordered
  // offsets, so those errors are reported before a failed conversion or an offset out of range.
  for (const SpannedStop& s : stops) {
    SELVO_TRY(auto color, convert(s));
    double offset = s.stop.offset->get();
    if (offset > 1 || offset < 0) {
      return unexpected(one_error(s.span, "offset must be between 0 and 1"));
    }
    out.stops.push_back({color, *s.stop.offset});
  }
  // front() and back() are valid here because any_offset is true only if there is at least one
  // stop.
  if (out.stops.front().offset.get() != 0) {
    return unexpected(one_error(stops.front().span, "first stop must have an offset of 0",
                                "try setting this stop to `0%`"));
  }
  if (out.stops.back().offset.get() != 1) {
    return unexpected(one_error(stops.back().span, "last stop must have an offset of 100%",
                                "try setting this stop to `100%`"));
  }
  return out;
}

// Everything the preparation reads, spans included: the errors point at
// them, so the same stops written elsewhere are another question.
utils::Hash128 prepare_key(std::span<const SpannedStop> stops, const SpaceArg& arg) {
  // The stop count, and a 0 or 1 ahead of each optional value, keep the fields apart in the hash,
  // so an absent offset cannot read like the start of the next field. An input newly read by
  // prepare_stops_uncached must be added here too, or the cache would answer with a result made
  // for other arguments.
  utils::StableHasher hasher;
  hasher.write_usize(stops.size());
  for (const SpannedStop& s : stops) {
    hash_into(hasher, s.stop.color);
    hasher.write_usize(s.stop.offset ? 1 : 0);
    if (s.stop.offset) hash_into(hasher, s.stop.offset->get());
    hash_into(hasher, s.span);
  }
  hasher.write_usize(arg.space ? 1 : 0);
  if (arg.space) hash_into(hasher, *arg.space);
  hash_into(hasher, arg.span);
  return hasher.finish128();
}

}  // namespace

DiagResult<PreparedStops> prepare_stops(std::span<const SpannedStop> stops, const SpaceArg& arg) {
  // The cache is allocated once and not destroyed at exit, so no destructor order matters. Its
  // value type is the whole result, diagnostics included.
  static auto& cache = *new utils::MemoCache<DiagResult<PreparedStops>>;
  return cache.call(prepare_key(stops, arg), [&] { return prepare_stops_uncached(stops, arg); });
}

namespace {

DiagList too_few_stops(Span call) {
  return one_error(call, "a gradient must have at least two stops",
                   "try filling the shape with a single color instead");
}

}  // namespace

// The stop count is checked before preparation, as in the other two constructors, because the even
// spacing needs two stops. Anti-aliasing starts out on; sharp() turns it off.
DiagResult<Gradient> Gradient::linear(Span call, std::span<const SpannedStop> stops,
                                      const SpaceArg& space, std::optional<RelativeTo> relative,
                                      Angle angle) {
  if (stops.size() < 2) return unexpected(too_few_stops(call));
  SELVO_TRY(auto prepared, prepare_stops(stops, space));
  return Gradient(LinearGradient{std::move(prepared.stops), angle, prepared.space, relative, true});
}

DiagResult<Gradient> Gradient::radial(Span call, std::span<const SpannedStop> stops,
                                      const SpaceArg& space, std::optional<RelativeTo> relative,
                                      Axes<Ratio> center, Ratio radius,
                                      std::optional<Axes<Ratio>> focal_center,
                                      Ratio focal_radius, Span focal_radius_span) {
  if (stops.size() < 2) return unexpected(too_few_stops(call));
  // Equal radii get past this check but not the next one: the allowed distance is then 0, and a
  // distance of 0 already reaches it.
  if (radius.get() < focal_radius.get()) {
    return unexpected(one_error(focal_radius_span,
                                "the focal radius must be smaller than the end radius",
                                "try using a focal radius of `0%` instead"));
  }
  // Without a focal centre the focal circle is concentric, the distance is 0, and the containment
  // check passes whenever the focal radius is the smaller one.
  Axes<Ratio> focal = focal_center.value_or(center);
  double dx = focal.x.get() - center.x.get();
  double dy = focal.y.get() - center.y.get();
  double distance = std::sqrt(dx * dx + dy * dy);
  // The focal circle lies strictly inside when its centre is nearer than the difference of the
  // radii. With radii 0.5 and 0.1 the limit is 0.4: a centre 0.3 away passes, one 0.45 away fails,
  // and touching circles fail too.
  if (distance >= radius.get() - focal_radius.get()) {
    return unexpected(one_error(call, "the focal circle must be inside of the end circle",
                                "try using a focal center of `auto` instead"));
  }
  SELVO_TRY(auto prepared, prepare_stops(stops, space));
  return Gradient(RadialGradient{std::move(prepared.stops), center, radius, focal, focal_radius,
                                 prepared.space, relative, true});
}

DiagResult<Gradient> Gradient::conic(Span call, std::span<const SpannedStop> stops,
                                     const SpaceArg& space, std::optional<RelativeTo> relative,
                                     Angle angle, Axes<Ratio> center) {
  if (stops.size() < 2) return unexpected(too_few_stops(call));
  SELVO_TRY(auto prepared, prepare_stops(stops, space));
  return Gradient(
      ConicGradient{std::move(prepared.stops), angle, center, prepared.space, relative, true});
}

// The reference points into the gradient's record, so it must not outlive it.
const Stops& Gradient::color_stops() const {
  return visit_fields(*kind_, [](const auto& g) -> const Stops& { return g.stops; });
}

// Hands out copies in which every offset is set, even if the stops were written without any.
std::vector<GradientStop> Gradient::stops() const {
  std::vector<GradientStop> out;
  out.reserve(color_stops().size());
  for (const ColorStop& stop : color_stops()) out.push_back({stop.color, stop.offset});
  return out;
}

const ColorSpace& Gradient::space() const {
  return visit_fields(*kind_, [](const auto& g) -> const ColorSpace& { return g.space; });
}

std::optional<RelativeTo> Gradient::relative() const {
  return visit_fields(*kind_, [](const auto& g) { return g.relative; });
}

bool Gradient::anti_alias() const {
  return visit_fields(*kind_, [](const auto& g) { return g.anti_alias; });
}

// Needs a non-empty list with offsets in ascending order, since the stop is found by binary
// search. With stops at 0, 0.5 and 1 and t = 0.75, the search lands on the last stop, and the
// result is an even mix of the last two.
Color interpolate_stops(const Stops& stops, const ColorSpace& space, double t) {
  t = std::clamp(t, 0.0, 1.0);
  auto first_not_less = std::partition_point(
      stops.begin(), stops.end(), [t](const ColorStop& stop) { return stop.offset.get() < t; });
  auto j = static_cast<std::size_t>(first_not_less - stops.begin());
  // No stop precedes t, which for offsets starting at 0 means t is 0. Of several stops at 0 the
  // last one wins, as its colour is the one the gradient continues from.
  if (j == 0) {
    while (j + 1 < stops.size() && stops[j + 1].offset.get() == 0) ++j;
    return stops[j].color;
  }
  // The last offset is 1 and t <= 1, so a stop at or after t exists.
  if (j >= stops.size()) j = stops.size() - 1;
  const ColorStop& lower = stops[j - 1];
  const ColorStop& upper = stops[j];
  // The search leaves the lower offset below t and the upper one at or above it, so the divisor is
  // positive even where offsets repeat. At a t equal to a repeated inner offset, u is 1 and the
  // first stop there gives the colour.
  double u = (t - lower.offset.get()) / (upper.offset.get() - lower.offset.get());
  const WeightedColor pair[] = {{lower.color, 1.0 - u}, {upper.color, u}};
  auto mixed = mix(pair, space);
  // The stops were converted to this space when the gradient was built, so a failed mix means a
  // broken invariant, not bad user input.
  if (!mixed) utils::fault("a gradient's stops cannot be mixed in its own space");
  return *mixed;
}

// An angle is read as a fraction of a turn and wraps around, while a ratio is used directly and
// clamped to the ends.
Color Gradient::sample(RatioOrAngle position) const {
  double t = 0;
  if (const auto* angle = std::get_if<Angle>(&position)) {
    constexpr double kTurn = 2 * std::numbers::pi;
    // fmod keeps the sign of its input, so a negative remainder is moved up by a turn: -90 degrees
    // becomes 270 and t is 0.75. Exactly one full turn leaves 0 and samples the start, not the
    // end.
    double r = std::fmod(angle->to_rad(), kTurn);
    if (r < 0) r += kTurn;
    t = r / kTurn;
    // fmod of an infinite angle is NaN; it samples the start.
    if (std::isnan(t)) t = 0;
  } else {
    t = std::get<Ratio>(position).get();
  }
  return interpolate_stops(color_stops(), space(), std::clamp(t, 0.0, 1.0));
}

std::vector<Color> Gradient::samples(std::span<const RatioOrAngle> positions) const {
  std::vector<Color> out;
  out.reserve(positions.size());
  for (const RatioOrAngle& position : positions) out.push_back(sample(position));
  return out;
}

// Merges only neighbours that compare equal, so the order is kept and equal stops further apart
// both remain.
Stops dedup_stops(Stops stops) {
  auto last = std::unique(stops.begin(), stops.end());
  stops.erase(last, stops.end());
  return stops;
}

namespace {

// Copies the gradient's own kind with all its other fields and swaps in the new stops; nullopt
// leaves the anti-aliasing flag as it was. The move inside the lambda is sound because visit runs
// it once.
Gradient with_stops(const GradientKind& kind, Stops stops, std::optional<bool> anti_alias) {
  GradientKind copy = std::visit(
      [&](const auto& g) -> GradientKind {
        auto changed = g;
        changed.stops = std::move(stops);
        if (anti_alias) changed.anti_alias = *anti_alias;
        return changed;
      },
      kind);
  return Gradient(std::move(copy));
}

}  // namespace

// Samples the gradient at evenly spaced points and gives each colour a flat band of equal width,
// written as two stops, one per edge. The smoothness pulls the edges inward so that neighbouring
// bands blend across the gap.
DiagResult<Gradient> Gradient::sharp(Spanned<std::int64_t> steps, Spanned<Ratio> smoothness) const {
  // Two steps are the least for which the division by count - 1 below is defined.
  if (steps.v < 2) {
    return unexpected(one_error(steps.span, "sharp gradients must have at least two stops"));
  }
  double m = smoothness.v.get();
  if (m < 0 || m > 1) {
    return unexpected(one_error(smoothness.span, "smoothness must be between 0 and 1"));
  }
  // Each step yields two stops, hence half the limit. The cast cannot wrap because values below 2
  // are already rejected, and the check comes before anything is allocated by step count.
  if (static_cast<std::uint64_t>(steps.v) > kMaxGradientStops / 2) {
    return unexpected(one_error(steps.span, "a gradient can have at most " +
                                                std::to_string(kMaxGradientStops / 2) + " steps"));
  }
  auto n = static_cast<std::size_t>(steps.v);
  double count = static_cast<double>(n);
  std::vector<Color> colors;
  colors.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The samples include both ends: three steps take the colours at 0, 0.5 and 1.
    colors.push_back(sample(Ratio(static_cast<double>(i) / (count - 1))));
  }
  // Four steps at full smoothness give s = 1/16, so the second band shrinks from 0.25..0.5 to
  // 0.3125..0.4375 and blends over 0.125 to the next. At smoothness 0 the bands touch and the
  // edges are hard.
  double s = m / (4 * count);
  Stops out;
  out.reserve(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    double first = static_cast<double>(k) / count;
    double second = static_cast<double>(k + 1) / count;
    // The outermost edges are not moved, so the first offset stays 0 and the last stays 1.
    if (k > 0) first += s;
    if (k < n - 1) second -= s;
    out.push_back({colors[k], Ratio(finite_or_zero(first))});
    out.push_back({colors[k], Ratio(finite_or_zero(second))});
  }
  // At smoothness 0, neighbouring bands of the same colour share an identical stop at their
  // border, which dedup_stops removes.
  return with_stops(*kind_, dedup_stops(std::move(out)), false);
}

// Lays the copies side by side, each squeezed into 1/count of the range.
DiagResult<Gradient> Gradient::repeat(Spanned<std::int64_t> repetitions, bool mirror) const {
  if (repetitions.v <= 0) {
    return unexpected(one_error(repetitions.span, "must repeat at least once"));
  }
  const Stops& stops = color_stops();
  // Dividing the limit instead of multiplying the counts avoids overflow for huge repetition
  // counts; rounding down keeps the product within the limit.
  if (static_cast<std::uint64_t>(repetitions.v) > kMaxGradientStops / stops.size()) {
    return unexpected(one_error(repetitions.span,
                                "a gradient can have at most " +
                                    std::to_string(kMaxGradientStops) + " stops after repeating"));
  }
  auto r = static_cast<std::size_t>(repetitions.v);
  double count = static_cast<double>(r);
  Stops out;
  out.reserve(r * stops.size());
  for (std::size_t i = 0; i < r; ++i) {
    double index = static_cast<double>(i);
    // Every second copy runs backwards. Offsets 0, 0.25 and 1 mirrored twice give 0, 0.125, 0.5
    // and then 0.5, 0.875, 1; the two stops at 0.5 have the same colour, and dedup_stops merges
    // them.
    if (mirror && i % 2 == 1) {
      for (auto it = stops.rbegin(); it != stops.rend(); ++it) {
        out.push_back({it->color, Ratio(finite_or_zero((index + 1 - it->offset.get()) / count))});
      }
    } else {
      for (const ColorStop& stop : stops) {
        // Unmirrored, the second of two copies maps 0, 0.25 and 1 to 0.5, 0.625 and 1. It begins
        // at the offset where the first ended, so differing end colours meet in a hard edge.
        out.push_back({stop.color, Ratio(finite_or_zero((stop.offset.get() + index) / count))});
      }
    }
  }
  return with_stops(*kind_, dedup_stops(std::move(out)), std::nullopt);
}

// The gradient itself stays unchanged; the result has a record of its own.
Gradient Gradient::with_relative(RelativeTo relative) const {
  GradientKind copy = std::visit(
      [&](const auto& g) -> GradientKind {
        auto changed = g;
        changed.relative = relative;
        return changed;
      },
      *kind_);
  return Gradient(std::move(copy));
}

std::string repr(const ColorSpace& space) {
  if (!space.is_process()) return space.colorant()->repr();
  // Indexed by the enumerator's value, so the names must stay in the order of ProcessColorSpace.
  static constexpr const char* kNames[] = {"oklab", "oklch", "rgb", "luma",
                                           "linear-rgb", "hsl", "hsv", "cmyk"};
  return kNames[static_cast<int>(space.process())];
}

namespace {

std::string percent(double ratio) { return format_float(ratio * 100, 2, false, "%"); }

// The angle reduced to one turn, as the text form compares it.
double reduced_angle(Angle angle) {
  constexpr double kTurn = 2 * std::numbers::pi;
  double a = std::fmod(angle.to_rad(), kTurn);
  return a < 0 ? a + kTurn : a;
}

// The tolerance is absolute, 2^-52, enough to absorb tiny rounding differences in the angles
// compared here.
bool near(double a, double b) { return std::fabs(a - b) < 0x1p-52; }

// A zero angle prints nothing. The comparisons use the reduced angle but the fallback prints the
// original: 450 degrees counts as 90 and gives "dir: ttb" where words are allowed, and "angle:
// 450deg" otherwise.
std::string angle_part(Angle angle, bool words) {
  double a = reduced_angle(angle);
  constexpr double kPi = std::numbers::pi;
  if (std::fabs(a) < 0x1p-52) return "";
  if (words && near(a, kPi / 2)) return "dir: ttb, ";
  if (words && near(a, kPi)) return "dir: rtl, ";
  if (words && near(a, 3 * kPi / 2)) return "dir: btt, ";
  return "angle: " + format_float(angle.to_deg(), 2, false, "deg") + ", ";
}

std::string center_part(const Axes<Ratio>& center) {
  if (center.x.get() == 0.5 && center.y.get() == 0.5) return "";
  return "center: (" + percent(center.x.get()) + ", " + percent(center.y.get()) + "), ";
}

// Prints the space only if it is not Oklab, and the relation only if one is set. Like the other
// optional parts, each piece brings its own trailing comma, because the stops always follow.
template <class G>
std::string common_part(const G& g) {
  std::string out;
  if (!(g.space == ColorSpace(ProcessColorSpace::Oklab))) out += "space: " + repr(g.space) + ", ";
  if (g.relative) {
    out += std::string("relative: ") +
           (*g.relative == RelativeTo::Self ? "\"self\"" : "\"parent\"") + ", ";
  }
  return out;
}

// The scale turns the stored 0..1 offsets into the unit of the suffix: 0.25 prints as 25% with
// scale 100 and as 90deg with scale 360.
std::string stops_part(const Stops& stops, double scale, const char* suffix) {
  std::string out;
  for (std::size_t i = 0; i < stops.size(); ++i) {
    if (i > 0) out += ", ";
    out += "(" + stops[i].color.repr() + ", " +
           format_float(stops[i].offset.get() * scale, 2, false, suffix) + ")";
  }
  return out;
}

std::string repr_of(const LinearGradient& g) {
  return "gradient.linear(" + angle_part(g.angle, true) + common_part(g) +
         stops_part(g.stops, 100, "%") + ")";
}
// Values equal to the ones tested here are left out: a radius of 0.5, a focal centre equal to the
// centre and a focal radius of 0.
std::string repr_of(const RadialGradient& g) {
  std::string out = "gradient.radial(" + center_part(g.center);
  if (g.radius.get() != 0.5) out += "radius: " + percent(g.radius.get()) + ", ";
  if (g.focal_center.x.get() != g.center.x.get() || g.focal_center.y.get() != g.center.y.get()) {
    out += "focal-center: (" + percent(g.focal_center.x.get()) + ", " +
           percent(g.focal_center.y.get()) + "), ";
  }
  if (g.focal_radius.get() != 0) out += "focal-radius: " + percent(g.focal_radius.get()) + ", ";
  return out + common_part(g) + stops_part(g.stops, 100, "%") + ")";
}
std::string repr_of(const ConicGradient& g) {
  return "gradient.conic(" + angle_part(g.angle, false) + center_part(g.center) + common_part(g) +
         stops_part(g.stops, 360, "deg") + ")";
}

}  // namespace

std::string debug(const Gradient& gradient) {
  // The text form carries every field but the anti-aliasing flag.
  static constexpr const char* kNames[] = {"LinearGradient", "RadialGradient", "ConicGradient"};
  // The name is looked up by variant index, so kNames must follow the order of the alternatives in
  // GradientKind.
  return std::string(kNames[gradient.kind().index()]) + " { " + gradient.repr() +
         ", anti_alias: " + (gradient.anti_alias() ? "true" : "false") + " }";
}

std::string Gradient::repr() const {
  // Overload resolution picks the repr_of for the kind held; a new kind without one does not
  // compile.
  return std::visit([](const auto& g) { return repr_of(g); }, *kind_);
}

namespace {

// Compares exactly, without the tolerance that the text form uses for angles.
bool same_axes(const Axes<Ratio>& a, const Axes<Ratio>& b) {
  return a.x.get() == b.x.get() && a.y.get() == b.y.get();
}

// The same_fields overloads cover only what is particular to a kind; operator== compares the
// shared fields itself.
bool same_fields(const LinearGradient& a, const LinearGradient& b) {
  return a.angle.to_rad() == b.angle.to_rad();
}
bool same_fields(const RadialGradient& a, const RadialGradient& b) {
  return same_axes(a.center, b.center) && a.radius.get() == b.radius.get() &&
         same_axes(a.focal_center, b.focal_center) && a.focal_radius.get() == b.focal_radius.get();
}
bool same_fields(const ConicGradient& a, const ConicGradient& b) {
  return a.angle.to_rad() == b.angle.to_rad() && same_axes(a.center, b.center);
}

// Each hash_fields overload must read the fields its same_fields counterpart compares: hashing one
// that is not compared would let equal gradients hash differently.
void hash_fields(utils::StableHasher& hasher, const LinearGradient& g) {
  utils::hash_into(hasher, g.angle.to_rad());
}
void hash_fields(utils::StableHasher& hasher, const RadialGradient& g) {
  for (double x : {g.center.x.get(), g.center.y.get(), g.radius.get(), g.focal_center.x.get(),
                   g.focal_center.y.get(), g.focal_radius.get()}) {
    utils::hash_into(hasher, x);
  }
}
void hash_fields(utils::StableHasher& hasher, const ConicGradient& g) {
  for (double x : {g.angle.to_rad(), g.center.x.get(), g.center.y.get()}) {
    utils::hash_into(hasher, x);
  }
}

}  // namespace

bool operator==(const Gradient& a, const Gradient& b) {
  // Gradients sharing one record are equal without looking at the stops.
  if (a.shares_record(b)) return true;
  // Must come before the visit, where std::get would throw if b held another kind.
  if (a.kind_->index() != b.kind_->index()) return false;
  return std::visit(
      [&](const auto& ga) {
        const auto& gb = std::get<std::decay_t<decltype(ga)>>(*b.kind_);
        return ga.stops == gb.stops && same_fields(ga, gb) && ga.space == gb.space &&
               ga.relative == gb.relative && ga.anti_alias == gb.anti_alias;
      },
      *a.kind_);
}

void hash_into(utils::StableHasher& hasher, const Gradient& gradient) {
  // The kind's index goes in first, so a linear and a conic gradient with the same stops and angle
  // feed the hasher different data.
  hasher.write_usize(gradient.kind_->index());
  std::visit(
      [&](const auto& g) {
        hasher.write_usize(g.stops.size());
        for (const ColorStop& stop : g.stops) {
          hash_into(hasher, stop.color);
          utils::hash_into(hasher, stop.offset.get());
        }
        hash_fields(hasher, g);
        hash_into(hasher, g.space);
        // The flag separates an unset relation from a set one whose enumerator has the value 0.
        hasher.write_usize(g.relative ? 1 : 0);
        if (g.relative) hasher.write_usize(static_cast<std::uint64_t>(*g.relative));
        utils::hash_into(hasher, g.anti_alias);
      },
      *gradient.kind_);
}

}  // namespace selvo::library
