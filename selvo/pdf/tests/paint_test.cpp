// Gradients and tilings in the written file: gradients as shadings with
// stops that follow their own colour space, tilings as patterns of their
// cell.
#include <gtest/gtest.h>

#include <cmath>

#include "convert/context.hpp"
#include "selvo/layout/blocks.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/tile_frame.hpp"
#include "support/export.hpp"
#include "support/readback.hpp"
#include "support/tiling.hpp"

namespace selvo::pdf {
namespace paint_test {

using namespace selvo::library;
using testing::export_ok;
using testing::read_back;
using testing::text_of;
using testing::untagged;

// Stops may be given in any colour space. Each is converted to the gradient's own space before the
// gradient is built, so a test can name plain RGB red and blue and still ask for Oklab. The
// conversion result is dereferenced unchecked, so the colour must have a form in that space.
Gradient linear(ColorSpace space, std::vector<std::pair<Color, double>> stops, double degrees = 0) {
  Stops converted;
  for (auto& [color, offset] : stops) converted.push_back({*color.to_space(space), Ratio(offset)});
  return Gradient(LinearGradient{converted, Angle::deg(degrees), space, RelativeTo::Self, true});
}

// Returns a reference into the paint, so the paint has to outlive it. Tests either keep the paint
// in a local or use the result within the same expression.
const WriterGradient& gradient_of(const PatternPaint& paint) { return *paint.gradient; }

// Two given stops come out as three in sRGB because the first offset appears twice: 0, 0, 1.
// Spaces other than the file's own need extra stops in between, as the Oklab half checks.
TEST(Gradients, StopsFollowTheGradientsSpace) {
  const Color red = ProcessColor::rgb(1, 0, 0), blue = ProcessColor::rgb(0, 0, 1);
  const Size box{Abs::pt(200), Abs::pt(100)};
  const auto srgb = convert_gradient(linear(ProcessColorSpace::Srgb, {{red, 0}, {blue, 1}}), {}, {}, box);
  const auto& plain = gradient_of(srgb).stops;
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0].offset, 0);
  EXPECT_EQ(plain[1].offset, 0);
  EXPECT_EQ(plain[2].offset, 1);
  EXPECT_EQ(plain[2].color.c[2], 1);

  const auto oklab = convert_gradient(linear(ProcessColorSpace::Oklab, {{red, 0}, {blue, 1}}), {}, {}, box);
  const auto& fine = gradient_of(oklab).stops;
  EXPECT_GT(fine.size(), 3u);
  // Between 0 and 1 lie 63 multiples of 1/64, so at most 63 stops join the three that the sRGB
  // gradient has.
  EXPECT_LE(fine.size(), 3u + 63u);
  // Starts after the doubled stop at 0, where offsets do not rise, and ends before the last stop.
  // Multiplying by 64 is exact in binary floating point, so comparing with the rounded value needs
  // no tolerance.
  for (std::size_t i = 2; i + 1 < fine.size(); ++i) {
    const float steps = fine[i].offset * 64;
    EXPECT_EQ(steps, std::round(steps)) << fine[i].offset;
    EXPECT_GT(fine[i].offset, fine[i - 1].offset);
  }
}

TEST(Gradients, LinearDirectionOnTheBox) {
  struct Case {
    double degrees;
    Size box;
    std::array<float, 4> coords;
  };
  // Coordinates are start x, start y, end x, end y as fractions of the box. At 45 degrees on a box
  // twice as wide as high, the direction in these fractions is (2, 1). Projecting the far corner
  // (1, 1) on it gives 3/5 of (2, 1), which is (1.2, 0.6), so the end may lie outside the box.
  const Case cases[] = {
      {0, {Abs::pt(200), Abs::pt(100)}, {0, 0, 1, 0}},
      {90, {Abs::pt(200), Abs::pt(100)}, {0, 0, 0, 1}},
      {45, {Abs::pt(200), Abs::pt(100)}, {0, 0, 1.2f, 0.6f}},
      {135, {Abs::pt(100), Abs::pt(100)}, {1, 0, 0, 1}},
  };
  const Color red = ProcessColor::rgb(1, 0, 0), blue = ProcessColor::rgb(0, 0, 1);
  for (const Case& c : cases) {
    const auto paint = convert_gradient(linear(ProcessColorSpace::Srgb, {{red, 0}, {blue, 1}}, c.degrees), {}, {}, c.box);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(gradient_of(paint).coords[i], c.coords[i], 1e-5) << c.degrees;
  }
}

// The stop counts pin how densely a sweep is sampled: few stops for one even colour, many where
// the hue turns from red to blue. With both stops at offset 0 there is no stretch to sample, and
// just the two remain.
TEST(Gradients, ConicGradientsAreSampled) {
  const Color red = ProcessColor::rgb(1, 0, 0), blue = ProcessColor::rgb(0, 0, 1);
  auto conic = [](ColorSpace space, Color a, Color b, double b_offset) {
    Stops stops{{*a.to_space(space), Ratio(0)}, {*b.to_space(space), Ratio(b_offset)}};
    return Gradient(ConicGradient{stops, Angle::zero(), Axes<Ratio>{Ratio(0.5), Ratio(0.5)}, space, RelativeTo::Self, true});
  };
  const Size box{Abs::pt(100), Abs::pt(100)};
  EXPECT_EQ(gradient_of(convert_gradient(conic(ProcessColorSpace::Srgb, red, red, 1), {}, {}, box)).stops.size(), 6u);
  EXPECT_EQ(gradient_of(convert_gradient(conic(ProcessColorSpace::Hsv, red, blue, 1), {}, {}, box)).stops.size(), 202u);
  EXPECT_EQ(gradient_of(convert_gradient(conic(ProcessColorSpace::Srgb, red, blue, 0), {}, {}, box)).stops.size(), 2u);
}

TEST(Gradients, ShadingTypesInTheFile) {
  const Color red = ProcessColor::rgb(1, 0, 0), blue = ProcessColor::rgb(0, 0, 1);
  Stops stops{{red, Ratio(0)}, {blue, Ratio(1)}};
  const ColorSpace srgb = ProcessColorSpace::Srgb;
  const Axes<Ratio> middle{Ratio(0.5), Ratio(0.5)};
  const Gradient gradients[] = {
      Gradient(LinearGradient{stops, Angle::zero(), srgb, RelativeTo::Self, true}),
      Gradient(RadialGradient{stops, middle, Ratio(0.5), middle, Ratio(0), srgb, RelativeTo::Self, true}),
      Gradient(ConicGradient{stops, Angle::zero(), middle, srgb, RelativeTo::Self, true}),
  };
  std::vector<std::pair<Point, FrameItem>> items;
  // Each shape is 100 pt wide and the next starts 120 pt further on, at 10, 130 and 250, so the
  // shapes do not overlap.
  double x = 10;
  for (const Gradient& gradient : gradients) {
    items.emplace_back(Point{Abs::pt(x), Abs::pt(10)},
                       shape_item(Shape{RectGeometry{Size{Abs::pt(100), Abs::pt(60)}}, Paint(gradient),
                                        FillRule::NonZero, std::nullopt}));
    x += 120;
  }
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of(std::move(items)));
  auto read = read_back(export_ok(document, untagged()));
  auto patterns = read.resolve(read.resolve(read.pages()[0]["/Resources"])["/Pattern"]);
  std::vector<int> types;
  // JSON objects iterate in key order, so the expected list relies on the pattern names sorting in
  // the order the shapes were drawn.
  for (const auto& [key, ref] : patterns.items()) {
    auto pattern = read.resolve(ref);
    EXPECT_EQ(pattern["/PatternType"].get<int>(), 2);
    types.push_back(read.resolve(pattern["/Shading"])["/ShadingType"].get<int>());
  }
  // In PDF, 2 is an axial shading, 3 a radial one and 4 a mesh of triangles. PDF has no conic
  // shading, so the sweep is drawn as a mesh.
  EXPECT_EQ(types, (std::vector<int>{2, 3, 4}));
}

// PDF shading colours carry no alpha. The opacities go into a second, grey shading inside a form,
// and the brightness of that form masks the coloured one. The test follows this chain from the
// graphics state down to the function.
TEST(Gradients, OpacitiesBecomeASoftMask) {
  const Color faded = ProcessColor::rgb(1, 0, 0, 0.25), blue = ProcessColor::rgb(0, 0, 1);
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of(
      {{Point{Abs::pt(10), Abs::pt(10)},
        shape_item(Shape{RectGeometry{Size{Abs::pt(100), Abs::pt(60)}},
                         Paint(linear(ProcessColorSpace::Srgb, {{faded, 0}, {blue, 1}})), FillRule::NonZero,
                         std::nullopt})}}));
  auto read = read_back(export_ok(document, untagged()));
  auto states = read.resolve(read.resolve(read.pages()[0]["/Resources"])["/ExtGState"]);
  auto state = read.resolve(states["/M0"]);
  // A missing name reads as null, so this stops the test before it looks into a mask that is not
  // there.
  ASSERT_TRUE(state.is_object());
  auto mask = state["/SMask"];
  EXPECT_EQ(text_of(mask["/S"]), "/Luminosity");
  auto form = read.resolve(mask["/G"]);
  auto pattern = read.resolve(read.resolve(form["/Resources"])["/Pattern"]["/P0"]);
  auto shading = read.resolve(pattern["/Shading"]);
  EXPECT_EQ(text_of(shading["/ColorSpace"]), "/DeviceGray");
  // The opacities run from a quarter to full.
  auto function = read.resolve(shading["/Function"]);
  // The tolerance leaves room for an opacity rounded to eight bits: 0.25 would become 64/255,
  // about 0.251.
  EXPECT_NEAR(function["/Functions"][0]["/C0"][0].get<double>(), 0.25, 1.0 / 255);
  EXPECT_NEAR(function["/Functions"][0]["/C1"][0].get<double>(), 1, 1e-6);
}

TEST(Tilings, CellsRepeatAtSizePlusSpacing) {
  Frame cell = Frame::hard(Size{Abs::pt(20), Abs::pt(20)});
  cell.push(Point{Abs::pt(5), Abs::pt(5)},
            shape_item(Shape{RectGeometry{Size{Abs::pt(10), Abs::pt(10)}}, Paint(ProcessColor::rgb(0, 0.5, 0)),
                             FillRule::NonZero, std::nullopt}));
  // A link inside a cell leads nowhere and is left out.
  cell.push(Point{}, LinkItem{layout::link_payload(Destination(*Url::from_str(Str("https://a.example")))),
                              Size{Abs::pt(20), Abs::pt(20)}});
  // The 5 pt are the spacing, which makes each step 20 + 5 = 25. The 10 pt are the offset.
  const Tiling tiling = testing::tiling_of(std::move(cell), Length::from_abs(Abs::pt(5)), Rel::from_length(Length::from_abs(Abs::pt(10))));
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of(
      {{Point{Abs::pt(50), Abs::pt(100)},
        shape_item(Shape{RectGeometry{Size{Abs::pt(200), Abs::pt(100)}}, Paint(tiling), FillRule::NonZero,
                         std::nullopt})}}));
  auto read = read_back(export_ok(document, untagged()));
  auto page = read.pages()[0];
  // Checked on the whole page: the link in the cell is the only one in the document, so the page
  // must have no annotations.
  EXPECT_TRUE(page["/Annots"].is_null());
  auto patterns = read.resolve(read.resolve(page["/Resources"])["/Pattern"]);
  ASSERT_EQ(patterns.size(), 1u);
  auto pattern = read.resolve(patterns.begin().value());
  EXPECT_EQ(pattern["/PatternType"].get<int>(), 1);
  EXPECT_FLOAT_EQ(pattern["/XStep"].get<float>(), 25);
  EXPECT_FLOAT_EQ(pattern["/YStep"].get<float>(), 25);
  // Placed with the shape, moved by the offset, y-down on the page.
  EXPECT_FLOAT_EQ(pattern["/Matrix"][4].get<float>(), 60);
  // The shape's x of 50 plus the offset of 10 gives 60 above. Here 495 is 100 pt below a top edge
  // at 595, so the offset moves the pattern sideways only.
  EXPECT_FLOAT_EQ(pattern["/Matrix"][5].get<float>(), 495);
  EXPECT_FLOAT_EQ(pattern["/Matrix"][3].get<float>(), -1);
}

}  // namespace paint_test
}  // namespace selvo::pdf
