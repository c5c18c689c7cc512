#pragma once
// Colours: process colours in eight spaces, spot colours (tints of a named
// colorant), their conversions, operations, text forms, equality and hashes.
// Components are 32-bit floats and their arithmetic is single precision, so
// that results match bit for bit wherever they are computed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "selvo/library/foundations/hinted.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/hash.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::library {

// The process spaces; the code selects conversions and is what mixing,
// gradients and `to_space` take.
enum class ProcessColorSpace : std::uint8_t {
  Oklab,
  Oklch,
  Srgb,
  D65Gray,
  LinearRgb,
  Hsl,
  Hsv,
  Cmyk,
};
inline constexpr int kProcessColorSpaceCount = 8;

// The variants of a process colour; the index is stored, compared and hashed.
enum class ColorVariant : std::uint8_t {
  Luma,
  Oklab,
  Oklch,
  Rgb,
  LinearRgb,
  Cmyk,
  Hsl,
  Hsv,
};

using Vec4 = std::array<float, 4>;

// A colour in one process space. Component order per variant:
//   Luma (lightness, alpha), Oklab (L, a, b, alpha), Oklch (L, C, hue°,
//   alpha), Rgb and LinearRgb (r, g, b, alpha), Cmyk (c, m, y, k),
//   Hsl (hue°, s, l, alpha), Hsv (hue°, s, v, alpha).
// Hues are kept as given (400° stays 400°). Luma's c[2] and c[3] are zero and
// never read.
class ProcessColor final {
 public:
  constexpr ProcessColor() = default;
  constexpr ProcessColor(ColorVariant variant, Vec4 components)
      : variant_(variant), c_(components) {}

  static constexpr ProcessColor luma(float lightness, float alpha = 1) {
    return {ColorVariant::Luma, {lightness, alpha, 0, 0}};
  }
  static constexpr ProcessColor oklab(float l, float a, float b, float alpha = 1) {
    return {ColorVariant::Oklab, {l, a, b, alpha}};
  }
  static constexpr ProcessColor oklch(float l, float c, float hue, float alpha = 1) {
    return {ColorVariant::Oklch, {l, c, hue, alpha}};
  }
  static constexpr ProcessColor rgb(float r, float g, float b, float alpha = 1) {
    return {ColorVariant::Rgb, {r, g, b, alpha}};
  }
  static constexpr ProcessColor linear_rgb(float r, float g, float b, float alpha = 1) {
    return {ColorVariant::LinearRgb, {r, g, b, alpha}};
  }
  static constexpr ProcessColor cmyk(float c, float m, float y, float k) {
    return {ColorVariant::Cmyk, {c, m, y, k}};
  }
  static constexpr ProcessColor hsl(float hue, float s, float l, float alpha = 1) {
    return {ColorVariant::Hsl, {hue, s, l, alpha}};
  }
  static constexpr ProcessColor hsv(float hue, float s, float v, float alpha = 1) {
    return {ColorVariant::Hsv, {hue, s, v, alpha}};
  }

  constexpr ColorVariant variant() const { return variant_; }
  constexpr const Vec4& components() const { return c_; }
  constexpr float operator[](int index) const { return c_[static_cast<std::size_t>(index)]; }
  ProcessColorSpace space() const;

  // The alpha, or nothing for Cmyk (which has none).
  std::optional<float> alpha() const;
  // The same colour with another alpha; a Cmyk colour is returned unchanged.
  ProcessColor with_alpha(float alpha) const;

  // Conversions (never fail; results are limited to the target's ranges). A
  // colour already in the target variant is returned unchanged.
  ProcessColor to_space(ProcessColorSpace space) const;
  ProcessColor to_oklab() const;
  ProcessColor to_oklch() const;
  ProcessColor to_rgb() const;
  ProcessColor to_luma() const;
  ProcessColor to_linear_rgb() const;
  ProcessColor to_hsl() const;
  ProcessColor to_hsv() const;
  ProcessColor to_cmyk() const;

  // Four numbers in the colour's own space, hues wrapped into [0, 360).
  Vec4 to_vec4() const;
  std::array<std::uint8_t, 4> to_vec4_u8() const;

  ProcessColor lighten(double factor) const;
  ProcessColor darken(double factor) const;
  utils::Expected<ProcessColor, HintedString> saturate(double factor) const;
  utils::Expected<ProcessColor, HintedString> desaturate(double factor) const;
  ProcessColor negate(ProcessColorSpace space) const;

  // "#rrggbb", with "aa" appended when the alpha byte is not ff.
  std::string to_hex() const;
  // Parses three, four, six or eight hexadecimal digits, with an optional
  // leading "#", into an Rgb colour.
  static utils::MessageResult<ProcessColor> from_str(std::string_view text);

  // As written in code: luma(50%), oklch(70%, 0.15, 200deg), rgb("#ff4136").
  std::string repr() const;
  // For diagnostics and logs: Rgb(1, 0.25490198, 0.21176471, 1).
  std::string debug() const;

  // Equality is exact on a canonical form of each variant (bytes for Rgb and
  // Luma's lightness, reduced hues, zeros and NaNs folded to one pattern), so
  // that it is reflexive and agrees with the hash.
  friend bool operator==(const ProcessColor& a, const ProcessColor& b);
  friend void hash_into(utils::StableHasher& hasher, const ProcessColor& color);
  // What `hash_into` feeds, put into a run of words that a holder of the
  // color feeds its own words around.
  void put_words(utils::WordRun& words) const;

 private:
  using Key = std::array<std::uint32_t, 4>;
  Key canonical_key() const;

  ColorVariant variant_ = ColorVariant::Luma;
  Vec4 c_{0, 1, 0, 0};
};

struct SpotColor;

// The colorant name: all plates, or a name matched by hand in production.
struct AllPlates {
  friend bool operator==(AllPlates, AllPlates) = default;
};
using SpotColorantName = std::variant<AllPlates, std::string>;

// A colorant and the process colour that stands in where it is unavailable.
struct SpotColorant final {
  std::optional<SpotColorantName> name;  // none: no colorant (cuts, varnishes)
  ProcessColor fallback;

  // The tint, refused outside 0 to 1.
  utils::MessageResult<SpotColor> tint(double tint) const;

  // "all" (quoted), the name as a string literal, or none.
  std::string written_name() const;
  // color.spot("name", rgb("#239dad"))
  std::string repr() const;

  // Colorant identity: equal names and fallbacks equal as process colours.
  friend bool operator==(const SpotColorant& a, const SpotColorant& b);
  friend void hash_into(utils::StableHasher& hasher, const SpotColorant& colorant);
};

using SharedColorant = std::shared_ptr<const SpotColorant>;

bool same_colorant(const SharedColorant& a, const SharedColorant& b);

struct SpotColor final {
  SharedColorant colorant;  // never null
  double tint = 1;          // 0 to 1

  // The fallback lightened by 1 - tint.
  ProcessColor process_form() const;
  std::string repr() const;

  friend bool operator==(const SpotColor& a, const SpotColor& b);
};

// A process space or the space of one spot colorant.
class ColorSpace final {
 public:
  ColorSpace(ProcessColorSpace space) : space_(space) {}  // NOLINT: implicit on purpose
  explicit ColorSpace(SharedColorant colorant) : space_(std::move(colorant)) {}

  bool is_process() const { return std::holds_alternative<ProcessColorSpace>(space_); }
  ProcessColorSpace process() const { return std::get<ProcessColorSpace>(space_); }
  const SharedColorant& colorant() const { return std::get<SharedColorant>(space_); }

  friend bool operator==(const ColorSpace& a, const ColorSpace& b);
  friend void hash_into(utils::StableHasher& hasher, const ColorSpace& space);

 private:
  std::variant<ProcessColorSpace, SharedColorant> space_;
};

// A colour value: a process colour or a spot colour.
class Color final {
 public:
  Color() = default;
  Color(ProcessColor color) : data_(color) {}         // NOLINT: implicit on purpose
  Color(SpotColor color) : data_(std::move(color)) {}  // NOLINT: implicit on purpose

  bool is_process() const { return data_.index() == 0; }
  bool is_spot() const { return data_.index() == 1; }
  const ProcessColor& process() const { return std::get<ProcessColor>(data_); }
  const SpotColor& spot() const { return std::get<SpotColor>(data_); }

  // The process colour itself, or a spot colour's process form.
  ProcessColor to_process() const;
  ProcessColor to_rgb() const { return to_process().to_rgb(); }
  ColorSpace space() const;
  utils::Expected<Color, HintedString> to_space(const ColorSpace& space) const;

  // Four numbers for mixing and sampling: a process colour's to_vec4, a spot
  // colour's tint in all four places.
  Vec4 to_vec4() const;

  // The colour operations of documents; spot colours change their tint.
  Color lighten(double factor) const;
  Color darken(double factor) const;
  utils::Expected<Color, HintedString> saturate(double factor) const;
  utils::Expected<Color, HintedString> desaturate(double factor) const;
  // `space` absent: the colour's own colorant for a spot colour, else Oklab.
  utils::Expected<Color, HintedString> negate(std::optional<ColorSpace> space) const;
  // `space` must be Oklch, Hsl or Hsv; `degrees` is added to the hue.
  utils::Expected<Color, HintedString> rotate(float degrees, ProcessColorSpace space) const;
  // Scales the alpha towards 1 (positive) or 0 (negative).
  utils::Expected<Color, HintedString> opacify(double scale) const;
  utils::Expected<Color, HintedString> transparentize(double scale) const;
  std::string to_hex() const { return to_process().to_hex(); }

  std::string repr() const;

  friend bool operator==(const Color& a, const Color& b) { return a.data_ == b.data_; }
  friend void hash_into(utils::StableHasher& hasher, const Color& color);
  // What `hash_into` feeds, put into a run of words, when that is words
  // alone: a process colour's. A spot colour puts nothing and says so.
  bool put_words(utils::WordRun& words) const;

 private:
  std::variant<ProcessColor, SpotColor> data_;
};

inline std::string repr(const Color& color) { return color.repr(); }
// Debug text: a process colour's, or the colorant and tint of a spot colour.
std::string debug(const Color& color);

// A hue in degrees wrapped into [0, 360) as components and text forms show
// it (the remainder taken in double precision).
double wrapped_hue_degrees(float hue);

// A colour with its relative weight in a mix.
struct WeightedColor {
  Color color;
  double weight = 1;
};

// The weighted mean of the colours in `space` (auto when absent).
utils::Expected<Color, HintedString> mix(std::span<const WeightedColor> colors,
                                         std::optional<ColorSpace> space);

// The space a gradient or mix chooses when none is given: the colorant of
// the colours when every one is a spot colour of that colorant, else Oklab.
template <class Range, class Get>
ColorSpace auto_space(const Range& items, Get get_color) {
  const SharedColorant* candidate = nullptr;
  for (const auto& item : items) {
    const Color& color = get_color(item);
    if (!color.is_spot()) return ProcessColorSpace::Oklab;
    if (candidate == nullptr) {
      candidate = &color.spot().colorant;
    } else if (!same_colorant(*candidate, color.spot().colorant)) {
      return ProcessColorSpace::Oklab;
    }
  }
  if (candidate == nullptr) return ProcessColorSpace::Oklab;
  return ColorSpace(*candidate);
}

// Predefined colours.
namespace colors {
inline constexpr ProcessColor kBlack = ProcessColor::luma(0);
inline constexpr ProcessColor kGray = ProcessColor::luma(0.6666666f);
inline constexpr ProcessColor kWhite = ProcessColor::luma(1);
inline constexpr ProcessColor kSilver = ProcessColor::luma(0.8666667f);
inline constexpr ProcessColor kNavy = ProcessColor::rgb(0, 0.121569f, 0.247059f);
inline constexpr ProcessColor kBlue = ProcessColor::rgb(0, 0.454902f, 0.85098f);
inline constexpr ProcessColor kAqua = ProcessColor::rgb(0.4980392f, 0.858823f, 1);
inline constexpr ProcessColor kTeal = ProcessColor::rgb(0.223529f, 0.8f, 0.8f);
inline constexpr ProcessColor kEastern = ProcessColor::rgb(0.13725f, 0.615686f, 0.678431f);
inline constexpr ProcessColor kPurple = ProcessColor::rgb(0.694118f, 0.05098f, 0.788235f);
inline constexpr ProcessColor kFuchsia = ProcessColor::rgb(0.941177f, 0.070588f, 0.745098f);
inline constexpr ProcessColor kMaroon = ProcessColor::rgb(0.521569f, 0.078431f, 0.294118f);
inline constexpr ProcessColor kRed = ProcessColor::rgb(1, 0.254902f, 0.211765f);
inline constexpr ProcessColor kOrange = ProcessColor::rgb(1, 0.521569f, 0.105882f);
inline constexpr ProcessColor kYellow = ProcessColor::rgb(1, 0.8627451f, 0);
inline constexpr ProcessColor kOlive = ProcessColor::rgb(0.239216f, 0.6f, 0.4392157f);
inline constexpr ProcessColor kGreen = ProcessColor::rgb(0.1803922f, 0.8f, 0.2509804f);
inline constexpr ProcessColor kLime = ProcessColor::rgb(0.0039216f, 1, 0.4392157f);
}  // namespace colors

}  // namespace selvo::library
