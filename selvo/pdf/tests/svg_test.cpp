// SVG drawings in the written file: drawn as vector content (paths,
// gradients as shading patterns, patterns as tilings, clips), and the file
// passes qpdf's check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/context.hpp"
#include "selvo/library/engine.hpp"
#include "selvo/library/file_error.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/foundations/duration.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/svg_image.hpp"
#include "selvo/library/visualize/svg_parse.hpp"
#include "selvo/syntax/source.hpp"
#include "support/export.hpp"
#include "support/images.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace svg_test {

using namespace selvo::library;
using testing::export_ok;
using testing::read_back;
using testing::untagged;

// A world with no files and no fonts: enough for drawings without text
// or links.
class EmptyWorld final : public World {
 public:
  std::shared_ptr<const utils::LazyHash<Library>> library() const override { return nullptr; }
  std::shared_ptr<const utils::LazyHash<FontBook>> font_book() const override { return nullptr; }
  // An id has to be returned, but no file stands behind it: both lookups below answer "not found"
  // for every id.
  FileId main_file() const override { return *FileId::from_raw(1); }
  FileResult<syntax::Source> source(FileId) const override { return utils::unexpected(FileError(FileError::NotFound{"/"})); }
  FileResult<Bytes> file(FileId) const override { return utils::unexpected(FileError(FileError::NotFound{"/"})); }
  std::optional<Font> font(std::uint64_t) const override { return std::nullopt; }
  std::optional<Datetime> today(std::optional<Duration>) const override { return std::nullopt; }
};

visualize::Image svg_image(const std::string& text) {
  EmptyWorld world;
  auto made = visualize::SvgImage::with_fonts_images(
      Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
      utils::Tracked<World>(world), {}, std::nullopt);
  EXPECT_TRUE(made.has_value());
  return visualize::Image::new_impl(*made, std::nullopt, {});
}

// The size is that of the drawing's box, not of the page, which keeps the default of page_of. The
// document gets no introspector.
layout::PagedDocument with_image(const visualize::Image& image, Size size) {
  layout::PagedDocument document;
  document.pages.push_back(
      testing::page_of({{Point{Abs::pt(20), Abs::pt(20)}, visualize::image_item(image, size, Span::detached())}}));
  return document;
}

TEST(SvgExport, DrawsTheTreeAsVectorContent) {
  // The gradient fills a clipped rectangle, and the pattern fills a stroked one inside a
  // half-opaque group. Each of the two paints should become one pattern resource of the page,
  // which is where the count of 2 below comes from.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
      "<defs><linearGradient id=\"g\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\" "
      "stop-opacity=\"0.5\"/></linearGradient>"
      "<pattern id=\"p\" width=\"10\" height=\"10\" patternUnits=\"userSpaceOnUse\"><circle cx=\"5\" cy=\"5\" r=\"3\"/></pattern>"
      "<clipPath id=\"c\"><circle cx=\"25\" cy=\"25\" r=\"20\"/></clipPath></defs>"
      "<rect width=\"50\" height=\"50\" fill=\"url(#g)\" clip-path=\"url(#c)\"/>"
      "<g opacity=\"0.5\" transform=\"translate(50 0)\"><rect width=\"50\" height=\"50\" fill=\"url(#p)\" "
      "stroke=\"green\" stroke-width=\"2\" stroke-dasharray=\"4 2\"/></g>"
      "</svg>";
  const visualize::Image image = svg_image(text);
  auto read = read_back(export_ok(with_image(image, Size{Abs::pt(200), Abs::pt(100)}), untagged()));
  // This is a mutable copy, so indexing it with a missing key gives null; a const JSON value would
  // need the key to exist. Missing resources therefore fail the assertion below instead of
  // breaking the lookup.
  auto page = read.pages()[0];
  auto resources = read.resolve(page["/Resources"]);
  ASSERT_TRUE(resources.contains("/Pattern"));
  // The gradient's shading and the tiling.
  EXPECT_EQ(read.resolve(resources["/Pattern"]).size(), 2u);
  // No raster image stands in for the drawing.
  EXPECT_FALSE(resources.contains("/XObject"));
}

TEST(SvgExport, OpacityAndMasksBecomeTransparencyGroups) {
  // The two rectangles in the group overlap between x = 40 and x = 60. Fading each one alone would
  // let the red show through the blue there, so the group has to be composed first and then faded
  // as a whole. The mask covers only the left half of the green rectangle.
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
      "<mask id=\"m\"><rect width=\"50\" height=\"50\" fill=\"white\"/></mask>"
      "<g opacity=\"0.5\"><rect width=\"60\" height=\"50\" fill=\"red\"/><rect x=\"40\" width=\"60\" "
      "height=\"50\" fill=\"blue\"/></g>"
      "<rect width=\"100\" height=\"50\" fill=\"green\" mask=\"url(#m)\"/>"
      "</svg>";
  auto read = read_back(export_ok(with_image(svg_image(text), Size{Abs::pt(200), Abs::pt(100)}), untagged()));
  auto resources = read.resolve(read.pages()[0]["/Resources"]);
  ASSERT_TRUE(resources.contains("/XObject"));
  auto forms = read.resolve(resources["/XObject"]);
  ASSERT_EQ(forms.size(), 2u);
  // Resource names are not fixed by the test, so it goes over all entries and prints the name of
  // one that fails.
  for (const auto& [key, ref] : forms.items()) {
    const auto form = read.resolve(ref);
    EXPECT_EQ(testing::text_of(read.resolve(form["/Group"])["/S"]), "/Transparency") << key;
  }
  // One state gives the half opacity, the other the mask.
  auto states = read.resolve(resources["/ExtGState"]);
  std::size_t halves = 0, masks = 0;
  for (const auto& [key, ref] : states.items()) {
    const auto state = read.resolve(ref);
    // 0.5 is exact in binary, so plain equality is enough. Only the fill opacity is looked at.
    if (state.contains("/ca") && state["/ca"].get<double>() == 0.5) ++halves;
    if (state.contains("/SMask")) ++masks;
  }
  EXPECT_EQ(halves, 1u);
  EXPECT_EQ(masks, 1u);
}

TEST(SvgExport, RepeatedGradientsSpanThePath) {
  // A gradient over the first quarter, repeated or reflected: the shading
  // reaches over the whole rectangle, four periods of two stops each.
  for (const char* spread : {"repeat", "reflect"}) {
    SCOPED_TRACE(spread);
    // x1 is left out and defaults to 0, so one period runs from 0 to 25 and the rectangle's width
    // of 100 holds 100 / 25 = 4 of them.
    const std::string text =
        std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"10\">"
                    "<linearGradient id=\"g\" gradientUnits=\"userSpaceOnUse\" x2=\"25\" spreadMethod=\"") +
        spread +
        "\"><stop offset=\"0\" stop-color=\"red\"/><stop offset=\"1\" stop-color=\"blue\"/></linearGradient>"
        "<rect width=\"100\" height=\"10\" fill=\"url(#g)\"/></svg>";
    auto read = read_back(export_ok(with_image(svg_image(text), Size{Abs::pt(100), Abs::pt(10)}), untagged()));
    auto patterns = read.resolve(read.resolve(read.pages()[0]["/Resources"])["/Pattern"]);
    ASSERT_EQ(patterns.size(), 1u);
    // The only pattern is taken by position because its name is not known; the assertion before it
    // makes sure there is one.
    const auto shading = read.resolve(read.resolve(patterns.begin().value())["/Shading"]);
    const auto coords = read.resolve(shading["/Coords"]);
    // The coordinates of an axial shading are x0, y0, x1, y1, so entries 0 and 2 are its two ends
    // along x. The end has to be 100, not the 25 given in the drawing.
    EXPECT_DOUBLE_EQ(coords[0].get<double>(), 0);
    EXPECT_DOUBLE_EQ(coords[2].get<double>(), 100);
    const auto function = read.resolve(shading["/Function"]);
    // A stitching function has one part for each interval between neighbouring stops. Four periods
    // give four ramps, and the joins at 25, 50 and 75 add three more, 7 in all.
    EXPECT_EQ(read.resolve(function["/Functions"]).size(), 7u);  // between eight stops
  }
}

// Encodes three bytes at a time as four digits of six bits, the highest bits first. A last group
// of one or two bytes is padded with "=", and empty input gives an empty string.
std::string base64_of(const Bytes& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  const auto data = bytes.as_slice();
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // Counts all bytes still to come, this group's included, so a value of 3 or more means a full
    // group.
    const std::uint32_t left = static_cast<std::uint32_t>(data.size() - i);
    std::uint32_t chunk = std::uint32_t{data[i]} << 16;
    if (left > 1) chunk |= std::uint32_t{data[i + 1]} << 8;
    if (left > 2) chunk |= data[i + 2];
    for (std::uint32_t k = 0; k < 4; ++k) {
      // With n bytes left, the first n + 1 digits carry data. The single byte 0x4D makes the chunk
      // 0x4D0000, whose first two digits are 19 and 16, so the result is "TQ==".
      out += k <= left ? kDigits[(chunk >> (18 - 6 * k)) & 63] : '=';
    }
  }
  return out;
}

// A badge: a rounded box with a small picture in it, as project pages show.
TEST(SvgExport, PicturesInADrawingAreSmoothedOnlyWhereTheStandardAllows) {
  const Bytes png = testing::encode_image(testing::photo_samples(4, 4, 3, 5), 4, 4, 3, ".png");
  const std::string text =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"90\" height=\"20\">"
      "<rect width=\"90\" height=\"20\" rx=\"3\" fill=\"#555\"/>"
      "<image x=\"4\" y=\"3\" width=\"14\" height=\"14\" href=\"data:image/png;base64," + base64_of(png) + "\"/></svg>";
  const visualize::Image image = svg_image(text);
  // Searches the raw file. This works without decoding, because an image is a stream object and
  // PDF does not let those be packed into object streams, so its dictionary stays readable.
  const auto has_interpolate = [](const std::vector<std::uint8_t>& pdf) {
    return std::string_view(reinterpret_cast<const char*>(pdf.data()), pdf.size()).find("/Interpolate") !=
           std::string_view::npos;
  };
  const std::vector<std::uint8_t> plain = export_ok(with_image(image, Size{Abs::pt(90), Abs::pt(20)}), untagged());
  // Also shows that the search can find the key, which gives its absence in the archival file a
  // meaning.
  EXPECT_TRUE(has_interpolate(plain));
  // PDF/A-2 does not allow images to ask for interpolation. Its level B does not require tags, so
  // tagging can be off here too.
  PdfExportOptions archival = testing::under_standards({PdfStandard::A2b});
  archival.tagged = false;
  const std::vector<std::uint8_t> pdf = export_ok(with_image(image, Size{Abs::pt(90), Abs::pt(20)}), archival);
  // An empty result would pass the next check without proving anything.
  ASSERT_FALSE(pdf.empty());
  EXPECT_FALSE(has_interpolate(pdf));
}

TEST(SvgExport, UnusableSizesDrawNothing) {
  const visualize::Image image = svg_image("<svg xmlns=\"http://www.w3.org/2000/svg\"><rect width=\"9\" height=\"9\"/></svg>");
  // One side is unusable in each case, a zero width or a negative height, while the other is a
  // valid 10 pt. Fitting the drawing to such a box would need a scale of zero or a negative one.
  for (const Size size : {Size{Abs::pt(0), Abs::pt(10)}, Size{Abs::pt(10), Abs::pt(-1)}}) {
    auto read = read_back(export_ok(with_image(image, size), untagged()));
    EXPECT_FALSE(read.resolve(read.pages()[0]["/Resources"]).contains("/Pattern"));
  }
}

TEST(SvgExport, DrawingsAtTheReadersLimitsPassTheCheck) {
  namespace svg = visualize::svg;
  std::string deep;
  // Starting at 1 opens one group fewer than the limit, so a limit of 4 would give three. The
  // closing loop below needs the same bounds, or the text is not well-formed XML.
  for (std::size_t i = 1; i < svg::kMaxNestingDepth; ++i) deep += "<g opacity=\"0.9\" transform=\"translate(0.01 0)\">";
  deep += "<rect width=\"9\" height=\"9\"/>";
  for (std::size_t i = 1; i < svg::kMaxNestingDepth; ++i) deep += "</g>";
  // The cast makes the attribute a whole number without decimals.
  const std::string largest = std::to_string(static_cast<long long>(svg::kMaxExtent));
  const std::string cases[] = {
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">" + deep + "</svg>",
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + largest + "\" height=\"" + largest +
          "\"><rect width=\"" + largest + "\" height=\"" + largest + "\"/></svg>",
  };
  for (const std::string& text : cases) {
    const visualize::Image image = svg_image(text);
    // The file is not read back here; the test relies on the checks made during the export.
    export_ok(with_image(image, Size{Abs::pt(200), Abs::pt(100)}), untagged());
  }
}

// The first page's contents, decoded by the reader.
std::string page_contents(const std::vector<std::uint8_t>& pdf) {
  // The QDF form is uncompressed and marks each page's contents with a comment, which the search
  // below relies on. Inside the quoted command, $0 is the scratch file's path that run_on_pdf
  // appends, and the dash sends the result to standard output.
  const std::string all = testing::run_on_pdf(pdf, "sh -c 'qpdf --qdf --object-streams=disable \"$0\" -'").output;
  const std::size_t page = all.find("%% Contents for page 1");
  if (page == std::string::npos) return {};
  const std::size_t start = all.find("stream\n", page);
  // If no stream was found, this search starts at npos and gives npos as well, so one test after
  // it covers both.
  const std::size_t end = all.find("endstream", start);
  if (start == std::string::npos || end == std::string::npos) return {};
  // The slice begins with the keyword "stream" itself, which holds no digits and so does not
  // affect the digit count. An empty string means that no contents were found.
  return all.substr(start, end - start);
}

// The longest run of digits in a text.
std::size_t longest_digit_run(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (const char c : text) {
    // Any other character ends a run, the decimal point and the sign included: "-12.345" counts as
    // 3, not 5.
    run = c >= '0' && c <= '9' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

TEST(SvgExport, GeometryFarPastThePageStaysWithinWhatReadersHold) {
  struct Case {
    const char* name;
    std::string element;
  };
  // The extremes come in by different ways: through coordinates, through a stroke far wider than
  // its nearby path, through dash lengths, and through a rectangle that reaches from -1e30 to
  // -1e30 + 2e30 = 1e30.
  const Case cases[] = {
      {"far path", "<path d=\"M0 0 L1e30 1e30 L-1e30 5\" stroke=\"black\"/>"},
      {"wide stroke", "<path d=\"M0 0 L50 50\" stroke=\"black\" stroke-width=\"1e20\"/>"},
      {"both", "<path d=\"M0 0 L1e30 1e30\" stroke=\"black\" stroke-width=\"1e20\" stroke-dasharray=\"1e25 1e25\"/>"},
      {"dashes round to nothing", "<path d=\"M0 0 L50 50\" stroke=\"black\" stroke-dasharray=\"1e-20 1e-20\"/>"},
      {"far rectangle", "<rect x=\"-1e30\" y=\"-1e30\" width=\"2e30\" height=\"2e30\" fill=\"red\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const visualize::Image image =
        svg_image("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"100\">" + c.element + "</svg>");
    PdfExportOptions archival = testing::under_standards({PdfStandard::A2b});
    archival.tagged = false;
    archival.readable_output = true;
    // The same limits have to hold for the plain export and for the archival one.
    for (const PdfExportOptions& options : {untagged(true), archival}) {
      const std::vector<std::uint8_t> pdf = export_ok(with_image(image, Size{Abs::pt(100), Abs::pt(100)}), options);
      ASSERT_FALSE(pdf.empty());
      const std::string contents = page_contents(pdf);
      ASSERT_FALSE(contents.empty());
      // 2147483647 and five decimals at most: no integer past 32 bits.
      EXPECT_LE(longest_digit_run(contents), 10u) << contents;
      // A length of 1e-20 becomes 0 at the few decimals written, and PDF does not allow a dash
      // array made up of zeros only.
      EXPECT_EQ(contents.find("[0 0] "), std::string::npos) << "a dash pattern of zeros";
    }
  }
}

}  // namespace svg_test
}  // namespace selvo::pdf
