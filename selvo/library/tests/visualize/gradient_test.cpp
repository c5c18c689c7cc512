// Gradients: construction and stop preparation with their errors, sampling
// at and between stops, sharp and repeated gradients, equality and hashes.

#include "selvo/library/visualize/gradient.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace selvo::library {
namespace gradient_test {

// Inputs and expectations both go through this helper, so a test compares positions by the small
// number alone: span(11) is raw number 111 in file 1. The value() calls need the file id and the
// number to be accepted.
Span span(std::uint64_t number) {
  return Span::from_number(FileId::from_raw(1).value(), number + 100).value();
}

// An absent offset stays absent instead of becoming 0, because preparation treats the two
// differently: a stop without an offset beside one at 1 is reported as a mix.
SpannedStop at(Color color, std::optional<double> offset, std::uint64_t where) {
  std::optional<Ratio> ratio;
  if (offset) ratio = Ratio(*offset);
  return {{std::move(color), ratio}, span(where)};
}

// Stops get no offset and are numbered from 10 in order, so the second colour sits at span(11).
// Tests that expect an error at a particular colour rely on this numbering.
std::vector<SpannedStop> plain(std::initializer_list<Color> colors) {
  std::vector<SpannedStop> out;
  std::uint64_t n = 10;
  for (const Color& c : colors) out.push_back(at(c, std::nullopt, n++));
  return out;
}

// For stops that are expected to be accepted: a refusal is recorded as a test failure with its
// message. Tests of refusals call Gradient::linear themselves. The call sits at span(1) and the
// angle is zero, so only stops and space vary between callers.
Gradient linear(const std::vector<SpannedStop>& stops, SpaceArg space = {}) {
  auto g = Gradient::linear(span(1), stops, space, std::nullopt, Angle::zero());
  if (!g) ADD_FAILURE() << g.error()[0].message.str();
  return *g;
}

// Needs a list with at least one entry. Further diagnostics in the list go unnoticed here.
std::string first_message(const DiagList& errors) { return std::string(errors[0].message.str()); }

TEST(GradientBuild, AutomaticOffsetsAndSpace) {
  Gradient g = linear(plain({colors::kRed, colors::kGreen, colors::kBlue}));
  ASSERT_EQ(g.color_stops().size(), 3u);
  EXPECT_EQ(g.color_stops()[0].offset.get(), 0.0);
  // Stops without offsets are spread evenly from 0 to 1, so the middle one of three lands on 1/2.
  EXPECT_EQ(g.color_stops()[1].offset.get(), 0.5);
  EXPECT_EQ(g.color_stops()[2].offset.get(), 1.0);
  // No space was given, so mixing happens in Oklab. The stops are converted when the gradient is
  // built, which is why the stored colour has to be compared with the converted red and not with
  // kRed itself.
  EXPECT_EQ(g.space(), ColorSpace(ProcessColorSpace::Oklab));
  EXPECT_EQ(g.color_stops()[0].color, Color(colors::kRed.to_oklab()));
  EXPECT_FALSE(g.relative());
  EXPECT_TRUE(g.anti_alias());
  // Here the offset is an optional, and it reads back filled in although the input left it out.
  EXPECT_EQ(g.stops()[2].offset->get(), 1.0);
}

TEST(GradientBuild, PreparationIsTheSameWhenRepeated) {
  // Offsets out of order: the error points at the offending stop, so the
  // same stops written elsewhere get their own error.
  std::vector<SpannedStop> here = {at(colors::kRed, 0.5, 10), at(colors::kBlue, 0.2, 11)};
  // Same colours and offsets as above, with different spans. A result looked up by colours and
  // offsets alone would report span 11 for these stops too.
  std::vector<SpannedStop> there = {at(colors::kRed, 0.5, 20), at(colors::kBlue, 0.2, 21)};
  // The second round repeats both calls with identical input, so an answer that was kept from the
  // first round must still carry the right span.
  for (int round = 0; round < 2; ++round) {
    auto first = prepare_stops(here, {});
    ASSERT_FALSE(first.has_value());
    EXPECT_EQ(first.error()[0].location.span, span(11));
    auto second = prepare_stops(there, {});
    ASSERT_FALSE(second.has_value());
    EXPECT_EQ(second.error()[0].location.span, span(21));
  }
  std::vector<SpannedStop> good = plain({colors::kRed, colors::kBlue});
  auto oklab = prepare_stops(good, {});
  // The same stops in another space must give another result, so the space has to count as part of
  // the input, not just the stops.
  auto rgb = prepare_stops(good, SpaceArg{ColorSpace(ProcessColorSpace::Srgb), span(30)});
  ASSERT_TRUE(oklab && rgb);
  EXPECT_EQ(oklab->space, ColorSpace(ProcessColorSpace::Oklab));
  EXPECT_EQ(rgb->space, ColorSpace(ProcessColorSpace::Srgb));
  // Asks for Oklab again after the sRGB call, so that the later request is shown not to have
  // replaced the earlier answer.
  EXPECT_EQ(prepare_stops(good, {})->stops, oklab->stops);
}

TEST(GradientBuild, Errors) {
  struct Case {
    const char* name;
    std::vector<SpannedStop> stops;
    const char* message;
    std::uint64_t where;  // the span number of the error
  };
  const Color red = colors::kRed, green = colors::kGreen, blue = colors::kBlue;
  // With too few stops there is no single stop to blame, so the error sits at the call, span 1.
  // The other rows point at a stop: for a mix, the one that lacks its offset, be it first or
  // later; for 0, 0.6, 0.4, the third, since it is the one that falls below its predecessor.
  const std::vector<Case> cases = {
      {"one stop", plain({red}), "a gradient must have at least two stops", 1},
      {"no stops", {}, "a gradient must have at least two stops", 1},
      {"missing later", {at(red, 0, 10), at(blue, std::nullopt, 11)},
       "either all stops must have an offset or none of them can", 11},
      {"missing first", {at(red, std::nullopt, 10), at(blue, 1, 11)},
       "either all stops must have an offset or none of them can", 10},
      {"decreasing", {at(red, 0, 10), at(green, 0.6, 11), at(blue, 0.4, 12)},
       "offsets must be in monotonic order", 12},
      {"too large", {at(red, 0, 10), at(blue, 1.5, 11)}, "offset must be between 0 and 1", 11},
      {"first not zero", {at(red, 0.1, 10), at(blue, 1, 11)}, "first stop must have an offset of 0", 10},
      {"last not one", {at(red, 0, 10), at(blue, 0.9, 11)}, "last stop must have an offset of 100%", 11},
  };
  for (const Case& c : cases) {
    auto g = Gradient::linear(span(1), c.stops, {}, std::nullopt, Angle::zero());
    ASSERT_FALSE(g) << c.name;
    EXPECT_EQ(first_message(g.error()), c.message) << c.name;
    EXPECT_EQ(g.error()[0].location.span, span(c.where)) << c.name;
  }
  // Monotonic allows equal neighbours: 0, 0.5, 0.5, 1 is accepted and describes a hard edge at the
  // middle.
  EXPECT_TRUE(Gradient::linear(span(1),
                               std::vector{at(red, 0, 10), at(green, 0.5, 11), at(blue, 0.5, 12),
                                           at(colors::kBlack, 1, 13)},
                               {}, std::nullopt, Angle::zero()));
}

TEST(GradientBuild, SpotSpacesAndConversionErrors) {
  // Two separate objects with equal name and fallback colour. The gradient below must treat them
  // as one colorant, so they have to be compared by content and not by pointer.
  auto ink = std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName("Ink"), colors::kBlue});
  auto same = std::make_shared<const SpotColorant>(SpotColorant{SpotColorantName("Ink"), colors::kBlue});
  // When all stops are tints of one colorant and no space is given, the gradient stays in that
  // spot space instead of going to Oklab.
  Gradient spot = linear(plain({*ink->tint(0.2), *same->tint(0.8)}));
  EXPECT_FALSE(spot.space().is_process());
  Color middle = spot.sample(Ratio(0.5));
  ASSERT_TRUE(middle.is_spot());
  // Tints are mixed linearly: (0.2 + 0.8) / 2 = 0.5, up to rounding.
  EXPECT_NEAR(middle.spot().tint, 0.5, 1e-7);
  // One process colour among the stops is enough to fall back to Oklab.
  EXPECT_EQ(linear(plain({*ink->tint(0.2), colors::kRed})).space(),
            ColorSpace(ProcessColorSpace::Oklab));

  // An explicit spot space gets no such fallback. Red cannot be expressed as a tint, and plain()
  // put it second, so the error is at span 11 while the last hint points at the space argument,
  // span 5.
  SpaceArg space{ColorSpace(ink), span(5)};
  auto g = Gradient::linear(span(1), plain({*ink->tint(0.2), colors::kRed}), space, std::nullopt,
                            Angle::zero());
  ASSERT_FALSE(g);
  const SourceDiagnostic& error = g.error()[0];
  EXPECT_EQ(std::string(error.message.str()), "cannot convert process color to spot colorant space");
  EXPECT_EQ(error.location.span, span(11));
  ASSERT_EQ(error.hints.size(), 3u);
  EXPECT_EQ(std::string(error.hints[2].text.str()), "gradient color mixing space specified here");
  EXPECT_EQ(error.hints[2].location.span, span(5));
  // The other direction works: a tint can be converted to a process space, so the same stops are
  // accepted in sRGB.
  EXPECT_TRUE(Gradient::linear(span(1), plain({*ink->tint(0.2), colors::kRed}),
                               {ColorSpace(ProcessColorSpace::Srgb), span(5)}, std::nullopt,
                               Angle::zero()));
}

TEST(GradientBuild, Radial) {
  struct Case {
    double radius, focal_radius;
    std::optional<Axes<Ratio>> focal;
    const char* message;  // null: accepted
  };
  auto axes = [](double x, double y) { return Axes<Ratio>{Ratio(x), Ratio(y)}; };
  // Equal radii pass the radius comparison and fail the containment check, while 0.6 against 0.5
  // already fails the first, which shows the order of the two. Touching counts as outside: a focal
  // point at (1, 0.5) lies exactly 0.5 from the centre and is refused even with radius 0. At (0.6,
  // 0.5) with radius 0.1 the focal circle reaches 0.2 from the centre and fits. A negative end
  // radius is caught because 0 is larger than it.
  const std::vector<Case> cases = {
      {0.5, 0.5, std::nullopt, "the focal circle must be inside of the end circle"},
      {0.5, 0.6, std::nullopt, "the focal radius must be smaller than the end radius"},
      {0.5, 0, axes(1, 0.5), "the focal circle must be inside of the end circle"},
      {0.5, 0.1, axes(0.6, 0.5), nullptr},
      {-0.1, 0, std::nullopt, "the focal radius must be smaller than the end radius"},
  };
  for (const Case& c : cases) {
    auto g = Gradient::radial(span(1), plain({colors::kRed, colors::kBlue}), {}, std::nullopt,
                              axes(0.5, 0.5), Ratio(c.radius), c.focal, Ratio(c.focal_radius),
                              Span::detached());
    if (c.message == nullptr) {
      EXPECT_TRUE(g);
    } else {
      ASSERT_FALSE(g) << c.message;
      EXPECT_EQ(first_message(g.error()), c.message);
    }
  }
}

TEST(GradientSample, AtAndBetweenStops) {
  Gradient g = linear(plain({colors::kRed, colors::kBlue}));
  Color red = g.color_stops()[0].color, blue = g.color_stops()[1].color;
  EXPECT_EQ(g.sample(Ratio(0)), red);
  EXPECT_EQ(g.sample(Ratio(1)), blue);
  Vec4 a = red.process().components(), b = blue.process().components();
  Vec4 middle = g.sample(Ratio(0.5)).process().components();
  // Halfway between two stops each component, alpha included, is the plain mean of the converted
  // stop colours. The mean is taken in Oklab, so it would not hold for the original RGB values.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(middle[i], (a[i] + b[i]) / 2);

  struct Position {
    RatioOrAngle position;
    double same_as;
  };
  // Angles wrap and ratios clamp. -90 degrees becomes 270, which is 0.75 of a turn; whole turns
  // come out at 0 and not at 1; a ratio of 1.5 stays at the last stop. An infinite angle has no
  // place on the circle and is sampled at 0.
  const std::vector<Position> positions = {
      {Angle::deg(90), 0.25},  {Angle::deg(-90), 0.75}, {Angle::deg(360), 0},
      {Angle::deg(720), 0},    {Ratio(-0.2), 0},        {Ratio(1.5), 1},
      {Angle::rad(std::numeric_limits<double>::infinity()), 0},
  };
  for (const Position& p : positions) {
    EXPECT_EQ(g.sample(p.position), g.sample(Ratio(p.same_as))) << p.same_as;
  }
  // No positions give an empty list, not an error; otherwise there is one colour per position, in
  // the order asked.
  EXPECT_TRUE(g.samples({}).empty());
  std::vector<RatioOrAngle> ends = {Ratio(0), Ratio(1)};
  EXPECT_EQ(g.samples(ends), (std::vector<Color>{red, blue}));
}

TEST(GradientSample, StopsAtTheSameOffset) {
  // With two stops at 0 the later one wins at that position, so red is not seen there.
  Gradient first = linear({at(colors::kRed, 0, 10), at(colors::kGreen, 0, 11), at(colors::kBlue, 1, 12)});
  EXPECT_EQ(first.sample(Ratio(0)), Color(colors::kGreen.to_oklab()));
  Gradient edge = linear({at(colors::kRed, 0, 10), at(colors::kRed, 0.5, 11),
                          at(colors::kBlue, 0.5, 12), at(colors::kBlue, 1, 13)});
  // At an inner edge it is the earlier stop that wins: 0.5 still belongs to the red half. Changing
  // the comparison in the stop search would move this edge or the one at 0 above.
  EXPECT_EQ(edge.sample(Ratio(0.5)), Color(colors::kRed.to_oklab()));
  // Just past the edge the sample lies between the two blue stops, so it must be blue with no
  // trace of red beyond rounding.
  Vec4 above = edge.sample(Ratio(0.5000001)).process().components();
  Vec4 blue = colors::kBlue.to_oklab().components();
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(above[i], blue[i], 1e-6f);
}

TEST(GradientSample, HueSpacesAndAlpha) {
  SpaceArg hsl{ColorSpace(ProcessColorSpace::Hsl), span(5)};
  Gradient g = linear(plain({ProcessColor::hsl(350, 1, 0.5f), ProcessColor::hsl(10, 1, 0.5f)}), hsl);
  // Hue takes the short way round: from 350 to 10 is treated as 350 to 370, and the middle is 360.
  // The long way would give 180. The result is not brought back to 0.
  EXPECT_EQ(g.sample(Ratio(0.5)).process()[0], 360.0f);
  Gradient alpha = linear(plain({ProcessColor::rgb(1, 0, 0, 0), ProcessColor::rgb(0, 0, 1, 1)}),
                          {ColorSpace(ProcessColorSpace::Srgb), span(5)});
  // Alpha is mixed like the colour components: halfway from 0 to 1 is 0.5.
  EXPECT_EQ(alpha.sample(Ratio(0.5)).process()[3], 0.5f);
}

// For checks where just the positions matter. The values are compared exactly, so the expected
// numbers must be written as the same divisions the code performs.
std::vector<double> offsets(const Gradient& g) {
  std::vector<double> out;
  for (const ColorStop& stop : g.color_stops()) out.push_back(stop.offset.get());
  return out;
}

TEST(GradientDerive, Sharp) {
  Gradient g = linear(plain({colors::kRed, colors::kBlue}));
  Color red = g.color_stops()[0].color, blue = g.color_stops()[1].color;
  // Each step becomes a flat band with a stop at both ends. Two steps sample the gradient at its
  // two ends, so red fills 0 to 0.5 and blue 0.5 to 1, and the two stops at 0.5 make the edge.
  auto two = g.sharp({2, span(2)}, {Ratio(0), span(3)});
  ASSERT_TRUE(two);
  EXPECT_EQ(two->color_stops(), (Stops{{red, Ratio(0)}, {red, Ratio(0.5)}, {blue, Ratio(0.5)},
                                       {blue, Ratio(1)}}));
  // A sharp gradient turns anti-aliasing off, while the gradient it came from has it on.
  EXPECT_FALSE(two->anti_alias());
  EXPECT_EQ(offsets(*g.sharp({3, span(2)}, {Ratio(0), span(3)})),
            (std::vector<double>{0, 1.0 / 3, 1.0 / 3, 2.0 / 3, 2.0 / 3, 1}));
  // Smoothness pulls the meeting ends of two bands apart. At 1, each moves by a quarter of the
  // band width, 0.5 / 4 = 0.125, so the blend runs from 0.375 to 0.625. The outer ends stay at 0
  // and 1.
  EXPECT_EQ(offsets(*g.sharp({2, span(2)}, {Ratio(1), span(3)})),
            (std::vector<double>{0, 0.375, 0.625, 1}));

  struct Case {
    std::int64_t steps;
    double smoothness;
    const char* message;
    std::uint64_t where;
  };
  // In the second row both arguments are out of range and the step count is reported, so it is
  // checked first. The last row must end in an error instead of an attempt to build 2^40 bands.
  const std::vector<Case> cases = {
      {1, 0, "sharp gradients must have at least two stops", 2},
      {1, 5, "sharp gradients must have at least two stops", 2},
      {2, 1.5, "smoothness must be between 0 and 1", 3},
      {2, -0.1, "smoothness must be between 0 and 1", 3},
      {std::int64_t{1} << 40, 0, "a gradient can have at most 524288 steps", 2},
  };
  for (const Case& c : cases) {
    auto out = g.sharp({c.steps, span(2)}, {Ratio(c.smoothness), span(3)});
    ASSERT_FALSE(out) << c.message;
    EXPECT_EQ(first_message(out.error()), c.message);
    EXPECT_EQ(out.error()[0].location.span, span(c.where));
  }
  // Equal neighbouring samples collapse where their bands meet.
  Gradient flat = linear(plain({colors::kRed, colors::kRed}));
  // Both bands are red, so the two stops at 0.5 are identical and one is dropped: 4 stops become
  // 3.
  EXPECT_EQ(flat.sharp({2, span(2)}, {Ratio(0), span(3)})->color_stops().size(), 3u);
}

TEST(GradientDerive, Repeat) {
  Gradient g = linear(plain({colors::kRed, colors::kBlue}));
  Color red = g.color_stops()[0].color, blue = g.color_stops()[1].color;
  // Each copy is squeezed into half the range. Blue at 0.5 and red at 0.5 differ, so both stay and
  // the colour jumps there.
  EXPECT_EQ(g.repeat({2, span(2)}, false)->color_stops(),
            (Stops{{red, Ratio(0)}, {blue, Ratio(0.5)}, {red, Ratio(0.5)}, {blue, Ratio(1)}}));
  // Mirroring runs the second copy backwards, so blue meets blue at 0.5 and a single stop remains:
  // red, blue, red.
  EXPECT_EQ(g.repeat({2, span(2)}, true)->color_stops(),
            (Stops{{red, Ratio(0)}, {blue, Ratio(0.5)}, {red, Ratio(1)}}));
  EXPECT_EQ(offsets(*g.repeat({3, span(2)}, true)), (std::vector<double>{0, 1.0 / 3, 2.0 / 3, 1}));
  // Repeating once changes neither the stops nor the anti-aliasing.
  EXPECT_EQ(g.repeat({1, span(2)}, false)->color_stops(), g.color_stops());
  EXPECT_TRUE(g.repeat({1, span(2)}, false)->anti_alias());
  EXPECT_EQ(first_message(g.repeat({0, span(2)}, false).error()), "must repeat at least once");
  // A huge count has to be refused by its number, since 2^40 copies could not be built first and
  // counted afterwards.
  EXPECT_EQ(first_message(g.repeat({std::int64_t{1} << 40, span(2)}, false).error()),
            "a gradient can have at most 1048576 stops after repeating");
}

TEST(GradientDerive, RelativeAndEquality) {
  Gradient g = linear(plain({colors::kRed, colors::kBlue}));
  // with_relative returns a changed copy; g keeps its unset value, and the two no longer compare
  // equal.
  Gradient placed = g.with_relative(RelativeTo::Parent);
  EXPECT_EQ(placed.relative(), RelativeTo::Parent);
  EXPECT_FALSE(g.relative());
  EXPECT_NE(g, placed);
  Gradient again = linear(plain({colors::kRed, colors::kBlue}));
  EXPECT_EQ(g, again);
  // g and again were built separately, so equal hashes show that the hash depends on content and
  // not on identity.
  utils::StableHasher a, b;
  hash_into(a, g);
  hash_into(b, again);
  EXPECT_EQ(a.finish128(), b.finish128());
}

}  // namespace gradient_test
}  // namespace selvo::library

namespace selvo::library {
namespace gradient_test {

TEST(GradientText, Repr) {
  auto stops = plain({colors::kRed, colors::kBlue});
  std::string red = colors::kRed.to_oklab().repr(), blue = colors::kBlue.to_oklab().repr();
  // The stops print in the mixing space with their offsets filled in. Linear and radial gradients
  // share this ending; the conic one below needs its own, as it prints offsets as angles.
  std::string tail = "(" + red + ", 0%), (" + blue + ", 100%))";
  struct Case {
    double degrees;
    const char* head;
  };
  // Quarter turns print as a direction, and -90 counts as 270, hence btt. The default direction is
  // left out for 0 and also for 360. Other angles keep their value, so 405 is not reduced to 45,
  // and they are rounded to two decimals: 30.126 prints as 30.13.
  const std::vector<Case> cases = {
      {0, "gradient.linear("},          {90, "gradient.linear(dir: ttb, "},
      {180, "gradient.linear(dir: rtl, "}, {-90, "gradient.linear(dir: btt, "},
      {360, "gradient.linear("},        {405, "gradient.linear(angle: 405deg, "},
      {30.126, "gradient.linear(angle: 30.13deg, "},
  };
  for (const Case& c : cases) {
    auto g = Gradient::linear(span(1), stops, {}, std::nullopt, Angle::deg(c.degrees));
    EXPECT_EQ(g->repr(), c.head + tail) << c.degrees;
  }
  auto spaced = Gradient::linear(span(1), stops, {ColorSpace(ProcessColorSpace::Oklch), span(2)},
                                 RelativeTo::Parent, Angle::zero());
  // Just the start is compared, because these stops print as Oklch colours and so do not match the
  // Oklab tail.
  std::string head = "gradient.linear(space: oklch, relative: \"parent\", ";
  EXPECT_EQ(spaced->repr().substr(0, head.size()), head);
  // The centre and radius passed here, 50% each, are the defaults and do not appear in the output.
  // The focal centre and radius differ from theirs and do.
  auto radial = Gradient::radial(span(1), stops, {}, std::nullopt, {Ratio(0.5), Ratio(0.5)},
                                 Ratio(0.5), Axes<Ratio>{Ratio(0.6), Ratio(0.5)}, Ratio(0.1),
                                 Span::detached());
  EXPECT_EQ(radial->repr(),
            "gradient.radial(focal-center: (60%, 50%), focal-radius: 10%, " + tail);
  auto conic = Gradient::conic(span(1), stops, {}, std::nullopt, Angle::deg(90),
                               {Ratio(0.2), Ratio(0.3)});
  EXPECT_EQ(conic->repr(), "gradient.conic(angle: 90deg, center: (20%, 30%), (" + red +
                               ", 0deg), (" + blue + ", 360deg))");
}

}  // namespace gradient_test
}  // namespace selvo::library
