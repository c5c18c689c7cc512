/*
 * Checks how laid-out pages turn into PDF, at two levels. Some tests call the conversion functions
 * directly, for colours, error messages, text boxes, stroke counts and decorations. Others build a
 * one-page document, export it and search the text for exact operators, so number format, line
 * breaks and operator order are part of what they fix. Shape tests share a fixture that cuts the
 * drawn content out of the exported page.
 */
#include <gtest/gtest.h>

#include "convert/context.hpp"
#include "selvo/library/layout/payload.hpp"
#include "support/export.hpp"
#include "support/samples.hpp"

namespace selvo::pdf {
namespace convert_test {

using namespace selvo::library;

// Components are scaled by 255 and halves go up: 0.5 gives 127.5 and so 128, 0.3 gives 76.5 and so
// 77, where rounding halves to even would give 76.
TEST(ConvertColor, GivesBytesRoundedAwayFromZero) {
  struct Case {
    Color color;
    WriterColor expected;
    std::uint8_t opacity;
  };
  // The fallback colour has an alpha of 0.5 on purpose. The spot cases below still expect an
  // opacity of 255, so that alpha must not leak into the result.
  auto colorant = [](std::optional<SpotColorantName> name) {
    return std::make_shared<const SpotColorant>(SpotColorant{std::move(name), ProcessColor::rgb(1, 0.5f, 0, 0.5f)});
  };
  // A spot colour's tint belongs to the Separation and not to the opacity: 0.25 * 255 = 63.75
  // becomes 64. All plates and a missing name map to the special All and None colorants. Linear
  // RGB and HSL both arrive as plain RGB bytes.
  const Case cases[] = {
      {ProcessColor::rgb(1, 0, 0, 0.5f), Rgb{255, 0, 0}, 128},
      {ProcessColor::cmyk(0.1f, 0.2f, 0.3f, 0.4f), Cmyk{26, 51, 77, 102}, 255},
      {ProcessColor::luma(0.5f), Gray{128}, 255},
      {ProcessColor::linear_rgb(1, 1, 1), Rgb{255, 255, 255}, 255},
      {ProcessColor::hsl(0, 1, 0.5f), Rgb{255, 0, 0}, 255},
      {SpotColor{colorant(SpotColorantName(std::string("PANTONE Gold"))), 0.25},
       Separation{std::string("PANTONE Gold"), Rgb{255, 128, 0}, 64}, 255},
      {SpotColor{colorant(SpotColorantName(AllPlates{})), 1}, Separation{AllColorant{}, Rgb{255, 128, 0}, 255}, 255},
      {SpotColor{colorant(std::nullopt), 0}, Separation{NoneColorant{}, Rgb{255, 128, 0}, 0}, 255},
  };
  for (const Case& c : cases) {
    const ConvertedPaint converted = convert_color(c.color);
    EXPECT_EQ(converted.color, c.expected) << c.color.repr();
    EXPECT_EQ(converted.opacity, c.opacity) << c.color.repr();
  }
}

TEST(ConvertColor, ComponentBytesClamp) {
  EXPECT_EQ(component_byte(-0.2f), 0);
  EXPECT_EQ(component_byte(1.5f), 255);
  // NaN fails every comparison, so clamping by comparisons alone may let it through, and
  // converting it to an integer is undefined. It has to come out as 0.
  EXPECT_EQ(component_byte(std::nanf("")), 0);
  EXPECT_EQ(component_byte(0.5f), 128);
}

class ShapeExport : public ::testing::Test {
 protected:
  // The content of a readable one-page export of the shape.
  std::string content_of(const Shape& shape) {
    layout::PagedDocument document;
    document.pages.push_back(testing::page_of({{Point{}, shape_item(shape)}}));
    const std::string text = testing::as_text(testing::export_ok(document, testing::untagged(true)));
    if (text.empty()) return {};
    // The first cm in the text ends the page's own set-up, and the shape's operators follow it.
    // The cut starts after those four characters and stops before the newline that precedes
    // endstream, so a shape that draws nothing gives an empty string.
    const std::size_t start = text.find(" cm\n");
    const std::size_t end = text.find("\nendstream", start);
    return text.substr(start + 4, end - start - 4);
  }
};

// Only thickness and dash are set. The remaining fields keep their defaults, which show up in the
// expected operators as black, cap 0, join 0 and miter limit 4.
FixedStroke stroke(double thickness, std::optional<FixedDashPattern> dash = std::nullopt) {
  FixedStroke out;
  out.thickness = Abs::pt(thickness);
  out.dash = std::move(dash);
  return out;
}

TEST_F(ShapeExport, DrawsGeometryWithItsFillAndStroke) {
  struct Case {
    std::string name;
    Shape shape;
    std::string expected;
  };
  Curve single_move;
  single_move.move_to(Point{Abs::pt(1), Abs::pt(1)});
  Curve triangle;
  triangle.move_to(Point{});
  triangle.line_to(Point{Abs::pt(10), Abs::zero()});
  triangle.cubic_to(Point{Abs::pt(10), Abs::pt(5)}, Point{Abs::pt(5), Abs::pt(10)}, Point{Abs::zero(), Abs::pt(10)});
  triangle.close();
  const Paint red = ProcessColor::rgb(1, 0, 0);
  // A width of -20 is normalised to a rectangle starting at x = -20 with width 20. Rectangles are
  // written in place, while lines and curves get a translation inside q and Q and are drawn from
  // their own origin. The even-odd rule shows as f*, a stroke of no thickness is dropped without
  // losing the fill, and a path of a single move draws nothing even though it has one.
  const Case cases[] = {
      {"negative rectangle", Shape{RectGeometry{Size{Abs::pt(-20), Abs::pt(10)}}, red, FillRule::NonZero, std::nullopt},
       "1 0 0 rg\n-20 0 20 10 re\nf\n"},
      {"line with a stroke", Shape{LineGeometry{Point{Abs::pt(100), Abs::zero()}}, std::nullopt, FillRule::NonZero, stroke(2)},
       "0 G\n2 w\n0 J\n0 j\n4 M\n[] 0 d\nq\n1 0 0 1 0 0 cm\n0 0 m\n100 0 l\nS\nQ\n"},
      {"zero-thickness stroke keeps the fill",
       Shape{RectGeometry{Size{Abs::pt(5), Abs::pt(5)}}, red, FillRule::EvenOdd, stroke(0)},
       "1 0 0 rg\n0 0 5 5 re\nf*\n"},
      {"neither fill nor stroke", Shape{RectGeometry{Size{Abs::pt(5), Abs::pt(5)}}, std::nullopt, FillRule::NonZero, std::nullopt},
       ""},
      {"single move", Shape{single_move, red, FillRule::NonZero, std::nullopt}, ""},
      {"curve", Shape{triangle, red, FillRule::NonZero, std::nullopt},
       "1 0 0 rg\nq\n1 0 0 1 0 0 cm\n0 0 m\n10 0 l\n10 5 5 10 0 10 c\nh\nf\nQ\n"},
      {"dash", Shape{LineGeometry{Point{Abs::pt(10), Abs::zero()}}, std::nullopt, FillRule::NonZero,
                     stroke(1, FixedDashPattern{{Abs::pt(2), Abs::pt(1)}, Abs::pt(0.5)})},
       "[2 1] 0.5 d\n"},
  };
  for (const Case& c : cases) {
    const std::string content = content_of(c.shape);
    // Every string contains the empty string, so a search would pass on any content. Cases that
    // should draw nothing need an exact comparison.
    if (c.expected.empty()) {
      EXPECT_EQ(content, "") << c.name;
    } else {
      // A search is enough here, which lets the dash case name just the one operator it is about.
      EXPECT_NE(content.find(c.expected), std::string::npos) << c.name << "\n" << content;
    }
  }
}

TEST_F(ShapeExport, DashPatternsAReaderRefusesDrawSolid) {
  // PDF allows neither negative dash lengths nor a pattern whose lengths are all zero. Either one
  // has to fall back to the empty array, which means a solid line.
  const FixedDashPattern patterns[] = {
      {{Abs::zero(), Abs::zero()}, Abs::zero()},
      {{Abs::pt(2), Abs::pt(-1)}, Abs::zero()},
  };
  for (const FixedDashPattern& pattern : patterns) {
    const std::string content = content_of(
        Shape{LineGeometry{Point{Abs::pt(10), Abs::zero()}}, std::nullopt, FillRule::NonZero, stroke(1, pattern)});
    EXPECT_NE(content.find("[] 0 d\n"), std::string::npos) << content;
  }
}

// Fixes the wording and the number of hints for each kind of limit.
TEST(ConvertWriterError, EachLimitHasItsOwnMessage) {
  struct Case {
    LimitKind kind;
    std::string message;
    std::size_t hints;
  };
  const Case cases[] = {
      {LimitKind::Number, "a PDF floating point number is larger than the allowed limit", 1},
      {LimitKind::Array, "a PDF array is longer than 8191 elements", 2},
      {LimitKind::Dict, "a PDF dictionary has more than 4095 entries", 2},
      {LimitKind::String, "a PDF string is longer than 65535 bytes", 1},
      {LimitKind::Name, "a PDF name is longer than 127 bytes", 1},
      {LimitKind::Objects, "a PDF file has more than 8388607 objects", 1},
      {LimitKind::Nesting, "a PDF object nests arrays and dictionaries more than 64 levels deep", 1},
      {LimitKind::GraphicsDepth, "a PDF page nests graphics states more than 28 levels deep", 2},
  };
  // The messages depend on the error alone, so an empty writer and document are enough for the
  // context.
  Document writer({});
  layout::PagedDocument document;
  PdfExportOptions options;
  ExportCtx ctx(writer, document, options);
  for (const Case& c : cases) {
    const DiagList list = convert_writer_error(LimitError{c.kind}, ctx);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(std::string(list[0].message.view()), c.message);
    EXPECT_EQ(list[0].hints.size(), c.hints) << c.message;
  }
  // No font was ever added to this writer, so the conversion must cope with an id it can't look
  // up. The reason given in the error ends up in parentheses.
  const DiagList font = convert_writer_error(FontError{FontId{3}, "broken"}, ctx);
  EXPECT_EQ(std::string(font[0].message.view()), "failed to process a font (broken)");
  EXPECT_EQ(std::string(font[0].hints[1].text.view()), "the used font might be unsupported by Selvo");
}

TEST(LongLines, ExceedTheArrayLimitOnlyInOldFiles) {
  const Font font = testing::embedded_font("SourceSans3-Regular.ttf");
  const FontInstance instance = FontInstance::build(font, {});
  // 5000 glyphs alone stay under the 8191 limit. With a number between glyphs the array comes to
  // about 10000 elements and goes over it.
  TextItem run = testing::shape_run(instance, std::string(5000, 'A'), 10);
  // Every glyph moved a little, so each needs its own adjustment.
  run.glyphs.update([](Glyph& glyph) { glyph.x_advance = Em(glyph.x_advance.get() + 0.01); });
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of({{Point{}, text_item(run)}}));
  PdfExportOptions options;
  options.tagged = false;
  // The same document is written twice and only the version differs: the limit is enforced for 1.4
  // and not for 1.7.
  options.standards.version = PdfVersion::Pdf14;
  auto old = write_pdf(document, options);
  ASSERT_FALSE(old);
  EXPECT_EQ(std::string(old.error()[0].message.view()), "a PDF array is longer than 8191 elements");
  options.standards.version = PdfVersion::Pdf17;
  auto current = write_pdf(document, options);
  ASSERT_TRUE(current);
  // Being written isn't enough; qpdf must also accept the file without errors or warnings.
  EXPECT_EQ(testing::qpdf_check(*current).status, 0);
}

// The tags take each run's ink from the page's measure: it must be the
// run's own, whatever fonts, sizes and glyph moves the runs before it had.
TEST(TextBoxes, AreEachRunsOwnInk) {
  const Font sans = testing::embedded_font("SourceSans3-Regular.ttf");
  const FontInstance regular = FontInstance::build(sans, {});
  const FontInstance serif = FontInstance::build(testing::embedded_font("SourceSerif4-Regular.ttf"), {});
  // A font with its outlines taken out gives a run that has glyphs but no ink.
  const FontInstance bare = FontInstance::build(testing::without_outlines(sans), {});
  // Offsets shift the ink without moving the pen. At 12 pt, 0.125 em is 1.5 pt along the line and
  // -0.25 em is 3 pt across it.
  TextItem moved = testing::shape_run(regular, "office affluent", 12);
  moved.glyphs.update([](Glyph& glyph) {
    glyph.x_offset = Em(glyph.x_offset.get() + 0.125);
    glyph.y_offset = Em(glyph.y_offset.get() - 0.25);
  });
  TextItem tall = testing::shape_run(regular, "Sum", 30);
  // A vertical advance of 0.5 em at 30 pt moves the pen 15 pt after each glyph, so the box has to
  // follow the climb as well.
  tall.glyphs.update([](Glyph& glyph) { glyph.y_advance = Em(0.5); });
  // The order is part of the test. The first and last runs share font and text but not size, so a
  // measure kept from one must be scaled for the other. The space and the run without outlines sit
  // between inked runs, where a box left over from a neighbour would show.
  const std::vector<TextItem> runs = {
      testing::shape_run(regular, "Cells 12 345", 10),
      testing::shape_run(serif, "Cells 12 345", 10),
      moved,
      testing::shape_run(regular, " ", 10),
      testing::shape_run(bare, "no outlines", 10),
      tall,
      testing::shape_run(regular, "Cells 12 345", 7.5),
  };
  std::vector<std::pair<Point, FrameItem>> items;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Each run sits at another height, yet its box is compared with the run's own, which knows
    // nothing of the page. Boxes are therefore relative to the run and not to the frame.
    items.emplace_back(Point{Abs::pt(10), Abs::pt(20.0 * static_cast<double>(i))}, text_item(runs[i]));
  }
  const layout::Page page = testing::page_of(std::move(items));
  const std::vector<TextBox> boxes = text_boxes(page.frame);
  // One box for each text item, in frame order and including those without ink, so that indices
  // match.
  ASSERT_EQ(boxes.size(), runs.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    EXPECT_EQ(boxes[i], runs[i].bbox()) << "run " << i << ": " << runs[i].text.view();
  }
}

}  // namespace convert_test
}  // namespace selvo::pdf

#include "util/identity.hpp"

namespace selvo::pdf {
namespace convert_test {

using library::Abs;
using library::Stroke;

// Every call allocates a new stroke, so results of two calls can be equal in their fields but
// never the same pointer.
std::shared_ptr<const Stroke<Abs>> shared_stroke(double thickness, double phase = 0) {
  Stroke<Abs> stroke = Stroke<Abs>::with_thickness(Abs::pt(thickness));
  stroke.dash = std::optional<library::AbsDashPattern>(library::AbsDashPattern{{Abs::pt(2)}, Abs::pt(phase)});
  return std::make_shared<const Stroke<Abs>>(stroke);
}

// Keys compare by the stroke's fields and not by its address, and a missing stroke is a key like
// any other.
TEST(StrokeTally, CountsEqualStrokesUnderOneKey) {
  StrokeTally tally;
  const auto thin = shared_stroke(1);
  tally.add({thin});
  tally.add({shared_stroke(1)});  // another shared stroke with the same fields
  tally.add({shared_stroke(1, 0.5)});  // differs only in the dash phase
  tally.add({nullptr});
  EXPECT_EQ(tally.count({thin}), 2u);
  EXPECT_EQ(tally.count({nullptr}), 1u);
  ASSERT_TRUE(tally.most_frequent());
  // This compares pointers: of several equal strokes, the tally hands back the one added first.
  EXPECT_EQ(tally.most_frequent()->stroke, thin);
}

// Both keys end at two. The stroke gets there first, on the third add, but the absent side was
// seen first and wins.
TEST(StrokeTally, AbsentSidesCompeteAndTiesGoToTheFirstSeen) {
  StrokeTally tally;
  tally.add({nullptr});
  tally.add({shared_stroke(2)});
  tally.add({shared_stroke(2)});
  tally.add({nullptr});
  // A result is present here even though the stroke inside it is null, which is different from an
  // empty tally.
  ASSERT_TRUE(tally.most_frequent());
  EXPECT_EQ(tally.most_frequent()->stroke, nullptr);
}

TEST(TextDecoration, EqualityFollowsEachField) {
  const TextDecoration base{1, std::array<std::uint8_t, 3>{1, 2, 3}, 0.5f};
  EXPECT_EQ(base, base);
  // The extra parentheses keep the macro from splitting the braces at their commas.
  EXPECT_NE(base, (TextDecoration{1, std::nullopt, 0.5f}));
  EXPECT_NE(base, (TextDecoration{2, std::array<std::uint8_t, 3>{1, 2, 3}, 0.5f}));
  // Floats are compared directly, so a NaN makes a decoration unequal even to itself.
  const TextDecoration nan{1, std::nullopt, std::nanf("")};
  EXPECT_NE(nan, nan);
  EXPECT_EQ((TextDecoration{1, std::nullopt, std::nullopt}), (TextDecoration{1, std::nullopt, std::nullopt}));
}

}  // namespace convert_test
}  // namespace selvo::pdf

namespace selvo::pdf {
namespace convert_test {

using namespace selvo::library;

TEST(Walk, GroupsTransformAndClipTheirContent) {
  // Both groups hold this same frame, a 5 by 5 rectangle at (1, 1), so any difference in the
  // output comes from their transforms and clips.
  Frame inner = Frame::soft(Size{Abs::pt(20), Abs::pt(20)});
  inner.push(Point{Abs::pt(1), Abs::pt(1)},
             shape_item(Shape{RectGeometry{Size{Abs::pt(5), Abs::pt(5)}}, Paint(ProcessColor::rgb(1, 0, 0)),
                              FillRule::NonZero, std::nullopt}));
  Curve clip;
  clip.move_to(Point{});
  clip.line_to(Point{Abs::pt(20), Abs::zero()});
  clip.line_to(Point{Abs::pt(20), Abs::pt(20)});
  clip.line_to(Point{Abs::zero(), Abs::pt(20)});
  clip.close();
  FrameGroup clipped(inner);
  clipped.set_transform(Transform::scale(Ratio(2), Ratio(2)));
  clipped.set_clip(clip_path(clip));
  Curve lone;
  lone.move_to(Point{});
  FrameGroup unclipped(inner);
  unclipped.set_clip(clip_path(lone));  // too short to clip
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of({{Point{Abs::pt(10), Abs::pt(10)}, clipped},
                                             {Point{Abs::pt(100), Abs::pt(0)}, unclipped}}));
  const std::string text = testing::as_text(testing::export_ok(document, testing::untagged(true)));
  // The clip is written in page coordinates: the 20 pt square, doubled and moved to (10, 10), is
  // 10 10 40 40. The rectangle keeps its own size under a matrix whose offset is 10 + 2 * 1 = 12.
  EXPECT_NE(text.find("q\n10 10 40 40 re\nW n\n1 0 0 rg\nq\n2 0 0 2 12 12 cm\n0 0 5 5 re\n"), std::string::npos)
      << text;
  // The first Q ends the scaled shape and the second the clip. That also restores the earlier
  // colour, so the fill must be set again. The second group has no scale, and its rectangle lands
  // directly at 100 + 1 = 101.
  EXPECT_NE(text.find("Q\nQ\n1 0 0 rg\n101 1 5 5 re\n"), std::string::npos) << text;
}

}  // namespace convert_test
}  // namespace selvo::pdf
