#pragma once
// Casts of colour arguments: components, weights, weighted colours, colours
// and process colours, colour spaces, spot colorants, gradient stops and
// positions.

#include <optional>

#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/smart.hpp"
#include "selvo/library/visualize/color.hpp"
#include "selvo/library/visualize/gradient.hpp"

namespace selvo::library {

// An integer 0 to 255 (divided by 255) or a ratio 0% to 100%.
struct Component {
  double v;
};
// A ratio 0% to 100%.
struct RatioComponent {
  double v;
};
// A number, or a ratio of 0.4 (100% is a chroma of 0.4).
struct ChromaComponent {
  double v;
};
// A number or a ratio.
struct Weight {
  double v;
};

SELVO_DECLARE_FROM_VALUE(Component);
SELVO_DECLARE_FROM_VALUE(RatioComponent);
SELVO_DECLARE_FROM_VALUE(ChromaComponent);
SELVO_DECLARE_FROM_VALUE(Weight);
SELVO_DECLARE_FROM_VALUE(WeightedColor);
SELVO_DECLARE_TESTED_FROM_VALUE(Color, v.is_color());
SELVO_DECLARE_FROM_VALUE(ProcessColor);
// A space is named by its constructor function (`rgb`, `color.hsl`, ...).
SELVO_DECLARE_FROM_VALUE(ProcessColorSpace);
// A process space, or a spot colorant for its own space. Every value is
// its to judge, so that its refusal names the spaces.
template <>
struct FromValue<ColorSpace> {
  static CastInfo info();
  static bool castable(const Value&) { return true; }
  static utils::Expected<ColorSpace, HintedString> cast(const Value& v);
};
// "all" for all plates, any other string or a symbol for a name.
SELVO_DECLARE_TESTED_FROM_VALUE(SpotColorantName, v.is(Kind::Str) || v.is(Kind::Symbol));
// A spot colorant value.
SELVO_DECLARE_FROM_VALUE(SharedColorant);
SELVO_DECLARE_FROM_VALUE(Gradient);
// A colour, or a pair of a colour and its offset.
SELVO_DECLARE_FROM_VALUE(GradientStop);
// A ratio or an angle.
SELVO_DECLARE_FROM_VALUE(RatioOrAngle);
// "self" or "parent"; the test is that the value names one, so that any
// other string gets the description of the two.
SELVO_DECLARE_TESTED_FROM_VALUE(RelativeTo, v.is(Kind::Str) && (v.as_str().view() == "self" ||
                                                                v.as_str().view() == "parent"));

}  // namespace selvo::library
