// Process and spot colours: components, operations, text forms, equality and
// hashes. Conversions between spaces are in color_convert.cpp.

#include "selvo/library/visualize/color.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/layout/angle.hpp"
#include "selvo/utils/message_result.hpp"
#include "visualize/color_unit.hpp"

namespace selvo::library {
namespace {

using utils::unexpected;

using color_unit::unit;

// x * 255 rounded half away from zero, limited to a byte; NaN gives 0.
std::uint8_t to_byte(float x) {
  float scaled = std::round(x * 255.0f);
  // The negated test also catches NaN, for which each ordered comparison is false. Both limits
  // must be handled before the cast, since converting a float outside the byte's range is
  // undefined. For example 0.5 scales to 127.5 and rounds to 128.
  if (!(scaled > 0)) return 0;
  return scaled >= 255.0f ? 255 : static_cast<std::uint8_t>(scaled);
}

// One bit pattern per number: both zeros as +0 and every NaN as one NaN, so
// that comparing patterns is reflexive and agrees with hashing them.
std::uint32_t canonical_bits(float x) {
  if (std::isnan(x)) return 0x7fc00000u;
  if (x == 0) return 0;
  return std::bit_cast<std::uint32_t>(x);
}
std::uint64_t canonical_bits(double x) {
  if (std::isnan(x)) return 0x7ff8000000000000ull;
  if (x == 0) return 0;
  return std::bit_cast<std::uint64_t>(x);
}

// The hue as equality sees it: reduced into [0, 360), a result of 360 or a
// subnormal one counting as 0.
float reduce_hue(float hue) {
  // Subtracts whole turns: 390 becomes 30, and -30 becomes -30 + 360 = 330. A tiny negative hue
  // can round up to exactly 360 here, which is why the next line folds that back to 0. An infinite
  // hue turns into NaN, which canonical_bits then reduces to its single pattern.
  float reduced = hue - 360.0f * std::floor(hue / 360.0f);
  if (reduced >= 360.0f || std::fpclassify(reduced) == FP_SUBNORMAL) return 0;
  return reduced;
}

// Wraps a hue into [0, 360): the shift by whole turns in single precision,
// the remainder in single (to_vec4) or double precision (text forms).
float wrap_hue_shift(float hue) {
  // Counts the turns that bring the hue into (-180, 180]. For 270 the value is 450 / 360 - 1 =
  // 0.25, so one turn is taken off and -90 remains. For 180 it is 0 and the hue stays. The callers
  // add 360 to negative results, and negate relies on this half-open range when it adds 180.
  float turns = std::ceil((hue + 180.0f) / 360.0f - 1.0f);
  return hue - 360.0f * turns;
}
float wrap_hue_f32(float hue) {
  float r = std::fmod(wrap_hue_shift(hue), 360.0f);
  return r < 0 ? r + 360.0f : r;
}
double wrap_hue_f64(float hue) {
  double r = std::fmod(double{wrap_hue_shift(hue)}, 360.0);
  return r < 0 ? r + 360.0 : r;
}

// The lighten rule: towards 1 for a positive factor, towards 0 otherwise.
float towards(float c, float f) {
  // Moves by a share of the remaining distance, so the result depends on where c stands: 0.4 with
  // factor 0.5 gives 0.4 + 0.6 * 0.5 = 0.7, and with -0.5 it gives 0.4 - 0.4 * 0.5 = 0.2. The max
  // calls keep a component already beyond the goal from being pushed the wrong way.
  float moved = f >= 0 ? c + std::max(1.0f - c, 0.0f) * f : c + std::max(c, 0.0f) * f;
  return unit(moved);
}

// Oklch also has a hue, but in slot 2, so code that looks for hues must test for it separately, as
// debug does.
bool has_hue_first(ColorVariant variant) {
  return variant == ColorVariant::Hsl || variant == ColorVariant::Hsv;
}

}  // namespace

double wrapped_hue_degrees(float hue) { return wrap_hue_f64(hue); }

ProcessColorSpace ProcessColor::space() const {
  // There is no default case, so a compiler can warn when a new variant is not handled. The return
  // after the switch is reached only by a value outside the listed variants.
  switch (variant_) {
    case ColorVariant::Luma: return ProcessColorSpace::D65Gray;
    case ColorVariant::Oklab: return ProcessColorSpace::Oklab;
    case ColorVariant::Oklch: return ProcessColorSpace::Oklch;
    case ColorVariant::Rgb: return ProcessColorSpace::Srgb;
    case ColorVariant::LinearRgb: return ProcessColorSpace::LinearRgb;
    case ColorVariant::Cmyk: return ProcessColorSpace::Cmyk;
    case ColorVariant::Hsl: return ProcessColorSpace::Hsl;
    case ColorVariant::Hsv: return ProcessColorSpace::Hsv;
  }
  return ProcessColorSpace::Srgb;
}

// The slot of the alpha depends on the variant: Luma keeps gray in slot 0 and alpha in slot 1,
// CMYK fills all four slots with ink, and the others keep alpha in slot 3. Code that touches c_[3]
// directly has to respect this.
std::optional<float> ProcessColor::alpha() const {
  switch (variant_) {
    case ColorVariant::Luma: return c_[1];
    case ColorVariant::Cmyk: return std::nullopt;
    default: return c_[3];
  }
}

// A CMYK colour comes back unchanged, because its slot 3 is an ink. Color::opacify refuses CMYK
// before it gets here, so its caller sees an error and not a silent no-op.
ProcessColor ProcessColor::with_alpha(float alpha) const {
  ProcessColor out = *this;
  if (variant_ == ColorVariant::Luma) out.c_[1] = alpha;
  if (variant_ != ColorVariant::Luma && variant_ != ColorVariant::Cmyk) out.c_[3] = alpha;
  return out;
}

Vec4 ProcessColor::to_vec4() const {
  switch (variant_) {
    // Gray is repeated to fill three slots, so that alpha lands in slot 3 as it does for the other
    // variants that have one.
    case ColorVariant::Luma: return {c_[0], c_[0], c_[0], c_[1]};
    case ColorVariant::Oklch: return {c_[0], c_[1], wrap_hue_f32(c_[2]), c_[3]};
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: return {wrap_hue_f32(c_[0]), c_[1], c_[2], c_[3]};
    default: return c_;
  }
}

std::array<std::uint8_t, 4> ProcessColor::to_vec4_u8() const {
  Vec4 v = to_vec4();
  return {to_byte(v[0]), to_byte(v[1]), to_byte(v[2]), to_byte(v[3])};
}

// Changes only the slots that carry lightness: slot 0 for Luma and the Oklab pair, the three
// channels for the RGB pair, slot 2 for HSL and HSV. Hue and alpha are never touched. A negative
// factor darkens, which darken uses.
ProcessColor ProcessColor::lighten(double factor) const {
  float f = static_cast<float>(factor);
  ProcessColor out = *this;
  switch (variant_) {
    case ColorVariant::Luma:
    case ColorVariant::Oklab:
    case ColorVariant::Oklch:
      out.c_[0] = towards(c_[0], f);
      break;
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
      for (int i = 0; i < 3; ++i) out.c_[i] = towards(c_[i], f);
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      out.c_[2] = towards(c_[2], f);
      break;
    case ColorVariant::Cmyk:
      // Lightening takes away a share of each ink, including the fourth: 0.8 with factor 0.25
      // gives 0.6. Ink runs opposite to light, so towards cannot be used.
      for (float& ink : out.c_) ink = unit(ink - f * ink);
      break;
  }
  return out;
}

ProcessColor ProcessColor::darken(double factor) const {
  // The sign selects the direction inside towards, so one implementation serves both. CMYK needs
  // its own rule: lighten with a negative factor would scale the ink by itself, and an ink of 0
  // would stay 0 however large the factor.
  if (variant_ != ColorVariant::Cmyk) return lighten(-factor);
  float f = static_cast<float>(factor);
  ProcessColor out = *this;
  // Adds a share of the missing ink: 0.6 with factor 0.25 gives 0.6 + 0.25 * 0.4 = 0.7.
  for (float& ink : out.c_) ink = unit(ink + f * (1.0f - ink));
  return out;
}

// HSL and HSV adjust their own saturation in slot 1. Every other variant except Luma makes a round
// trip through HSV and returns in the space it came from. Luma is refused. A negative factor
// reduces saturation.
utils::Expected<ProcessColor, HintedString> ProcessColor::saturate(double factor) const {
  float f = static_cast<float>(factor);
  switch (variant_) {
    case ColorVariant::Luma:
      return unexpected(HintedString{"cannot saturate grayscale color",
                                     {"try converting your color to RGB first"}});
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: {
      ProcessColor out = *this;
      out.c_[1] = towards(c_[1], f);
      return out;
    }
    default: {
      ProcessColor hsv = to_hsv();
      hsv.c_[1] = towards(hsv.c_[1], f);
      return hsv.to_space(space());
    }
  }
}

utils::Expected<ProcessColor, HintedString> ProcessColor::desaturate(double factor) const {
  // Checked here as well as in saturate so that the message names the operation the user asked
  // for.
  if (variant_ == ColorVariant::Luma) {
    return unexpected(HintedString{"cannot desaturate grayscale color",
                                   {"try converting your color to RGB first"}});
  }
  return saturate(-factor);
}

// Works in the target space but returns the colour in its own space, so the target decides what
// the opposite is and the caller's variant is kept. Alpha is left alone in all variants.
ProcessColor ProcessColor::negate(ProcessColorSpace target) const {
  ProcessColor c = to_space(target);
  // Half a turn, starting from the hue shifted into (-180, 180], so the result lies in (0, 360]:
  // 30 becomes 210, and 270 is first shifted to -90 and becomes 90.
  auto turn = [](float hue) { return wrap_hue_shift(hue) + 180.0f; };
  switch (c.variant_) {
    case ColorVariant::Luma:
      c.c_[0] = 1.0f - c.c_[0];
      break;
    case ColorVariant::Oklab:
      c.c_ = {1.0f - c.c_[0], -c.c_[1], -c.c_[2], c.c_[3]};
      break;
    case ColorVariant::Oklch:
      c.c_[0] = 1.0f - c.c_[0];
      c.c_[2] = turn(c.c_[2]);
      break;
    case ColorVariant::Rgb:
    case ColorVariant::LinearRgb:
    case ColorVariant::Cmyk:
      // Stops before slot 3, which is alpha for the RGB pair and the fourth ink for CMYK; that ink
      // is kept as it is.
      for (int i = 0; i < 3; ++i) c.c_[i] = 1.0f - c.c_[i];
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      c.c_[0] = turn(c.c_[0]);
      break;
  }
  return c.to_space(space());
}

// The single definition of sameness: operator== compares this key and put_words hashes it, so
// equal colours have equal hashes. Any change here affects both. The key doesn't contain the
// variant, so both users add it themselves.
ProcessColor::Key ProcessColor::canonical_key() const {
  Key key{};
  switch (variant_) {
    case ColorVariant::Luma:
      // Gray counts only to byte precision, while alpha is compared exactly.
      key = {to_byte(c_[0]), canonical_bits(c_[1]), 0, 0};
      break;
    case ColorVariant::Rgb: {
      // RGB colours are equal when their bytes are: 0.5 and 0.501 scale to 127.5 and about 127.76,
      // both round to 128, and so count as the same channel value.
      auto bytes = to_vec4_u8();
      key = {bytes[0], bytes[1], bytes[2], bytes[3]};
      break;
    }
    case ColorVariant::Oklch:
      // The hue is reduced first, so 30 and 390 degrees give the same key.
      key = {canonical_bits(c_[0]), canonical_bits(c_[1]), canonical_bits(reduce_hue(c_[2])),
             canonical_bits(c_[3])};
      break;
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      key = {canonical_bits(reduce_hue(c_[0])), canonical_bits(c_[1]), canonical_bits(c_[2]),
             canonical_bits(c_[3])};
      break;
    default:
      for (std::size_t i = 0; i < 4; ++i) key[i] = canonical_bits(c_[i]);
      break;
  }
  return key;
}

bool operator==(const ProcessColor& a, const ProcessColor& b) {
  return a.variant_ == b.variant_ && a.canonical_key() == b.canonical_key();
}

void hash_into(utils::StableHasher& hasher, const ProcessColor& color) {
  utils::WordRun words(hasher);
  color.put_words(words);
}

// The variant as a word, then the key's four 32-bit parts, two to a word
// (the first in the low half, as they would be fed one by one).
void ProcessColor::put_words(utils::WordRun& words) const {
  const Key key = canonical_key();
  words.put(static_cast<std::uint64_t>(variant_));
  // The widening to 64 bits must come before the shift, since shifting a 32-bit value by 32 is
  // undefined. Key parts 1 and 2 make the word 0x200000001.
  words.put(key[0] | std::uint64_t{key[1]} << 32);
  words.put(key[2] | std::uint64_t{key[3]} << 32);
}

// Converts to RGB first, so any variant has a hex form. The text has six digits when alpha rounds
// to 255 and eight otherwise.
std::string ProcessColor::to_hex() const {
  Vec4 c = to_rgb().components();
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  for (int i = 0; i < 4; ++i) {
    // In the default rounding mode rint rounds halves to the even neighbour, unlike to_byte: 126.5
    // becomes 126 here and 127 there. fmin ignores a NaN operand, so a NaN component is written as
    // ff.
    float scaled = std::rint(std::fmin(c[static_cast<std::size_t>(i)] * 255.0f, 255.0f));
    auto byte = static_cast<unsigned>(scaled > 0 ? scaled : 0.0f);
    if (i == 3 && byte == 255) break;
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

// Accepts 3, 4, 6 or 8 hex digits after at most one leading #. A second # counts as a wrong
// letter. Letters are checked before length, so text with both problems reports the letters, and
// empty text reports the length.
utils::MessageResult<ProcessColor> ProcessColor::from_str(std::string_view text) {
  if (!text.empty() && text.front() == '#') text.remove_prefix(1);
  auto digit = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  if (std::any_of(text.begin(), text.end(), [&](char ch) { return digit(ch) < 0; })) {
    return unexpected(std::string("color string contains non-hexadecimal letters"));
  }
  std::size_t length = text.size();
  if (length != 3 && length != 4 && length != 6 && length != 8) {
    return unexpected(std::string("color string has wrong length"));
  }
  // The alpha entry starts at 255, so the forms without alpha digits are opaque.
  std::array<int, 4> bytes{0, 0, 0, 255};
  bool shorthand = length <= 4;
  std::size_t count = shorthand ? length : length / 2;
  for (std::size_t i = 0; i < count; ++i) {
    // One digit stands for two equal ones, and 17 is 0x11: 8 gives 136, which is 0x88. So #f80
    // reads as 255, 136, 0 with alpha 255. The digit check above guarantees that no -1 enters this
    // sum.
    bytes[i] = shorthand ? digit(text[i]) * 17 : digit(text[2 * i]) * 16 + digit(text[2 * i + 1]);
  }
  return rgb(static_cast<float>(bytes[0]) / 255.0f, static_cast<float>(bytes[1]) / 255.0f,
             static_cast<float>(bytes[2]) / 255.0f, static_cast<float>(bytes[3]) / 255.0f);
}

namespace {

std::string percent(float x) {
  double value = std::isnan(x) ? 0.0 : double{x};
  return format_float(value * 100.0, 2, false, "%");
}
std::string plain(float x) { return format_float(double{x}, 3, false, ""); }
std::string hue_text(float hue) {
  double radians = wrap_hue_f64(hue) * Angle::kRadPerDeg;
  // A NaN or infinite hue comes out of the wrapping as NaN and is written as 0.
  if (std::isnan(radians)) radians = 0;
  return format_float(radians / Angle::kRadPerDeg, 2, false, "deg");
}

std::string shortest(float x) {
  // Without a precision, to_chars writes the shortest text that reads back as the same float. That
  // fits easily into 32 characters, so the error code isn't looked at.
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, x);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string ProcessColor::repr() const {
  // Used only by the variants with alpha in slot 3. Luma reads slot 1 instead, and CMYK prints
  // slot 3 as an ink. An alpha of exactly 1 is left out.
  std::string alpha = c_[3] == 1.0f ? "" : ", " + percent(c_[3]);
  switch (variant_) {
    case ColorVariant::Luma:
      return "luma(" + percent(c_[0]) + (c_[1] == 1.0f ? "" : ", " + percent(c_[1])) + ")";
    case ColorVariant::Oklab:
      return "oklab(" + percent(c_[0]) + ", " + plain(c_[1]) + ", " + plain(c_[2]) + alpha + ")";
    case ColorVariant::Oklch:
      return "oklch(" + percent(c_[0]) + ", " + plain(c_[1]) + ", " + hue_text(c_[2]) + alpha +
             ")";
    case ColorVariant::Rgb:
      // Goes through the hex form, so the text carries byte precision only.
      return "rgb(" + string_literal(to_hex()) + ")";
    case ColorVariant::LinearRgb:
      return "color.linear-rgb(" + percent(c_[0]) + ", " + percent(c_[1]) + ", " +
             percent(c_[2]) + alpha + ")";
    case ColorVariant::Cmyk:
      return "cmyk(" + percent(c_[0]) + ", " + percent(c_[1]) + ", " + percent(c_[2]) + ", " +
             percent(c_[3]) + ")";
    case ColorVariant::Hsl:
    case ColorVariant::Hsv:
      return std::string(variant_ == ColorVariant::Hsl ? "color.hsl(" : "color.hsv(") +
             hue_text(c_[0]) + ", " + percent(c_[1]) + ", " + percent(c_[2]) + alpha + ")";
  }
  return {};
}

std::string ProcessColor::debug() const {
  // Indexed by the numeric value of the variant, so the order must match the declaration of
  // ColorVariant.
  static constexpr const char* kNames[] = {"Luma", "Oklab", "Oklch", "Rgb",
                                           "LinearRgb", "Cmyk", "Hsl", "Hsv"};
  // The qualified name is needed: a plain debug would find the member function being defined.
  auto hue = [](float h) { return library::debug(Angle::deg(wrap_hue_f64(h))); };
  int count = variant_ == ColorVariant::Luma ? 2 : 4;
  std::string out = kNames[static_cast<int>(variant_)];
  out += '(';
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    bool is_hue = (i == 0 && has_hue_first(variant_)) ||
                  (i == 2 && variant_ == ColorVariant::Oklch);
    out += is_hue ? hue(c_[static_cast<std::size_t>(i)]) : shortest(c_[static_cast<std::size_t>(i)]);
  }
  return out + ')';
}

// ---- Spot colours ----------------------------------------------------------

utils::MessageResult<SpotColor> SpotColorant::tint(double tint) const {
  if (tint < 0) return unexpected(std::string("spot color tint must be positive"));
  if (tint > 1) return unexpected(std::string("spot color tint must not exceed 100%"));
  // Each call copies the colorant into a new shared object, so two tints of one colorant can hold
  // different pointers. Comparisons must therefore go through same_colorant and not compare
  // pointers alone.
  return SpotColor{std::make_shared<const SpotColorant>(*this), tint};
}

// The unquoted none stands for a colorant without a name and can't be confused with a colorant
// named "none", which is written in quotes.
std::string SpotColorant::written_name() const {
  if (!name) return "none";
  if (std::holds_alternative<AllPlates>(*name)) return string_literal("all");
  return string_literal(std::get<std::string>(*name));
}

std::string SpotColorant::repr() const {
  return "color.spot(" + written_name() + ", " + fallback.repr() + ")";
}

bool operator==(const SpotColorant& a, const SpotColorant& b) {
  return a.name == b.name && a.fallback == b.fallback;
}

void hash_into(utils::StableHasher& hasher, const SpotColorant& colorant) {
  // The presence flag and the alternative's index come first, so that no name, all plates and a
  // text name feed different sequences. All plates has nothing further to hash.
  hasher.write_usize(colorant.name ? 1 : 0);
  if (colorant.name) {
    hasher.write_usize(colorant.name->index());
    if (const auto* text = std::get_if<std::string>(&*colorant.name)) {
      utils::hash_into(hasher, std::string_view(*text));
    }
  }
  hash_into(hasher, colorant.fallback);
}

bool same_colorant(const SharedColorant& a, const SharedColorant& b) {
  // Equal pointers settle the common case cheaply; otherwise the contents decide. When the
  // pointers differ, both must be non-null because they are dereferenced.
  return a == b || *a == *b;
}

// A full tint leaves the fallback as lighten(0) gives it, and less tint moves it towards white. A
// Luma fallback of 0.2 at tint 0.25 is lightened by 0.75 and gives 0.2 + 0.8 * 0.75 = 0.8.
ProcessColor SpotColor::process_form() const { return colorant->fallback.lighten(1.0 - tint); }

std::string SpotColor::repr() const {
  return colorant->repr() + ".tint(" + format_float(tint * 100.0, 2, false, "%") + ")";
}

bool operator==(const SpotColor& a, const SpotColor& b) {
  return same_colorant(a.colorant, b.colorant) && canonical_bits(a.tint) == canonical_bits(b.tint);
}

bool operator==(const ColorSpace& a, const ColorSpace& b) {
  // Has to come first, because the next line reads both sides with the accessor chosen by a alone.
  if (a.is_process() != b.is_process()) return false;
  return a.is_process() ? a.process() == b.process() : same_colorant(a.colorant(), b.colorant());
}

void hash_into(utils::StableHasher& hasher, const ColorSpace& space) {
  hasher.write_usize(space.is_process() ? 0 : 1);
  if (space.is_process()) {
    hasher.write_usize(static_cast<std::uint64_t>(space.process()));
  } else {
    // Hashes the colorant's content and not its pointer, to agree with same_colorant.
    hash_into(hasher, *space.colorant());
  }
}

// ---- Colours ---------------------------------------------------------------

ProcessColor Color::to_process() const {
  return is_process() ? process() : spot().process_form();
}

ColorSpace Color::space() const {
  return is_process() ? ColorSpace(process().space()) : ColorSpace(spot().colorant);
}

// Any colour can go to a process space, a spot colour through its tinted fallback. The way back
// doesn't exist: a spot space accepts only a spot colour with the same colorant. Operations that
// end by converting to the original space depend on this.
utils::Expected<Color, HintedString> Color::to_space(const ColorSpace& target) const {
  if (target.is_process()) return Color(to_process().to_space(target.process()));
  if (is_spot()) {
    if (same_colorant(spot().colorant, target.colorant())) return *this;
    return unexpected(HintedString{
        "cannot convert spot color to different spot colorant",
        {"colorant of the color is `" + spot().colorant->written_name() + "`",
         "colorant of the color space is `" + target.colorant()->written_name() + "`"}});
  }
  return unexpected(HintedString{
      "cannot convert process color to spot colorant space",
      {"process color cannot be expressed in spot colorant `" +
           target.colorant()->written_name() + "`",
       "try converting the spot color to the process space instead"}});
}

Vec4 Color::to_vec4() const {
  if (is_process()) return process().to_vec4();
  auto tint = static_cast<float>(spot().tint);
  return {tint, tint, tint, tint};
}

namespace {

Color with_tint(const SpotColor& spot, double tint) {
  // clamp returns NaN unchanged, so it must be replaced first.
  if (std::isnan(tint)) tint = 0;
  return SpotColor{spot.colorant, std::clamp(tint, 0.0, 1.0)};
}

}  // namespace

Color Color::lighten(double factor) const {
  if (is_process()) return process().lighten(factor);
  // Tint behaves like ink: lightening 0.8 by 0.25 gives 0.6, and darken adds a share of what is
  // missing.
  return with_tint(spot(), spot().tint - spot().tint * factor);
}

Color Color::darken(double factor) const {
  if (is_process()) return process().darken(factor);
  return with_tint(spot(), spot().tint + (1.0 - spot().tint) * factor);
}

utils::Expected<Color, HintedString> Color::saturate(double factor) const {
  if (is_spot()) {
    return unexpected(
        HintedString{"cannot saturate spot color", {"try using the fallback color instead"}});
  }
  SELVO_TRY(auto out, process().saturate(factor));
  return Color(out);
}

utils::Expected<Color, HintedString> Color::desaturate(double factor) const {
  if (is_spot()) {
    return unexpected(
        HintedString{"cannot desaturate spot color", {"try using the fallback color instead"}});
  }
  SELVO_TRY(auto out, process().desaturate(factor));
  return Color(out);
}

utils::Expected<Color, HintedString> Color::negate(std::optional<ColorSpace> target) const {
  // Without a target a spot colour is negated in its own space, which inverts the tint, and a
  // process colour in Oklab.
  ColorSpace into = target ? *target : (is_spot() ? space() : ProcessColorSpace::Oklab);
  SELVO_TRY(auto converted, to_space(into));
  Color negated;
  if (converted.is_spot()) {
    double tint = 1.0 - converted.spot().tint;
    negated = SpotColor{converted.spot().colorant, std::isnan(tint) ? 0.0 : tint};
  } else {
    const ProcessColor& process = converted.process();
    negated = process.negate(process.space());
  }
  // A spot colour that was negated in a process space fails here, since it cannot return to its
  // colorant.
  return negated.to_space(space());
}

// Only spaces with a hue are accepted, and the result goes back to the colour's own space. For a
// spot colour that last step is always refused.
utils::Expected<Color, HintedString> Color::rotate(float degrees, ProcessColorSpace target) const {
  int hue_index = 0;
  switch (target) {
    case ProcessColorSpace::Oklch: hue_index = 2; break;
    case ProcessColorSpace::Hsl:
    case ProcessColorSpace::Hsv: hue_index = 0; break;
    default:
      return unexpected(HintedString{"this color space does not support hue rotation", {}});
  }
  ProcessColor converted = to_process().to_space(target);
  Vec4 c = converted.components();
  // The sum isn't wrapped here; to_vec4, the text forms and the key wrap the hue when they read
  // it.
  c[static_cast<std::size_t>(hue_index)] += degrees;
  return Color(ProcessColor(converted.variant(), c)).to_space(space());
}

utils::Expected<Color, HintedString> Color::opacify(double scale) const {
  if (is_spot()) return unexpected(HintedString{"spot colors do not have an alpha component", {}});
  std::optional<float> alpha = process().alpha();
  if (!alpha) return unexpected(HintedString{"CMYK does not have an alpha component", {}});
  // A NaN scale becomes 0, which leaves an alpha within 0 to 1 as it was. With alpha 0.4, scale
  // 0.5 gives 0.4 + 0.5 * 0.6 = 0.7 and scale -0.5 gives 0.2.
  auto f = static_cast<float>(std::isnan(scale) ? 0.0 : scale);
  float a = *alpha;
  float scaled = f > 0 ? a + f * (1.0f - a) : a + f * a;
  return Color(process().with_alpha(std::clamp(scaled, 0.0f, 1.0f)));
}

utils::Expected<Color, HintedString> Color::transparentize(double scale) const {
  return opacify(-scale);
}

std::string debug(const Color& color) {
  if (color.is_process()) return color.process().debug();
  const SpotColor& spot = color.spot();
  return "SpotColor { colorant: " + spot.colorant->repr() + ", tint: " + shortest(static_cast<float>(spot.tint)) + " }";
}

std::string Color::repr() const { return is_process() ? process().repr() : spot().repr(); }

// Returns false for a spot colour before putting anything, so the caller can still hash it in
// another way without leftover words.
bool Color::put_words(utils::WordRun& words) const {
  if (!is_process()) return false;
  words.put(data_.index());
  process().put_words(words);
  return true;
}

void hash_into(utils::StableHasher& hasher, const Color& color) {
  utils::WordRun words(hasher);
  if (!color.put_words(words)) {
    words.put(color.data_.index());
    // The run and the direct writes below share one hasher, so the order of these steps is part of
    // the hash value.
    words.feed();
    hash_into(hasher, *color.spot().colorant);
    // The same bit form that operator== compares, so equal tints hash alike.
    utils::hash_into(hasher, canonical_bits(color.spot().tint));
  }
}

}  // namespace selvo::library
