// The tag-tree corpus of drawn items other than text and shapes: images in
// their figures, link annotations in their links and tiling cells.

#include "selvo/layout/blocks.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/link_marker.hpp"
#include "selvo/library/elements/model/par_elem.hpp"
#include "selvo/library/elements/pdf/artifact_elem.hpp"
#include "selvo/library/elements/visualize/image_elem.hpp"
#include "support/export.hpp"
#include "support/images.hpp"
#include "support/tiling.hpp"
#include "tags/corpus.hpp"

namespace selvo::pdf {
namespace drawn_corpus_test {

using namespace selvo::library;
using namespace tagtest;

FrameItem link_to(std::string_view url, double width) {
  return FrameItem(LinkItem{selvo::layout::link_payload(Destination(*Url::from_str(Str(url)))),
                            Size{Abs::pt(width), Abs::pt(12)}});
}

FrameItem photo(double width, double height) {
  const auto samples = testing::photo_samples(16, 12, 3, 7);
  const auto raster = testing::decode_raster(testing::encode_image(samples, 16, 12, 3, ".png"),
                                             visualize::ExchangeFormat::Png);
  return FrameItem(visualize::image_item(testing::raster_image(raster), Size{Abs::pt(width), Abs::pt(height)},
                                         Span::detached()));
}

// A square cell with a smaller square in it.
Tiling dots() {
  Frame cell = Frame::hard(Size{Abs::pt(10), Abs::pt(10)});
  cell.push(Point{Abs::pt(3), Abs::pt(3)}, shape_item(Shape{RectGeometry{Size{Abs::pt(4), Abs::pt(4)}},
                                                             Paint(ProcessColor::luma(0)), FillRule::NonZero,
                                                             std::nullopt}));
  return testing::tiling_of(std::move(cell), Length::from_abs(Abs::pt(2)));
}

FrameItem tiled_rect(const Tiling& tiling) {
  return FrameItem(shape_item(Shape{RectGeometry{Size{Abs::pt(120), Abs::pt(30)}}, Paint(tiling),
                                    FillRule::NonZero, std::nullopt}));
}

// A figure holding an image, a link broken over two lines, and a shape
// filled with a tiling.
selvo::layout::PagedDocument drawn_items(DocBuilder& b) {
  b.wrap(b.make(model::FigureElem{}), [&] {
    visualize::ImageElem image{.source = ImageSource{DataSource(Bytes()), Loaded{}}};
    image.alt = std::optional<Str>(Str("A photograph"));
    b.wrap(b.make(std::move(image)), [&] { b.place(photo(80, 60), 60); });
    b.wrap(b.make(model::FigureCaption{}), [&] { b.text("Figure 1: A photograph"); });
  });
  b.wrap(b.make(model::ParElem{}), [&] {
    b.text("See");
    model::LinkMarker marker;
    marker.alt = std::optional<Str>(Str("The project's site"));
    b.wrap(b.make(std::move(marker)), [&] {
      b.place(link_to("https://a.example", 60), 0);
      b.text("the first line of the link");
      b.place(link_to("https://a.example", 40), 0);
      b.text("and its second");
    });
  });
  b.place(tiled_rect(dots()), 30);
  return b.finish();
}

// A tiling whose cell is filled with another tiling.
selvo::layout::PagedDocument nested_tilings(DocBuilder& b) {
  Frame cell = Frame::hard(Size{Abs::pt(30), Abs::pt(30)});
  cell.push(Point{}, shape_item(Shape{RectGeometry{Size{Abs::pt(20), Abs::pt(20)}}, Paint(dots()), FillRule::NonZero,
                                      std::nullopt}));
  b.place(tiled_rect(testing::tiling_of(std::move(cell), Length::zero())), 30);
  return b.finish();
}

std::size_t occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The outer cell is one background artifact bounded by the cell; the inner
// cell, drawn inside it, has none of its own. The shape the tiling fills is
// a layout artifact of the page.
TEST(DrawnItems, TilingCellIsOneBoundedArtifact) {
  DocBuilder b;
  PdfExportOptions options;
  options.readable_output = true;
  const std::vector<std::uint8_t> bytes = testing::export_ok(nested_tilings(b), options);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(occurrences(text, "/Artifact <</Type /Background /BBox [0 0 30 30]>> BDC"), 1u);
  EXPECT_EQ(occurrences(text, "/Artifact <</Type /Layout>> BDC"), 1u);
  EXPECT_EQ(occurrences(text, "/Artifact"), 2u);
}

// Pages of headings and paragraphs (one going on over each page break,
// which takes its language from its first run and marks runs in another
// language with theirs), headers as pagination artifacts, links in their
// link groups, and a figure with an image on every fifth page.
selvo::layout::PagedDocument tagged_pages(DocBuilder& b) {
  const Locale german{*Lang::from_code("de"), std::nullopt};
  const Content first = b.make(model::ParElem{});
  b.start(first);
  Content open = first;
  for (int page = 0; page < 20; ++page) {
    b.text_in(page % 2 == 0 ? german : Locale{}, "continued " + std::to_string(page));
    b.end(open);
    b.wrap(heading(b, 1, "Page"), [&] { b.text("Page " + std::to_string(page)); });
    b.wrap(b.make(model::ParElem{}), [&] {
      b.text("See");
      model::LinkMarker marker;
      marker.alt = std::optional<Str>(Str("The site"));
      b.wrap(b.make(std::move(marker)), [&] {
        b.place(link_to("https://a.example/" + std::to_string(page % 4), 60), 0);
        b.text("the site of page " + std::to_string(page));
      });
    });
    if (page % 5 == 2) {
      b.wrap(b.make(model::FigureElem{}), [&] {
        visualize::ImageElem image{.source = ImageSource{DataSource(Bytes()), Loaded{}}};
        image.alt = std::optional<Str>(Str("A photograph"));
        b.wrap(b.make(std::move(image)), [&] { b.place(photo(40, 30), 30); });
      });
    }
    b.rect(100, 2);
    open = b.make(model::ParElem{});
    b.start(open);
    b.text_in(page % 3 == 0 ? german : Locale{}, "goes on");
    b.new_page();
    library::pdf::ArtifactElem header;
    header.kind = ArtifactKind::Header;
    b.wrap(b.make(std::move(header)), [&] { b.text("Header " + std::to_string(page)); });
  }
  b.text("the end");
  b.end(open);
  selvo::layout::PagedDocument document = b.finish();
  document.info.title = Str("Pages");
  return document;
}

// Tagged pages are drawn on the pool and their tags decided in page
// order: the file is the same with any number of threads.
TEST(DrawnItems, TaggedPagesGiveTheSameBytesWithAnyNumberOfThreads) {
  testing::expect_same_bytes_at_any_thread_count(
      [] {
        DocBuilder b;
        return tagged_pages(b);
      },
      [](const std::string& text) {
        EXPECT_NE(text.find("/Lang (de)>> BDC"), std::string::npos);
        EXPECT_NE(text.find("/Artifact <</Type /Pagination /Subtype /Header>> BDC"), std::string::npos);
      });
}

}  // namespace drawn_corpus_test

const std::vector<tagtest::Case>& tagtest::drawn_cases() {
  using namespace drawn_corpus_test;
  static const std::vector<Case> cases = {
      // Two annotations for the two areas of the link; under PDF/UA-1 one
      // annotation covers both.
      {"drawn_items", false, drawn_items},
      {"drawn_items_ua", true, drawn_items},
      {"nested_links", false, [](DocBuilder& b) {
         // The page keeps each link's annotations together, the links in
         // the order first met: the outer link's two areas come first.
         b.wrap(b.make(model::ParElem{}), [&] {
           b.wrap(b.make(model::LinkMarker{}), [&] {
             b.place(link_to("https://outer.example", 60), 0);
             b.text("outer");
             b.wrap(b.make(model::LinkMarker{}), [&] {
               b.place(link_to("https://inner.example", 60), 0);
               b.text("inner");
             });
             b.place(link_to("https://outer.example", 60), 0);
             b.text("outer again");
           });
         });
         return b.finish();
       }},
      {"link_in_artifact_ua", true, [](DocBuilder& b) {
         library::pdf::ArtifactElem header;
         header.kind = ArtifactKind::Header;
         b.wrap(b.make(std::move(header)), [&] {
           b.wrap(b.make(model::LinkMarker{}), [&] {
             b.place(link_to("https://a.example", 60), 0);
             b.text("a link in the header");
           });
         });
         return b.finish();
       }},
      {"link_without_link_tag", false, [](DocBuilder& b) {
         par(b, "text");
         b.place(link_to("https://a.example", 60), 12);
         return b.finish();
       }},
      {"link_in_tiling_ua", true, [](DocBuilder& b) {
         Frame cell = Frame::hard(Size{Abs::pt(10), Abs::pt(10)});
         cell.push(Point{}, link_to("https://a.example", 10));
         b.place(tiled_rect(testing::tiling_of(std::move(cell), Length::zero())), 30);
         return b.finish();
       }},
      {"nested_tilings", false, nested_tilings},
  };
  return cases;
}

}  // namespace selvo::pdf
