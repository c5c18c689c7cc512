// Tagged documents under PDF/UA-1: images need a description, links PDF
// 1.5 and a description, headers and footers PDF 1.7.

#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "support/export.hpp"
#include "tags/corpus.hpp"

namespace selvo::pdf {
namespace standards_corpus_test {

using namespace selvo::library;
using namespace tagtest;

// The image carries this position so that the missing description error can be checked to point
// back at it. The other failing cases leave the position out and so expect a detached span.
const Span kImageAt = Span::from_raw((std::uint64_t{4} << 48) | 21);

// A titled page with a described or undescribed link, a header, or an
// image without a description.
enum class Drawn : std::uint8_t { DescribedLink, BareLink, Header, BareImage };

// Builds a new document on each call, with one drawn item wrapped in the element that gives it its
// tag. PDF/UA-1 requires a document title, so each drawing gets one and the drawn item is left to
// decide the outcome.
selvo::layout::PagedDocument drawn_for_standards(Drawn drawn) {
  DocBuilder b;
  if (drawn == Drawn::BareImage) {
    visualize::ImageElem image{.source = ImageSource{DataSource(Bytes()), Loaded{}}};
    b.wrap(b.locate(Content::pack(std::move(image)).spanned(kImageAt)), [&] { b.rect(80, 60); });
  } else if (drawn == Drawn::Header) {
    library::pdf::ArtifactElem header;
    header.kind = ArtifactKind::Header;
    b.wrap(b.make(std::move(header)), [&] { b.text("Running head"); });
  } else {
    model::LinkMarker link;
    // Both link cases share the rest of this branch, so the description is their only difference.
    if (drawn == Drawn::DescribedLink) link.alt = Str("the example site");
    b.wrap(b.make(model::ParElem{}), [&] {
      b.wrap(b.make(std::move(link)), [&] {
        // The link area goes inside the same link marker as its text, so one element covers both
        // the annotation and the words.
        b.place(FrameItem(LinkItem{selvo::layout::link_payload(Destination(*Url::from_str(Str("https://a.example")))),
                                   Size{Abs::pt(60), Abs::pt(12)}}),
                0);
        b.text("a link");
      });
    });
  }
  selvo::layout::PagedDocument document = b.finish();
  document.info.title = Str("Drawn");
  return document;
}

struct StandardCase {
  Drawn drawn;
  std::vector<PdfStandard> standards;
  std::string message;  // empty: exports cleanly
  std::vector<std::string> hints;
  Span position = Span::detached();
};

TEST(DrawnItems, ImagesAnnotationsAndHeadersUnderPdfUa) {
  using S = PdfStandard;
  // Most drawings appear both failing and passing, which pins the rule to one condition. The
  // described link fails with PDF 1.4 and passes with PDF 1.5, both under UA-1; the header passes
  // with PDF 1.4 once UA-1 is gone.
  const StandardCase cases[] = {
      {Drawn::DescribedLink, {S::Pdf14, S::Ua1},
       "PDF/UA-1 error: links and other annotations cannot be navigated accessibly in PDF 1.4 files",
       {"select a version between PDF 1.5 and PDF 1.7"}},
      {Drawn::BareLink, {S::Ua1}, "PDF/UA-1 error: missing annotation alt text", {"please report this as a bug"}},
      {Drawn::Header, {S::Pdf14, S::Ua1}, "PDF/UA-1 error: headers and footers cannot be made accessible in PDF 1.4 files",
       {"set the version to PDF 1.7"}},
      {Drawn::BareImage, {S::A2b, S::Ua1}, "PDF/UA-1 error: missing alt text",
       {"make sure your images and equations have alt text"}, kImageAt},
      {Drawn::BareImage, {S::A2b}, "", {}},
      {Drawn::DescribedLink, {S::Pdf15, S::Ua1}, "", {}},
      {Drawn::DescribedLink, {S::A2b, S::Ua1}, "", {}},
      {Drawn::BareLink, {S::A2b}, "", {}},
      {Drawn::Header, {S::A2b, S::Ua1}, "", {}},
      {Drawn::Header, {S::Pdf14}, "", {}},
  };
  for (const StandardCase& c : cases) {
    const selvo::layout::PagedDocument document = drawn_for_standards(c.drawn);
    const PdfExportOptions options = testing::under_standards(c.standards);
    if (c.message.empty()) {
      testing::export_ok(document, options);
      continue;
    }
    const auto result = write_pdf(document, options);
    // The assertions leave the whole test at the first failure, since the lines below read the
    // error list and its first entry. Asking for exactly one error also catches a second complaint
    // about the same item.
    ASSERT_FALSE(result) << c.message;
    ASSERT_EQ(result.error().size(), 1u) << std::string(result.error()[0].message.view());
    EXPECT_EQ(std::string(result.error()[0].message.view()), c.message);
    std::vector<std::string> hints;
    for (const Hint& hint : result.error()[0].hints) hints.emplace_back(hint.text.view());
    // Compares the hints as a list, so a missing, extra or reordered hint fails too.
    EXPECT_EQ(hints, c.hints) << c.message;
    EXPECT_EQ(result.error()[0].location.span, c.position) << c.message;
  }
}

}  // namespace standards_corpus_test
}  // namespace selvo::pdf
