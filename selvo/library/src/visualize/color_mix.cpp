// Mixing colours: the weighted mean of their components in one space, hues
// taking the shorter way around the wheel. Single precision throughout.

#include <cmath>

#include "selvo/library/visualize/color.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

// Averages weighted colours component by component in one space, either given or picked by
// `auto_space`. `mix` settles the space, rejects unusable weights, converts the colours with
// `to_space` and hands the mean to `build`, which makes a process colour or a spot tint of it. Two
// colours in a hue-based space take a branch of their own, because hues wrap around; other mixes
// run through the summing loop.
HintedString weights_not_positive() { return {"sum of weights must be positive", {}}; }

// A space without a hue also gets 0, so check `hue_based` first.
int hue_index(ProcessColorSpace space) {
  return space == ProcessColorSpace::Oklch ? 2 : 0;
}

bool hue_based(const ColorSpace& space) {
  if (!space.is_process()) return false;
  ProcessColorSpace p = space.process();
  return p == ProcessColorSpace::Oklch || p == ProcessColorSpace::Hsl ||
         p == ProcessColorSpace::Hsv;
}

Color build(const ColorSpace& space, const Vec4& mean) {
  if (!space.is_process()) {
    float tint = mean[0];
    // NaN would slip through both comparisons, so it is caught first and stored as 0.
    double stored = std::isnan(tint) ? 0.0 : double{tint < 0 ? 0.0f : (tint > 1 ? 1.0f : tint)};
    return SpotColor{std::make_shared<const SpotColorant>(*space.colorant()), stored};
  }
  switch (space.process()) {
    case ProcessColorSpace::Oklab: return ProcessColor(ColorVariant::Oklab, mean);
    case ProcessColorSpace::Oklch: return ProcessColor(ColorVariant::Oklch, mean);
    case ProcessColorSpace::Srgb: return ProcessColor(ColorVariant::Rgb, mean);
    case ProcessColorSpace::LinearRgb: return ProcessColor(ColorVariant::LinearRgb, mean);
    case ProcessColorSpace::Hsl: return ProcessColor(ColorVariant::Hsl, mean);
    case ProcessColorSpace::Hsv: return ProcessColor(ColorVariant::Hsv, mean);
    case ProcessColorSpace::Cmyk: return ProcessColor(ColorVariant::Cmyk, mean);
    // The mean carries the alpha in fourth place, while a Luma colour stores it second.
    case ProcessColorSpace::D65Gray: return ProcessColor::luma(mean[0], mean[3]);
  }
  return ProcessColor(ColorVariant::Oklab, mean);
}

}  // namespace

utils::Expected<Color, HintedString> mix(std::span<const WeightedColor> colors,
                                         std::optional<ColorSpace> given) {
  ColorSpace space =
      given ? *given : auto_space(colors, [](const WeightedColor& c) -> const Color& {
        return c.color;
      });

  // The shorter way around is defined between two hues. A single colour passes this check and uses
  // the loop at the end.
  if (hue_based(space) && colors.size() >= 3) {
    return unexpected(HintedString{"cannot mix more than two colors in a hue-based space", {}});
  }

  // A weight that is not a finite number would make every component NaN.
  for (const WeightedColor& item : colors) {
    if (!std::isfinite(item.weight)) {
      return unexpected(HintedString{"mixing weights must be finite numbers", {}});
    }
  }

  if (hue_based(space) && colors.size() == 2) {
    SELVO_TRY(auto x, colors[0].color.to_space(space));
    SELVO_TRY(auto y, colors[1].color.to_space(space));
    Vec4 a = x.to_vec4();
    Vec4 b = y.to_vec4();
    auto wx = static_cast<float>(colors[0].weight);
    auto wy = static_cast<float>(colors[1].weight);
    float sum = wx + wy;
    if (sum <= 0) return unexpected(weights_not_positive());
    Vec4 mean;
    for (std::size_t i = 0; i < 4; ++i) mean[i] = (wx * a[i] + wy * b[i]) / sum;
    auto h = static_cast<std::size_t>(hue_index(space.process()));
    float hx = a[h], hy = b[h];
    // Hues 350 and 10 lie 340 apart, so 10 becomes 370 and equal weights give 360, not 180. The
    // result is not wrapped back, and hues exactly 180 apart keep the plain mean.
    if (std::fabs(hx - hy) > 180.0f) {
      (hx < hy ? hx : hy) += 360.0f;
      mean[h] = (wx * hx + wy * hy) / sum;
    }
    return build(space, mean);
  }

  Vec4 sum{0, 0, 0, 0};
  float total = 0;
  for (const WeightedColor& item : colors) {
    SELVO_TRY(auto converted, item.color.to_space(space));
    Vec4 v = converted.to_vec4();
    auto weight = static_cast<float>(item.weight);
    for (std::size_t i = 0; i < 4; ++i) sum[i] += v[i] * weight;
    total += weight;
  }
  // An empty list ends here too, with a total of 0. A negative weight passes while the total stays
  // positive: 3 and -1 give 2.
  if (total <= 0) return unexpected(weights_not_positive());
  Vec4 mean;
  for (std::size_t i = 0; i < 4; ++i) mean[i] = sum[i] / total;
  return build(space, mean);
}

}  // namespace selvo::library
