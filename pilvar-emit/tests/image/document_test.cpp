/*
 * Lays prepared images out on pages and checks the markup, plain text, file list and warnings that
 * result. image_of makes a prepared image of any size from placeholder bytes, and write_one runs
 * it through an ImageDoc, which is written to first and finished last. The size arithmetic is also
 * checked directly through the place functions. Contact sheets use real PNG files made here, and
 * merged output is checked for the marks that name its files. Longer markup is compared with
 * golden files.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "image_test_util.hpp"
#include "pilvar/core/options.hpp"
#include "pilvar/emit/image/convert.hpp"
#include "pilvar/emit/image/emit.hpp"
#include "pilvar/emit/image/place.hpp"
#include "support/golden.hpp"

namespace pilvar::emit::image::emit {
namespace document_test {

using testing::read_fixture;

// Moves the bytes into an immutable shared buffer, so passing them on needs no copy of the
// picture.
SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

// A page of the given pixel size; its bytes are never decoded unless the
// document reduces images.
PreparedImage image_of(double width, double height, std::optional<double> dpi = std::nullopt,
                       ImageFileFormat format = ImageFileFormat::Png) {
  PreparedImage image;
  image.format = format;
  image.pages.push_back(PreparedPage{dpi, shared({1, 2, 3}), 1, width, height, format});
  return image;
}

EmitBody write_one(const core::ConvertOptions& options, const std::vector<ImageFile>& files,
                   std::uint64_t first_file = 0) {
  // Declared before the document that is given it, so it is destroyed after it.
  reduce::NoCache cache;
  ImageDoc doc(options, cache, first_file, core::Lang::En);
  doc.write(files);
  // Finishing consumes the document, so nothing can be written to it afterwards.
  return std::move(doc).finish("doc");
}

// Without a resolution, pixels count as 96 to the inch: 4000 × 72 / 96 = 3000pt and 3000 × 72 / 96
// = 2250pt. The picture is wider than tall, so the Letter page of 612 × 792pt is turned on its
// side.
TEST(ImageDocument, PhotoOnLetterGetsALandscapePage) {
  const PreparedImage photo = image_of(4000, 3000);
  const EmitBody body = write_one({}, {ImageFile{"photo.jpg", photo, std::nullopt}});
  EXPECT_EQ(body.buf.markup,
            "#pvr-image-page(\"/inputs/0.png\", page-w: 792pt, page-h: 612pt, placement: \"fit\", "
            "natural: (3000pt, 2250pt, ), alt: \"photo.jpg\", name: \"photo.jpg\")");
  // Plain text holds captions, and by default a single image has none.
  EXPECT_EQ(body.plain, "");
  EXPECT_EQ(body.kind, core::SourceKind::Image);
  ASSERT_EQ(body.files.size(), 1U);
  EXPECT_EQ(body.files[0].path, "/inputs/0.png");
  ASSERT_TRUE(body.reduction.has_value());
  EXPECT_EQ(body.reduction->prepared_bytes, 3U);
}

// One row of the placement table. The expected text is searched for within the markup, so a row
// can pin only the part it is about. The name becomes part of the test's name and must be unique,
// with letters, digits and underscores only.
struct PlaceCase {
  const char* name;
  double width;
  double height;
  std::optional<double> dpi;
  core::ImagePlacement placement;
  core::PageSize::Kind paper;
  core::Orientation orientation;
  std::string_view expected;  // page-w, page-h, natural of the call
};

class ImagePlacement : public ::testing::TestWithParam<PlaceCase> {};

// Runs once per row and prints the whole markup on failure, since a missing substring alone would
// say little.
TEST_P(ImagePlacement, PageAndNaturalSize) {
  const PlaceCase& c = GetParam();
  core::ConvertOptions options;
  options.image_placement = c.placement;
  options.page_size = core::PageSize{c.paper, 0, 0};
  options.orientation = c.orientation;
  const PreparedImage image = image_of(c.width, c.height, c.dpi);
  const EmitBody body = write_one(options, {ImageFile{"i.png", image, std::nullopt}});
  EXPECT_NE(body.buf.markup.find(c.expected), std::string::npos) << body.buf.markup;
}

// At 144 dpi, 300 × 600 pixels become 150 × 300pt. Automatic orientation turns the page only for a
// picture wider than tall, so a square stays portrait, and an orientation asked for outweighs the
// shape of the picture. A resolution of zero would mean a division by zero. It counts as none, so
// 100 × 40 pixels become 75 × 30pt.
INSTANTIATE_TEST_SUITE_P(
    Cases, ImagePlacement,
    ::testing::Values(
        PlaceCase{"original_at_144_dpi", 300, 600, 144, core::ImagePlacement::Original, core::PageSize::Kind::A4,
                  core::Orientation::Auto,
                  "page-w: 595.276pt, page-h: 841.89pt, placement: \"original\", natural: (150pt, 300pt, )"},
        PlaceCase{"square_is_portrait", 500, 500, std::nullopt, core::ImagePlacement::Fit,
                  core::PageSize::Kind::Letter, core::Orientation::Auto, "page-w: 612pt, page-h: 792pt"},
        PlaceCase{"landscape_asked", 10, 500, std::nullopt, core::ImagePlacement::Fill,
                  core::PageSize::Kind::Letter, core::Orientation::Landscape,
                  "page-w: 792pt, page-h: 612pt, placement: \"fill\""},
        PlaceCase{"zero_dpi_counts_as_none", 100, 40, 0.0, core::ImagePlacement::Fit, core::PageSize::Kind::Legal,
                  core::Orientation::Portrait, "page-w: 612pt, page-h: 1008pt, placement: \"fit\", natural: (75pt, 30pt, )"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImagePlace, Sizes) {
  core::ConvertOptions options;
  // Landscape Letter is 792 × 612pt, and a 72pt margin on each side leaves 648 × 468.
  const place::Size room = place::available(options, place::paper(options, true));
  EXPECT_EQ(room, (place::Size{648, 468}));
  // The tighter side sets the scale: 468 / 3000 = 0.156 against 648 / 4000 = 0.162, so the width
  // becomes 4000 × 0.156 = 624.
  EXPECT_EQ(place::contain({4000, 3000}, room), (place::Size{624, 468}));
  // A picture without a size is treated as a square and takes the shorter side of the room.
  EXPECT_EQ(place::contain({0, 0}, {10, 20}), (place::Size{10, 10}));
  // Two columns share 468pt with 12pt between them: (468 - 12) / 2 = 228. Three rows get (648 -
  // 24) / 3 = 208pt each, of which 15.6875pt is kept out of the cell.
  EXPECT_EQ(place::sheet_cell(options, 2, 3), (place::Size{228, 192.3125}));
  // Zero columns count as one, which gives the full width instead of a division by zero.
  EXPECT_EQ(place::sheet_cell(options, 0, 0).width, 468);
  options.margins = core::Margins::custom(400, 400, 400, 400);
  // Margins of 400pt on both sides exceed the page, so the room would be negative. Each side is
  // held at 1pt.
  EXPECT_EQ(place::sheet_cell(options, 1, 1), (place::Size{1, 1}));
}

TEST(ImageDocument, MultiPageTiffCaptionsAndMark) {
  const PreparedImage scan = image_of(10, 10);
  PreparedImage three = scan;
  // The copies share size and bytes, so the pages differ only in their number.
  three.pages.push_back(three.pages[0]);
  three.pages.push_back(three.pages[0]);
  core::ConvertOptions options;
  options.image_caption = core::ImageCaption::FileName;
  // Numbering starts at 4, so the three pages become inputs 4, 5 and 6. A part of a larger
  // document can thus avoid paths already in use.
  const EmitBody body = write_one(options, {ImageFile{"scan.tiff", three, merge::Mark{"scan", {}}}}, 4);
  pilvar::test::expect_golden(body.buf.markup, "image_doc/tiff_pages.svo");
  // Each page has its own caption line, counted from 1.
  EXPECT_EQ(body.plain, "scan.tiff (1/3)\nscan.tiff (2/3)\nscan.tiff (3/3)\n");
  ASSERT_EQ(body.files.size(), 3U);
  EXPECT_EQ(body.files[2].path, "/inputs/6.png");
}

// An SVG has no natural size in the markup even though its prepared page has one, 50 × 20. The
// path takes its extension from the format, and warnings follow the order of the files.
TEST(ImageDocument, SvgHasNoNaturalSizeAndNotesBecomeWarnings) {
  PreparedImage svg = image_of(50, 20, std::nullopt, ImageFileFormat::Svg);
  svg.notes = {ImageNote::SvgExternalRefs};
  PreparedImage gif = image_of(5, 5, std::nullopt, ImageFileFormat::Gif);
  gif.notes = {ImageNote::FirstFrameOnly};
  const EmitBody body = write_one({}, {ImageFile{"a.svg", svg, std::nullopt}, ImageFile{"b.gif", gif, std::nullopt}});
  EXPECT_NE(body.buf.markup.find("\"/inputs/0.svg\""), std::string::npos);
  EXPECT_NE(body.buf.markup.find("natural: none"), std::string::npos);
  EXPECT_NE(body.buf.markup.find("\"/inputs/1.gif\""), std::string::npos);
  ASSERT_EQ(body.warnings.size(), 2U);
  EXPECT_TRUE(std::holds_alternative<core::Warning::SvgExternalRefs>(body.warnings[0].kind()));
  EXPECT_TRUE(std::holds_alternative<core::Warning::FirstFrameOnly>(body.warnings[1].kind()));
}

// No input gives no page at all, not a blank one.
TEST(ImageDocument, NoFilesWriteNothing) {
  const EmitBody body = write_one({}, {});
  EXPECT_EQ(body.buf.markup, "");
  EXPECT_TRUE(body.files.empty());
}

// Seven real PNG files, made here, prepared as the pipeline prepares them.
std::vector<PreparedImage> seven_images() {
  std::vector<PreparedImage> images;
  for (std::uint32_t i = 0; i < 7; ++i) {
    // Widths run from 2 to 8 at a fixed height of 3, so no two images have the same shape.
    const std::uint32_t width = 2 + i;
    const std::uint32_t height = 3;
    // The same byte fills all four channels. It runs from 0 to 180 and so fits in eight bits.
    const std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4, static_cast<std::uint8_t>(30 * i));
    auto png = convert::encode_png_rgba(width, height, rgba);
    EXPECT_TRUE(png.has_value());
    // Goes through prepare rather than image_of, so size and format are read from the actual PNG
    // bytes.
    auto prepared = prepare(shared(std::move(png.value())));
    EXPECT_TRUE(prepared.has_value());
    images.push_back(std::move(prepared.value()));
  }
  return images;
}

TEST(ImageDocument, SevenImagesOnTwoContactSheets) {
  const std::vector<PreparedImage> images = seven_images();
  std::vector<ImageFile> files;
  for (std::size_t i = 0; i < images.size(); ++i) {
    files.push_back(ImageFile{"img" + std::to_string(i + 1) + ".png", images[i], std::nullopt});
  }
  core::ConvertOptions options;
  // Two by three makes six cells to a sheet, so the seventh image starts a second one.
  options.image_layout = core::ImageLayout::contact_sheet(2, 3);
  const EmitBody body = write_one(options, files);
  pilvar::test::expect_golden(body.buf.markup, "image_doc/contact_sheet.svo");
  // The names appear in the plain text although no caption was asked for, unlike with one image to
  // a page.
  EXPECT_EQ(body.plain, "img1.png\nimg2.png\nimg3.png\nimg4.png\nimg5.png\nimg6.png\nimg7.png\n");
  ASSERT_EQ(body.files.size(), 7U);
  // The last file carries the last image's bytes, so the order holds across the break between
  // sheets.
  EXPECT_EQ(body.files[6].bytes, images[6].pages[0].bytes);
}

TEST(ImageDocument, MergedPartMarksEveryFile) {
  const std::vector<NamedImage> images = {{"a.png", image_of(10, 10)}, {"b.png", image_of(10, 10)},
                                          {"c.png", image_of(10, 10)}};
  // Two places for three images: only the images that have a place are written, so c.png must not
  // appear. The level in the mark is one more than the number in the place, so 0 gives level 1 and
  // 1 gives level 2.
  const std::vector<merge::Place> places = {merge::Place{{"Photos"}, 0}, merge::Place{{}, 1}};
  reduce::NoCache cache;
  const EmitOutput out = emit_merged_placed(images, places, {}, "album", core::Lang::En, cache);
  EXPECT_EQ(out.files.size(), 2U);
  EXPECT_NE(out.markup.find("mark: (name: \"a.png\", level: 1, opens: (\"Photos\", ))"), std::string::npos);
  EXPECT_NE(out.markup.find("mark: (name: \"b.png\", level: 2, opens: ())"), std::string::npos);
  EXPECT_EQ(out.markup.find("c.png"), std::string::npos);
}

TEST(ImageCaption, Pages) {
  // The page index counts from 0 and the caption from 1. The count is added only when there is
  // more than one page, so totals of 1 and 0 both leave the bare name.
  EXPECT_EQ(page_caption("scan.tiff", 1, 3, core::Lang::En), "scan.tiff (2/3)");
  EXPECT_EQ(page_caption("one.png", 0, 1, core::Lang::En), "one.png");
  EXPECT_EQ(page_caption("none.png", 0, 0, core::Lang::En), "none.png");
}

}  // namespace document_test
}  // namespace pilvar::emit::image::emit
