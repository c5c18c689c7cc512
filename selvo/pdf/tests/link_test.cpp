// Link annotations read back from the written file: URI actions only for
// the schemes a document may link to, places on exported pages, and the
// area a link covers under transforms.
#include <gtest/gtest.h>

#include "selvo/layout/blocks.hpp"
#include "selvo/library/layout/transform.hpp"
#include "support/export.hpp"
#include "support/readback.hpp"

namespace selvo::pdf {
namespace link_test {

using namespace selvo::library;
using testing::export_ok;
using testing::read_back;
using testing::text_of;
using testing::untagged;

TEST(Links, TargetsAndAreas) {
  struct Case {
    Destination destination;
    std::string uri;  // empty: no URI action
    bool annotation = true;
  };
  const Case cases[] = {
      {Destination(*Url::from_str(Str("https://example.org/a?b=c"))), "https://example.org/a?b=c"},
      {Destination(*Url::from_str(Str("mailto:someone@example.org"))), "mailto:someone@example.org"},
      // Scripts and local files never become actions.
      {Destination(*Url::from_str(Str("javascript:alert(1)"))), "", false},
      {Destination(*Url::from_str(Str("file:///etc/passwd"))), "", false},
      // A place on a page that is not in the file.
      {Destination(PagedPosition{7, Point{}}), "", false},
      {Destination(PagedPosition{1, Point{Abs::pt(20), Abs::pt(4)}}), ""},
  };
  for (const Case& c : cases) {
    layout::PagedDocument document;
    document.pages.push_back(testing::page_of(
        {{Point{Abs::pt(100), Abs::pt(200)}, LinkItem{layout::link_payload(c.destination), Size{Abs::pt(50), Abs::pt(10)}}}}));
    auto read = read_back(export_ok(document, untagged()));
    auto annots = read.pages()[0]["/Annots"];
    if (!c.annotation) {
      EXPECT_TRUE(annots.is_null()) << c.destination.debug();
      continue;
    }
    ASSERT_EQ(annots.size(), 1u) << c.destination.debug();
    auto annot = read.resolve(annots[0]);
    EXPECT_EQ(text_of(annot["/Subtype"]), "/Link");
    const auto& rect = annot["/Rect"];
    EXPECT_FLOAT_EQ(rect[0].get<float>(), 100);
    EXPECT_FLOAT_EQ(rect[1].get<float>(), 595 - 210);
    EXPECT_FLOAT_EQ(rect[2].get<float>(), 150);
    EXPECT_FLOAT_EQ(rect[3].get<float>(), 595 - 200);
    if (!c.uri.empty()) {
      EXPECT_EQ(text_of(annot["/A"]["/S"]), "/URI");
      EXPECT_EQ(text_of(annot["/A"]["/URI"]), c.uri);
    } else {
      // A position 4 pt from the top points at the top.
      EXPECT_EQ(text_of(annot["/Dest"][1]), "/XYZ");
      EXPECT_FLOAT_EQ(annot["/Dest"][2].get<float>(), 20);
      EXPECT_FLOAT_EQ(annot["/Dest"][3].get<float>(), 595);
    }
  }
}

TEST(Links, RotatedAreaGetsTheBoundsOfItsCorners) {
  layout::PagedDocument document;
  Frame inner = Frame::soft(Size{Abs::pt(40), Abs::pt(40)});
  inner.push(Point{}, LinkItem{layout::link_payload(Destination(*Url::from_str(Str("https://a.example")))),
                               Size{Abs::pt(40), Abs::pt(20)}});
  FrameGroup group(std::move(inner));
  group.set_transform(Transform::rotate(Angle::deg(90)));
  document.pages.push_back(testing::page_of({{Point{Abs::pt(100), Abs::pt(100)}, FrameItem(std::move(group))}}));
  auto read = read_back(export_ok(document, untagged()));
  auto rect = read.resolve(read.pages()[0]["/Annots"][0])["/Rect"];
  EXPECT_NEAR(rect[0].get<float>(), 80, 1e-3);
  EXPECT_NEAR(rect[2].get<float>(), 100, 1e-3);
  EXPECT_NEAR(rect[1].get<float>(), 595 - 140, 1e-3);
  EXPECT_NEAR(rect[3].get<float>(), 595 - 100, 1e-3);
}

}  // namespace link_test
}  // namespace selvo::pdf
