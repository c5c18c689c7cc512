// PDF pages as images: the displayed size of a page from its boxes and
// rotation, missing pages, refused files, and sharing of opened documents.

#include "selvo/library/visualize/pdf_image.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdf_builder.hpp"

namespace selvo::library::visualize {
namespace pdf_image_test {

// The size comes from the view and not from a terminating zero, so an empty text gives empty Bytes
// and zero bytes inside a text survive.
Bytes bytes_of(std::string_view text) {
  return Bytes::copy_from({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

using testing::pdf_of;

// One page with the given entries (boxes, rotation).
std::string one_page(const std::string& page_entries, const std::string& pages_entries = "",
                     const std::string& catalogue_extra = "") {
  // The references rely on list order with numbering from 1: the catalogue is object 1, the page
  // tree 2 and the page 3. An object put in front would make every `n 0 R` here point at the wrong
  // one.
  return pdf_of({"<< /Type /Catalog /Pages 2 0 R " + catalogue_extra + " >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 " + pages_entries + " >>",
                 "<< /Type /Page /Parent 2 0 R " + page_entries + " >>"});
}

PdfDocument open(const std::string& pdf) {
  auto document = PdfDocument::create(bytes_of(pdf));
  if (!document) ADD_FAILURE() << "the PDF did not open";
  return *document;
}

TEST(PdfImage, DisplayedPageSizes) {
  struct Case {
    const char* name;
    std::string page;
    std::string pages;  // inherited entries
    float width;
    float height;
  };
  // The crop box counts only where it overlaps the media box: 150..300 by 50..300 against 200 x
  // 100 leaves 150..200 by 50..100, hence 50 x 50. Rotation is taken modulo 360, so -90 acts as
  // 270 and 450 as 90, and an odd number of quarter turns swaps the sides. A side of half a point
  // is raised to 1.
  const Case cases[] = {
      {"media box", "/MediaBox [0 0 200 100]", "", 200, 100},
      {"corners in any order", "/MediaBox [200 100 0 0]", "", 200, 100},
      {"crop box within", "/MediaBox [0 0 200 100] /CropBox [10 20 110 70]", "", 100, 50},
      {"crop box partly outside", "/MediaBox [0 0 200 100] /CropBox [150 50 300 300]", "", 50, 50},
      {"rotated by 90", "/MediaBox [0 0 200 100] /Rotate 90", "", 100, 200},
      {"rotated by 180", "/MediaBox [0 0 200 100] /Rotate 180", "", 200, 100},
      {"rotated by 270", "/MediaBox [0 0 200 100] /Rotate 270", "", 100, 200},
      {"rotated by -90", "/MediaBox [0 0 200 100] /Rotate -90", "", 100, 200},
      {"rotated by 450", "/MediaBox [0 0 200 100] /Rotate 450", "", 100, 200},
      {"half a point wide", "/MediaBox [0 0 0.5 100]", "", 1, 100},
      {"inherited box and rotation", "", "/MediaBox [0 0 300 400] /Rotate 90", 400, 300},
      {"A4", "/MediaBox [0 0 595.2756 841.8898]", "", 595.2756f, 841.8898f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `c.pages` lands in the page tree node, the parent of the page, so a box or rotation given
    // there reaches the page by inheritance alone.
    const PdfDocument document = open(one_page(c.page, c.pages));
    EXPECT_EQ(document.page_count(), 1u);
    auto image = PdfImage::create(document, 0);
    // Guards the dereferences below; a failure here ends the whole test, so later cases do not
    // run.
    ASSERT_TRUE(image.has_value());
    EXPECT_FLOAT_EQ(image->width(), c.width);
    EXPECT_FLOAT_EQ(image->height(), c.height);
    EXPECT_EQ(image->page_index(), 0u);
  }
}

TEST(PdfImage, PagesWithoutAreaAreRefused) {
  // Not given some paper size: a page that shows nothing cannot be placed.
  const char* cases[] = {
      "/MediaBox [0 0 200 100] /CropBox [300 300 400 400]",
      "/MediaBox [0 0 0 100]",
      "/MediaBox [0 0 0.0001 100]",
      "/MediaBox [0 0 200]",
      "",
  };
  // In turn: a crop box that misses the media box, a width of zero, a width so small that it
  // counts as zero (unlike the 0.5 above, which becomes 1), a box with three numbers instead of
  // four, and no box on the page or its parent.
  for (const char* page : cases) {
    SCOPED_TRACE(page);
    auto image = PdfImage::create(open(one_page(page)), 0);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), PdfPageError::NoSize);
  }
}

TEST(PdfImage, MissingPages) {
  const PdfDocument one = open(one_page("/MediaBox [0 0 10 10]"));
  // Page indices start at 0, so index 1 is one past the end of a document with a single page.
  EXPECT_EQ(PdfImage::create(one, 1).error(), PdfPageError::Missing);
  // A document without pages still opens; the error comes when a page is asked of it.
  const PdfDocument empty =
      open(pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}));
  EXPECT_EQ(empty.page_count(), 0u);
  EXPECT_EQ(PdfImage::create(empty, 0).error(), PdfPageError::Missing);
}

TEST(PdfImage, RefusedFiles) {
  // An encryption dictionary whose keys no empty password opens.
  const std::string key(64, 'A');
  // The encryption dictionary is the fourth object, which is what `/Encrypt 4 0 R` in the trailer
  // entries refers to. Its /O and /U strings are 64 hex digits, 32 bytes each.
  const std::string encrypted =
      pdf_of({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
              "<< /Filter /Standard /V 1 /R 2 /O <" + key + "> /U <" + key + "> /P -4 >>"},
             "/Encrypt 4 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]");
  struct Case {
    const char* name;
    std::string data;
    PdfLoadError error;
  };
  // The second case starts with a proper header, so it shows that a header alone does not make a
  // file open.
  const Case cases[] = {
      {"encrypted", encrypted, PdfLoadError::Encrypted},
      {"not a PDF", "%PDF-1.7\nthis is no PDF at all", PdfLoadError::Unreadable},
      {"empty", "", PdfLoadError::Unreadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = PdfDocument::create(bytes_of(c.data));
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(document.error(), c.error);
  }
}

TEST(PdfImage, DamagedCrossReferencesAreRebuilt) {
  std::string pdf = one_page("/MediaBox [0 0 30 40]");
  // The 10 is the length of "startxref\n", which puts `at` on the first digit of the offset.
  const std::size_t at = pdf.rfind("startxref\n") + 10;
  // Replaces the digits up to the line end, leaving the objects themselves untouched. The page can
  // then be found only by looking for the objects instead of following the offset.
  pdf.replace(at, pdf.find('\n', at) - at, "999");
  auto image = PdfImage::create(open(pdf), 0);
  ASSERT_TRUE(image.has_value());
  EXPECT_FLOAT_EQ(image->width(), 30);
}

TEST(PdfImage, OptionalContent) {
  // The group list is empty: the presence of /OCProperties in the catalogue is enough for a yes.
  EXPECT_TRUE(open(one_page("/MediaBox [0 0 1 1]", "", "/OCProperties << /OCGs [] /D << >> >>"))
                  .uses_optional_content());
  EXPECT_FALSE(open(one_page("/MediaBox [0 0 1 1]")).uses_optional_content());
}

TEST(PdfImage, OpenedOnceAndShared) {
  // Both pages inherit the 10 x 20 box; the second is turned by 90 degrees, so its displayed width
  // is 20.
  const std::string pdf = pdf_of({"<< /Type /Catalog /Pages 2 0 R >>",
                                  "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /MediaBox [0 0 10 20] >>",
                                  "<< /Type /Page /Parent 2 0 R >>", "<< /Type /Page /Parent 2 0 R /Rotate 90 >>"});
  const PdfDocument first = open(pdf);
  // A separate copy of the text, so the sharing checked next must go by content and not by the
  // address of the data.
  const PdfDocument again = open(std::string(pdf));
  EXPECT_EQ(&first.inner(), &again.inner());
  auto page1 = PdfImage::create(first, 0);
  auto page2 = PdfImage::create(again, 1);
  ASSERT_TRUE(page1 && page2);
  EXPECT_EQ(&page1->document().inner(), &page2->document().inner());
  // One document but different page indices: equality covers the page as well as the document.
  EXPECT_FALSE(*page1 == *page2);
  EXPECT_FLOAT_EQ(page2->width(), 20);
  EXPECT_TRUE(*page1 == *PdfImage::create(first, 0));
}

TEST(PdfImage, RecognisedByItsHeaderInTheFirstBytes) {
  struct Case {
    std::size_t at;
    bool pdf;
  };
  // The five bytes of "%PDF-" must end within the first 2048: starting at 2043 they fill bytes
  // 2043 to 2047, starting at 2044 the last one falls outside.
  for (const Case c : {Case{0, true}, Case{2043, true}, Case{2044, false}, Case{5000, false}}) {
    std::string data(c.at, ' ');
    // The text after the header keeps the data longer than 2048 bytes in the 2044 case, so the
    // refusal comes from the position and not from data that ends early.
    data += "%PDF-1.4\n" + std::string(10, ' ');
    EXPECT_EQ(is_pdf(bytes_of(data).as_slice()), c.pdf) << c.at;
  }
  // The shortest data accepted: the version number is not needed, but the dash is.
  EXPECT_TRUE(is_pdf(bytes_of("%PDF-").as_slice()));
  EXPECT_FALSE(is_pdf(bytes_of("%PDF").as_slice()));
}

}  // namespace pdf_image_test
}  // namespace selvo::library::visualize
