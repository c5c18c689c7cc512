// SVG documents read into the drawable tree: sizes and view boxes, shapes
// and path commands, transforms, paint servers, clips and masks, `use`
// with its cycles, the reader's budgets and failures, text in the engine's
// fonts, and linked images through the world. Most cases draw the tree
// with the test rasteriser and look at a few pixels, which is what a
// reader of the picture would check.

#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fake_world.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/text/font.hpp"
#include "selvo/library/text/font_book.hpp"
#include "selvo/library/visualize/svg_image.hpp"
#include "selvo/library/visualize/svg_parse.hpp"
#include "svg_raster.hpp"

namespace selvo::library {
namespace svg_test {

namespace svg = visualize::svg;
using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;

// The span points into the string and copies nothing, so the string has to live as long as the
// span is used. A temporary passed straight into a parse call qualifies, since it lasts until the
// end of that full expression.
std::span<const std::uint8_t> span_of(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// With the default attributes one user unit is one pixel of the 100 x 100 drawing, so coordinates
// in the test bodies can be read as pixel positions. Attributes passed in replace the default
// instead of adding to it: an empty string gives a root without width or height. The body goes in
// unescaped, and the xlink namespace is declared so that bodies may write xlink:href.
std::string doc(const std::string& body, const std::string& attrs = "width=\"100\" height=\"100\"") {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + attrs + ">" +
         body + "</svg>";
}

// A failed parse is recorded with the source text, yet an empty tree comes back, so callers can
// dereference the result and go on to their remaining rows. No callbacks are passed, so tests that
// need fonts or linked images go through NoFonts or WorldFixture instead.
std::shared_ptr<const svg::Tree> parse_ok(const std::string& text) {
  auto tree = svg::parse_svg(span_of(text), nullptr);
  EXPECT_TRUE(tree.has_value()) << text;
  return tree ? *tree : std::make_shared<svg::Tree>();
}

// "r g b a" of a pixel of the tree drawn at 100 x 100 pixels.
std::string pixel_at(const svg::Tree& tree, int x, int y) {
  // The tree is drawn anew for each pixel asked for. That is affordable at this size, and it keeps
  // the checks independent of each other.
  const svg_raster::Pixels pixels = svg_raster::rasterise(tree, 100, 100);
  const auto p = pixels.rgba(x, y);
  // Rounds a channel to one digit, leaving room for antialiased edges and gradient ends: 251
  // becomes 1 and 4 becomes 0, while a half tone such as 128 becomes ~ and so matches none of the
  // expected constants.
  auto near = [](int v) { return v > 230 ? "1" : v < 25 ? "0" : "~"; };
  // The first operand has to be a std::string, because two plain character pointers cannot be
  // added. Opaque red, 255 0 0 255, comes out as "100 1".
  return std::string(near(p[0])) + near(p[1]) + near(p[2]) + " " + near(p[3]);
}

using PixelChecks = std::vector<std::tuple<int, int, const char*>>;

// Failures here are not fatal, so one run reports each wrong point of a drawing together with its
// coordinates.
void expect_pixels(const svg::Tree& tree, const PixelChecks& checks) {
  for (const auto& [x, y, expected] : checks) EXPECT_EQ(pixel_at(tree, x, y), expected) << x << "," << y;
}

// The format is that of pixel_at: red, green and blue as one digit each, a space, then alpha.
constexpr const char* kRed = "100 1";
constexpr const char* kBlue = "001 1";
// Unpainted is told from black by the alpha digit. A shape left in the default black fill reads
// "000 1" and does not pass for an empty pixel.
constexpr const char* kNone = "000 0";

TEST(SvgSize, FollowsWidthHeightAndViewBox) {
  struct Case {
    const char* name;
    std::string attrs;
    double width, height;
  };
  // The expected numbers follow from CSS units and the view box. One inch and 72 points are both
  // 96 pixels. Where one side is given, the other comes from the ratio: width 40 with a box of 20
  // x 10 gives 40 * 10 / 20 = 20, and height 40 gives 40 * 20 / 10 = 80. Percentages are taken of
  // the box, so 50% of 20 is 10. With neither size nor box the result is 100 x 100.
  const Case cases[] = {
      {"plain numbers", "width=\"40\" height=\"30\"", 40, 30},
      {"absolute units", "width=\"1in\" height=\"72pt\"", 96, 96},
      {"view box alone", "viewBox=\"0 0 20 10\"", 20, 10},
      {"width and view box keep the ratio", "width=\"40\" viewBox=\"0 0 20 10\"", 40, 20},
      {"height and view box keep the ratio", "height=\"40\" viewBox=\"0 0 20 10\"", 80, 40},
      {"percentages of the view box", "width=\"50%\" height=\"100%\" viewBox=\"0 0 20 10\"", 10, 10},
      {"nothing at all", "", 100, 100},
      {"commas in the view box", "viewBox=\"0,0,8,4\"", 8, 4},
  };
  for (const Case& c : cases) {
    // Adds the row's name to the messages of failures inside this iteration; without it a failing
    // table row could not be told from its neighbours.
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc("", c.attrs));
    EXPECT_DOUBLE_EQ(tree->width, c.width);
    EXPECT_DOUBLE_EQ(tree->height, c.height);
  }
}

TEST(SvgSize, RefusesUnusableSizes) {
  // Sides of zero or less are refused for the size and for the view box alike, as is a box with
  // three numbers. The upper limit holds for the box's origin too, as the row with -1e30 shows,
  // and for a length given in em.
  const std::string cases[] = {"width=\"0\" height=\"10\"", "width=\"-5\" height=\"10\"",
                               "viewBox=\"0 0 0 10\"", "viewBox=\"0 0 10\"", "viewBox=\"0 0 -1 -1\" width=\"10\"",
                               // Past what a PDF's numbers hold.
                               "width=\"1e30\" height=\"1e30\"", "width=\"10\" height=\"1000001\"",
                               "viewBox=\"0 0 1e30 1e30\"", "viewBox=\"-1e30 0 10 10\"", "width=\"1e28em\""};
  for (const std::string& attrs : cases) {
    SCOPED_TRACE(attrs);
    auto tree = svg::parse_svg(span_of(doc("", attrs)), nullptr);
    // This check has to be fatal, because the next line reads the error, which exists only when
    // parsing failed. It also ends the whole test, so rows after a wrongly accepted one are not
    // run.
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().kind, svg::ParseFailure::Kind::BadSize);
  }
}

TEST(SvgSize, TheLargestExtentIsRead) {
  // The cast makes std::to_string print whole digits, without the decimals it writes for a
  // floating-point value.
  const std::string largest = std::to_string(static_cast<long long>(svg::kMaxExtent));
  // Width and view box width both sit exactly on the limit, which tests its accepted side. The
  // missing height follows from the ratio: largest * 1 / largest = 1.
  auto tree = parse_ok(doc("", "width=\"" + largest + "\" viewBox=\"0 0 " + largest + " 1\""));
  EXPECT_DOUBLE_EQ(tree->width, svg::kMaxExtent);
  EXPECT_DOUBLE_EQ(tree->height, 1);
}

// In the 200 x 100 viewport the 10 x 10 box scales by min(20, 10) = 10, so the square is 100 units
// wide and 100 stay free. Centred, it covers x from 50 to 150; with xMin it covers 0 to 100; with
// none it scales 20 by 10 and fills the viewport. The box starting at 5 5 shows user units 5 to
// 15, so the square's remaining part, 5 to 10, lands on pixels 0 to 50: 25 is inside and 75
// outside.
TEST(SvgSize, ViewBoxPlacesTheContent) {
  struct Case {
    const char* name;
    std::string attrs;
    int x, y;
    const char* expected;
  };
  // A red square fills the view box 0 0 10 10; the viewport is wider.
  const Case cases[] = {
      {"centred by default", "width=\"200\" height=\"100\" viewBox=\"0 0 10 10\"", 50, 50, kRed},
      {"centred leaves the left free", "width=\"200\" height=\"100\" viewBox=\"0 0 10 10\"", 10, 50, kNone},
      {"xMinYMid starts left", "width=\"200\" height=\"100\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"xMinYMid\"", 10, 50, kRed},
      {"none stretches", "width=\"200\" height=\"100\" viewBox=\"0 0 10 10\" preserveAspectRatio=\"none\"", 5, 50, kRed},
      {"a shifted view box", "width=\"100\" height=\"100\" viewBox=\"5 5 10 10\"", 25, 25, kRed},
      {"a shifted view box leaves the rest", "width=\"100\" height=\"100\" viewBox=\"5 5 10 10\"", 75, 75, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc("<rect width=\"10\" height=\"10\" fill=\"red\"/>", c.attrs));
    EXPECT_EQ(pixel_at(*tree, c.x, c.y), c.expected);
  }
}

TEST(SvgShapes, EachShapeAndPathCommandDraws) {
  struct Case {
    const char* name;
    std::string body;
    // The first point must be painted and the second must stay empty. The pair catches a shape
    // that is missing as well as one that fills too much.
    int in_x, in_y, out_x, out_y;
  };
  // The points are chosen so that a misread command moves them across an edge. For T the reflected
  // control point is (75, 100), so the second half bends below the line y = 50 and (75, 40) stays
  // empty. The packed arc "0190 0" reads as flags 0 and 1, then the end point 90 0; that chord is
  // longer than twice the radius 40, so the radius grows to 45. The rounded corner leaves (2, 2)
  // free, as it lies about 54 from the corner's centre (40, 40).
  const Case cases[] = {
      {"rect", "<rect x=\"20\" y=\"20\" width=\"60\" height=\"30\"/>", 50, 40, 50, 60},
      {"rounded rect corner", "<rect x=\"0\" y=\"0\" width=\"100\" height=\"100\" rx=\"40\"/>", 50, 50, 2, 2},
      {"circle", "<circle cx=\"50\" cy=\"50\" r=\"20\"/>", 50, 50, 50, 75},
      {"ellipse", "<ellipse cx=\"50\" cy=\"50\" rx=\"40\" ry=\"10\"/>", 85, 50, 50, 65},
      {"line", "<line x1=\"0\" y1=\"50\" x2=\"100\" y2=\"50\" stroke=\"black\" stroke-width=\"10\"/>", 50, 50, 50, 60},
      {"polyline", "<polyline points=\"10,10 90,10 90,90\" fill=\"none\" stroke=\"black\" stroke-width=\"6\"/>", 90, 50, 10, 50},
      {"polygon", "<polygon points=\"10,10 90,10 90,90\"/>", 80, 20, 20, 80},
      {"M L Z", "<path d=\"M10 10 L90 10 L90 90 Z\"/>", 80, 20, 20, 80},
      {"m l z relative", "<path d=\"m10 10 l80 0 l0 80 z\"/>", 80, 20, 20, 80},
      {"H V", "<path d=\"M10 10 H90 V90 H10 Z\"/>", 50, 50, 5, 5},
      {"h v relative", "<path d=\"M10 10 h80 v80 h-80 z\"/>", 50, 50, 95, 95},
      {"implicit lines after a move", "<path d=\"M10 10 90 10 90 90 10 90z\"/>", 50, 50, 5, 50},
      {"C", "<path d=\"M10 90 C10 0 90 0 90 90 Z\"/>", 50, 50, 50, 95},
      {"S", "<path d=\"M10 90 C10 40 50 40 50 90 S90 140 90 90 Z\"/>", 30, 70, 30, 95},
      {"Q", "<path d=\"M10 90 Q50 -70 90 90 Z\"/>", 50, 40, 10, 10},
      {"T", "<path d=\"M0 50 Q25 0 50 50 T100 50 Z\"/>", 25, 40, 75, 40},
      {"A", "<path d=\"M10 50 A40 40 0 0 1 90 50 Z\"/>", 50, 30, 50, 70},
      {"a with packed flags", "<path d=\"M10 50a40 40 0 0190 0z\"/>", 50, 30, 50, 70},
      {"even-odd hole", "<path fill-rule=\"evenodd\" d=\"M0 0H100V100H0Z M30 30H70V70H30Z\"/>", 10, 10, 50, 50},
      {"an error keeps what came before", "<path d=\"M10 10 H90 V90 H10 Z M 5 x\"/>", 50, 50, 5, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc(c.body));
    const auto inside = svg_raster::rasterise(*tree, 100, 100).rgba(c.in_x, c.in_y);
    const auto outside = svg_raster::rasterise(*tree, 100, 100).rgba(c.out_x, c.out_y);
    // Only alpha is compared, since most shapes here keep the default black fill, whose colour
    // digits equal those of an empty pixel. The limits 200 and 30 allow for some antialiasing.
    EXPECT_GT(inside[3], 200) << "inside";
    EXPECT_LT(outside[3], 30) << "outside";
  }
}

// The rightmost transform of a list acts on the shape first. With "translate(50 50) rotate(90)"
// the square turns to x from -20 to 0 and then moves to x 30 to 50, y 50 to 70, which holds (40,
// 60); in the other order it would leave the canvas. For skewX(45) a row 10 units down shifts
// right by 10, so it covers x 10 to 30 and holds pixel 20, which the unskewed square would miss.
TEST(SvgShapes, TransformsMoveTheShape) {
  struct Case {
    const char* name;
    std::string transform;
    int x, y;
  };
  // A 20 x 20 red square at the origin, moved by the transform; the pixel
  // lies inside where it lands and outside where it started.
  const Case cases[] = {
      {"translate", "translate(50 60)", 60, 70},
      {"translate with one number", "translate(50)", 60, 10},
      {"scale", "scale(3)", 50, 50},
      {"scale in two directions", "scale(4 1)", 70, 10},
      {"rotate about a point", "rotate(180 50 50)", 90, 90},
      {"rotate about the origin then translate", "translate(50 50) rotate(90)", 40, 60},
      {"skewX", "translate(0 60) skewX(45)", 20, 70},
      {"matrix", "matrix(1 0 0 1 70 70)", 80, 80},
      {"a list with commas", "translate(30,30),scale(2)", 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc("<rect width=\"20\" height=\"20\" fill=\"red\" transform=\"" + c.transform + "\"/>"));
    EXPECT_EQ(pixel_at(*tree, c.x, c.y), kRed);
    // None of the transforms in the table reaches the lower left corner, so a square blown up over
    // the whole canvas fails here even though it also covers the first point.
    EXPECT_EQ(pixel_at(*tree, 5, 95), kNone);
  }
}

TEST(SvgPaint, GradientsAndPatterns) {
  struct Case {
    const char* name;
    std::string defs;
    std::string fill;
    PixelChecks pixels;
  };
  // Shared by the gradient rows: red at the start, blue at the end. The blend between them reads
  // as ~, so the sample points sit close to the ends or beyond them.
  const std::string stops = "<stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/>";
  // At x = 1 the linear blend is about 1.5% blue, which still rounds to pure red. The radial
  // gradient has radius 50, and (2, 2) lies about 67 from the centre, so it takes the last stop.
  // The narrow gradient runs from 40 to 60 and its end colours continue outside. The user space
  // tile repeats after 20, so x = 45 shows the same as x = 5. In box units the tile is 0.5 * 100 =
  // 50 wide while its content stays in user units, so x = 60 repeats x = 10.
  const Case cases[] = {
      {"linear across the box", "<linearGradient id=\"g\">" + stops + "</linearGradient>", "url(#g)",
       {{1, 50, kRed}, {98, 50, kBlue}}},
      {"linear down in user space",
       "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"100\">" + stops +
           "</linearGradient>",
       "url(#g)", {{50, 1, kRed}, {50, 98, kBlue}}},
      {"stops inherited through href",
       "<linearGradient id=\"base\">" + stops + "</linearGradient><linearGradient id=\"g\" xlink:href=\"#base\" x2=\"0\" y2=\"1\"/>",
       "url(#g)", {{50, 1, kRed}, {50, 98, kBlue}}},
      {"radial from the centre", "<radialGradient id=\"g\">" + stops + "</radialGradient>", "url(#g)",
       {{50, 50, kRed}, {2, 2, kBlue}}},
      {"pad keeps the end colour",
       "<linearGradient id=\"g\" x1=\"0.4\" x2=\"0.6\">" + stops + "</linearGradient>", "url(#g)",
       {{5, 50, kRed}, {95, 50, kBlue}}},
      {"stop colour from style",
       "<linearGradient id=\"g\"><stop offset=\"0\" style=\"stop-color:#0000ff\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>",
       "url(#g)", {{1, 50, kBlue}}},
      {"a missing server takes the fallback", "", "url(#nothing) red", {{50, 50, kRed}}},
      {"a missing server without fallback paints nothing", "", "url(#nothing)", {{50, 50, kNone}}},
      {"pattern in user space",
       "<pattern id=\"p\" width=\"20\" height=\"20\" patternUnits=\"userSpaceOnUse\">"
       "<rect width=\"10\" height=\"20\" fill=\"red\"/><rect x=\"10\" width=\"10\" height=\"20\" fill=\"blue\"/></pattern>",
       "url(#p)", {{5, 50, kRed}, {15, 50, kBlue}, {45, 50, kRed}, {55, 50, kBlue}}},
      {"pattern in box units",
       "<pattern id=\"p\" width=\"0.5\" height=\"1\">"
       "<rect width=\"25\" height=\"100\" fill=\"red\"/><rect x=\"25\" width=\"25\" height=\"100\" fill=\"blue\"/></pattern>",
       "url(#p)", {{10, 50, kRed}, {40, 50, kBlue}, {60, 50, kRed}, {90, 50, kBlue}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The painted rect covers the whole canvas, so a fraction of its bounding box times 100 is
    // directly a pixel coordinate.
    auto tree = parse_ok(doc("<defs>" + c.defs + "</defs><rect width=\"100\" height=\"100\" fill=\"" + c.fill + "\"/>"));
    expect_pixels(*tree, c.pixels);
  }
}

TEST(SvgPaint, StylesFromSheetsAttributesAndStyle) {
  struct Case {
    const char* name;
    std::string body;
    const char* expected;
  };
  // The losing declarations carry another colour than the expected one, and a rule that does not
  // match leaves the default black, so a wrong winner shows in the pixel. In the id row the class
  // rule comes later in the sheet, which means that red can win only by the higher specificity of
  // the id.
  const Case cases[] = {
      {"presentation attribute", "<rect width=\"100\" height=\"100\" fill=\"red\"/>", kRed},
      {"style beats the attribute", "<rect width=\"100\" height=\"100\" fill=\"blue\" style=\"fill:red\"/>", kRed},
      {"a class rule", "<style>.a{fill:red}</style><rect class=\"a\" width=\"100\" height=\"100\"/>", kRed},
      {"an id rule beats a class rule",
       "<style>#x{fill:red} .a{fill:blue}</style><rect id=\"x\" class=\"a\" width=\"100\" height=\"100\"/>", kRed},
      {"a descendant rule", "<style>g rect{fill:red}</style><g><rect width=\"100\" height=\"100\"/></g>", kRed},
      {"inherited from the group", "<g fill=\"red\"><rect width=\"100\" height=\"100\"/></g>", kRed},
      {"currentColor", "<g color=\"blue\"><rect width=\"100\" height=\"100\" fill=\"currentColor\"/></g>", kBlue},
      {"rgb()", "<rect width=\"100\" height=\"100\" fill=\"rgb(255, 0, 0)\"/>", kRed},
      {"short hex", "<rect width=\"100\" height=\"100\" fill=\"#00f\"/>", kBlue},
      {"display none", "<rect width=\"100\" height=\"100\" fill=\"red\" display=\"none\"/>", kNone},
      {"zero opacity", "<g opacity=\"0\"><rect width=\"100\" height=\"100\" fill=\"red\"/></g>", kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The shared pointer returned by parse_ok is a temporary that lives until the end of this
    // statement, which keeps the dereferenced tree alive while it is drawn.
    EXPECT_EQ(pixel_at(*parse_ok(doc(c.body)), 50, 50), c.expected);
  }
}

// Opacity 0.5 gives an alpha of 127.5, hence the tolerance around 128. Red must still read 255:
// rgba is expected to give the colour without alpha multiplied in, otherwise it would have dropped
// to about 128 as well.
TEST(SvgPaint, GroupOpacityHalvesTheAlpha) {
  auto tree = parse_ok(doc("<g opacity=\"0.5\"><rect width=\"100\" height=\"100\" fill=\"red\"/></g>"));
  const auto p = svg_raster::rasterise(*tree, 100, 100).rgba(50, 50);
  EXPECT_NEAR(p[3], 128, 2);
  EXPECT_EQ(p[0], 255);
}

TEST(SvgClip, ClipsAndMasks) {
  struct Case {
    const char* name;
    std::string body;
    PixelChecks pixels;
  };
  // The target fills the canvas in red, so what is missing from the picture was removed by the
  // clip or the mask.
  const std::string full = "width=\"100\" height=\"100\" fill=\"red\"";
  // In box units the clip's y 0.5 and height 0.5 become 50 to 100 on the 100 unit box. A clip path
  // with its own clip keeps the intersection, here x below 50 and y above 50. A clip on a
  // transformed group is measured in the group's own scaled units: 25 becomes 50 pixels, so 25 is
  // painted and 75 is cut. The mask goes by brightness, letting white through and blocking black.
  const Case cases[] = {
      {"clip path in user space",
       "<clipPath id=\"c\"><rect width=\"50\" height=\"100\"/></clipPath><rect " + full + " clip-path=\"url(#c)\"/>",
       {{25, 50, kRed}, {75, 50, kNone}}},
      {"clip path in box units",
       "<clipPath id=\"c\" clipPathUnits=\"objectBoundingBox\"><rect y=\"0.5\" width=\"1\" height=\"0.5\"/></clipPath>"
       "<rect " + full + " clip-path=\"url(#c)\"/>",
       {{50, 25, kNone}, {50, 75, kRed}}},
      {"clip path of two shapes",
       "<clipPath id=\"c\"><rect width=\"20\" height=\"100\"/><rect x=\"80\" width=\"20\" height=\"100\"/></clipPath>"
       "<rect " + full + " clip-path=\"url(#c)\"/>",
       {{10, 50, kRed}, {50, 50, kNone}, {90, 50, kRed}}},
      {"a clipped clip path",
       "<clipPath id=\"d\"><rect y=\"50\" width=\"100\" height=\"50\"/></clipPath>"
       "<clipPath id=\"c\" clip-path=\"url(#d)\"><rect width=\"50\" height=\"100\"/></clipPath>"
       "<rect " + full + " clip-path=\"url(#c)\"/>",
       {{25, 75, kRed}, {25, 25, kNone}, {75, 75, kNone}}},
      {"a clip path on a group with a transform",
       "<clipPath id=\"c\"><rect width=\"25\" height=\"100\"/></clipPath>"
       "<g transform=\"scale(2)\" clip-path=\"url(#c)\"><rect width=\"50\" height=\"50\" fill=\"red\"/></g>",
       {{25, 25, kRed}, {75, 25, kNone}}},
      {"a mask of white and black",
       "<mask id=\"m\"><rect width=\"50\" height=\"100\" fill=\"white\"/><rect x=\"50\" width=\"50\" height=\"100\" fill=\"black\"/></mask>"
       "<rect " + full + " mask=\"url(#m)\"/>",
       {{25, 50, kRed}, {75, 50, kNone}}},
      {"a link to a missing clip hides the element", "<rect " + full + " clip-path=\"url(#none)\"/>", {{50, 50, kNone}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc(c.body));
    expect_pixels(*tree, c.pixels);
  }
}

// A link back to an element that is still being copied has to be dropped while the rest of the
// drawing goes on. The rows with cycles therefore hold an ordinary red rect, whose pixel shows
// that reading both ended and continued past the cycle.
TEST(SvgUse, CopiesAndRefusesCycles) {
  struct Case {
    const char* name;
    std::string body;
    PixelChecks pixels;
  };
  // The symbol's box of 10 is fitted to 50, a scale of 5, so it covers pixels 0 to 50. In the
  // ancestor row a copy that was followed would appear at x 50 to 70, which is why (60, 10) must
  // be empty. The rect without a fill turns blue only if it inherits from the use element that
  // copies it.
  const Case cases[] = {
      {"a copy moved by x and y",
       "<defs><rect id=\"r\" width=\"20\" height=\"20\" fill=\"red\"/></defs><use xlink:href=\"#r\" x=\"60\" y=\"60\"/>",
       {{70, 70, kRed}, {10, 10, kNone}}},
      {"plain href and inherited fill",
       "<defs><rect id=\"r\" width=\"20\" height=\"20\"/></defs><use href=\"#r\" fill=\"blue\"/>", {{10, 10, kBlue}}},
      {"a symbol with its view box",
       "<symbol id=\"s\" viewBox=\"0 0 10 10\"><rect width=\"10\" height=\"10\" fill=\"red\"/></symbol>"
       "<use href=\"#s\" width=\"50\" height=\"50\"/>",
       {{40, 40, kRed}, {60, 60, kNone}}},
      {"a use of its own ancestor draws the rest",
       "<g id=\"a\"><rect width=\"20\" height=\"20\" fill=\"red\"/><use href=\"#a\" x=\"50\"/></g>",
       {{10, 10, kRed}, {60, 10, kNone}}},
      {"two uses of each other",
       "<defs><use id=\"u1\" href=\"#u2\"/><use id=\"u2\" href=\"#u1\"/></defs><use href=\"#u1\"/>"
       "<rect x=\"50\" width=\"20\" height=\"20\" fill=\"red\"/>",
       {{60, 10, kRed}}},
      {"a use of itself", "<use id=\"u\" href=\"#u\"/><rect width=\"20\" height=\"20\" fill=\"red\"/>", {{10, 10, kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = parse_ok(doc(c.body));
    expect_pixels(*tree, c.pixels);
  }
}

TEST(SvgMarkers, PlacedAtTheVertices) {
  auto tree = parse_ok(doc(
      "<marker id=\"m\" markerWidth=\"10\" markerHeight=\"10\" refX=\"5\" refY=\"5\" markerUnits=\"userSpaceOnUse\">"
      "<rect width=\"10\" height=\"10\" fill=\"red\"/></marker>"
      "<path d=\"M20 20 L80 20 L80 80\" fill=\"none\" stroke=\"blue\" stroke-width=\"1\" marker-start=\"url(#m)\" "
      "marker-mid=\"url(#m)\" marker-end=\"url(#m)\"/>"));
  // The reference point 5 5 is the middle of the 10 x 10 marker, so each one reaches 5 units
  // around its vertex: 15 to 25 around 20, and 75 to 85 around 80. The sample points keep 2 units
  // away from the vertices because the blue line, half a unit to each side, could otherwise tint
  // them. The path is not filled, so (50, 50) stays empty.
  expect_pixels(*tree, {{18, 18, kRed}, {82, 18, kRed}, {82, 82, kRed}, {50, 50, kNone}});
}

// ---- Budgets and failures ---------------------------------------------------------------

std::string gzip(const std::string& text) {
  // The zeroed struct matters: deflateInit2 reads the allocator fields, and null there selects
  // zlib's own allocator.
  z_stream stream{};
  // Adding 16 to the window bits asks zlib for a gzip header and trailer in place of the zlib
  // ones. Level 1 favours speed, as one caller compresses a text as large as the inflation budget.
  deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // The bound depends on the stream's settings, so it is asked for after the stream is set up. A
  // buffer of that size lets one deflate call with Z_FINISH write the complete result.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())), '\0');
  // The cast only satisfies zlib's non-const pointer type; deflate reads this input and does not
  // write to it.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  // The bound is usually larger than the result. Without the cut, zero bytes would trail the gzip
  // data.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

TEST(SvgFailures, KindsAndMessages) {
  using Kind = svg::ParseFailure::Kind;
  struct Case {
    const char* name;
    std::string data;
    Kind kind;
    std::string message;  // the load error's text
  };
  std::string many = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  // Together with the root this makes kMaxElements + 1 elements, one over the budget. The groups
  // are siblings, so the nesting limit plays no part.
  for (std::size_t i = 0; i < svg::kMaxElements; ++i) many += "<g/>";
  many += "</svg>";
  // Many copies of copies: ten levels of ten uses each.
  auto laughs = [](const std::string& outer_attributes) {
    // Level n holds ten uses of level n - 1, so the last use stands for 10^10 copies of the rect,
    // while the file itself has only about a hundred elements. No level refers to itself or
    // upwards, so the check for cycles does not stop it; a budget on the copying must.
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><defs><rect id=\"l0\" width=\"1\" height=\"1\"/>";
    for (int level = 1; level <= 10; ++level) {
      text += "<g id=\"l" + std::to_string(level) + "\">";
      for (int i = 0; i < 10; ++i) text += "<use href=\"#l" + std::to_string(level - 1) + "\"/>";
      text += "</g>";
    }
    // The attributes go on the outermost use so that all the copies inherit them, which lets one
    // builder serve both the painted and the unpainted row.
    return text + "</defs><use href=\"#l10\"" + outer_attributes + "/></svg>";
  };
  // Builds the markup with loops, so the depth of the test data costs no recursion here. The
  // closing string must match the opening one, or the parser would report a tag mismatch before
  // depth matters.
  auto nested = [](std::size_t levels, const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (std::size_t i = 0; i < levels; ++i) text += open;
    text += inner;
    for (std::size_t i = 0; i < levels; ++i) text += close;
    return text;
  };
  // Within the budget alone, past it once copied below a hundred levels.
  const std::string deep_target = nested(200, "<g>", "<rect width=\"1\" height=\"1\"/>", "</g>");
  // The file alone nests a little over 200 levels. The copy starts beneath a hundred more groups,
  // which makes about 300, so depth has to be counted across the link and not just in the written
  // markup.
  const std::string deep_use = doc("<defs><g id=\"deep\">" + deep_target + "</g></defs>" +
                                   nested(100, "<g>", "<use href=\"#deep\"/>", "</g>"));
  // Each row is meant to fail for one reason. The 50,000 groups would put a reader that recursed
  // without a limit at risk of running out of stack. The cut gzip keeps the 10-byte header and two
  // bytes of data, so the signature is right and the stream ends early. The padded file is small
  // when compressed, and it is the inflated size that breaks the budget.
  const Case cases[] = {
      {"groups nested far past the budget", doc(nested(50'000, "<g>", "<rect width=\"1\" height=\"1\"/>", "</g>")),
       Kind::TooDeep, "failed to parse SVG (elements are nested too deeply)"},
      {"a deep copy under deep groups", deep_use, Kind::TooDeep, "failed to parse SVG (elements are nested too deeply)"},
      {"not UTF-8", "<svg xmlns=\"http://www.w3.org/2000/svg\">\xff</svg>", Kind::NotUtf8,
       "failed to parse SVG (file is not valid UTF-8)"},
      {"broken gzip", "\x1f\x8b\x08\x00garbage", Kind::NotCompressed,
       "failed to parse SVG (file is not compressed correctly)"},
      {"cut gzip", gzip(doc("")).substr(0, 12), Kind::NotCompressed,
       "failed to parse SVG (file is not compressed correctly)"},
      {"inflating past the budget", gzip(doc(std::string(svg::kMaxInflatedBytes, ' '))), Kind::TooLarge,
       "failed to parse SVG (file is too large)"},
      {"one element too many", many, Kind::TooLarge, "failed to parse SVG (file is too large)"},
      {"copies past the node budget", laughs(""), Kind::TooLarge, "failed to parse SVG (file is too large)"},
      // Unpainted copies make no nodes, yet going through them all would
      // never end.
      {"unpainted copies past the budget", laughs(" fill=\"none\""), Kind::TooLarge,
       "failed to parse SVG (file is too large)"},
      {"bad size", doc("", "width=\"0\""), Kind::BadSize, "failed to parse SVG (width, height, or viewbox is invalid)"},
      {"closing tag mismatch", "<svg xmlns=\"http://www.w3.org/2000/svg\">\n  <g></svg>", Kind::Xml,
       "failed to parse SVG (found closing tag 'svg' instead of 'g')"},
      {"unknown entity", "<svg xmlns=\"http://www.w3.org/2000/svg\"><text>&nbsp;</text></svg>", Kind::Xml,
       "failed to parse SVG (unknown entity 'nbsp')"},
      {"duplicate attribute", "<svg xmlns=\"http://www.w3.org/2000/svg\"><rect x=\"1\" x=\"2\"/></svg>", Kind::Xml,
       "failed to parse SVG (duplicate attribute 'x')"},
      {"no root", "<?xml version=\"1.0\"?>", Kind::Xml, "failed to parse SVG (missing root node)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto tree = svg::parse_svg(span_of(c.data), nullptr);
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error().kind, c.kind);
    // An XML error carries its own details, such as the names of the tags, and is formatted from
    // them. The other kinds have one fixed text each. Both ways must give the same "failed to
    // parse SVG (...)" shape.
    const LoadError error = tree.error().kind == Kind::Xml
                                ? format_xml_like_error("SVG", tree.error().xml)
                                : LoadError::make(ErrorPosition::unknown(), "failed to parse SVG",
                                                  svg::failure_detail(tree.error().kind));
    EXPECT_EQ(error.message.str(), c.message);
  }
}

TEST(SvgFailures, NestingUpToTheBudgetIsDrawn) {
  // The innermost element sits `levels` deep below the root.
  auto groups = [](std::size_t levels) {
    std::string text;
    // Starting at 1 leaves one level for the rect: with levels = 3 two groups are opened and the
    // rect is the third element below the root.
    for (std::size_t i = 1; i < levels; ++i) text += "<g>";
    text += "<rect width=\"100\" height=\"100\" fill=\"red\"/>";
    for (std::size_t i = 1; i < levels; ++i) text += "</g>";
    return doc(text);
  };
  const auto at_budget = parse_ok(groups(svg::kMaxNestingDepth));
  expect_pixels(*at_budget, {{50, 50, kRed}});
  // One level more must fail where the budget itself still draws, which pins the limit as
  // inclusive.
  const auto beyond = svg::parse_svg(span_of(groups(svg::kMaxNestingDepth + 1)), nullptr);
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error().kind, svg::ParseFailure::Kind::TooDeep);
}

// Callbacks that offer no font: text is counted, not drawn.
class NoFonts final : public svg::SvgCallbacks {
 public:
  std::optional<std::size_t> provide_font(const svg::FontQuery&) override { return std::nullopt; }
  std::optional<std::size_t> provide_fallback(char32_t, std::span<const std::size_t>) override { return std::nullopt; }
  // The two lookups above hand out no index, so there is no font to find here.
  const Font* font(std::size_t) const override { return nullptr; }
  std::optional<svg::LinkedImage> load_href(std::string_view) override { return std::nullopt; }
};

TEST(SvgFailures, TextPastTheOutlineBudget) {
  struct Case {
    const char* name;
    std::string body;
    bool refused;
  };
  // Exactly the budget, which must still be accepted; the later row adds a single character in a
  // second element, so the count has to run over the whole document.
  const std::string most(svg::kMaxTextCharacters, 'a');
  // Two-byte characters count once each.
  std::string wide;
  for (std::size_t i = 0; i < svg::kMaxTextCharacters; ++i) wide += "\u00E9";
  // One copy stays within the budget and two go past it: with a limit of 1000 this is 501
  // characters, and two uses make 1002.
  const std::string half(svg::kMaxTextCharacters / 2 + 1, 'a');
  const Case cases[] = {
      {"the whole budget in one element", "<text>" + most + "</text>", false},
      {"characters, not bytes", "<text>" + wide + "</text>", false},
      {"one character more", "<text>" + most + "</text><text>b</text>", true},
      {"copies made by use count", "<defs><text id=\"t\">" + half + "</text></defs><use href=\"#t\"/><use href=\"#t\"/>",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoFonts callbacks;
    const std::string text = doc(c.body);
    auto tree = svg::parse_svg(span_of(text), &callbacks);
    // Compares the outcome with the flag, so that the accepted and the refused rows share one
    // loop. The error is read only when there is one.
    EXPECT_EQ(!tree.has_value(), c.refused);
    if (!tree) EXPECT_EQ(tree.error().kind, svg::ParseFailure::Kind::TooLarge);
  }
}

TEST(SvgFailures, ManyEntityReferencesAreCheckedInOnePass) {
  // Each reference once looked back for an open comment over the text
  // before it; this many took minutes.
  std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\"><!-- &unknown; --><desc>";
  // Each reference is five bytes, so the text grows to 1.5 MB. A search back to the start for each
  // of them would take time quadratic in their number.
  for (int i = 0; i < 300000; ++i) text += "&amp;";
  text += "</desc></svg>";
  // The unknown reference stands inside a comment, where XML does not treat it as a reference, so
  // the file must be read without an "unknown entity" error. A return to the slow search would
  // show in the running time, as no time limit is asserted.
  EXPECT_TRUE(svg::parse_svg(span_of(text), nullptr).has_value());
}

TEST(SvgFailures, XmlErrorsKnowTheirLine) {
  auto tree = svg::parse_svg(span_of(std::string("<svg xmlns=\"http://www.w3.org/2000/svg\">\n<g>\n</svg>")), nullptr);
  ASSERT_FALSE(tree.has_value());
  // Rows and columns count from one. The position is that of the closing svg tag on the third
  // line, where the mismatch is noticed, and not that of the group left open on the second.
  EXPECT_EQ(tree.error().xml.row, std::optional<std::uint64_t>(3));
  EXPECT_EQ(tree.error().xml.column, std::optional<std::uint64_t>(1));
}

TEST(SvgFailures, TheSvgTest) {
  const std::string ns = "http://www.w3.org/2000/svg";
  struct Case {
    const char* name;
    std::string data;
    bool expected;
  };
  // The namespace is 26 bytes long, so starting at 2022 it ends at byte 2048, and starting one
  // later it runs past that. The namespace must lie entirely within the first 2048 bytes. For gzip
  // the two signature bytes are enough, as the content cannot be seen without inflating it. An svg
  // tag without the namespace does not count.
  const Case cases[] = {
      {"namespace at 2022", std::string(2022, ' ') + ns, true},
      {"namespace at 2023", std::string(2023, ' ') + ns, false},
      {"gzip signature alone", "\x1f\x8b", true},
      {"no namespace", "<svg/>", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(svg::is_svg_data(span_of(c.data)), c.expected);
  }
}

// Compressed data goes through the same parse call as plain text, with no flag to announce it; the
// reader has to recognise it from the bytes.
TEST(SvgFailures, SvgzReadsLikeItsText) {
  auto tree = svg::parse_svg(span_of(gzip(doc("<rect width=\"100\" height=\"100\" fill=\"red\"/>"))), nullptr);
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(pixel_at(**tree, 50, 50), kRed);
}

// ---- Through the world: fonts and linked images ----------------------------------------------

std::string read_file(const std::string& path) {
  // Binary mode keeps the font bytes unchanged. A file that cannot be opened yields an empty
  // string, not an error.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its numbers with the highest byte first: 2 becomes 00 00 00 02. The loop counter has
// to be signed, as it ends by going below zero.
std::string be32(std::uint32_t value) {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
  return out;
}

// A 2 x 2 opaque red PNG.
std::string red_png() {
  // The length in a PNG chunk counts the body alone, while the checksum covers the type and the
  // body. That is why the two are joined before crc32 runs.
  auto chunk = [](std::string_view type, const std::string& body) {
    const std::string typed = std::string(type) + body;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return be32(static_cast<std::uint32_t>(body.size())) + typed + be32(static_cast<std::uint32_t>(crc));
  };
  // One row is a filter byte of 0 followed by two pixels of three bytes, ff 00 00 each. The length
  // 7 must be given, because the text contains zero bytes and would otherwise end at the first
  // one.
  const std::string row = std::string("\0\xff\0\0\xff\0\0", 7);
  const std::string raw = row + row;
  // This variable goes in as the room available and comes back from compress as the bytes written,
  // which the resize below relies on. The result has the zlib wrapping that IDAT requires, so the
  // gzip helper would not do.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           static_cast<uLong>(raw.size()));
  packed.resize(size);
  // The header chunk gives width 2, height 2, 8 bits per channel and colour type 2, plain RGB
  // without alpha. The three zeros after that are the compression, filter and interlace methods.
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", be32(2) + be32(2) + std::string("\x08\x02\0\0\0", 5)) +
         chunk("IDAT", packed) + chunk("IEND", "");
}

std::string base64(const std::string& data) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // Written as i + 2 < size because size - 2 would wrap round to a huge number for data shorter
  // than two bytes.
  for (; i + 2 < data.size(); i += 3) {
    // The cast to unsigned comes first, since a byte above 127 in a signed char would be extended
    // with ones and spoil the upper bits.
    const std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16 | static_cast<std::uint8_t>(data[i + 1]) << 8 |
                            static_cast<std::uint8_t>(data[i + 2]);
    // Three bytes become four digits of six bits, so "Man" gives "TWFu". The first digit needs no
    // mask, as the value has just 24 bits.
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  // A remainder of one byte fills two digits and two padding signs, "M" giving "TQ==". Two bytes
  // fill three digits and one sign, "Ma" giving "TWE=". With no remainder, or empty data, nothing
  // is added.
  if (i + 1 == data.size()) {
    const std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == data.size()) {
    const std::uint32_t v = static_cast<std::uint8_t>(data[i]) << 16 | static_cast<std::uint8_t>(data[i + 1]) << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

// The path has to be one that VirtualPath accepts, since the result of create is dereferenced
// without a check.
FileId file_id(std::string_view path) {
  return FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create(path)));
}

// A world with a few fonts and images, and an SVG that is taken to lie at /img/a.svg. Links are
// resolved against that folder, so red.png means /img/red.png. The SVG's text is not stored in the
// world; load receives it and passes the file id beside it.
struct WorldFixture {
  testing::FakeWorld world{file_id("/main.svo")};
  FileId svg_file = file_id("/img/a.svg");

  // The faces, as paths under the machine's font folder.
  explicit WorldFixture(std::vector<std::string> faces = {"noto/NotoSans-Regular.ttf", "noto/NotoSerif-Regular.ttf",
                                                          "noto/NotoSansHebrew-Regular.ttf"}) {
    auto book = std::make_shared<FontBook>();
    for (const std::string& name : faces) {
      const std::string data = read_file("/usr/share/fonts/truetype/" + name);
      auto font = Font::make(Bytes::copy_from(span_of(data)), 0);
      // A face that cannot be loaded is left out of the book and the world together, which keeps
      // the two lists in the same order. Adding it to just one would shift the positions of the
      // faces after it.
      if (!font) continue;
      book->push(font->info());
      world.add_font(*font);
    }
    // The book is moved from here, so this has to follow the loop that fills it.
    world.set_font_book(std::make_shared<const utils::LazyHash<FontBook>>(std::move(*book)));
    world.set_file(file_id("/img/red.png"), Bytes::copy_from(span_of(red_png())));
    world.set_file(file_id("/img/sub/red.png"), Bytes::copy_from(span_of(red_png())));
    // This picture exists but lies above the SVG's folder. The rows that link to it must therefore
    // be refused for the path itself and cannot pass because of a missing file.
    world.set_file(file_id("/secret.png"), Bytes::copy_from(span_of(red_png())));
    world.set_file(file_id("/img/nested.svg"), Bytes::copy_from(span_of(doc(""))));
  }

  // The families are the document's own font list, used when the SVG names none that can be found.
  // Passing an empty list takes that help away.
  utils::Expected<visualize::SvgImage, LoadError> load(const std::string& text,
                                                       std::vector<std::string> families = {"noto sans"}) {
    return visualize::SvgImage::with_fonts_images(Bytes::copy_from(span_of(text)), utils::Tracked<World>(world),
                                                  std::move(families), svg_file);
  }
};

TEST(SvgLinks, ImagesThroughTheWorld) {
  struct Case {
    const char* name;
    std::string href;
    const char* pixel;                 // at the image's place
    std::string warning;               // its text ("*" ends a prefix), or empty
  };
  const Case cases[] = {
      {"a sibling png", "red.png", kRed, ""},
      {"a png below", "sub/red.png", kRed, ""},
      {"file:// with a relative path", "file://red.png", kRed, ""},
      {"a data URL", "data:image/png;base64," + base64(red_png()), kRed, ""},
      {"an absolute path", "/secret.png", kNone,
       "failed to load linked image /secret.png in SVG (absolute paths are not allowed)"},
      {"file:// with an absolute path", "file:///secret.png", kNone,
       "failed to load linked image file:///secret.png in SVG (absolute paths are not allowed)"},
      {"a web URL", "https://example.org/a.png", kNone,
       "failed to load linked image https://example.org/a.png in SVG (URLs are not allowed)"},
      {"outside the SVG's folder", "../secret.png", kNone,
       "failed to load linked image ../secret.png in SVG (the file is outside the folder of the SVG)"},
      {"a missing file", "gone.png", kNone,
       "failed to load linked image gone.png in SVG (file not found, searched at *)"},
      {"a linked SVG", "nested.svg", kNone,
       "failed to load linked image nested.svg in SVG (SVG images are not supported yet)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world for each row, so nothing loaded for one link can affect the next.
    WorldFixture f;
    auto image = f.load(doc("<image width=\"50\" height=\"50\" href=\"" + c.href + "\"/>"));
    // A link that may not be followed or cannot be read leaves the
    // drawing without that picture, never without the drawing.
    ASSERT_TRUE(image.has_value()) << image.error().message.str();
    EXPECT_EQ(pixel_at(image->tree(), 25, 25), c.pixel);
    if (c.warning.empty()) {
      EXPECT_TRUE(image->warnings().empty());
    } else {
      ASSERT_EQ(image->warnings().size(), 1u);
      std::string got = image->warnings()[0];
      const std::size_t star = c.warning.find('*');
      // The missing file's message ends in a path that the test does not fix. The text found is
      // cut where the star stands and given the same "*)" ending, so just the part before it is
      // compared. A message too short to reach the star is left whole and fails the comparison.
      if (star != std::string::npos && got.size() > star) got = got.substr(0, star) + "*)";
      EXPECT_EQ(got, c.warning);
    }
  }
}

TEST(SvgLinks, EveryFailingLinkWarnsAndTheRestIsDrawn) {
  WorldFixture f;
  auto image = f.load(doc("<image width=\"9\" height=\"9\" href=\"gone.png\"/><image width=\"9\" height=\"9\" href=\"lost.png\"/>"
                          "<image x=\"20\" y=\"20\" width=\"10\" height=\"10\" href=\"red.png\"/>"));
  ASSERT_TRUE(image.has_value()) << image.error().message.str();
  // One warning per failing link, in document order. Loading must not stop at the first failure,
  // or the second warning and the red picture would be missing.
  ASSERT_EQ(image->warnings().size(), 2u);
  EXPECT_NE(image->warnings()[0].find("gone.png"), std::string::npos);
  EXPECT_NE(image->warnings()[1].find("lost.png"), std::string::npos);
  EXPECT_EQ(pixel_at(image->tree(), 25, 25), kRed);
}

// The ink of the tree drawn at 200 x 100: the count of visible pixels.
std::size_t ink(const svg::Tree& tree) {
  const auto pixels = svg_raster::rasterise(tree, 200, 100);
  std::size_t count = 0;
  // The top byte of a pixel is its alpha. Counting from above half leaves out faint antialiased
  // edges, so the count follows the area of the glyphs.
  for (const std::uint32_t p : pixels.argb) count += (p >> 24) > 128 ? 1 : 0;
  return count;
}

TEST(SvgText, SetInTheEnginesFonts) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<std::string> families;
    bool drawn;
  };
  // The two rows with generic serif differ only in the document's families. With an empty list
  // nothing is drawn even though Noto Serif is in the book, so a generic name is not matched to
  // some installed face. The Hebrew letter names Noto Sans and has to get its glyph from another
  // face.
  const Case cases[] = {
      {"a named family", "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"40\">Hello</text>", {}, true},
      {"a family in other letter case", "<text x=\"10\" y=\"60\" font-family=\"NOTO SERIF\" font-size=\"40\">Hello</text>", {}, true},
      {"generic serif falls to the document's families", "<text x=\"10\" y=\"60\" font-family=\"serif\" font-size=\"40\">Hello</text>", {"noto sans"}, true},
      {"no family and no document family", "<text x=\"10\" y=\"60\" font-family=\"serif\" font-size=\"40\">Hello</text>", {}, false},
      {"a Hebrew letter by fallback", "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"40\">\xd7\x90</text>", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldFixture f;
    auto image = f.load(doc(c.body, "width=\"200\" height=\"100\""), c.families);
    ASSERT_TRUE(image.has_value());
    // Comparing the two truth values covers both directions: drawn text must leave more than 100
    // visible pixels, and text without a font must not.
    EXPECT_EQ(ink(image->tree()) > 100, c.drawn);
  }
}

// A Hangul face lists Han characters it leaves blank; the fallback that
// draws them is taken, though the blank one has the shorter name, and with
// none the text face's missing-glyph boxes stand for them: never a blank.
TEST(SvgText, FallbackThatDrawsTheCharacter) {
  struct Case {
    const char* name;
    std::vector<std::string> faces;
    bool inked;
  };
  // The Hangul face stands before the one that draws the characters, so taking the first face that
  // lists them would also be caught.
  const Case cases[] = {
      {"the CJK face draws it", {"noto/NotoSans-Regular.ttf", "nanum/NanumSquareR.ttf",
                                 "droid/DroidSansFallbackFull.ttf"}, true},
      {"no face draws it", {"noto/NotoSans-Regular.ttf", "nanum/NanumSquareR.ttf"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorldFixture f(c.faces);
    auto image = f.load(doc("<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"40\">\u4E2D\u6587</text>",
                            "width=\"200\" height=\"100\""));
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(ink(image->tree()) > 100, c.inked);
  }
}

TEST(SvgText, SpansNestedPastTheBudgetAreRefused) {
  WorldFixture f;
  std::string spans;
  // The text element takes the first level itself, so this many spans inside it reach one level
  // past the budget.
  for (std::size_t i = 0; i < svg::kMaxNestingDepth; ++i) spans += "<tspan>";
  spans += "x";
  for (std::size_t i = 0; i < svg::kMaxNestingDepth; ++i) spans += "</tspan>";
  auto image = f.load(doc("<text font-family=\"Noto Sans\">" + spans + "</text>"));
  ASSERT_FALSE(image.has_value());
  EXPECT_EQ(image.error().message.str(), "failed to parse SVG (elements are nested too deeply)");
}

TEST(SvgText, TwoFontsAndAFallbackEnterTheIdentity) {
  WorldFixture f;
  const std::string sans = "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">Aa</text>";
  const std::string two =
      "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">Aa<tspan font-family=\"Noto Serif\">Aa</tspan></text>";
  const std::string fallback = "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">Aa\xd7\x90</text>";
  auto one_font = f.load(doc(sans, "width=\"200\" height=\"100\""));
  auto two_fonts = f.load(doc(two, "width=\"200\" height=\"100\""));
  auto with_fallback = f.load(doc(fallback, "width=\"200\" height=\"100\""));
  ASSERT_TRUE(one_font && two_fonts && with_fallback);
  const auto identity = [](const visualize::SvgImage& image) { return utils::hash128(image); };
  // The same bytes hash alike only with the same fonts; here the texts
  // differ, so compare the font part by drawing: more faces, more ink
  // in other shapes.
  EXPECT_NE(identity(*one_font), identity(*two_fonts));
  // The second font's letters and the fallback letter come on top of the same "Aa", so more ink
  // means that they were really drawn and not dropped.
  EXPECT_GT(ink(two_fonts->tree()), ink(one_font->tree()));
  EXPECT_GT(ink(with_fallback->tree()), ink(one_font->tree()));
  // The serif face draws "Aa" differently from the sans face.
  const auto sans_twice = f.load(doc(
      "<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">AaAa</text>", "width=\"200\" height=\"100\""));
  ASSERT_TRUE(sans_twice.has_value());
  // Both drawings hold the same four letters, so the amount of ink would not prove that a second
  // font was used. The shapes themselves have to differ.
  EXPECT_GT(svg_raster::differing_share(svg_raster::rasterise(sans_twice->tree(), 200, 100),
                                        svg_raster::rasterise(two_fonts->tree(), 200, 100), 64),
            0.005);
}

TEST(SvgText, CharactersPlacedOneByOne) {
  // "AB" with the B placed far right by the second x, against "AB" set
  // together: the B's ink moves right.
  WorldFixture f;
  // Gives the column of the last visible pixel, or -1 for a blank drawing, which therefore cannot
  // pass the checks for more than 160.
  auto rightmost = [](const svg::Tree& tree) {
    const auto pixels = svg_raster::rasterise(tree, 200, 100);
    int right = -1;
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 200; ++x) {
        if (pixels.rgba(x, y)[3] > 128) right = std::max(right, x);
      }
    }
    return right;
  };
  auto together = f.load(doc("<text x=\"10\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">AB</text>",
                             "width=\"200\" height=\"100\""));
  auto apart = f.load(doc("<text x=\"10 150\" y=\"60\" font-family=\"Noto Sans\" font-size=\"30\">AB</text>",
                          "width=\"200\" height=\"100\""));
  // The position list sits on the outer span while the B is in an inner one. The second x must
  // still reach it, so characters are counted across nested spans.
  auto in_tspan = f.load(doc("<text y=\"60\" font-family=\"Noto Sans\" font-size=\"30\"><tspan x=\"10 150\">A"
                             "<tspan>B</tspan></tspan></text>",
                             "width=\"200\" height=\"100\""));
  ASSERT_TRUE(together && apart && in_tspan);
  EXPECT_LT(rightmost(together->tree()), 80);
  EXPECT_GT(rightmost(apart->tree()), 160);
  EXPECT_GT(rightmost(in_tspan->tree()), 160);
}

TEST(SvgText, AnchorsPlaceTheChunk) {
  WorldFixture f;
  auto centred = f.load(doc("<text x=\"100\" y=\"60\" text-anchor=\"middle\" font-family=\"Noto Sans\" font-size=\"30\">MMM</text>",
                            "width=\"200\" height=\"100\""));
  ASSERT_TRUE(centred.has_value());
  const auto pixels = svg_raster::rasterise(centred->tree(), 200, 100);
  std::size_t left = 0, right = 0;
  for (int y = 0; y < 100; ++y) {
    // The conditional picks which of the two counters the addition goes to. Column 100, the
    // anchor, belongs to the right half.
    for (int x = 0; x < 200; ++x) (x < 100 ? left : right) += pixels.rgba(x, y)[3] > 128 ? 1 : 0;
  }
  // Without this a blank drawing would pass the next check, as both halves would be zero.
  EXPECT_GT(left, 50u);
  // Three equal, nearly symmetric letters centred on x = 100 put about half their ink on each
  // side. The tolerance is a fifth of the total: 600 against 400 would just pass, while text
  // starting at the anchor would leave almost nothing on the left.
  EXPECT_NEAR(static_cast<double>(left), static_cast<double>(right), 0.2 * static_cast<double>(left + right));
}

}  // namespace svg_test
}  // namespace selvo::library
