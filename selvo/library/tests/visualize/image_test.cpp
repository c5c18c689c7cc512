// The image element from its arguments to a decoded image: the format as
// given or found, the kinds' failures as diagnostics, sharing of equal
// images, and the format values with their casts.

#include "selvo/library/visualize/image.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "pdf_builder.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/visualize/image_source.hpp"

namespace selvo::library {
namespace image_test {

using syntax::RootedPath;
using syntax::VirtualPath;
using syntax::VirtualRoot;
using visualize::ImageElem;

// The length comes from the view, so zero bytes inside the data survive. The bytes are copied, so
// a temporary string may be passed.
Bytes bytes_of(std::string_view text) {
  return Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// A PNG chunk is length, type, body and checksum. The length counts the body alone, whereas the
// CRC covers type and body together, which is why the two are joined before it is computed.
std::string chunk(std::string_view type, const std::string& body) {
  // Writes the highest byte first whatever the machine's own byte order: 13 becomes 00 00 00 0d.
  const auto be32 = [](std::uint32_t value) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
    return out;
  };
  const std::string typed = std::string(type) + body;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
  return be32(static_cast<std::uint32_t>(body.size())) + typed + be32(static_cast<std::uint32_t>(crc));
}

// A 1 x 1 RGB PNG of one black pixel.
std::string make_png() {
  // The explicit length is needed because the row consists of zero bytes; without it the string
  // would end at the first one and be empty.
  const std::string row("\0\0\0\0", 4);  // the filter byte, then three samples
  // zlib uses size both ways: on entry it is the room available, on return the bytes written. The
  // buffer therefore starts at the worst case and is cut down afterwards, or the chunk would carry
  // trailing zeros.
  uLongf size = compressBound(static_cast<uLong>(row.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(row.data()),
           static_cast<uLong>(row.size()));
  packed.resize(size);
  // The signature and the header body are given with explicit lengths because the header contains
  // zero bytes that would cut a plain literal short.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", std::string("\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0", 13)) + chunk("IDAT", packed) +
         chunk("IEND", "");
}

// The start of a JPEG: enough for detection, not for decoding.
const std::string kPng = make_png();
// The space after the last hex escape matters: an escape takes in all hex digits that follow it.
const std::string kJpegStart = "\xff\xd8\xff\xe0 not really a jpeg";

// The references between the objects depend on their order: the catalogue is object 1, the page
// tree 2 and the page 3. The media box gives the 200 by 100 that the tests expect as the image
// size. The extra text becomes further catalogue entries.
std::string one_page_pdf(const std::string& catalogue_extra = "") {
  return testing::pdf_of({"<< /Type /Catalog /Pages 2 0 R " + catalogue_extra + " >>",
                          "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"});
}

// Holds an engine with its own files and warnings, so tests and table rows that create a new one
// do not see each other's. The main document lies in /img, which is where relative image paths
// start.
struct Fixture {
  testing::TestEngine t;
  FileId main = FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create("/img/main.svo")));

  Span at(std::uint64_t number) const { return Span::from_number(main, number).value(); }

  // Takes a path from the project root, unlike the sources given to image(), which may be relative
  // to the document. The file has to be stored before the image is constructed, since construction
  // already loads it.
  void file(std::string_view path, std::string_view bytes) {
    t.world.set_file(FileId::create(RootedPath(VirtualRoot::project(), *VirtualPath::create(path))),
                     bytes_of(bytes));
  }

  // image(source, named...) as the evaluator would call it.
  DiagResult<Content> image(Value source, std::vector<std::pair<const char*, Value>> named = {}) {
    // The spans tell the failures apart: 10 is the call, 20 the source and 30 any named argument.
    // An expected text ending in "@ 20" thus says the source was blamed.
    std::vector<Arg> items = {Arg{at(20), std::nullopt, {std::move(source), at(20)}}};
    for (auto& [name, value] : named) items.push_back(Arg{at(30), Str(name), {std::move(value), at(30)}});
    Args args(at(10), std::move(items));
    auto content = ImageElem::kVtable.construct(t.engine, args);
    // The evaluator places constructed content at the call.
    if (content) content->set_span(at(10));
    return content;
  }

  // "ok: <debug form>" or the described failure.
  std::string decode(Value source, std::vector<std::pair<const char*, Value>> named = {}) {
    // Construction and decoding can each fail, and both failures come back in the same textual
    // form. Loading a missing file fails in the first step, broken image data in the second. The
    // empty style chain leaves unset fields at their defaults.
    auto content = image(std::move(source), std::move(named));
    if (!content) return testing::describe(content);
    auto decoded = visualize::decode_image(*content, t.engine, StyleChain());
    if (!decoded) return testing::describe(decoded);
    return "ok: " + visualize::debug(*decoded);
  }
};

Value str(std::string_view text) { return Value::from_str(Str(text)); }
Value bytes(std::string_view text) { return Value::from_bytes(bytes_of(text)); }

TEST(ImageElem, ChoosesTheFormat) {
  // The leading spaces push the namespace so far back that detection from the bytes does not find
  // it, although the file is valid SVG once the format is known.
  const std::string late_svg = std::string(3000, ' ') + "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  struct Case {
    const char* name;
    Value source;
    std::vector<std::pair<const char*, Value>> named;
    std::string expected;
  };
  const std::string png_debug = "ok: Image { format: Raster(Exchange(Png)), width: 1.0, height: 1.0, alt: None, "
                                "scaling: Auto }";
  // An SVG without a size or view box is 100 by 100.
  const std::string svg_debug = "ok: Image { format: Vector(Svg), width: 100.0, height: 100.0, alt: None, "
                                "scaling: Auto }";
  // An explicit format is final: PNG bytes declared as jpg fail to decode instead of being
  // recognised. Without one the bytes come first and the extension is the fallback, which is how
  // late.svg loads while the same content as bare bytes does not. Gzip data is taken for a
  // compressed SVG, so it fails in the SVG parser at the source, span 20, whereas an unknown
  // format is reported at the call, span 10.
  const Case cases[] = {
      {"png bytes", bytes(kPng), {}, png_debug},
      {"a png path in capitals, found from the bytes", str("a.PNG"), {}, png_debug},
      // The bytes decide when they and the extension disagree.
      {"a .jpg path holding a png", str("png.jpg"), {}, png_debug},
      {"a .png path holding an svg", str("svg.png"), {}, svg_debug},
      {"png bytes that mention a PDF", bytes(kPng + "%PDF-"), {}, png_debug},
      {"an explicit format over other bytes", bytes(kPng), {{"format", str("jpg")}},
       "failed to decode image (*) @ 10"},
      {"a late namespace from its extension", str("late.svg"), {}, svg_debug},
      {"a late namespace in bytes", bytes(late_svg), {}, "unknown image format @ 10"},
      {"a late namespace given as svg", bytes(late_svg), {{"format", str("svg")}}, svg_debug},
      {"gzip", bytes("\x1f\x8b rest"), {}, "failed to parse SVG (file is not compressed correctly) @ 20"},
      {"bmp", bytes("BM\x36\x00\x00\x00"), {}, "unknown image format @ 10"},
      {"empty", bytes(""), {}, "unknown image format @ 10"},
      {"a truncated jpeg", bytes(kJpegStart), {}, "failed to decode image (*) @ 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture per row keeps anything loaded or warned about in one row out of the next. The
    // files are the same for all rows.
    Fixture f;
    f.file("/img/a.PNG", kPng);
    f.file("/img/png.jpg", kPng);
    f.file("/img/svg.png", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    f.file("/img/late.svg", late_svg);
    std::string got = f.decode(c.source, c.named);
    // The decoder's own description stands in for the star.
    const std::size_t open = got.find('(');
    // Keeps the text up to the opening parenthesis and from ") @" on, so "failed to decode image
    // (some reason) @ 10" becomes "failed to decode image (*) @ 10". The message and the position
    // are still compared; the library's wording is not.
    if (c.expected.find("(*)") != std::string::npos && open != std::string::npos) {
      got = got.substr(0, open + 1) + "*" + got.substr(got.find(") @"));
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ImageElem, SvgLinksRefusedWithAWarning) {
  Fixture f;
  f.file("/img/pic.png", kPng);
  // Two links to the same picture, one from the root and one relative to the SVG. The image still
  // decodes, and the single warning below belongs to the absolute link, so the relative one is
  // accepted.
  f.file("/img/linked.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                            "<image width=\"5\" height=\"5\" href=\"/img/pic.png\"/>"
                            "<image x=\"5\" width=\"5\" height=\"5\" href=\"pic.png\"/></svg>");
  EXPECT_EQ(f.decode(str("linked.svg")),
            "ok: Image { format: Vector(Svg), width: 20.0, height: 10.0, alt: None, scaling: Auto }");
  const DiagList& warnings = f.t.sink.warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message.str(),
            "failed to load linked image /img/pic.png in SVG (absolute paths are not allowed)");
}

TEST(ImageElem, RawPixelFormats) {
  struct Case {
    const char* name;
    std::string data;
    std::int64_t width;
    std::int64_t height;
    std::string expected;
  };
  // Rgb8 needs three bytes per pixel, so 2 x 2 takes 12. A width of 0 would match empty data
  // exactly and therefore needs its own refusal. In the last row each side still fits 32 bits and
  // the pixel count is just below 2^64, but three bytes per pixel go beyond it, so the size
  // calculation has to notice the overflow.
  const Case cases[] = {
      {"matching", std::string(12, '\x7f'), 2, 2,
       "ok: Image { format: Raster(Pixel(PixelFormat { encoding: Rgb8, width: 2, height: 2 })), width: 2.0, height: "
       "2.0, alt: None, scaling: Auto }"},
      // Accepted by the element, refused by decoding.
      {"short", "four", 2, 2, "pixel dimensions and pixel data do not match @ 10"},
      {"zero", "", 0, 2, "zero-sized images are not allowed @ 10"},
      {"too large", "x", 4294967295, 4294967295, "pixel dimensions are too large @ 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    Dict format;
    // The dictionary goes through the same cast as a format written by a user, so the row also
    // covers the way from the argument to the decoder.
    format.insert(Str("encoding"), str("rgb8"));
    format.insert(Str("width"), Value::from_int(c.width));
    format.insert(Str("height"), Value::from_int(c.height));
    EXPECT_EQ(f.decode(bytes(c.data), {{"format", Value::from_dict(format)}}), c.expected);
  }
}

TEST(ImageElem, PdfPages) {
  struct Case {
    const char* name;
    std::string data;
    std::int64_t page;
    std::string expected;
  };
  const std::string key(64, 'A');
  std::string encrypted = one_page_pdf();
  // The 11 is the length of "/Root 1 0 R", which is put back with the encryption entry behind it.
  // The search depends on pdf_of writing the trailer in exactly this form. The keys are filler of
  // the required 32 bytes, written as 64 hex digits.
  encrypted.replace(encrypted.find("/Root 1 0 R"), 11,
                    "/Root 1 0 R /Encrypt << /Filter /Standard /V 1 /R 2 /O <" + key + "> /U <" + key +
                        "> /P -4 >> /ID [<00112233445566778899AABBCCDDEEFF> <00112233445566778899AABBCCDDEEFF>]");
  // Pages count from 1, so page 2 of a one-page document is the first that does not exist. These
  // failures are placed at the source, and the parts after each bar are the hints, in order.
  const Case cases[] = {
      {"first page", one_page_pdf(), 1,
       "ok: Image { format: Vector(Pdf), width: 200.0, height: 100.0, alt: None, scaling: Auto }"},
      {"beyond the last page", one_page_pdf(), 2,
       "failed to load PDF (page 2 does not exist) @ 20 | the document only has 1 page"},
      {"encrypted", encrypted, 1,
       "failed to load PDF (the PDF is encrypted or password-protected) @ 20 | such PDFs are currently not "
       "supported | preprocess the PDF to remove the encryption"},
      {"damaged", "%PDF-1.4 nothing else", 1,
       "failed to load PDF (the PDF could not be loaded) @ 20 | perhaps the PDF file is malformed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    EXPECT_EQ(f.decode(bytes(c.data), {{"page", Value::from_int(c.page)}}), c.expected);
  }
}

TEST(ImageElem, OptionalContentWarns) {
  Fixture f;
  // The entry in the catalogue alone triggers the warning; the list of groups is empty. Decoding
  // still succeeds, and the warning is placed at the call, unlike the load failures, which point
  // at the source.
  EXPECT_EQ(f.decode(bytes(one_page_pdf("/OCProperties << /OCGs [] /D << >> >>"))).substr(0, 3), "ok:");
  ASSERT_EQ(f.t.sink.warnings().size(), 1u);
  EXPECT_EQ(testing::describe_diagnostics(f.t.sink.warnings()),
            "PDF contains optional content groups @ 10 | the image might display incorrectly in PDF export | "
            "preprocess the PDF to flatten or remove optional content groups");
}

TEST(ImageElem, EqualImagesAreShared) {
  Fixture f;
  const auto decode = [&](std::vector<std::pair<const char*, Value>> named) {
    auto content = f.image(bytes(kPng), std::move(named));
    // Each call constructs new content from a new copy of the bytes, so sharing cannot come from
    // the content being the same object.
    return visualize::decode_image(*content, f.t.engine, StyleChain());
  };
  auto first = decode({{"alt", str("a dot")}});
  // The page number has no meaning for a PNG and must not keep equal images apart.
  auto again = decode({{"alt", str("a dot")}, {"page", Value::from_int(2)}});
  auto other = decode({{"alt", str("another dot")}});
  ASSERT_TRUE(first && again && other);
  // Compares addresses: equal decoded images are one object in memory, not merely equal ones. A
  // different alt text is enough to get another object.
  EXPECT_EQ(&first->inner(), &again->inner());
  EXPECT_NE(&first->inner(), &other->inner());
  EXPECT_FALSE(*first == *other);
  // The PNG built above carries no density chunk, so this is the value used when the file states
  // none.
  EXPECT_EQ(first->dpi(), 72.0);
}

TEST(ImageElem, EqualityAndHashAgree) {
  Fixture f;
  const auto make = [&](std::vector<std::pair<const char*, Value>> named) {
    return f.image(bytes(kPng), std::move(named)).value();
  };
  // Two constructions with the same arguments, so that equality and the hash are tested on
  // separate objects.
  const Content plain = make({});
  const Content same = make({});
  const Content cover = make({{"fit", str("cover")}});
  const Content other_alt = make({{"alt", str("x")}});
  EXPECT_TRUE(plain == same);
  EXPECT_EQ(plain.field_hash(), same.field_hash());
  // An explicit field differs from an unset one, even when it holds the
  // default.
  for (const Content* other : {&cover, &other_alt}) {
    EXPECT_FALSE(plain == *other);
    EXPECT_NE(plain.field_hash(), other->field_hash());
  }
}

TEST(ImageElem, SynthesisRecordsTheLocale) {
  Fixture f;
  Content plain = f.image(bytes(kPng)).value();
  // Synthesis works on a copy, and the original must keep its locale unset. If the two still
  // shared their fields when the locale is written, the first check below would fail.
  Content synthesized = plain;
  ASSERT_TRUE(ImageElem::synthesize(synthesized, f.t.engine, StyleChain()).has_value());
  EXPECT_FALSE(fields_of<ImageElem>(plain).locale.has_value());
  // The style chain is empty, so the recorded locale is the default one, but it is now set.
  EXPECT_EQ(fields_of<ImageElem>(synthesized).locale, Locale{});
  // Equality and the hash both see the locale, so they never disagree.
  EXPECT_FALSE(plain == synthesized);
  EXPECT_NE(plain.field_hash(), synthesized.field_hash());
  // Synthesising another copy of the same original must reach the same result, so the outcome
  // depends on the content and styles alone.
  Content again = plain;
  ASSERT_TRUE(ImageElem::synthesize(again, f.t.engine, StyleChain()).has_value());
  EXPECT_TRUE(again == synthesized);
  EXPECT_EQ(again.field_hash(), synthesized.field_hash());
}

TEST(ImageElem, SourceReadsBackAsGiven) {
  Fixture f;
  f.file("/img/a.PNG", kPng);
  auto content = f.image(str("a.PNG"));
  ASSERT_TRUE(content.has_value());
  const ImageElem& elem = fields_of<ImageElem>(*content);
  // The field keeps both the source as written and the loaded bytes; reading it back gives the
  // path, so the data does not leak into what a document sees.
  EXPECT_EQ(repr(field_value(elem.source)), "\"a.PNG\"");
  EXPECT_EQ(elem.source.derived.data, bytes_of(kPng));
  // rfind with position 0 tests for a prefix, so the searched path after it is left open. The
  // failure comes from construction, before any decoding.
  EXPECT_EQ(testing::describe(f.image(str("missing.png"))).rfind("file not found", 0), 0u);
}

TEST(ImageFormats, Casts) {
  struct Case {
    Value value;
    std::string expected;  // the debug form or the error
  };
  // The keys are inserted out of their usual order on purpose for the read-back below, which must
  // print encoding, width, height regardless.
  Dict luma;
  luma.insert(Str("height"), Value::from_int(4));
  luma.insert(Str("encoding"), str("luma8"));
  luma.insert(Str("width"), Value::from_int(4));
  Dict extra = luma;
  extra.insert(Str("depth"), Value::from_int(8));
  Dict no_encoding;
  no_encoding.insert(Str("width"), Value::from_int(1));
  Dict negative = luma;
  negative.insert(Str("width"), Value::from_int(-1));
  // 4294967296 is 2^32, one more than an unsigned 32-bit size can hold. One less is accepted by
  // this cast, and the raw pixel test above relies on that.
  Dict huge = luma;
  huge.insert(Str("width"), Value::from_int(4294967296));
  // Names are matched exactly: "jpeg" and "PNG" are refused even though files with a .jpeg
  // extension are recognised. A wrong string lists the choices, and a wrong type adds what was
  // found. With several keys missing, encoding is the one reported.
  const Case cases[] = {
      {str("png"), "Raster(Exchange(Png))"},
      {str("webp"), "Raster(Exchange(Webp))"},
      {str("svg"), "Vector(Svg)"},
      {str("pdf"), "Vector(Pdf)"},
      {Value::from_dict(luma), "Raster(Pixel(PixelFormat { encoding: Luma8, width: 4, height: 4 }))"},
      {str("jpeg"), "expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", or \"pdf\""},
      {str("PNG"), "expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", or \"pdf\""},
      {Value::from_int(1),
       "expected \"png\", \"jpg\", \"gif\", \"webp\", dictionary, \"svg\", or \"pdf\", found integer"},
      {Value::from_dict(Dict()), "dictionary does not contain key \"encoding\""},
      {Value::from_dict(no_encoding), "dictionary does not contain key \"encoding\""},
      {Value::from_dict(extra), "unexpected key \"depth\", valid keys are \"encoding\", \"width\", and \"height\""},
      {Value::from_dict(negative), "number must be at least zero"},
      {Value::from_dict(huge), "number too large"},
  };
  for (const Case& c : cases) {
    auto cast = FromValue<visualize::ImageFormat>::cast(c.value);
    EXPECT_EQ(cast ? visualize::debug(*cast) : cast.error().message, c.expected) << c.expected;
  }
  // A pixel format reads back as the dictionary it came from, keys in order.
  auto pixel = FromValue<visualize::ImageFormat>::cast(Value::from_dict(luma));
  ASSERT_TRUE(pixel.has_value());
  EXPECT_EQ(repr(into_value(*pixel)), "(encoding: \"luma8\", width: 4, height: 4)");
  // Casting the read-back value again must give an equal format, so nothing is lost on the way out
  // and in.
  EXPECT_EQ(FromValue<visualize::ImageFormat>::cast(into_value(*pixel)).value(), *pixel);
  // The narrower types list just their own choices, while the combined format lists raster and
  // vector choices together.
  EXPECT_EQ(FromValue<visualize::VectorFormat>::cast(Value::from_int(1)).error().message,
            "expected \"svg\" or \"pdf\", found integer");
  EXPECT_EQ(FromValue<visualize::PixelFormat>::cast(Value::from_array(Array())).error().message,
            "expected dictionary, found array");
}

TEST(ImageFormats, FromExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> format;
  };
  // Both jpg and jpeg lead to the same format, and svgz counts as SVG. Matching is case-sensitive,
  // so /a.PDF gives nothing, as do a missing extension and one that is not supported. An empty
  // result is no error here; the caller has to decide the format otherwise.
  const Case cases[] = {
      {"/a.png", "Raster(Exchange(Png))"}, {"/a.jpeg", "Raster(Exchange(Jpg))"},
      {"/a.jpg", "Raster(Exchange(Jpg))"}, {"/a.gif", "Raster(Exchange(Gif))"},
      {"/a.webp", "Raster(Exchange(Webp))"}, {"/a.svgz", "Vector(Svg)"},
      {"/a.pdf", "Vector(Pdf)"},           {"/a.PDF", std::nullopt},
      {"/a", std::nullopt},                {"/a.bmp", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto format = visualize::format_from_extension(*VirtualPath::create(c.path));
    EXPECT_EQ(format ? std::optional(visualize::debug(*format)) : std::nullopt, c.format) << c.path;
  }
}

}  // namespace image_test
}  // namespace selvo::library
