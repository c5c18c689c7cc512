// Figures, captions, footnotes and outlines through their paged rules:
// small documents laid out into pages until introspection settles,
// compared with a golden dump; and the replacement content of the rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/introspection/tag_elem.hpp"
#include "selvo/library/elements/layout/h_elem.hpp"
#include "selvo/library/elements/layout/hide_elem.hpp"
#include "selvo/library/elements/layout/place_elem.hpp"
#include "selvo/library/elements/model/figure_caption.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/outline_elem.hpp"
#include "selvo/library/elements/pdf/pdf_marker_tag.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "support/pages_fixture.hpp"
#include "support/paged_fixture.hpp"

namespace selvo::layout::testing {
namespace model_rules_test {

namespace md = library::model;
using library::layout::PageElem;

// Packs a heading with just a body, so its remaining fields stay unset and the outline case shows
// what the paged rules make of a plain heading. The element is local and is moved into the
// content.
Content heading(const std::string& body) {
  md::HeadingElem elem{};
  elem.body = text(body);
  return Content::pack(std::move(elem));
}

// The outer optional of `placement` tells whether the field is set at all, and the inner one is
// the field's own value. Passing nullopt therefore leaves the element's field untouched, while an
// engaged argument is stored as it is. The body is a block 40pt high and 20pt wide, so a caption
// above it and one below it give different positions in the dump.
Content figure(std::optional<library::OuterVAlignment> position,
               std::optional<std::optional<Smart<library::VAlignment>>> placement = std::nullopt) {
  md::FigureCaption caption{};
  caption.body = text("Caption");
  if (position) caption.position = *position;
  md::FigureElem elem{};
  elem.body = blk("f:40:20");
  elem.caption = std::optional<Content>(Content::pack(std::move(caption)));
  if (placement) elem.placement = *placement;
  return Content::pack(std::move(elem));
}

Content footnote(const std::string& note) {
  return Content::pack(md::FootnoteElem{{}, library::FootnoteBody(text(note))});
}

TEST(RulesGolden, FiguresFootnotesAndOutlines) {
  struct DocCase {
    std::string name;
    Content content;
  };
  const std::vector<DocCase> cases = {
      {"a figure with its caption below", figure(std::nullopt)},
      {"a figure with its caption above", figure(library::OuterVAlignment::Top)},
      {"a figure floating to the top of the page",
       seq({par("a:2:10"), figure(std::nullopt, std::optional<Smart<library::VAlignment>>(
                                                    Smart<library::VAlignment>(library::VAlignment::Top)))})},
      {"an outline lists a hidden heading",
       seq({Content::pack(md::OutlineElem{}), Content::pack(el::HideElem{heading("Hidden"), false}),
            heading("Shown")})},
      {"a footnote: its marker in the text, its entry at the bottom",
       seq({text("Text"), footnote("Note")})},
  };
  // The sections are appended in the order of `cases` under the case's name, so renaming or moving
  // a case changes the golden file too.
  std::string out;
  for (const DocCase& c : cases) {
    // A new Pages for each case keeps the styles written for one document out of the next.
    Pages pages(&realize_paged);
    set_inline_layouter(&kTaggedTextLines);
    // The page styles have to be in place before `converge`, which lays the document out with
    // them.
    small_pages(pages.styles());
    // The outline stands before the headings it lists, so what it shows depends on content that
    // comes after it. That is why the settled document is dumped and not the result of a first
    // pass.
    auto [document, passes] = pages.converge(c.content);
    out += "## " + c.name + "\n" + describe_pages(document);
  }
  expect_golden("rules_model.txt", out);
}

TEST(ModelRules, AParentScopedFigureMustFloat) {
  Paged paged;
  md::FigureElem elem{};
  elem.body = blk("f:40:20");
  elem.scope = library::PlacementScope::Parent;
  // `elem` is packed as a copy, so the same element can be given a placement below and applied
  // again. At this point it has a parent scope and no placement, which the rule refuses.
  auto result = paged.apply(Content::pack(elem));
  // Stops the test on success, since the error may only be read from a failed result.
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().front().message.str(), "parent-scoped placement is only available for floating figures");
  ASSERT_EQ(result.error().front().hints.size(), 1u);

  // An engaged optional that holds auto is not the same as an empty one: it makes the figure float
  // and leaves the side of the page open. The rule then answers with a place element that floats,
  // keeps the auto alignment and carries the parent scope on.
  elem.placement = std::optional<Smart<library::VAlignment>>(Smart<library::VAlignment>());
  auto placed = paged.apply(Content::pack(elem));
  ASSERT_TRUE(placed);
  const auto* place = placed->to_packed<el::PlaceElem>();
  ASSERT_NE(place, nullptr);
  EXPECT_TRUE((*place)->alignment.get().is_auto());
  EXPECT_TRUE((*place)->float_.get());
  EXPECT_EQ((*place)->scope.get(), library::PlacementScope::Parent);
}

TEST(ModelRules, FootnotesAreTaggedLabels) {
  Paged paged;
  // The footnote gets a location before the rule is applied to it. The number 41 is arbitrary
  // here, as no check below reads it.
  const Content note = footnote("Note").located(Location(41));
  auto marker = paged.apply(note);
  ASSERT_TRUE(marker);
  const auto* parts = marker->to_packed<library::foundations::SequenceElem>();
  ASSERT_NE(parts, nullptr);
  // The count is asserted before the children are indexed. Their order matters as well: the
  // horizontal spacing comes first, then the tagged marker.
  ASSERT_EQ((*parts)->children.size(), 2u);
  EXPECT_TRUE((*parts)->children[0].is<el::HElem>());
  const auto* tag = (*parts)->children[1].to_packed<library::pdf::PdfMarkerTag>();
  ASSERT_NE(tag, nullptr);
  // The tag of kind label wraps the superscript, so the tag is the outer element and the raised
  // number its body.
  EXPECT_EQ((*tag)->kind, library::PdfMarkerKind::of(library::PdfMarkerKind::Variant::Label));
  EXPECT_TRUE((*tag)->body.is<library::text::SuperElem>());
}

}  // namespace model_rules_test
}  // namespace selvo::layout::testing
