/*
 * Turns relative lengths, lengths and colours into CSS text and appends it to a string the caller
 * owns. Lengths go through a CalcWriter, whose destructor completes the text, so the result may be
 * read only once the writer is gone. Colours are first reduced to a process colour, whose variant
 * decides between a colour function and the hex or rgb() form. The to_css functions run the
 * matching emit on a fresh string.
 */
#include "selvo/html/css.hpp"

#include <cmath>
#include <cstdint>

#include "selvo/library/foundations/repr.hpp"

namespace selvo::html::css {

namespace {

// Beyond 2^53 every double is whole, and scaling could overflow.
constexpr double kUnroundedFrom = 9007199254740992.0;
// How far from its eight-bit step a component may lie to be written in hex,
// and from 1 an alpha to be left out.
constexpr double kColorTolerance = 0.0001220703125;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// Scales, rounds halves away from zero and scales back: 12.346 at 2 places becomes 1235, then
// 12.35. NaN and infinities come back unchanged.
double round_to(double value, int places) {
  if (!std::isfinite(value) || std::fabs(value) >= kUnroundedFrom) return value;
  const double scale = std::pow(10.0, places);
  return std::round(value * scale) / scale;
}

// Percentages and angles of colour functions that are no numbers count as 0.
double or_zero(double value) { return std::isnan(value) ? 0.0 : value; }

// Rounds after scaling, so two places of a percentage are four of the fraction: 0.123456 gives
// 12.35%.
void percent(std::string& out, double fraction) { out += number(or_zero(fraction) * 100.0, 2) + "%"; }

// Subtracts whole turns: 270 gives ceil(0.25) = 1 turn and becomes -90, while -180 gives -1 turn
// and becomes 180.
void angle_deg(std::string& out, double degrees) {
  degrees = or_zero(degrees);
  // Into (-180, 180].
  degrees -= 360.0 * std::ceil((degrees + 180.0) / 360.0 - 1.0);
  const double radians = degrees * kRadiansPerDegree;
  out += number(radians / kRadiansPerDegree, 4) + "deg";
}

// Writes the components of a colour function, each after the first
// separated by a space, the alpha by " / ".
class Components final {
 public:
  explicit Components(std::string& out) : out_(out) {}
  // Writes the separator at once and returns the string to append to, so call it exactly once per
  // component.
  std::string& next() {
    if (count_++ > 0) out_ += ' ';
    return out_;
  }
  // A NaN alpha fails this comparison and is written as 0%.
  void alpha(double alpha) {
    if (std::fabs(alpha - 1.0) <= kColorTolerance) return;
    out_ += " / ";
    percent(out_, alpha);
  }

 private:
  std::string& out_;
  int count_ = 0;
};

void srgb(std::string& out, const library::ProcessColor& rgb) {
  const double channels[4] = {rgb[0], rgb[1], rgb[2], rgb[3]};
  std::uint8_t bytes[4];
  bool exact = true;
  for (int i = 0; i < 4; ++i) {
    double scaled = channels[i] * 255.0;
    // The negated test also catches NaN, which must not reach the integer cast.
    if (!(scaled > 0.0)) scaled = 0.0;
    if (scaled > 255.0) scaled = 255.0;
    bytes[i] = static_cast<std::uint8_t>(std::nearbyint(scaled));
    // Compares with the unclamped channel, so 1.2 clamps to byte 255 but is not exact and keeps
    // its value in rgb(). A channel of 0.5 rounds to 128, is off by about 0.002 and also takes
    // rgb().
    if (!(std::fabs(channels[i] - bytes[i] / 255.0) <= kColorTolerance)) exact = false;
  }
  if (exact) {
    constexpr char kHex[] = "0123456789abcdef";
    out += '#';
    for (int i = 0; i < (bytes[3] == 255 ? 3 : 4); ++i) {
      out += kHex[bytes[i] >> 4];
      out += kHex[bytes[i] & 15];
    }
    return;
  }
  out += "rgb(";
  Components parts(out);
  for (int i = 0; i < 3; ++i) percent(parts.next(), channels[i]);
  parts.alpha(channels[3]);
  out += ')';
}

}  // namespace

std::string number(double value, int places) {
  const double rounded = round_to(value, places);
  // The sign survives rounding: -0.001 at 2 places gives "-0".
  if (rounded == 0.0) return std::signbit(rounded) || value < 0.0 ? "-0" : "0";
  return library::plain_float(rounded);
}

// No terms give a bare "0", one term stays as written, and more are wrapped in calc(). Text before
// start_ must not change length while the writer lives.
CalcWriter::~CalcWriter() {
  if (terms_ == 0) {
    out_ += '0';
  } else if (terms_ > 1) {
    out_.insert(start_, "calc(");
    out_ += ')';
  }
}

// Skips exact zeros only; a tiny value that rounds to 0 still counts as a term. Later terms carry
// their sign in the operator, with the spaces calc() requires around it: 12.5% and -1.5em give
// "calc(12.5% - 1.5em)".
void CalcWriter::term(double value, int places, std::string_view suffix) {
  if (value == 0.0) return;
  if (terms_++ == 0) {
    out_ += number(value, places);
  } else if (value < 0.0) {
    out_ += " - " + number(-value, places);
  } else {
    out_ += " + " + number(value, places);
  }
  out_ += suffix;
}

void emit(std::string& out, const library::Rel& rel) {
  CalcWriter calc(out);
  calc.term(rel.rel.get() * 100.0, 2, "%");
  calc.term(rel.abs.em.get(), 4, "em");
  calc.term(rel.abs.abs.to_raw() / library::Abs::kPerPt, 4, "pt");
}

void emit(std::string& out, const library::Length& length) {
  CalcWriter calc(out);
  calc.term(length.em.get(), 4, "em");
  calc.term(length.abs.to_raw() / library::Abs::kPerPt, 4, "pt");
}

void emit(std::string& out, const library::Color& color) {
  using library::ColorVariant;
  const library::ProcessColor process = color.to_process();
  switch (process.variant()) {
    case ColorVariant::Oklab: {
      out += "oklab(";
      Components parts(out);
      percent(parts.next(), process[0]);
      parts.next() += number(process[1], 4);
      parts.next() += number(process[2], 4);
      parts.alpha(process[3]);
      out += ')';
      return;
    }
    case ColorVariant::Oklch: {
      out += "oklch(";
      Components parts(out);
      percent(parts.next(), process[0]);
      parts.next() += number(process[1], 4);
      angle_deg(parts.next(), process[2]);
      parts.alpha(process[3]);
      out += ')';
      return;
    }
    case ColorVariant::LinearRgb: {
      // Every component follows the space's name after a space.
      out += "color(srgb-linear";
      Components parts(out);
      // Uses up the first call, which writes no space, so that the first percentage is separated
      // from the name.
      parts.next();
      for (int i = 0; i < 3; ++i) percent(parts.next(), process[i]);
      parts.alpha(process[3]);
      out += ')';
      return;
    }
    case ColorVariant::Hsl:
    case ColorVariant::Hsv: {
      // CSS has no hsv() function, so HSV colours are written as HSL.
      const library::ProcessColor hsl = process.to_hsl();
      out += "hsl(";
      Components parts(out);
      angle_deg(parts.next(), hsl[0]);
      percent(parts.next(), hsl[1]);
      percent(parts.next(), hsl[2]);
      parts.alpha(hsl[3]);
      out += ')';
      return;
    }
    case ColorVariant::Luma:
    case ColorVariant::Rgb:
    case ColorVariant::Cmyk:
      srgb(out, process.to_rgb());
      return;
  }
}

std::string to_css(const library::Rel& rel) {
  std::string out;
  emit(out, rel);
  return out;
}

std::string to_css(const library::Length& length) {
  std::string out;
  emit(out, length);
  return out;
}

std::string to_css(const library::Color& color) {
  std::string out;
  emit(out, color);
  return out;
}

}  // namespace selvo::html::css
