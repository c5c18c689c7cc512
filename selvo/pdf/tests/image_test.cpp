// Images and pages of PDF files in the written file: JPEG data kept as it
// came, other rasters compressed with their alpha as a soft mask, pages
// placed as forms.
#include <gtest/gtest.h>

#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <vector>

#include "convert/context.hpp"
#include "selvo/library/layout/payload.hpp"
#include "selvo/library/visualize/pdf_image.hpp"
#include "selvo/utils/memo.hpp"
#include "support/export.hpp"
#include "support/images.hpp"
#include "support/readback.hpp"
#include "support/samples.hpp"
#include "writer/font.hpp"

namespace selvo::pdf {
namespace image_test {

using namespace selvo::library;
using library::visualize::ExchangeFormat;
using testing::export_ok;
using testing::read_back;
using testing::text_of;
using testing::untagged;

// Stacks the images on a single page in the given order, each 120 by 80 pt. Tops lie 100 pt apart,
// at 20, 120, 220 and so on, which leaves a 20 pt gap. An image passed twice becomes two frame
// items, so sharing has to happen in the export and not here.
layout::PagedDocument with_images(const std::vector<visualize::Image>& images) {
  std::vector<std::pair<Point, FrameItem>> items;
  double y = 20;
  for (const visualize::Image& image : images) {
    items.emplace_back(Point{Abs::pt(20), Abs::pt(y)},
                       visualize::image_item(image, Size{Abs::pt(120), Abs::pt(80)}, Span::detached()));
    y += 100;
  }
  layout::PagedDocument document;
  document.pages.push_back(testing::page_of(std::move(items)));
  return document;
}

// The image objects the page draws, by their resource names.
std::vector<nlohmann::json> page_images(const testing::ReadBack& read) {
  // Looks only at the first page and resolves each level, because resources, the XObject
  // dictionary and its entries may be indirect references. The JSON object iterates its keys in
  // sorted order, so an index into the result matches the drawing order only while the resource
  // names sort that way. The size counts resource entries, not how often an image is drawn.
  std::vector<nlohmann::json> out;
  auto page = read.pages()[0];
  auto xobjects = read.resolve(read.resolve(page["/Resources"])["/XObject"]);
  for (const auto& [key, ref] : xobjects.items()) out.push_back(read.resolve(ref));
  return out;
}

TEST(Images, JpegStaysDctAndPngGetsASoftMask) {
  // The third number is the count of channels and the last one the seed. The three-channel samples
  // go into both a JPEG and a PNG, so what differs between those two comes from the file format
  // alone.
  const auto rgb = testing::photo_samples(64, 48, 3, 1);
  const auto rgba = testing::photo_samples(64, 48, 4, 2);
  const auto jpeg = testing::decode_raster(testing::encode_image(rgb, 64, 48, 3, ".jpg"), ExchangeFormat::Jpg);
  const auto png = testing::decode_raster(testing::encode_image(rgba, 64, 48, 4, ".png"), ExchangeFormat::Png);
  const auto opaque = testing::decode_raster(testing::encode_image(rgb, 64, 48, 3, ".png"), ExchangeFormat::Png);
  auto read = read_back(export_ok(
      with_images({testing::raster_image(jpeg), testing::raster_image(png), testing::raster_image(opaque)}),
      untagged()));
  const auto images = page_images(read);
  // Stops the test on a wrong count, since the checks below index the list directly.
  ASSERT_EQ(images.size(), 3u);
  EXPECT_EQ(text_of(images[0]["/Filter"]), "/DCTDecode");
  EXPECT_EQ(text_of(images[0]["/ColorSpace"]), "/DeviceRGB");
  EXPECT_EQ(images[0]["/Width"].get<int>(), 64);
  EXPECT_EQ(text_of(images[1]["/Filter"]), "/FlateDecode");
  ASSERT_TRUE(images[1].contains("/SMask"));
  // The mask is an image object of its own, with the height of the picture it belongs to.
  auto mask = read.resolve(images[1]["/SMask"]);
  EXPECT_EQ(text_of(mask["/ColorSpace"]), "/DeviceGray");
  EXPECT_EQ(mask["/Height"].get<int>(), 48);
  // A PNG without an alpha channel must not get a mask: the mask follows from the pixels, not from
  // the format.
  EXPECT_FALSE(images[2].contains("/SMask"));
}

TEST(Images, SamplesAreReducedToEightBits) {
  // A 16-bit grey image with alpha: one byte of grey and one of alpha per
  // pixel, from the high byte of each sample.
  std::vector<std::uint16_t> wide = {0xFFFF, 0x0000, 0x8080, 0xFFFF, 0x0000, 0x8000, 0x1234, 0x4321};
  // Four pixels of two samples make 8 values of 16 bits, so the buffer takes 16 bytes. The copy
  // keeps the machine's own byte order, and the high byte must be found by value and not by
  // position: 0x1234 gives 0x12.
  visualize::PixelBuffer pixels{2, 2, visualize::PixelColor::LumaA, visualize::SampleDepth::U16, {}};
  pixels.samples.resize(wide.size() * 2);
  std::memcpy(pixels.samples.data(), wide.data(), pixels.samples.size());
  auto inner = std::make_shared<visualize::RasterImageInner>();
  // These bytes are bare samples and not a PNG file, although the format says so. Grey and alpha
  // can therefore be learned only from the pixel buffer set below.
  inner->data = Bytes::copy_from(pixels.samples);
  inner->format = visualize::RasterFormat{ExchangeFormat::Png};
  inner->pixels = std::make_shared<const visualize::PixelBuffer>(pixels);
  const auto raster = visualize::RasterImage::from_inner(inner);
  auto image = raster_to_pdf_image(raster, false);
  // The outer value tells whether the conversion succeeded; inside is a pointer to the converted
  // image. The last two checks compare those pointers, so they test that the object is shared and
  // not merely equal.
  ASSERT_TRUE(image);
  EXPECT_EQ((*image)->space, ImageSpace::Gray);
  EXPECT_TRUE((*image)->has_alpha);
  const auto& encoded = (*image)->encoded();
  ASSERT_TRUE(encoded.alpha);
  // Equal rasters with equal flags are the same image; another flag makes
  // another.
  EXPECT_EQ(raster_to_pdf_image(raster, false)->get(), image->get());
  EXPECT_NE(raster_to_pdf_image(raster, true)->get(), image->get());
}

TEST(Images, SameBytesWithAnyNumberOfThreads) {
  std::vector<visualize::Image> images;
  // Seeds 10 to 15 give six different pictures, each with alpha, so there is a colour part and a
  // mask to encode for every one and real work to spread over threads.
  for (std::uint32_t seed = 0; seed < 6; ++seed) {
    images.push_back(testing::raster_image(testing::decode_raster(
        testing::encode_image(testing::photo_samples(40, 30, 4, seed + 10), 40, 30, 4, ".png"), ExchangeFormat::Png)));
  }
  const layout::PagedDocument document = with_images(images);
  std::vector<std::vector<std::uint8_t>> outputs;
  for (std::size_t threads : {1, 4}) {
    // The limit holds while this object lives, so it ends with the loop's round and does not leak
    // into the next one or into other tests.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    // Converted images are kept between exports. Without dropping them the second round would
    // reuse the first round's results, and the comparison would say nothing about the number of
    // threads.
    evict_converted_images();
    outputs.push_back(export_ok(document, untagged()));
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

// Two separate image values wrap one raster and are placed as two items, yet the page must list a
// single image object.
TEST(Images, TheSameImageIsWrittenOnce) {
  const auto raster = testing::decode_raster(
      testing::encode_image(testing::photo_samples(16, 16, 3, 3), 16, 16, 3, ".png"), ExchangeFormat::Png);
  auto read = read_back(
      export_ok(with_images({testing::raster_image(raster), testing::raster_image(raster)}), untagged()));
  EXPECT_EQ(page_images(read).size(), 1u);
}

TEST(Images, BrokenJpegIsAnErrorAtTheImage) {
  auto inner = std::make_shared<visualize::RasterImageInner>();
  // The length is passed because the data holds a zero byte, at which a plain C string would end.
  // The segment after the start marker claims 0x0010 = 16 bytes, two of them the length itself,
  // but only the 4 bytes of JFIF follow.
  const std::string data("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
  inner->data = Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()});
  inner->format = visualize::RasterFormat{ExchangeFormat::Jpg};
  // A valid pixel buffer of one pixel is supplied, so the failure can come only from reading the
  // file data.
  inner->pixels = std::make_shared<const visualize::PixelBuffer>(visualize::PixelBuffer{1, 1, {}, {}, {0, 0, 0}});
  // Calls the exporter directly because a failure is expected: it arrives as a list of diagnostics
  // in the result, the first of which names the cause.
  auto result = write_pdf(with_images({testing::raster_image(visualize::RasterImage::from_inner(inner))}), untagged());
  ASSERT_FALSE(result);
  EXPECT_EQ(std::string(result.error()[0].message.view()), "failed to process image (JPEG file is truncated)");
}

// JPEG data that the decoder reads only with complaint, as a PDF reader's
// decoder would: a restart marker where none belongs, or entropy data
// overwritten. Its decoded pixels are written instead of the file, so the
// PDF passes qpdf's check without a word about the image; an undamaged JPEG
// keeps its own bytes.
TEST(Images, DamagedJpegIsWrittenFromItsPixels) {
  const Bytes good = testing::encode_image(testing::photo_samples(64, 48, 3, 5), 64, 48, 3, ".jpg");
  const std::vector<std::uint8_t> file(good.as_slice().begin(), good.as_slice().end());
  const std::uint8_t start_of_scan[] = {0xFF, 0xDA};
  // Finds the start-of-scan marker. The assertion must come before the next step, which reads the
  // two bytes behind the marker.
  const auto sos = std::search(file.begin(), file.end(), std::begin(start_of_scan), std::end(start_of_scan));
  ASSERT_NE(sos, file.end());
  // The segment length is big-endian and counts its own two bytes but not the marker's, hence the
  // extra 2. With three components it is 6 + 2 * 3 = 12, so the entropy data begins 14 bytes after
  // the marker's start.
  const std::size_t scan = static_cast<std::size_t>(sos - file.begin()) + 2 + (std::size_t{sos[2]} << 8 | sos[3]);
  // Halfway through the entropy data, leaving out the two bytes of the end marker. With a scan at
  // 600 in a file of 2602 bytes this is 600 + 2000 / 2 = 1600. Headers stay untouched, so the
  // damaged files still open with the right size.
  const std::size_t middle = scan + (file.size() - 2 - scan) / 2;
  std::vector<std::uint8_t> marked = file;
  marked.insert(marked.begin() + static_cast<std::ptrdiff_t>(middle), {0xFF, 0xD3});
  std::vector<std::uint8_t> overwritten = file;
  // The counter stays below 64 and changes only the low six bits, so the bytes written lie between
  // 0x40 and 0x7F. None of them is 0xFF, the byte that begins a marker, which keeps this case
  // apart from the stray marker above.
  for (std::size_t i = 0; i < 40; ++i) overwritten[middle + i] = static_cast<std::uint8_t>(0x5A ^ i);
  struct Case {
    const char* name;
    // A reference, so the three vectors must outlive the table; they are declared before it in the
    // same scope.
    const std::vector<std::uint8_t>& data;
    bool damaged;
  };
  const Case cases[] = {{"undamaged", file, false}, {"a stray restart marker", marked, true},
                        {"overwritten entropy data", overwritten, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto raster = testing::decode_raster(Bytes::copy_from(c.data), ExchangeFormat::Jpg);
    // Damage does not make decoding fail: the raster is still returned and carries a note of it.
    // The two properties must be opposites, because the export embeds the file's bytes only when
    // there is no damage.
    EXPECT_EQ(raster.damage().has_value(), c.damaged);
    EXPECT_EQ(raster.embeds_file(), !c.damaged);
    const auto pdf = export_ok(with_images({testing::raster_image(raster)}), untagged());
    auto read = read_back(pdf);
    const auto images = page_images(read);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(text_of(images[0]["/Filter"]), c.damaged ? "/FlateDecode" : "/DCTDecode");
    EXPECT_EQ(images[0]["/Width"].get<int>(), 64);
    EXPECT_EQ(images[0]["/Height"].get<int>(), 48);
    if (!c.damaged) {
      // The filter name alone would also fit a JPEG that was encoded anew; finding the whole input
      // as one run of bytes shows that it was copied.
      const auto at = std::search(pdf.begin(), pdf.end(), file.begin(), file.end());
      EXPECT_NE(at, pdf.end()) << "the JPEG's bytes are not in the file as they came";
    }
    // The exit status is not enough here: the output must also be free of any word about JPEG and
    // must contain the message of a complete check.
    const testing::ToolResult check = testing::qpdf_check(pdf);
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(check.output.find("JPEG"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos) << check.output;
  }
}

TEST(Images, JpegHeaders) {
  struct Case {
    std::string data;
    std::string error;  // empty: read
  };
  // A frame header with 8-bit samples. Height comes before width: 0x0030 = 48, then 0x0040 = 64,
  // then 3 components. The explicit length keeps the zero bytes inside the string.
  const std::string sof = std::string("\xFF\xC0\x00\x0B\x08\x00\x30\x00\x40\x03", 10) + std::string(6, '\0');
  // The second case puts a segment of length 4 before the frame header, so the reader has to skip
  // by length. The failing ones miss the start marker, reach the scan before any frame header,
  // state 0x0C = 12 bits per sample, or state 2 components.
  const Case cases[] = {
      {std::string("\xFF\xD8", 2) + sof, ""},
      {std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00", 8) + sof, ""},
      {"GIF89a", "not a JPEG file"},
      {std::string("\xFF\xD8\xFF\xDA", 4), "JPEG file has no frame header"},
      {std::string("\xFF\xD8\xFF\xC0\x00\x0B\x0C\x00\x30\x00\x40\x03", 12) + std::string(6, '\0'),
       "JPEG files with other than 8-bit samples are not supported"},
      {std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x30\x00\x40\x02", 12) + std::string(6, '\0'),
       "JPEG file has an unsupported number of colour components"},
  };
  for (const Case& c : cases) {
    auto info = read_jpeg_header({reinterpret_cast<const std::uint8_t*>(c.data.data()), c.data.size()});
    if (c.error.empty()) {
      ASSERT_TRUE(info) << info.error();
      EXPECT_EQ(info->width, 64u);
      EXPECT_EQ(info->height, 48u);
      EXPECT_EQ(info->components, 3u);
    } else {
      ASSERT_FALSE(info);
      EXPECT_EQ(info.error(), c.error);
    }
  }
}

TEST(Images, ExifOrientationOfJpegsOnly) {
  const auto samples = testing::photo_samples(8, 4, 3, 4);
  // Decodes the same samples in the wanted format, then sets the orientation on a copy of the
  // raster's data. The value is thus the same for JPEG and PNG, and only the format can explain a
  // different transform.
  auto with_orientation = [&](ExchangeFormat format, std::uint32_t orientation) {
    const auto raster =
        testing::decode_raster(testing::encode_image(samples, 8, 4, 3, format == ExchangeFormat::Jpg ? ".jpg" : ".png"), format);
    auto inner = std::make_shared<visualize::RasterImageInner>(raster.inner());
    inner->exif_orientation = orientation;
    return visualize::RasterImage::from_inner(inner);
  };
  const Size size{Abs::pt(200), Abs::pt(100)};
  // Orientation 6 is a quarter turn, so the stored image is drawn into a box with its sides
  // swapped, 100 by 200 pt, and the transform brings that box into the 200 by 100 pt area. The
  // points checked below fit (x, y) going to (200 - y, x): (0, 0) lands at (200, 0) and (100, 0)
  // at (200, 100).
  const auto [rotated, drawn] = orientation_transform(with_orientation(ExchangeFormat::Jpg, 6), size);
  EXPECT_EQ(drawn, (Size{Abs::pt(100), Abs::pt(200)}));
  // The stored image's first row is the shown image's right side: its
  // top-left corner lands at the top-right, its top-right at the
  // bottom-right.
  const Point first = Point{}.transform(rotated);
  EXPECT_NEAR(first.x.to_pt(), 200, 1e-9);
  EXPECT_NEAR(first.y.to_pt(), 0, 1e-9);
  const Point second = Point{Abs::pt(100), Abs::zero()}.transform(rotated);
  EXPECT_NEAR(second.x.to_pt(), 200, 1e-9);
  EXPECT_NEAR(second.y.to_pt(), 100, 1e-9);
  // A PNG with the same orientation value is left alone: identity transform and unchanged size.
  const auto [plain, plain_size] = orientation_transform(with_orientation(ExchangeFormat::Png, 6), size);
  EXPECT_TRUE(plain.is_identity());
  EXPECT_EQ(plain_size, size);
}

TEST(Images, PdfPagesArePlacedAsForms) {
  // A one-page PDF of our own, placed on a page of another.
  layout::PagedDocument inner_document;
  inner_document.pages.push_back(testing::page_of(
      {{Point{Abs::pt(10), Abs::pt(10)},
        shape_item(Shape{RectGeometry{Size{Abs::pt(50), Abs::pt(50)}}, Paint(ProcessColor::rgb(1, 0, 0)),
                         FillRule::NonZero, std::nullopt})}}));
  // The inner file comes from the same exporter at its default settings, which is why the message
  // at the end names PDF 1.7 as its version.
  const auto inner_bytes = export_ok(inner_document, untagged());
  auto opened = visualize::PdfDocument::create(Bytes::copy_from(inner_bytes));
  ASSERT_TRUE(opened);
  auto page = visualize::PdfImage::create(*opened, 0);
  ASSERT_TRUE(page);
  const visualize::Image image = visualize::Image::new_impl(*page, std::nullopt, {});
  // The page is placed twice, but one form must serve both placements.
  auto read = read_back(export_ok(with_images({image, image}), untagged()));
  const auto images = page_images(read);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(text_of(images[0]["/Subtype"]), "/Form");
  EXPECT_TRUE(images[0].contains("/Resources"));

  // A file newer than the export's version.
  PdfExportOptions old = untagged();
  // Only the target version is lowered; the image is the one that was just exported without error.
  old.standards.version = PdfVersion::Pdf14;
  auto result = write_pdf(with_images({image}), old);
  ASSERT_FALSE(result);
  const auto& error = result.error()[0];
  EXPECT_EQ(std::string(error.message.view()), "the version of the PDF is too high");
  ASSERT_EQ(error.hints.size(), 3u);
  EXPECT_EQ(std::string(error.hints[0].text.view()),
            "the current export target is PDF 1.4, while the PDF has version PDF 1.7");
}

// A file of the given objects (the first the catalog), numbered from 1,
// with its cross-reference table.
std::vector<std::uint8_t> pdf_of(const std::vector<std::string>& objects) {
  std::string out = "%PDF-1.5\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // The offset is taken before the object is appended and counts from the start of the file. The
    // header has 9 bytes, so object 1 is at 9.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = out.size();
  // Entry 0 heads the list of free objects, so the table has one entry more than there are
  // objects.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    const std::string number = std::to_string(offset);
    // Each entry must be exactly 20 bytes, as readers find entries by multiplying: ten digits,
    // padded with zeros (9 becomes 0000000009), and ten more characters up to the line end.
    out += std::string(10 - number.size(), '0') + number + " 00000 n \n";
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return {out.begin(), out.end()};
}

// A file of `pages` pages whose contents compress well, all sharing one
// picture that does not.
std::vector<std::uint8_t> shared_picture_pdf(int pages) {
  // 200 by 100 pixels of three bytes are 60,000 bytes, matching the /Length and the dimensions in
  // the dictionary below.
  std::string picture(60'000, '\0');
  std::uint32_t state = 1;
  for (char& c : picture) {
    // A generator with a fixed start and unsigned wrap-around, so every call makes the same
    // picture. The byte is taken from the top because the low bits of such a generator repeat
    // after short periods.
    state = state * 1'103'515'245u + 12'345u;
    c = static_cast<char>(state >> 24);
  }
  std::string drawing;
  // 4,000 lines of 18 bytes make 72,000 bytes that deflate shrinks to very little, so a page whose
  // contents were written decoded would stand out in the output size.
  for (int i = 0; i < 4'000; ++i) drawing += "0 0 m 100 100 l S\n";
  const std::string contents = deflate({reinterpret_cast<const std::uint8_t*>(drawing.data()), drawing.size()});
  // The position in this list sets the object number. The second place is held by an empty string
  // until the page references are known, and the picture is object 3.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "",
                                      "<< /Type /XObject /Subtype /Image /Width 200 /Height 100 /ColorSpace "
                                      "/DeviceRGB /BitsPerComponent 8 /Length 60000 >>\nstream\n" +
                                          picture + "\nendstream"};
  std::string kids;
  // Each page takes two numbers: page 0 is object 4 with contents 5, page 1 is object 6 with
  // contents 7. The order of the two appends must agree with these formulas, or the references
  // point at the wrong objects.
  for (int i = 0; i < pages; ++i) {
    kids += std::to_string(4 + 2 * i) + " 0 R ";
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(5 + 2 * i) +
                      " 0 R /Resources << /XObject << /P 3 0 R >> >> >>");
    objects.push_back("<< /Length " + std::to_string(contents.size()) + " /Filter /FlateDecode >>\nstream\n" +
                      contents + "\nendstream");
  }
  objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>";
  return pdf_of(objects);
}

TEST(Images, PlacedPdfPagesStaySmall) {
  // Each page's contents once came out decoded and the shared picture
  // once per page: sixty times the file.
  constexpr int kPages = 60;
  const std::vector<std::uint8_t> input = shared_picture_pdf(kPages);
  auto opened = visualize::PdfDocument::create(Bytes::copy_from(input));
  ASSERT_TRUE(opened);
  layout::PagedDocument document;
  for (int i = 0; i < kPages; ++i) {
    auto page = visualize::PdfImage::create(*opened, static_cast<std::size_t>(i));
    ASSERT_TRUE(page);
    document.pages.push_back(testing::page_of({{Point{Abs::pt(20), Abs::pt(20)},
                                                visualize::image_item(visualize::Image::new_impl(*page, std::nullopt, {}),
                                                                      Size{Abs::pt(120), Abs::pt(120)},
                                                                      Span::detached())}}));
  }
  const std::vector<std::uint8_t> output = export_ok(document, untagged());
  // A picture for every page would take 60 * 60,000 = 3,600,000 bytes, and decoded contents 60 *
  // 72,000 = 4,320,000. Either one goes far beyond twice the input, while ordinary overhead of the
  // outer file fits.
  EXPECT_LT(output.size(), 2 * input.size());
  // The picture is written once, for every page's form.
  const std::string text(output.begin(), output.end());
  std::size_t pictures = 0;
  // Counts in the raw bytes. That works because an image is a stream object, which cannot be
  // packed into a compressed object stream, so its dictionary stays readable. Searching on from
  // one past the last match ends the loop.
  for (std::size_t at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1)) {
    ++pictures;
  }
  EXPECT_EQ(pictures, 1u);
}

TEST(Images, PagesOfOneFileShareItsObjectsWhicheverReaderOpenedThem) {
  // Two threads that first load a file at once each open a reader of it,
  // and pages of the file then hold either: its picture is written once.
  const std::vector<std::uint8_t> input = shared_picture_pdf(2);
  std::vector<visualize::PdfDocument> opened;
  layout::PagedDocument document;
  for (std::size_t i = 0; i < 2; ++i) {
    // Nothing left in the memo: the file is opened afresh.
    utils::evict(0);
    auto file = visualize::PdfDocument::create(Bytes::copy_from(input));
    ASSERT_TRUE(file);
    // Keeps both documents until the end, so that their readers can be compared after the loop.
    opened.push_back(*file);
    // The counter also picks the page: page 0 comes through the first reader and page 1 through
    // the second.
    auto page = visualize::PdfImage::create(*file, i);
    ASSERT_TRUE(page);
    document.pages.push_back(testing::page_of(
        {{Point{Abs::pt(20), Abs::pt(20)}, visualize::image_item(visualize::Image::new_impl(*page, std::nullopt, {}),
                                                                 Size{Abs::pt(120), Abs::pt(120)}, Span::detached())}}));
  }
  // The condition the test rests on. With one reader for both pages, a single picture would prove
  // nothing about sharing between readers.
  ASSERT_NE(opened[0].inner().reader_document, opened[1].inner().reader_document);
  const std::string text = testing::as_text(export_ok(document, untagged()));
  std::size_t pictures = 0;
  for (std::size_t at = text.find("/Subtype /Image"); at != std::string::npos; at = text.find("/Subtype /Image", at + 1)) {
    ++pictures;
  }
  EXPECT_EQ(pictures, 1u);
}

TEST(Images, PlacedPdfPagesLoseExternalStreamData) {
  // A picture and the page's contents that name data in files of the
  // reader's machine, beside data of their own.
  const std::string drawing = "q 100 0 0 100 0 0 cm /P Do Q";
  // Both streams also carry their own data, one byte for the picture and the drawing for the
  // contents, so the external keys can be dropped without leaving a stream empty.
  const std::vector<std::uint8_t> input = pdf_of({
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
      "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 "
      "/F (/etc/passwd) /FFilter /ASCIIHexDecode /FDecodeParms << /Columns 1 >> /Length 1 >>\nstream\n\x80\nendstream",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R /Resources << /XObject << /P 3 0 R >> >> >>",
      "<< /F << /FS /URL /F (http://example.com/c) >> /FFilter [/ASCIIHexDecode] /Length " +
          std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream",
  });
  auto opened = visualize::PdfDocument::create(Bytes::copy_from(input));
  ASSERT_TRUE(opened);
  auto page = visualize::PdfImage::create(*opened, 0);
  ASSERT_TRUE(page);
  auto read = read_back(export_ok(with_images({visualize::Image::new_impl(*page, std::nullopt, {})}), untagged()));
  const auto forms = page_images(read);
  ASSERT_EQ(forms.size(), 1u);
  // The picture is not in the page's own resources but in those of the form, one level further
  // down.
  const auto pictures = read.resolve(read.resolve(forms[0]["/Resources"])["/XObject"]);
  ASSERT_EQ(pictures.size(), 1u);
  const auto picture = read.resolve(pictures.begin().value());
  EXPECT_EQ(text_of(picture["/Subtype"]), "/Image");
  EXPECT_EQ(picture["/Width"].get<int>(), 1);
  // The form and the picture are checked alike, since the page's contents become the form's stream
  // and either could carry the keys over.
  for (const nlohmann::json& stream : {forms[0], picture}) {
    for (const char* key : {"/F", "/FFilter", "/FDecodeParms"}) EXPECT_FALSE(stream.contains(key)) << key;
  }
}

TEST(Images, PdfPageFailuresAreToldApart) {
  layout::PagedDocument one;
  one.pages.push_back(testing::page_of({}));
  auto opened = visualize::PdfDocument::create(Bytes::copy_from(export_ok(one, untagged())));
  ASSERT_TRUE(opened);
  struct Case {
    bool reader;
    std::size_t page;
    EmbeddedPdfError::Kind kind;
    std::string message;
  };
  const Case cases[] = {
      {true, 3, EmbeddedPdfError::Kind::PageOutOfRange, "invalid page number for PDF file"},
      {false, 0, EmbeddedPdfError::Kind::Corrupt, "the PDF could not be read because it is damaged"},
  };
  for (const Case& c : cases) {
    // Both cases use the bytes of the same sound one-page file. Only page 0 exists, so index 3 is
    // out of range; the second case asks for a valid page but leaves the reader unset, and that
    // alone makes the file count as damaged.
    auto pdf = std::make_shared<EmbeddedPdf>();
    pdf->bytes = opened->bytes();
    if (c.reader) pdf->reader = opened->inner().reader_document;
    Document writer(WriterSettings{});
    Surface& surface = writer.start_page(PageSettings{100, 100, std::nullopt, std::nullopt});
    // Drawing returns no error. The failure shows only when the document is finished, which
    // consumes the writer.
    surface.draw_pdf_page(pdf, c.page, 50, 50);
    writer.finish_page();
    auto finished = std::move(writer).finish();
    ASSERT_FALSE(finished);
    // The writer's error is a variant, so the kind of failure is first picked out by type and then
    // compared.
    const auto* error = std::get_if<EmbeddedPdfError>(&finished.error());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->kind, c.kind);
    // A fresh writer for the context that turns the error into a message, as the first one was
    // moved from.
    Document other(WriterSettings{});
    layout::PagedDocument document;
    PdfExportOptions options;
    ExportCtx ctx(other, document, options);
    EXPECT_EQ(std::string(convert_writer_error(*error, ctx)[0].message.view()), c.message);
  }
}

}  // namespace image_test
}  // namespace selvo::pdf
