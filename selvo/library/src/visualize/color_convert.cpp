// Conversions between the process spaces. Built with -ffp-contract=off and
// without fast-math: every step below is one single-precision operation, so
// that results are the same bit for bit on every build; the one fused
// multiply-add of sRGB decoding is written out as std::fma.

#include <algorithm>
#include <cmath>

#include "selvo/library/visualize/color.hpp"
#include "visualize/cmyk_transform.hpp"
#include "visualize/color_unit.hpp"

namespace selvo::library {
namespace {

// Converts process colours between spaces, mostly by way of encoded sRGB, linear sRGB or Oklab.
// `ProcessColor::to_space` picks one of the public `to_*` methods, which return a colour unchanged
// if it is already in the target space and otherwise combine the helpers labelled B1 onwards.
// `to_unlimited_rgb` and `to_unlimited_oklab` choose the helpers by the source variant and leave
// out-of-gamut results as they are. Limiting is left to the public methods and `hue_space`, so a
// value is not cut off halfway along a route.
struct Rgb3 {
  float r, g, b;
};

using color_unit::unit;
Vec4 unit4(Vec4 v) { return {unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3])}; }

// B1: sRGB decoding.
float srgb_decode(float c) {
  // Zero and negative values take this straight segment too, so the power below is not given a
  // negative base, which would yield NaN.
  if (c <= 0.04045f) return c * 0.07739938f;
  // The fused step rounds once; a separate multiply and add could differ in the last bit.
  return std::pow(std::fma(c, 0.9478673f, 0.0521327f), 2.4f);
}

// B2: sRGB encoding.
float srgb_encode(float c) {
  // Negative channels from `oklab_to_linear` stay negative here instead of becoming NaN in the
  // power.
  if (c <= 0.0031308f) return 12.92f * c;
  return std::pow(c, 0.41666666f) * 1.055f - 0.055f;
}

Rgb3 decode3(Rgb3 c) { return {srgb_decode(c.r), srgb_decode(c.g), srgb_decode(c.b)}; }
Rgb3 encode3(Rgb3 c) { return {srgb_encode(c.r), srgb_encode(c.g), srgb_encode(c.b)}; }

// B3: Oklab to linear sRGB.
Rgb3 oklab_to_linear(float L, float a, float b) {
  // Cubing keeps the sign, so colours outside sRGB come out with channels below 0 or above 1. L =
  // 1 with a = b = 0 makes the three cubes 1, and each row of factors adds up to about 1: white.
  float l1 = L + 0.39633778f * a + 0.21580376f * b;
  float m1 = L - 0.105561346f * a - 0.06385417f * b;
  float s1 = L - 0.08948418f * a - 1.2914855f * b;
  float l = l1 * l1 * l1;
  float m = m1 * m1 * m1;
  float s = s1 * s1 * s1;
  return {4.0767417f * l - 3.3077116f * m + 0.23096994f * s,
          -1.268438f * l + 2.6097574f * m - 0.34131938f * s,
          -0.0041960864f * l - 0.7034186f * m + 1.7076147f * s};
}

// The last step of B4: cone responses (cube roots taken) to Oklab.
Vec4 lms_to_oklab(float l, float m, float s, float alpha) {
  // `std::cbrt` accepts the negative responses that out-of-gamut input can cause, where a power of
  // one third would give NaN.
  float l1 = std::cbrt(l);
  float m1 = std::cbrt(m);
  float s1 = std::cbrt(s);
  return {0.21045426f * l1 + 0.7936178f * m1 - 0.004072047f * s1,
          1.9779985f * l1 - 2.4285922f * m1 + 0.4505937f * s1,
          0.025904037f * l1 + 0.78277177f * m1 - 0.80867577f * s1, alpha};
}

// B4: linear sRGB to Oklab.
Vec4 linear_to_oklab(Rgb3 c, float alpha) {
  // Expects decoded channels. Each row adds up to about 1, so equal channels give equal responses
  // and a and b near 0.
  return lms_to_oklab(0.41222146f * c.r + 0.53633255f * c.g + 0.051445995f * c.b,
                      0.2119035f * c.r + 0.6806995f * c.g + 0.10739696f * c.b,
                      0.08830246f * c.r + 0.28171885f * c.g + 0.6299787f * c.b, alpha);
}

// B5: gray to Oklab through XYZ with the D65 white.
Vec4 gray_to_oklab(float v, float alpha) {
  // Luma is stored encoded, so it is decoded to the luminance Y first; X and Z then follow in the
  // proportions of the white.
  float Y = srgb_decode(v);
  float X = 0.95047f * Y;
  float Z = 1.08883f * Y;
  return lms_to_oklab(0.8190224f * X + 0.36190626f * Y - 0.12887378f * Z,
                      0.03298367f * X + 0.92928684f * Y + 0.036144666f * Z,
                      0.0481772f * X + 0.26423952f * Y + 0.63354784f * Z, alpha);
}

// B6: Oklab to relative luminance (0.089484185 here, unlike B3).
float oklab_luminance(float L, float a, float b) {
  // Weights the cubes straight to luminance without forming RGB. L = 0.5 with a = b = 0 gives
  // about 0.125.
  float l1 = L + 0.39633778f * a + 0.21580376f * b;
  float m1 = L - 0.105561346f * a - 0.06385417f * b;
  float s1 = L - 0.089484185f * a - 1.2914855f * b;
  return -0.04057576f * (l1 * l1 * l1) + 1.1122868f * (m1 * m1 * m1) -
         0.07171106f * (s1 * s1 * s1);
}

// B7: linear sRGB to relative luminance.
float linear_luminance(Rgb3 c) { return 0.2126729f * c.r + 0.7151522f * c.g + 0.072175f * c.b; }

// B8: HSL (is_hsl) or HSV to sRGB.
Rgb3 hue_to_rgb(float hue, float saturation, float third, bool is_hsl) {
  // Brings the hue into one turn: -30 becomes 330 and 390 becomes 30.
  float h = hue - 360.0f * std::floor(hue / 360.0f);
  float q = h / 60.0f;
  // A hue just below zero, such as -1e-10, rounds to exactly 360 above and is put back at the
  // start of the first sector.
  if (std::fpclassify(h) == FP_SUBNORMAL || h >= 360.0f) q = 0;
  float chroma = is_hsl ? (1.0f - std::fabs(2.0f * third - 1.0f)) * saturation : third * saturation;
  // The middle channel rises and falls over each pair of sectors. Hue 90 gives q = 1.5 and x =
  // chroma / 2, so a chroma of 1 yields {0.5, 1, 0}.
  float x = chroma * (1.0f - std::fabs(q - 2.0f * std::floor(q / 2.0f) - 1.0f));
  Rgb3 out;
  if (q >= 0 && q < 1) {
    out = {chroma, x, 0};
  } else if (q >= 1 && q < 2) {
    out = {x, chroma, 0};
  } else if (q >= 2 && q < 3) {
    out = {0, chroma, x};
  } else if (q >= 3 && q < 4) {
    out = {0, x, chroma};
  } else if (q >= 4 && q < 5) {
    out = {x, 0, chroma};
  } else {
    out = {chroma, 0, x};
  }
  // Lifts the channels so that HSL centres them on the lightness and HSV puts the strongest at the
  // value. HSL with saturation 1 and lightness 0.75 has chroma 0.5 and m = 0.5, so the channels
  // span 0.5 to 1.
  float m = is_hsl ? third - chroma / 2.0f : third - chroma;
  return {out.r + m, out.g + m, out.b + m};
}

// Call this for Hsl and Hsv alone, since another variant would be read as HSV.
Rgb3 hue_color_to_rgb(const ProcessColor& color) {
  return hue_to_rgb(color[0], color[1], color[2], color.variant() == ColorVariant::Hsl);
}

// B9: sRGB to HSL (is_hsl) or HSV; the hue lies in [-60, 300).
Vec4 rgb_to_hue(Rgb3 c, float alpha, bool is_hsl) {
  // Turns negative channels and NaN into 0 but lets values above 1 pass.
  auto floor0 = [](float x) { return x > 0 ? x : 0.0f; };
  float r = floor0(c.r), g = floor0(c.g), b = floor0(c.b);
  float max, min, sep, base;
  // The strongest channel sets `base`, in sectors of 60 degrees, and `sep` shifts the hue from
  // there. Yellow {1, 1, 0} is a tie and takes the green branch: -1 / 1 + 2 = 1 sector, or 60.
  // Magenta {1, 0, 1} stays with red and gets -60.
  if (r > g) {
    max = r, min = g, sep = g - b, base = 0;
  } else {
    max = g, min = r, sep = b - r, base = 2;
  }
  // When blue wins, `min` already holds the smaller of red and green.
  if (b > max) {
    max = b, sep = r - g, base = 4;
  } else {
    min = std::min(b, min);
  }
  float hue = 0, saturation = 0;
  if (is_hsl) {
    float sum = max + min;
    float lightness = sum * 0.5f;
    // A gray has no spread to divide by, so hue and saturation stay 0.
    if (max != min) {
      saturation = (max - min) / (sum > 1 ? 2.0f - sum : sum);
      hue = (sep / (max - min) + base) * 60.0f;
    }
    return {hue, saturation, lightness, alpha};
  }
  if (max != min) {
    // After `floor0` no channel is negative, so a maximum that differs from the minimum is above
    // 0.
    saturation = (max - min) / max;
    hue = (sep / (max - min) + base) * 60.0f;
  }
  return {hue, saturation, max, alpha};
}

// False for zero, subnormals, infinities and NaN; B10 and B11 use it to guard their divisions.
bool normal(float x) { return std::isnormal(x); }

// B10: HSV to HSL.
Vec4 hsv_to_hsl(const Vec4& c) {
  float s = c[1], v = c[2];
  float x = (2.0f - s) * v;
  float lightness = x * 0.5f;
  float saturation = 0;
  if (normal(v)) {
    // `x` is twice the lightness. Saturation 0.5 and value 0.5 give x = 0.75 and 0.25 / 0.75, a
    // third. White has x = 2, which leaves d = 0 and so needs the check.
    if (x < 1) {
      saturation = normal(x) ? s * v / x : 0;
    } else {
      float d = 2.0f - x;
      saturation = normal(d) ? s * v / d : 0;
    }
  }
  return {c[0], saturation, lightness, c[3]};
}

// B11: HSL to HSV.
Vec4 hsl_to_hsv(const Vec4& c) {
  float s = c[1], l = c[2];
  // `t` is half the chroma. Lightness 0.75 with saturation 1 gives t = 0.25, value 1 and HSV
  // saturation 0.5.
  float t = (l < 0.5f ? l : 1.0f - l) * s;
  float value = l + t;
  float saturation = normal(value) ? 2.0f * t / value : 0;
  return {c[0], saturation, value, c[3]};
}

// B12: Oklch to Oklab.
Vec4 oklch_to_oklab(const Vec4& c) {
  // A negative chroma would otherwise point to the opposite hue.
  float chroma = std::max(c[1], 0.0f);
  float angle = c[2] * 0.017453292f;
  return {c[0], chroma * std::cos(angle), chroma * std::sin(angle), c[3]};
}

// B13: Oklab to Oklch.
Vec4 oklab_to_oklch(const Vec4& c) {
  float chroma = static_cast<float>(std::hypot(double{c[1]}, double{c[2]}));
  chroma = chroma > 0 ? chroma : 0.0f;
  // Negating both arguments and adding half a turn gives 0 to 360 instead of -180 to 180; a = 0, b
  // = 1 gives 90.
  float hue = (std::atan2(-c[2], -c[1]) + 3.1415927f) * 57.29578f;
  return {c[0], chroma, hue, c[3]};
}

// B14: sRGB to CMYK.
Vec4 rgb_to_cmyk(Rgb3 c) {
  float k = 1.0f - std::fmax(std::fmax(c.r, c.g), c.b);
  // Black would divide 0 by 0 below, so it becomes key ink alone.
  if (k == 1.0f) return {0, 0, 0, 1};
  return {(1.0f - c.r - k) / (1.0f - k), (1.0f - c.g - k) / (1.0f - k),
          (1.0f - c.b - k) / (1.0f - k), k};
}

// B16: CMYK to sRGB through the embedded profile.
Rgb3 cmyk_to_rgb(const ProcessColor& color) {
  // The transform takes bytes, so CMYK colours that share the same four bytes give the same sRGB.
  std::array<std::uint8_t, 4> ink = color.to_vec4_u8();
  std::array<std::uint8_t, 3> rgb = cmyk_transform(ink);
  return {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
}

// Any source brought to encoded sRGB without limits, with its alpha.
Rgb3 to_unlimited_rgb(const ProcessColor& color) {
  const Vec4& c = color.components();
  switch (color.variant()) {
    case ColorVariant::Luma:
      return {c[0], c[0], c[0]};
    case ColorVariant::Oklab:
      return encode3(oklab_to_linear(c[0], c[1], c[2]));
    case ColorVariant::Oklch: {
      Vec4 lab = oklch_to_oklab(c);
      return encode3(oklab_to_linear(lab[0], lab[1], lab[2]));
    }
    case ColorVariant::Rgb:
      return {c[0], c[1], c[2]};
    case ColorVariant::LinearRgb:
      return encode3({c[0], c[1], c[2]});
    case ColorVariant::Cmyk:
      return cmyk_to_rgb(color);
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return hue_color_to_rgb(color);
  }
  return {0, 0, 0};
}

float alpha_or_one(const ProcessColor& color) { return color.alpha().value_or(1.0f); }

// The route of to_oklab without limits.
Vec4 to_unlimited_oklab(const ProcessColor& color) {
  const Vec4& c = color.components();
  switch (color.variant()) {
    case ColorVariant::Luma:
      // Luma keeps its alpha in second place, not fourth.
      return gray_to_oklab(c[0], c[1]);
    case ColorVariant::Oklab:
      return c;
    case ColorVariant::Oklch:
      return oklch_to_oklab(c);
    case ColorVariant::Rgb:
      return linear_to_oklab(decode3({c[0], c[1], c[2]}), c[3]);
    case ColorVariant::LinearRgb:
      return linear_to_oklab({c[0], c[1], c[2]}, c[3]);
    case ColorVariant::Cmyk:
      // The fourth component is key ink here, so the alpha is set to 1.
      return linear_to_oklab(decode3(cmyk_to_rgb(color)), 1);
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return linear_to_oklab(decode3(hue_color_to_rgb(color)), c[3]);
  }
  return c;
}

}  // namespace

ProcessColor ProcessColor::to_space(ProcessColorSpace space) const {
  switch (space) {
    case ProcessColorSpace::Oklab: return to_oklab();
    case ProcessColorSpace::Oklch: return to_oklch();
    case ProcessColorSpace::Srgb: return to_rgb();
    case ProcessColorSpace::D65Gray: return to_luma();
    case ProcessColorSpace::LinearRgb: return to_linear_rgb();
    case ProcessColorSpace::Hsl: return to_hsl();
    case ProcessColorSpace::Hsv: return to_hsv();
    case ProcessColorSpace::Cmyk: return to_cmyk();
  }
  return *this;
}

ProcessColor ProcessColor::to_rgb() const {
  if (variant_ == ColorVariant::Rgb) return *this;
  Rgb3 c = to_unlimited_rgb(*this);
  if (variant_ == ColorVariant::LinearRgb) return rgb(c.r, c.g, c.b, c_[3]);
  return {ColorVariant::Rgb, unit4({c.r, c.g, c.b, alpha_or_one(*this)})};
}

ProcessColor ProcessColor::to_linear_rgb() const {
  switch (variant_) {
    case ColorVariant::LinearRgb:
      return *this;
    case ColorVariant::Luma: {
      float y = srgb_decode(c_[0]);
      return {ColorVariant::LinearRgb, unit4({y, y, y, c_[1]})};
    }
    case ColorVariant::Oklab:
    case ColorVariant::Oklch: {
      Vec4 lab = variant_ == ColorVariant::Oklab ? c_ : oklch_to_oklab(c_);
      Rgb3 c = oklab_to_linear(lab[0], lab[1], lab[2]);
      return {ColorVariant::LinearRgb, unit4({c.r, c.g, c.b, c_[3]})};
    }
    case ColorVariant::Rgb: {
      Rgb3 c = decode3({c_[0], c_[1], c_[2]});
      return {ColorVariant::LinearRgb, unit4({c.r, c.g, c.b, c_[3]})};
    }
    case ColorVariant::Cmyk: {
      Rgb3 c = decode3(cmyk_to_rgb(*this));
      return {ColorVariant::LinearRgb, unit4({c.r, c.g, c.b, 1})};
    }
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: {
      Rgb3 c = hue_color_to_rgb(*this);
      // HSL and HSV are limited before decoding, the other converted sources after it.
      Rgb3 linear = decode3({unit(c.r), unit(c.g), unit(c.b)});
      return linear_rgb(linear.r, linear.g, linear.b, unit(c_[3]));
    }
  }
  return *this;
}

ProcessColor ProcessColor::to_luma() const {
  float y = 0;
  switch (variant_) {
    case ColorVariant::Luma:
      return *this;
    case ColorVariant::Oklab:
      y = oklab_luminance(c_[0], c_[1], c_[2]);
      break;
    case ColorVariant::Oklch: {
      Vec4 lab = oklch_to_oklab(c_);
      y = oklab_luminance(lab[0], lab[1], lab[2]);
      break;
    }
    case ColorVariant::LinearRgb:
      y = linear_luminance({c_[0], c_[1], c_[2]});
      break;
    case ColorVariant::Rgb:
    case ColorVariant::Cmyk:
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      // Luminance is a weighted sum of linear light, so these encoded sources are decoded first.
      y = linear_luminance(decode3(to_unlimited_rgb(*this)));
      break;
  }
  return luma(unit(srgb_encode(y)), 1);
}

ProcessColor ProcessColor::to_oklab() const {
  if (variant_ == ColorVariant::Oklab) return *this;
  Vec4 lab = to_unlimited_oklab(*this);
  // a and b are signed and pass as they are; lightness and alpha go through `unit`.
  return oklab(unit(lab[0]), lab[1], lab[2], unit(lab[3]));
}

ProcessColor ProcessColor::to_oklch() const {
  if (variant_ == ColorVariant::Oklch) return *this;
  Vec4 lch = oklab_to_oklch(to_unlimited_oklab(*this));
  return oklch(unit(lch[0]), std::max(lch[1], 0.0f), lch[2], unit(lch[3]));
}

namespace {

ProcessColor hue_space(const ProcessColor& color, bool is_hsl) {
  const Vec4& c = color.components();
  ColorVariant target = is_hsl ? ColorVariant::Hsl : ColorVariant::Hsv;
  Vec4 out;
  switch (color.variant()) {
    case ColorVariant::Luma:
      // Repeats the steps of `rgb_to_hue` for three equal channels: the sum, then its half.
      out = is_hsl ? Vec4{0, 0, std::max(c[0], 0.0f) * 2.0f * 0.5f, c[1]}
                   : Vec4{0, 0, c[0], c[1]};
      break;
    case ColorVariant::Hsl:
      out = is_hsl ? c : hsl_to_hsv(c);
      break;
    case ColorVariant::Hsv:
      out = is_hsl ? hsv_to_hsl(c) : c;
      break;
    default:
      out = rgb_to_hue(to_unlimited_rgb(color), alpha_or_one(color), is_hsl);
      break;
  }
  // The hue is in degrees and therefore skips `unit`.
  return {target, {out[0], unit(out[1]), unit(out[2]), unit(out[3])}};
}

}  // namespace

ProcessColor ProcessColor::to_hsl() const {
  return variant_ == ColorVariant::Hsl ? *this : hue_space(*this, true);
}

ProcessColor ProcessColor::to_hsv() const {
  return variant_ == ColorVariant::Hsv ? *this : hue_space(*this, false);
}

ProcessColor ProcessColor::to_cmyk() const {
  switch (variant_) {
    case ColorVariant::Cmyk:
      return *this;
    case ColorVariant::Luma: {
      // White gets no ink; a gray of 0.5 gets 0.375, 0.34, 0.335 and 0.45.
      float ink = 1.0f - c_[0];
      return cmyk(ink * 0.75f, ink * 0.68f, ink * 0.67f, ink * 0.90f);
    }
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb: {
      Vec4 out = rgb_to_cmyk(to_unlimited_rgb(*this));
      return {ColorVariant::Cmyk, out};
    }
    // Takes Oklab, Oklch, Hsl and Hsv. Their channels are limited first, because one above 1 would
    // make the key negative.
    default: {
      Rgb3 c = to_unlimited_rgb(*this);
      return {ColorVariant::Cmyk, rgb_to_cmyk({unit(c.r), unit(c.g), unit(c.b)})};
    }
  }
}

}  // namespace selvo::library
