// References in a laid-out document: what each form shows for headings,
// figures, equations and footnotes, the supplements that replace the
// element's, and every error for labels that cannot be referenced; what
// synthesis records; and the citation a reference stands for.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine_fixture.hpp"
#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/math/equation_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/figure_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/model/table_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/visualize/rect_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/reference.hpp"
#include "selvo/library/model/supplement.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace references_test {

using model::CiteElem;
using model::DirectLinkElem;
using model::RefElem;
using testing::IntrospectionEngine;
using testing::TagPlacer;
using RefSupplement = Smart<std::optional<Supplement>>;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }
Label label(std::string_view name) { return Label::construct(name).value(); }

Content labelled(Content content, std::string_view name) {
  content.set_label(label(name));
  return content;
}

// The supplement as synthesis stores it in referable elements.
RefSupplement stored(std::string_view word) {
  // Three layers: Smart separates auto from a given value, the optional separates none from a
  // supplement, and the supplement is either content or a function.
  return RefSupplement(std::optional<Supplement>(Supplement(text_content(word))));
}

// Without a numbering the field stays unset, and a normal reference to the heading then fails. The
// supplement is written straight into the element, which is where a reference finds the word
// "Section".
Content heading(std::optional<std::string_view> numbering, std::optional<Content> supplement = {}) {
  model::HeadingElem fields{};
  fields.body = text_content("Intro");
  if (numbering) fields.numbering.set(std::optional<Numbering>(Numbering::pattern(*numbering)));
  fields.supplement.set(supplement ? RefSupplement(std::optional<Supplement>(Supplement(*supplement)))
                                   : stored("Section"));
  return Content::pack(std::move(fields));
}

Content equation(bool numbered) {
  math::EquationElem fields{};
  fields.block.set(true);
  if (numbered) fields.numbering.set(std::optional<Numbering>(Numbering::pattern("(1)")));
  fields.supplement.set(stored("Equation"));
  fields.body = text_content("x");
  return Content::pack(std::move(fields));
}

// The two optional layers mean different things: no argument leaves the field unset and the
// default numbers the figure, giving "Figure 1", whereas an empty inner optional sets the
// numbering to none, and a normal reference to that figure fails.
Content figure(std::optional<std::optional<Numbering>> numbering = {}) {
  model::FigureElem fields{};
  fields.body = text_content("drawing");
  fields.supplement.set(stored("Figure"));
  if (numbering) fields.numbering.set(*numbering);
  return Content::pack(std::move(fields));
}

// A numbering given here reappears on the new footnote that a reference makes; one left out stays
// unset there. Neither is an error, unlike a heading without numbering.
Content footnote(std::optional<Numbering> numbering = {}) {
  model::FootnoteElem fields{.numbering = {}, .body = FootnoteBody(text_content("note"))};
  if (numbering) fields.numbering.set(*numbering);
  return Content::pack(std::move(fields));
}

// Span 77 is attached so that failures can be checked to point at the reference. Passing
// std::nullopt as supplement leaves the field unset for the styles and defaults to fill, which
// differs from passing a supplement of none.
Content reference(std::string_view target, std::optional<RefSupplement> supplement = {},
                  std::optional<RefForm> form = {}) {
  RefElem fields{.target = label(target), .supplement = {}, .form = {}, .citation = {}, .element = {}};
  if (supplement) fields.supplement.set(*supplement);
  if (form) fields.form.set(*form);
  return Content::pack(std::move(fields)).spanned(testing::span(77));
}

// The name of the element it receives, as text: the supplement function
// of these tests.
DiagResult<Value> kind_name(Engine&, const Context&, Args& args) {
  std::string out = "of ";
  // A call without arguments, or with a first value that is not content, gives "of " alone; a
  // heading gives "of heading", which then stands in front of the number.
  if (!args.items.empty() && args.items[0].value.v.is_content()) {
    out += args.items[0].value.v.as_content().elem().name();
  }
  args.items.make_mut().clear();
  return Value::from_str(Str(out));
}
constinit const NativeFuncData kKindName{.call = &kind_name, .name = "kind-name"};

// "cite <key> supplement=... lang=..", the parts of a citation that a
// reference makes.
std::string describe_citation(const Content& content) {
  const auto* cite = content.to_packed<CiteElem>();
  if (cite == nullptr) return "not a citation";
  std::string out = "cite " + repr((*cite)->key);
  // The unset state is checked first, so "supplement none" means that the field was explicitly set
  // to none.
  if (!(*cite)->supplement.is_set()) {
    out += " supplement unset";
  } else if (!(*cite)->supplement.get()) {
    out += " supplement none";
  } else {
    out += " supplement " + (*cite)->supplement.get()->plain_text();
  }
  // No outcome below contains this text, so every citation described is also checked to leave form
  // and style unset.
  if ((*cite)->form.is_set() || (*cite)->style.is_set()) out += " with form or style";
  out += " lang " + std::string((*cite)->lang ? (*cite)->lang->as_str() : "unset");
  if ((*cite)->region) out += "-" + std::string((*cite)->region->as_str());
  // Citations from ref_realize carry a span; those from ref_make_citation and those recorded by
  // synthesis print without one.
  if (!content.span().is_detached()) out += " spanned";
  return out;
}

// "body -> element index | alt", a footnote's label, or the failure.
std::string describe_output(const DiagResult<Content>& shown, const std::vector<Content>& placed) {
  if (!shown) return testing::describe(shown);
  if (shown->is<CiteElem>()) return describe_citation(*shown);
  if (const auto* note = shown->to_packed<model::FootnoteElem>()) {
    const std::optional<Label> target = (*note)->body.as_label();
    std::string out = "footnote of " + (target ? repr(*target) : std::string("content"));
    if ((*note)->numbering.is_set()) out += " numbered";
    return out;
  }
  const auto* link = shown->to_packed<DirectLinkElem>();
  if (link == nullptr) return "not a link: " + std::string(shown->elem().name());
  std::string target = "?";
  // Turns the link's location into an index into placed, which is the number after the arrow. A
  // location that matches no element stays "?", so a link to an unknown place shows up in the
  // comparison.
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].location() == (*link)->loc) target = std::to_string(i);
  }
  // The link must have an alternative text. The two texts are printed separately because they
  // differ: the body joins supplement and number with a no-break space, the alternative text with
  // an ordinary one.
  return (*link)->body.plain_text() + " -> " + target + " | " + std::string((*link)->alt->view());
}

struct Document {
  // The elements as the placer returned them, with their locations, in the order given; outcomes
  // refer to them by index.
  std::vector<Content> placed;
  std::shared_ptr<const TagIntrospector> introspector;
};

// Every element on its page; pages 1 to 3 numbered "1" with the word page
// as supplement unless `numbered_pages` is false.
Document lay_out(std::vector<std::pair<Content, std::uint64_t>> elements, bool numbered_pages = true) {
  TagPlacer placer;
  Document out;
  for (auto& [element, page] : elements) out.placed.push_back(placer.place(std::move(element), page));
  // There are three pages whatever the elements say, so elements belong on pages 1 to 3. Without
  // numbering the default PageInfo stays, and the page form then fails.
  std::vector<PageInfo> pages(3);
  if (numbered_pages) {
    for (PageInfo& page : pages) page = PageInfo{Numbering::pattern("1"), text_content("page")};
  }
  out.introspector = placer.build(std::move(pages));
  return out;
}

Document sample_document(bool numbered_pages = true) {
  // The indices in the outcomes count from this list: intro is 0, eq 2, fig 4 and note 6.
  // Inserting an element before these shifts them, and another equation or figure ahead of eq or
  // fig could also change the numbers shown. The label "twice" sits on two elements, which gives
  // the ambiguity error.
  return lay_out({{labelled(heading("1."), "intro"), 1},
                  {labelled(heading(std::nullopt), "plain"), 1},
                  {labelled(equation(true), "eq"), 2},
                  {labelled(equation(false), "loose"), 2},
                  {labelled(figure(), "fig"), 2},
                  {labelled(figure(std::optional<Numbering>()), "bare"), 2},
                  {labelled(footnote(Numbering::pattern("a")), "note"), 3},
                  {labelled(footnote(), "plainnote"), 3},
                  {labelled(Content::pack(model::TableElem{}), "tab"), 3},
                  {labelled(Content::pack(visualize::RectElem{}), "box"), 3},
                  {labelled(text_content("one"), "twice"), 3},
                  {labelled(text_content("two"), "twice"), 3}},
                 numbered_pages);
}

TEST(Reference, WhatEachFormShows) {
  const RefSupplement none{std::optional<Supplement>()};
  const RefSupplement chapter{std::optional<Supplement>(Supplement(text_content("Chapter")))};
  const RefSupplement function{std::optional<Supplement>(Supplement(Func(kKindName)))};
  const RefSupplement pp{std::optional<Supplement>(Supplement(text_content("p.")))};
  struct Case {
    const char* name;
    Content reference;
    const char* shown;
  };
  // With a supplement of none the body is the bare number, but the alternative text still puts a
  // space in front of it, hence the two spaces after the bar. The normal form takes the number
  // from the element, the page form from its page: fig gives "Figure 1" or "page 2", both linking
  // to index 4. An unnumbered heading therefore fails in the normal form and works in the page
  // form.
  const Case cases[] = {
      {"a numbered heading: its supplement and number", reference("intro"),
       "Section\u00A01. -> 0 | Section 1."},
      {"a supplement of none shows the number alone", reference("intro", none), "1. -> 0 |  1."},
      {"a content supplement replaces the heading's", reference("intro", chapter),
       "Chapter\u00A01. -> 0 | Chapter 1."},
      {"a function supplement receives the heading", reference("intro", function),
       "of heading\u00A01. -> 0 | of heading 1."},
      {"an equation", reference("eq"), "Equation\u00A0(1) -> 2 | Equation (1)"},
      {"a figure numbered by default", reference("fig"), "Figure\u00A01 -> 4 | Figure 1"},
      {"a footnote: a new footnote naming the label, numbered as the note",
       reference("note"), "footnote of <note> numbered"},
      {"a footnote without own numbering leaves the new one's unset", reference("plainnote"),
       "footnote of <plainnote>"},
      {"the page form: the page supplement and number", reference("fig", std::nullopt, RefForm::Page),
       "page\u00A02 -> 4 | page 2"},
      {"the page form with a supplement of its own", reference("note", pp, RefForm::Page),
       "p.\u00A03 -> 6 | p. 3"},
      {"the page form reaches unnumbered elements", reference("plain", std::nullopt, RefForm::Page),
       "page\u00A01 -> 1 | page 1"},
      {"the page form with a function supplement receives the element",
       reference("eq", function, RefForm::Page), "of equation\u00A02 -> 2 | of equation 2"},
      {"an unnumbered heading",
       reference("plain"),
       "cannot reference heading without numbering @ 77 | you can enable heading numbering with "
       "`#set heading(numbering: \"1.\")`"},
      {"an unnumbered equation names the set rule's path",
       reference("loose"),
       "cannot reference equation without numbering @ 77 | you can enable equation numbering with "
       "`#set math.equation(numbering: \"1.\")`"},
      {"a figure numbered none",
       reference("bare"),
       "cannot reference figure without numbering @ 77 | you can enable figure numbering with "
       "`#set figure(numbering: \"1.\")`"},
      {"a table outside a figure", reference("tab"),
       "cannot reference table directly, try putting it into a figure @ 77"},
      {"a rectangle", reference("box"), "cannot reference rect @ 77"},
      {"a label that does not exist", reference("nowhere"),
       "label `<nowhere>` does not exist in the document @ 77"},
      {"a label on two elements", reference("twice"),
       "label `<twice>` occurs multiple times in the document @ 77"},
      {"the page form of a missing label", reference("nowhere", std::nullopt, RefForm::Page),
       "label `<nowhere>` does not exist in the document @ 77"},
  };
  const Document doc = sample_document();
  for (const Case& c : cases) {
    IntrospectionEngine t(*doc.introspector);
    EXPECT_EQ(describe_output(model::ref_realize(c.reference, t.engine, StyleChain()), doc.placed), c.shown)
        << c.name;
  }
}

TEST(Reference, PageFormNeedsPageNumbering) {
  const Document doc = sample_document(false);
  // The page form does not depend on the kind of element: the box, which the normal form rejects
  // with "cannot reference rect", fails here on the missing page numbering like the others.
  for (const char* target : {"intro", "fig", "note", "box"}) {
    IntrospectionEngine t(*doc.introspector);
    EXPECT_EQ(describe_output(model::ref_realize(reference(target, std::nullopt, RefForm::Page), t.engine,
                                                 StyleChain()),
                              doc.placed),
              "cannot reference without page numbering @ 77 | you can enable page numbering with "
              "`#set page(numbering: \"1\")`")
        << target;
  }
  // The normal form does not need it.
  IntrospectionEngine t(*doc.introspector);
  EXPECT_EQ(describe_output(model::ref_realize(reference("intro"), t.engine, StyleChain()), doc.placed),
            "Section\u00A01. -> 0 | Section 1.");
}

TEST(Reference, FormAndSupplementFromSetRules) {
  const Document doc = sample_document();
  Styles rules;
  // The trailing point tells the two numbers apart in the outcomes: "S. 1" is the page number from
  // the pattern "1", "S. 1." the heading number from the pattern "1.".
  RefElem::set_form(rules, RefForm::Page);
  RefElem::set_supplement(rules, RefSupplement(std::optional<Supplement>(Supplement(text_content("S.")))));
  IntrospectionEngine t(*doc.introspector);
  EXPECT_EQ(describe_output(model::ref_realize(reference("intro"), t.engine, StyleChain(rules)), doc.placed),
            "S.\u00A01 -> 0 | S. 1");
  // The reference's own fields win over the styles.
  EXPECT_EQ(describe_output(model::ref_realize(reference("intro", std::nullopt, RefForm::Normal), t.engine,
                                               StyleChain(rules)),
                            doc.placed),
            "S.\u00A01. -> 0 | S. 1.");
}

TEST(Reference, TheCitationItStandsFor) {
  const RefSupplement pages{std::optional<Supplement>(Supplement(text_content("p. 7")))};
  const RefSupplement function{std::optional<Supplement>(Supplement(Func(kKindName)))};
  const RefSupplement none{std::optional<Supplement>()};
  struct Case {
    const char* name;
    Content reference;
    const char* shown;
  };
  // Content is the one kind of supplement that reaches the citation; a function, none and auto all
  // end as a field set to none. No bibliography is set up here, since the conversion takes the key
  // from the target without checking that it exists.
  const Case cases[] = {
      {"the bracketed supplement becomes the citation's", reference("netwok", pages),
       "cite <netwok> supplement p. 7 lang de-AT"},
      {"a function supplement is not passed on", reference("netwok", function),
       "cite <netwok> supplement none lang de-AT"},
      {"none stays none", reference("netwok", none), "cite <netwok> supplement none lang de-AT"},
      {"auto gives none, still set", reference("netwok"), "cite <netwok> supplement none lang de-AT"},
  };
  // The reference has no language field of its own; language and region come from the style chain
  // and are stored in the citation, printed as de-AT.
  Styles german;
  text::TextElem::set_lang(german, Lang::from_code("de").value());
  text::TextElem::set_region(german, std::optional<Region>(Region::from_code("AT").value()));
  testing::TestEngine t;
  for (const Case& c : cases) {
    EXPECT_EQ(describe_citation(model::ref_make_citation(c.reference, t.engine, StyleChain(german))), c.shown)
        << c.name;
  }
}

TEST(Reference, SynthesisRecordsTheCitationAndTheElement) {
  const Document doc = sample_document();
  const Synthesize* synthesis = RefElem::elem().capability<Synthesize>();
  ASSERT_NE(synthesis, nullptr);
  ASSERT_NE(synthesis->synthesize, nullptr);
  struct Case {
    const char* target;
    std::optional<std::size_t> element;
  };
  // Neither a missing label nor an ambiguous one makes synthesis fail: it succeeds and records no
  // element. The same labels are errors in ref_realize, which is where the user gets to see them.
  const Case cases[] = {{"intro", 0}, {"nowhere", std::nullopt}, {"twice", std::nullopt}};
  for (const Case& c : cases) {
    IntrospectionEngine t(*doc.introspector);
    Content ref = reference(c.target);
    ASSERT_TRUE(synthesis->synthesize(ref, t.engine, StyleChain())) << c.target;
    const RefElem& fields = **ref.to_packed<RefElem>();
    ASSERT_TRUE(fields.citation.is_set() && fields.citation.get().has_value()) << c.target;
    // The citation is recorded for a heading's label too, although no bibliography has that key.
    // The language is en because the empty style chain leaves the default in force.
    EXPECT_EQ(describe_citation(*fields.citation.get()),
              "cite " + repr(label(c.target)) + " supplement none lang en")
        << c.target;
    ASSERT_TRUE(fields.element.is_set()) << c.target;
    if (c.element) {
      ASSERT_TRUE(fields.element.get().has_value()) << c.target;
      // Compares locations, not contents, so another element with equal content would not pass.
      EXPECT_EQ(fields.element.get()->location(), doc.placed[*c.element].location()) << c.target;
    } else {
      EXPECT_FALSE(fields.element.get().has_value()) << c.target;
    }
  }
}

// The heading placed in the test below carries the label folk, so that key is ambiguous, while
// netwok exists in the bibliography alone.
constexpr std::string_view kWorks = R"(@book{netwok, title = {Networks}, date = {2019}}
@book{folk, title = {Folk Tales}, date = {2004}}
)";

Content bibliography() {
  testing::TestEngine t;
  Args args = testing::make_args({{"", Value::from_bytes(Bytes(Str(kWorks))), 5}});
  DiagResult<Content> built = model::BibliographyElem::kVtable.construct(t.engine, args);
  // Guards the dereference below: an entry in kWorks that does not parse would otherwise lead to
  // reading a result without content.
  if (!built) utils::fault("the test bibliography does not construct");
  return *built;
}

TEST(Reference, BibliographyKeys) {
  const RefSupplement pages{std::optional<Supplement>(Supplement(text_content("p. 7")))};
  struct Case {
    const char* name;
    Content reference;
    const char* shown;
  };
  // The normal form considers both the document and the bibliography, so folk is ambiguous and
  // fails. The page form considers labels of the document alone, so folk resolves to the heading
  // and netwok does not exist.
  const Case cases[] = {
      {"a key that no element carries is a citation", reference("netwok"),
       "cite <netwok> supplement none lang en spanned"},
      {"with its supplement", reference("netwok", pages), "cite <netwok> supplement p. 7 lang en spanned"},
      {"a key that is also a label of the document", reference("folk"),
       "label `<folk>` occurs both in the document and a bibliography @ 77 | change either the heading's "
       "label or the bibliography key to resolve the ambiguity"},
      {"the page form reaches the labelled element", reference("folk", std::nullopt, RefForm::Page),
       "page\u00A01 -> 0 | page 1"},
      {"the page form does not cite", reference("netwok", std::nullopt, RefForm::Page),
       "label `<netwok>` does not exist in the document @ 77"},
  };
  // The bibliography has to be placed like other elements for its keys to be found through the
  // introspector. It has no label and is index 1; the heading is index 0.
  const Document doc = lay_out({{labelled(heading("1."), "folk"), 1}, {bibliography(), 1}});
  for (const Case& c : cases) {
    IntrospectionEngine t(*doc.introspector);
    EXPECT_EQ(describe_output(model::ref_realize(c.reference, t.engine, StyleChain()), doc.placed), c.shown)
        << c.name;
  }
  // Synthesis looks no label up for a key.
  IntrospectionEngine t(*doc.introspector);
  Content ref = reference("netwok");
  ASSERT_TRUE(RefElem::elem().capability<Synthesize>()->synthesize(ref, t.engine, StyleChain()));
  const RefElem& fields = **ref.to_packed<RefElem>();
  EXPECT_TRUE(fields.citation.is_set() && fields.citation.get().has_value());
  // The record is the same as for a missing label, set but empty, so this field alone does not
  // tell a bibliography key from an unknown label.
  EXPECT_TRUE(fields.element.is_set() && !fields.element.get().has_value());
}

}  // namespace references_test
}  // namespace selvo::library
