// References, citations and bibliographies through their paged rules:
// small documents laid out until introspection settles, compared with a
// golden dump; and the replacement content of the citation style's light
// and indented text.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "selvo/layout/rules.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/csl_indent_elem.hpp"
#include "selvo/library/elements/model/csl_light_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/parbreak_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/numbering.hpp"
#include "selvo/library/text/settings.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "support/pages_fixture.hpp"
#include "support/paged_fixture.hpp"
#include "engine_fixture.hpp"

namespace selvo::layout::testing {
namespace citation_rules_test {

namespace md = library::model;
using library::Numbering;
using library::layout::PageElem;

// Takes the content by value, so the label lands on this copy and the result can be nested
// straight into a sequence. The name has to form a valid label, because the value is taken without
// a fallback.
Content labelled(Content content, std::string_view name) {
  content.set_label(library::Label::construct(name).value());
  return content;
}

Content numbered_heading(const std::string& body) {
  md::HeadingElem elem{};
  elem.body = text(body);
  // The field's own type is an optional numbering, so "set to no numbering" and "never set" are
  // different states. The unnumbered heading case builds its element directly and leaves this
  // field unset.
  elem.numbering.set(std::optional<Numbering>(Numbering::pattern("1.")));
  return Content::pack(std::move(elem));
}

Content figure() {
  md::FigureElem elem{};
  elem.body = blk("f:40:20");
  return Content::pack(std::move(elem));
}

Content footnote(const std::string& note) {
  // The empty first initializer fills the part of the aggregate that precedes the body, and the
  // body itself has to be wrapped as a FootnoteBody.
  return Content::pack(md::FootnoteElem{{}, library::FootnoteBody(text(note))});
}

Content ref(std::string_view target, std::optional<library::RefForm> form = {}) {
  md::RefElem elem{.target = library::Label::construct(target).value()};
  // Without a form the field stays unset instead of receiving a value here, so plain references
  // exercise whatever the element falls back to.
  if (form) elem.form.set(*form);
  return Content::pack(std::move(elem));
}

// The errors that realization put off until the document settled, with
// their hints.
std::string describe_delayed(const library::Sink& sink) {
  // An empty sink gives an empty string, so a case that succeeds adds nothing after its pages. One
  // error m with one hint h gives "error: m", then "hint: h" indented by two spaces on the next
  // line.
  std::string out;
  for (const library::SourceDiagnostic& diag : sink.delayed()) {
    out += "error: " + diag.message.str() + "\n";
    for (const library::Hint& hint : diag.hints) out += "  hint: " + hint.text.str() + "\n";
  }
  return out;
}

TEST(RulesGolden, References) {
  struct DocCase {
    std::string name;
    Content content;
    // Cases that leave this out run without page numbering. The failing page reference relies on
    // that, while the one to the second page turns it on.
    bool numbered_pages = false;
  };
  const std::vector<DocCase> cases = {
      {"a reference to a numbered heading",
       seq({labelled(numbered_heading("Intro"), "intro"), text("See"), ref("intro")})},
      {"a reference to a figure", seq({labelled(figure(), "fig"), ref("fig")})},
      {"a reference to a footnote shows its number again",
       seq({text("Text"), labelled(footnote("Note"), "note"), ref("note")})},
      {"a page reference to a heading on the second page",
       seq({text("See"), ref("later", library::RefForm::Page), pagebreak(),
            labelled(numbered_heading("Later"), "later")}),
       true},
      {"a page reference without page numbering fails",
       seq({labelled(numbered_heading("Intro"), "intro"), ref("intro", library::RefForm::Page)})},
      {"a reference to a label that does not exist", seq({text("See"), ref("nowhere")})},
      {"a reference to a label on two elements",
       seq({labelled(numbered_heading("A"), "twice"), labelled(numbered_heading("B"), "twice"), ref("twice")})},
      {"a reference to an unnumbered heading",
       seq({labelled(Content::pack(md::HeadingElem{.body = text("Plain")}), "plain"), ref("plain")})},
      {"a reference to an element that cannot be referenced",
       seq({labelled(Content::pack(library::visualize::RectElem{}), "box"), ref("box")})},
      {"indented and light text of a citation style",
       seq({Content::pack(md::CslIndentElem{text("inside")}), Content::pack(md::CslLightElem{text("thin")})})},
  };
  // All cases feed one string in list order, so adding, renaming or reordering a case changes the
  // golden file even when the layout is the same.
  std::string out;
  for (const DocCase& c : cases) {
    // A fresh fixture for each case keeps labels and delayed errors apart: "intro" is used in two
    // cases, and a shared sink would repeat earlier errors under later headings.
    Pages pages(&realize_paged);
    set_inline_layouter(&kTaggedTextLines);
    small_pages(pages.styles());
    // The converge call receives only the content, so page settings have to be in the fixture's
    // styles before it runs.
    if (c.numbered_pages) {
      PageElem::set_numbering(pages.styles(), std::optional<Numbering>(Numbering::pattern("1")));
    }
    // Only the document goes into the dump. The number of passes is bound because the result has
    // two parts, and a change in it alone does not affect the golden file.
    auto [document, passes] = pages.converge(c.content);
    // The errors follow the pages of the same case, so a reference that fails shows both its
    // message and what was still laid out.
    out += "## " + c.name + "\n" + describe_pages(document) + describe_delayed(pages.sink());
  }
  expect_golden("rules_citations.txt", out);
}

// ---- Citations and bibliographies ------------------------------------------------------------

constexpr std::string_view kWorks = R"(@article{netwok,
  author = {Leeson, Ada and Park, Ben},
  title = {Networks of Small Things},
  journaltitle = {Journal of Examples},
  volume = {12},
  pages = {1--10},
  date = {2019},
}
@book{folk,
  author = {Rahm, Cleo},
  title = {Folk Tales Retold},
  publisher = {Harbour Press},
  location = {Lund},
  date = {2004},
}
@misc{unused,
  title = {Never Cited},
  date = {1999},
}
)";

// A bibliography of the works above in the given style, built by the
// element's constructor as a document would call it.
Content bibliography(std::string_view style, bool full = false, bool titled = true) {
  library::testing::TestEngine t;
  std::vector<library::testing::ArgSpec> args = {
      {"", Value::from_bytes(library::Bytes(library::Str(kWorks))), 5},
      {"style", Value::from_str(library::Str(style)), 6}};
  // Optional arguments are added only when they differ from the default call. This has to happen
  // before the list is moved into the constructor's arguments.
  if (full) args.push_back({"full", Value::from_bool(true), 7});
  // An explicit none is passed to suppress the title. Leaving the argument out is the other case,
  // in which the constructor chooses the title.
  if (!titled) args.push_back({"title", Value::none(), 8});
  Args made = library::testing::make_args(std::move(args));
  DiagResult<Content> built = md::BibliographyElem::kVtable.construct(t.engine, made);
  // This check has to precede the dereference below. A failure here means the test's own setup is
  // broken, so it faults instead of reporting an expectation.
  if (!built) utils::fault("the test bibliography does not construct");
  return *built;
}

Content cite(std::string_view key, std::optional<Content> supplement = {}) {
  md::CiteElem elem{.key = library::Label::construct(key).value()};
  // Two layers are involved: an absent parameter leaves the field unset, while a given supplement
  // is wrapped in the optional that is the field's own type.
  if (supplement) elem.supplement.set(std::optional<Content>(*supplement));
  return Content::pack(std::move(elem));
}

Content space() { return Content::pack(library::text::SpaceElem{}); }

Content parbreak() { return Content::pack(md::ParbreakElem{}); }

TEST(RulesGolden, CitationsAndBibliographies) {
  struct DocCase {
    std::string name;
    Content content;
    bool right_to_left = false;
  };
  // Two adjacent citations (one group), one with a page supplement, a
  // reference that stands for a citation, and the bibliography.
  const auto document = [](std::string_view style, bool full = false) {
    return seq({text("A"), cite("netwok"), space(), cite("folk", text("p. 7")), text("."), parbreak(),
                text("B"), ref("folk"), parbreak(), bibliography(style, full)});
  };
  // The keys are chosen against the works above: "folk" is also put on a heading to collide with
  // the book, "nowhere" matches no entry, and "unused" is never cited, so only the full listing
  // asks for it.
  const std::vector<DocCase> cases = {
      {"a numeric style", document("ieee")},
      {"an author-date style listing every work", document("apa", true)},
      {"hanging indents start on the right in right-to-left text",
       seq({text("A"), cite("folk"), parbreak(), bibliography("apa")}), true},
      {"a note style", document("chicago-notes")},
      {"a bibliography without a title is its entries alone",
       seq({text("A"), cite("netwok"), parbreak(), bibliography("ieee", false, false)})},
      {"a label both in the document and a bibliography",
       seq({labelled(numbered_heading("Intro"), "folk"), ref("folk"), parbreak(), bibliography("ieee")})},
      {"a citation of a key no bibliography holds", seq({text("C"), cite("nowhere"), parbreak(), bibliography("ieee")})},
  };
  std::string out;
  for (const DocCase& c : cases) {
    Pages pages(&realize_paged);
    set_inline_layouter(&kTaggedTextLines);
    small_pages(pages.styles());
    // The direction is set on the styles of the whole document, so it reaches the bibliography's
    // entries as well as the paragraph that cites them.
    if (c.right_to_left) library::text::TextElem::set_dir(pages.styles(), library::TextDir{library::Dir::from(Side::Right)});
    auto [document, passes] = pages.converge(c.content);
    out += "## " + c.name + "\n" + describe_pages(document) + describe_delayed(pages.sink());
  }
  expect_golden("rules_bibliographies.txt", out);
}

// Applies each rule directly and inspects the content it returns, without laying out pages, so a
// failure here points at the rule and not at line or page layout.
TEST(CitationStyleRules, LightTextAndIndentedBlocks) {
  Paged paged;
  auto light = paged.apply(Content::pack(md::CslLightElem{text("thin")}));
  ASSERT_TRUE(light);
  const auto* styled = light->to_packed<library::foundations::StyledElem>();
  // The conversion gives null when the rule returned another kind of element, so the test has to
  // stop here before the pointer is used.
  ASSERT_NE(styled, nullptr);
  EXPECT_EQ((*styled)->child.plain_text(), "thin");
  // The chain is built from the returned element's styles alone, so the weight read below must
  // come from the rule and not from surrounding styles.
  const StyleChain chain((*styled)->styles);
  // The delta is an internal field, addressed by its number on the text element. The 0 passed
  // along differs from the expected -100, so a rule that sets nothing cannot pass.
  EXPECT_EQ(chain.get<std::int64_t>(library::text::TextElem::elem(),
                                    static_cast<std::uint8_t>(library::text::InternalField::WeightDelta),
                                    std::int64_t{0}),
            -100);

  auto indented = paged.apply(Content::pack(md::CslIndentElem{text("inside")}));
  ASSERT_TRUE(indented);
  const auto* pad = indented->to_packed<el::PadElem>();
  ASSERT_NE(pad, nullptr);
  // All four sides must be unset, not merely zero: the rule wraps the body in padding and leaves
  // the amounts to the pad element.
  EXPECT_FALSE((*pad)->left.is_set());
  EXPECT_FALSE((*pad)->top.is_set());
  EXPECT_FALSE((*pad)->right.is_set());
  EXPECT_FALSE((*pad)->bottom.is_set());
  EXPECT_EQ((*pad)->body.plain_text(), "inside");
}

}  // namespace citation_rules_test
}  // namespace selvo::layout::testing
