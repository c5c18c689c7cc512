// Images as data URLs: passthrough of browser formats, raw pixels as PNG with
// their profile, SVG kept as it is, PDF pages as SVG, and Base64 padding.

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <vips/vips8>

#include "fake_world.hpp"
#include "selvo/html/web_image.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/library/visualize/raster_image.hpp"
#include "selvo/library/visualize/svg_image.hpp"
#include "selvo/syntax/path.hpp"
#include "selvo/utils/vips_session.hpp"

namespace web_image_test {

using namespace selvo::library;
using namespace selvo::library::visualize;
using selvo::html::WebFormat;
using selvo::html::WebImage;

// Builds small images in memory, turns them into web images and checks the format, the bytes and
// the data URL that result. Raster, SVG and PDF sources go through image_of into WebImage::of, so
// the tests differ in how the source is made and in what must survive the conversion. Code here
// that calls the image library itself holds the shared lock while it does so. The Base64 test
// stands apart and checks the encoder on known strings.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

Image image_of(DecodedImage kind) { return Image::new_impl(std::move(kind), std::nullopt, Smart<ImageScaling>()); }

Bytes encoded(const char* suffix) {
  // The library must be initialised before the first image operation below.
  EXPECT_TRUE(selvo::utils::ensure_vips());
  const auto lock = selvo::utils::vips_shared();
  vips::VImage image = vips::VImage::black(2, 2, vips::VImage::option()->set("bands", 3)) + 128;
  // Adding a constant gives a floating-point image, so it is brought back to 8 bits per band
  // before it is saved.
  image = image.cast(VIPS_FORMAT_UCHAR);
  void* buffer = nullptr;
  std::size_t size = 0;
  // The suffix selects the encoder, so ".jpg" yields a JPEG.
  image.write_to_buffer(suffix, &buffer, &size);
  std::vector<std::uint8_t> data(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  // The library allocated the buffer with GLib, so it is released with g_free, after the bytes
  // have been copied out.
  g_free(buffer);
  return Bytes(std::move(data));
}

TEST(Base64, Padding) {
  using selvo::html::base64;
  EXPECT_EQ(base64(bytes_of("")), "");
  // One byte is 8 bits and fills two digits, 010011 and 010000 for 0x4D, which are T and Q; two
  // padding signs complete the group of four.
  EXPECT_EQ(base64(bytes_of("M")), "TQ==");
  EXPECT_EQ(base64(bytes_of("Ma")), "TWE=");
  EXPECT_EQ(base64(bytes_of("Man")), "TWFu");
  EXPECT_EQ(base64(bytes_of("\xff\xfe\xfd\xfc")), "//79/A==");
  // 1000 bytes make 334 groups of three, the last one padded, and 334 times 4 is 1336.
  EXPECT_EQ(base64(std::vector<std::uint8_t>(1000, 7)).size(), 1336u);
  EXPECT_EQ((WebImage{Bytes(), WebFormat::Png}.to_base64_url()), "data:image/png;base64,");
}

TEST(WebImages, JpegPassesThrough) {
  const Bytes jpeg = encoded(".jpg");
  auto raster = RasterImage::new_impl(jpeg, RasterFormat{ExchangeFormat::Jpg}, std::nullopt);
  ASSERT_TRUE(raster) << raster.error().view();
  auto web = WebImage::of(image_of(*raster));
  ASSERT_TRUE(web);
  EXPECT_EQ(web->format, WebFormat::Jpeg);
  // Equal bytes show that the JPEG was not encoded again, which would lose quality.
  EXPECT_EQ(web->data, jpeg);
  EXPECT_EQ(web->to_base64_url(), "data:image/jpeg;base64," + selvo::html::base64(jpeg.as_slice()));
}

TEST(WebImages, RawPixelsBecomePngWithTheirProfile) {
  // Four pixels of three bytes in row order, so the last triple, 10, 20, 30, is the pixel at
  // column 1, row 1.
  const std::vector<std::uint8_t> pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  const RasterFormat format{PixelFormat{PixelEncoding::Rgb8, 2, 2}};
  for (bool with_profile : {false, true}) {
    SCOPED_TRACE(with_profile);
    std::optional<Bytes> icc;
    if (with_profile) {
      // The profile of an sRGB image the image library writes.
      const auto lock = selvo::utils::vips_shared();
      vips::VImage made = vips::VImage::black(1, 1, vips::VImage::option()->set("bands", 3))
                              .cast(VIPS_FORMAT_UCHAR)
                              .icc_transform("srgb", vips::VImage::option()->set("input_profile", "srgb"));
      std::size_t size = 0;
      const void* data = made.get_blob(VIPS_META_ICC_NAME, &size);
      // The blob belongs to `made`, which ends with this block, so the profile is copied.
      icc = Bytes::copy_from({static_cast<const std::uint8_t*>(data), size});
    }
    auto raster = RasterImage::new_impl(Bytes(pixels), format, icc);
    ASSERT_TRUE(raster) << raster.error().view();
    auto web = WebImage::of(image_of(*raster));
    ASSERT_TRUE(web) << web.error().view();
    EXPECT_EQ(web->format, WebFormat::Png);
    const auto lock = selvo::utils::vips_shared();
    const std::span<const std::uint8_t> png = web->data.as_slice();
    // The image reads from the given memory without copying it, so `web` has to outlive `back`.
    vips::VImage back = vips::VImage::new_from_buffer(png.data(), png.size(), "");
    ASSERT_EQ(back.width(), 2);
    ASSERT_EQ(back.height(), 2);
    // PNG is lossless, so the values must match exactly, with or without a profile.
    EXPECT_EQ(back.getpoint(1, 1), (std::vector<double>{10, 20, 30}));
    // The type of a missing metadata field is 0.
    EXPECT_EQ(back.get_typeof(VIPS_META_ICC_NAME) != 0, with_profile);
  }
}

TEST(WebImages, SvgKeepsItsBytes) {
  const std::string text =
      R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)";
  const Bytes bytes(std::vector<std::uint8_t>(text.begin(), text.end()));
  FileId file = FileId::create(selvo::syntax::RootedPath(selvo::syntax::VirtualRoot::project(),
                                                          selvo::syntax::VirtualPath::create("/a.svo").value()));
  selvo::library::testing::FakeWorld world{file};
  auto svg = SvgImage::with_fonts_images(bytes, selvo::utils::Tracked<World>(world), {}, std::nullopt);
  ASSERT_TRUE(svg);
  auto web = WebImage::of(image_of(*svg));
  ASSERT_TRUE(web);
  EXPECT_EQ(web->format, WebFormat::Svg);
  EXPECT_EQ(web->data, bytes);
  EXPECT_TRUE(web->to_base64_url().starts_with("data:image/svg+xml;base64,"));
}

// A one-page PDF that draws a square.
Bytes small_pdf() {
  const std::string stream = "0 0 1 rg 10 10 50 50 re f";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 80] /Contents 4 0 R >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
  };
  std::string pdf = "%PDF-1.7\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, since the cross-reference table lists where each object
    // begins; the first starts at 9, after the header line.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // Five entries: the head of the free list, numbered 0, and the four objects.
  pdf += "xref\n0 5\n0000000000 65535 f \n";
  for (std::size_t offset : offsets) {
    char line[32];
    // An entry must be exactly 20 bytes long: ten digits, a space, five digits, a space, the
    // letter, a space and the newline.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
    pdf += line;
  }
  pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  return Bytes(std::vector<std::uint8_t>(pdf.begin(), pdf.end()));
}

TEST(WebImages, PdfPageBecomesSvg) {
  auto document = PdfDocument::create(small_pdf());
  ASSERT_TRUE(document);
  auto page = PdfImage::create(*document, 0);
  ASSERT_TRUE(page);
  const Image image = image_of(*page);
  auto web = WebImage::of(image);
  ASSERT_TRUE(web) << web.error().view();
  EXPECT_EQ(web->format, WebFormat::Svg);
  const std::span<const std::uint8_t> svg = web->data.as_slice();
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_TRUE(web->to_base64_url().starts_with("data:image/svg+xml;base64,"));
  // Memoised: the same image gives the same bytes again.
  EXPECT_EQ(WebImage::of(image)->data, web->data);
}

}  // namespace web_image_test
