// The works of small documents: citation assignment to bibliographies
// (precedence, targets, subgroups, kept spaces, the four errors), the
// rendering of citations and bibliographies (numbering across groups, full
// bibliographies, hidden citations, note styles, links between citations
// and entries) and the lookups by location.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_fixture.hpp"
#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/introspection/introspection.hpp"
#include "selvo/library/model/works.hpp"
#include "selvo/library/text/lang.hpp"
#include "upper_math.hpp"

namespace selvo::library {
namespace works_test {

using model::BibliographyElem;
using model::CiteElem;
using model::CiteGroup;
using testing::ArgSpec;
using testing::IntrospectionEngine;
using testing::span;
using testing::TagPlacer;

// Both hold "doe", with different works.
constexpr std::string_view kWorks = R"(
@book{doe, author = {Doe, Jane}, title = {A Book}, year = {2020}, publisher = {Pub}}
@article{roe, author = {Roe, Richard}, title = {An Article}, journal = {Journal}, year = {2019}}
@misc{poe, author = {Poe, Edgar}, title = {The Raven}, year = {1845}}
)";
// `doe` is in this source and in kWorks, so position or target has to decide between them; `kay`
// is found only here, and `roe` and `poe` only in kWorks, so those keys settle the bibliography
// themselves.
constexpr std::string_view kOther = R"(
@book{kay, author = {Kay, Alan}, title = {Objects}, year = {1972}}
@book{doe, author = {Doe, John}, title = {Another Book}, year = {2001}}
)";
// Its single key occurs in neither of the other sources, so a third bibliography can join a
// numbering group without competing for their citations.
constexpr std::string_view kThird = "@book{zed, author = {Zed, Zoe}, title = {Last}, year = {2000}}";
// A style whose citations are numbers and which has no bibliography.
constexpr std::string_view kNoBibliography = R"csl(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Numbers only</title><id>numbers-only</id><updated>2024-01-01T00:00:00+00:00</updated></info>
  <citation><layout prefix="(" suffix=")"><text variable="citation-number"/></layout></citation>
</style>)csl";

// A style whose macro calls itself: the processor gives up rendering it.
constexpr std::string_view kLooping = R"csl(<?xml version="1.0" encoding="utf-8"?>
<style xmlns="http://purl.org/net/xbiblio/csl" class="in-text" version="1.0">
  <info><title>Loop</title><id>loop</id><updated>2024-01-01T00:00:00+00:00</updated></info>
  <macro name="loop"><text macro="loop"/></macro>
  <citation><layout><text macro="loop"/></layout></citation>
  <bibliography><layout><text macro="loop"/></layout></bibliography>
</style>)csl";

// Unwraps without a check, so the name must be one that Label::construct accepts.
Label label(std::string_view name) { return Label::construct(name).value(); }
// Bibliography sources and the styles written out above are handed over as bytes holding the text
// itself, whereas styles such as apa are passed by name as a string.
Value bytes_of(std::string_view text) { return Value::from_bytes(Bytes(utils::SharedString(text))); }
Value str(std::string_view text) { return testing::str_value(text); }

// An element of the kind built from its constructor's arguments: the first
// positional, then named ones; at span n.
Content construct(const ElementVtable& kind, Value first, std::vector<ArgSpec> named, std::uint64_t at) {
  // A throwaway engine: what construction reports to its sink does not mix with the warnings and
  // questions of the engine a test inspects later.
  testing::TestEngine t;
  named.insert(named.begin(), ArgSpec{"", std::move(first), 10});
  Args args = testing::make_args(std::move(named));
  auto made = kind.construct(t.engine, args);
  if (!made) {
    // ASSERT macros need a void function, so a failed construction is recorded as a test failure
    // and empty content stands in for the element.
    ADD_FAILURE() << testing::describe(made);
    return Content::empty();
  }
  // Diagnostics about the element show this number after the "@", which is how the expected texts
  // tell citations (11 and up) from bibliographies (50 and up).
  return std::move(made).value().spanned(span(at));
}

Content bibliography(std::string_view text, std::uint64_t at, std::vector<ArgSpec> named = {}) {
  return construct(BibliographyElem::kVtable, bytes_of(text), std::move(named), at);
}
Content cite(std::string_view key, std::uint64_t at, std::vector<ArgSpec> named = {}) {
  return construct(CiteElem::kVtable, Value::from_label(label(key)), std::move(named), at);
}
// Takes the content by value and returns it, so the call can be nested inside a group's list of
// citations.
Content labelled(Content content, std::string_view name) {
  content.set_label(label(name));
  return content;
}
Content space() { return Content::pack(text::SpaceElem{}); }
// The argument for a bibliography that should take the citations carrying this label; labelled()
// puts the matching label on a citation.
ArgSpec targets(std::string_view name) { return {"target", Value::from_label(label(name)), 20}; }

// A document of bibliographies and cite groups, laid out as tags: the
// citations of a group are placed before the group.
struct Document {
  // Elements are placed in the order of the bib and group calls, so the order of the chain is the
  // document order that the precedence rules depend on.
  TagPlacer placer;
  // Both vectors keep what the placer returned, not what was passed in, because the lookups need
  // the location of the placed element.
  std::vector<Content> bibliographies;
  std::vector<Content> groups;
  // Null until finish is called. Tests that compare several states also take a reference to it
  // from here.
  std::shared_ptr<const TagIntrospector> introspector;

  // Returns an lvalue reference so that calls chain; a chain begun on a temporary is therefore
  // copied when it is returned or passed by value.
  Document& bib(Content bibliography) {
    bibliographies.push_back(placer.place(std::move(bibliography)));
    return *this;
  }
  // A group of the citations with a space between each two.
  Document& group(std::vector<Content> citations) {
    std::vector<Content> children;
    for (Content& citation : citations) {
      // The space goes before every citation but the first, so it is a child of the group and can
      // reappear between citations that are rendered apart.
      if (!children.empty()) children.push_back(space());
      children.push_back(placer.place(std::move(citation)));
    }
    // Every group has span 90, while its citations have their own spans, so an error that ends in
    // "@ 11" is known to point at the citation and not at the group.
    groups.push_back(placer.place(Content::pack(CiteGroup{std::move(children)}).spanned(span(90))));
    return *this;
  }
  const Introspector& finish() {
    // Call this after the last placement. The returned reference is valid as long as this
    // document, or a copy sharing the pointer, holds the introspector.
    introspector = placer.build();
    return *introspector;
  }
};

// Content as text: footnotes as ^(...), links as <...>.
std::string text_of(const Content& content) {
  // Sequences are flattened recursively, so nesting does not show in the result, but footnotes and
  // links inside them still get their marks.
  if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    std::string out;
    for (const Content& child : (*sequence)->children) out += text_of(child);
    return out;
  }
  if (const auto* note = content.to_packed<model::FootnoteElem>()) {
    // A body that is not content is shown as "?" so the helper needs no failure path of its own.
    const Content* body = (*note)->body.as_content();
    return "^(" + (body != nullptr ? text_of(*body) : std::string("?")) + ")";
  }
  // The brackets let one string check the text and the link together: "<[1]>" is a linked number,
  // "[2]" an unlinked one.
  if (const auto* link = content.to_packed<model::DirectLinkElem>()) return "<" + text_of((*link)->body) + ">";
  if (content.is<text::SpaceElem>()) return " ";
  return content.plain_text();
}

// Gives the rendered text or the described errors, so a case can expect either in one string. The
// group must come from the document's vectors, since its location is dereferenced.
std::string citation_text(const Works& works, const Content& group) {
  auto shown = works.citation(*group.location(), group.span());
  return shown ? text_of(*shown) : testing::describe(shown);
}

// The entries as "prefix|reference" joined by " // ", or the failure.
std::string bibliography_text(const Works& works, const Content& bibliography) {
  auto shown = works.bibliography(*bibliography.location(), bibliography.span());
  if (!shown) return testing::describe(shown);
  std::string out;
  for (const RenderedEntry& entry : (*shown)->entries) {
    if (!out.empty()) out += " // ";
    // "-" stands for an entry without a prefix, which keeps it apart from a prefix that is empty
    // text.
    out += (entry.prefix ? text_of(*entry.prefix) : std::string("-")) + "|" + text_of(entry.reference);
  }
  return out;
}

// Only the prefixes of the entries, joined by " ".
std::string prefixes(const Works& works, const Content& bibliography) {
  // A bibliography with no entries gives "", so the tables can say that nothing was assigned to
  // it.
  auto shown = works.bibliography(*bibliography.location(), bibliography.span());
  if (!shown) return testing::describe(shown);
  std::string out;
  for (const RenderedEntry& entry : (*shown)->entries) {
    if (!out.empty()) out += " ";
    out += entry.prefix ? text_of(*entry.prefix) : std::string("-");
  }
  return out;
}

// The engine works on the introspector that the document owns. Members are destroyed in reverse
// order, so declaring the document first keeps the introspector alive until the engine is gone.
struct Generated {
  Document doc;
  std::unique_ptr<IntrospectionEngine> t;
  std::shared_ptr<const Works> works;
};

Generated generate(Document doc) {
  // The document is moved into the result before finish is called, so the engine is built on the
  // introspector that the result goes on owning. The introspector is on the heap and does not move
  // when the result is returned.
  Generated out{std::move(doc), nullptr, nullptr};
  out.t = std::make_unique<IntrospectionEngine>(out.doc.finish());
  auto works = Works::generate(out.t->engine, span(99));
  // A failure here does not stop the function; works stays null, and the callers assert that it is
  // set before using it.
  EXPECT_TRUE(works.has_value()) << testing::describe(works);
  if (works) out.works = *works;
  return out;
}

// Whether bibliographies take a `target` yet; the cases that give one run
// once they do.
bool targets_settable() { return BibliographyElem::kVtable.fields[BibliographyElem::kTarget].input != nullptr; }

struct Case {
  const char* name;
  // A function and not a finished document, so that a skipped case never passes `target` to a
  // constructor that would reject it and fail the test.
  std::function<Document()> build;
  // Per cite group: its text or its errors.
  std::vector<std::string> citations;
  // Per bibliography: the prefixes of its entries, or its errors.
  std::vector<std::string> bibliographies;
  bool gives_target = false;
};

// The assertions end only this helper, so when one case fails the loop in the test still goes on
// to the next.
void run(const Case& c) {
  if (c.gives_target && !targets_settable()) return;
  Generated g = generate(c.build());
  ASSERT_NE(g.works, nullptr) << c.name;
  // Besides guarding the index below, the equal sizes force each case to state an outcome for
  // every group in its document.
  ASSERT_EQ(g.doc.groups.size(), c.citations.size()) << c.name;
  for (std::size_t i = 0; i < c.citations.size(); ++i) {
    EXPECT_EQ(citation_text(*g.works, g.doc.groups[i]), c.citations[i]) << c.name << ", group " << i;
  }
  ASSERT_EQ(g.doc.bibliographies.size(), c.bibliographies.size()) << c.name;
  for (std::size_t i = 0; i < c.bibliographies.size(); ++i) {
    EXPECT_EQ(prefixes(*g.works, g.doc.bibliographies[i]), c.bibliographies[i]) << c.name << ", bibliography " << i;
  }
}

// kWorks (X) holds doe, roe and poe; kOther (Y) holds kay and doe.
TEST(CitationAssignment, Precedence) {
  // A number in angle brackets is linked, the number after "@" is the span of an error, and text
  // after "|" is a hint. Bibliographies without a `group` argument share one numbering, and one
  // that received no citation lists nothing.
  const Case cases[] = {
      {"no bibliography", [] { return Document().group({cite("doe", 11)}); },
       {"the document does not contain a bibliography @ 11"}, {}},
      {"one bibliography lacks the key", [] { return Document().bib(bibliography(kWorks, 50)).group({cite("x", 11)}); },
       {"citation key `x` is not present in the bibliography @ 11"}, {""}},
      {"two bibliographies lack it",
       [] { return Document().bib(bibliography(kWorks, 50)).bib(bibliography(kOther, 51)).group({cite("x", 11)}); },
       {"citation key `x` is not present in any bibliography @ 11"}, {"", ""}},
      {"between two that hold the key, the following one takes it",
       [] { return Document().bib(bibliography(kWorks, 50)).group({cite("doe", 11)}).bib(bibliography(kOther, 51)); },
       {"<[1]>"}, {"", "<[1]>"}},
      {"after the last, the closest preceding one that holds it",
       [] {
         // Both hold `doe` and both come before the citation, so the nearer one at 51 takes it.
         // The entry is still number 1 because the first bibliography has no entries.
         return Document().bib(bibliography(kWorks, 50)).bib(bibliography(kOther, 51)).group({cite("doe", 11)});
       },
       {"<[1]>"}, {"", "<[1]>"}},
      {"before the first, the first that holds it",
       [] {
         // The nearest bibliography after the citation lacks `roe`, so it is passed over and the
         // next one takes the citation.
         return Document().group({cite("roe", 11)}).bib(bibliography(kOther, 50)).bib(bibliography(kWorks, 51));
       },
       {"<[1]>"}, {"", "<[1]>"}},
      {"a target that lacks the key does not fall back",
       [] {
         // The label matches the target of the bibliography at 50, which settles the assignment.
         // It has no `roe`, and the one at 51 is not tried although it does, so both stay empty.
         return Document()
             .bib(bibliography(kOther, 50, {targets("here")}))
             .bib(bibliography(kWorks, 51))
             .group({labelled(cite("roe", 11), "here")});
       },
       {"key `roe` does not exist in the bibliography @ 11 | the citation was assigned to this bibliography"},
       {"", ""},
       true},
      {"a key only where a target excludes the citation",
       [] {
         // The citation at 11 has no label and is excluded; the one at 12 matches the target. The
         // excluded one takes no number, so `roe` is number 1.
         return Document()
             .bib(bibliography(kWorks, 50, {targets("elsewhere")}))
             .group({cite("doe", 11)})
             .group({labelled(cite("roe", 12), "elsewhere")});
       },
       {"citation is not covered by any bibliography @ 11 | a bibliography containing the key `doe` exists, but its "
        "`target` excludes this citation",
        "<[1]>"},
       {"<[1]>"},
       true},
      {"targeted by two, the earlier wins",
       [] {
         // Both targets match and both sources hold `doe`, so only document order is left to
         // decide, and the bibliography at 50 wins.
         return Document()
             .group({labelled(cite("doe", 11), "here")})
             .bib(bibliography(kOther, 50, {targets("here")}))
             .bib(bibliography(kWorks, 51, {targets("here")}));
       },
       {"<[1]>"}, {"<[1]>", ""},
       true},
      {"a/b/c: a and c in X, b in Y, with the spaces kept",
       [] {
         // Numbers follow the bibliographies, not the reading order: `roe` and `poe` take 1 and 2
         // in the first, then `kay` gets 3 in the second. Put back in citation order this reads 1,
         // 3, 2, with the group's own spaces between.
         return Document()
             .bib(bibliography(kWorks, 50))
             .bib(bibliography(kOther, 51))
             .group({cite("roe", 11), cite("kay", 12), cite("poe", 13)});
       },
       {"<[1]> <[3]> <[2]>"}, {"<[1]> <[2]>", "<[3]>"}},
      {"a failing citation in the middle: the others still count",
       [] {
         // The group as a whole shows just the error, but `roe` and `poe` are still listed as 1
         // and 2, so one bad key does not empty the bibliography.
         return Document().bib(bibliography(kWorks, 50)).group({cite("roe", 11), cite("x", 12), cite("poe", 13)});
       },
       {"citation key `x` is not present in the bibliography @ 12"}, {"<[1]> <[2]>"}},
      {"a group without children", [] {
         Document doc;
         doc.bib(bibliography(kWorks, 50));
         // With no child to take a key or a bibliography from, the group must still be found by
         // its location and give empty text, not an error.
         doc.groups.push_back(doc.placer.place(Content::pack(CiteGroup{{}}).spanned(span(90))));
         return doc;
       },
       {""}, {""}},
  };
  for (const Case& c : cases) run(c);
}

TEST(Works, Numbering) {
  const Case cases[] = {
      {"numbers continue in the default group",
       [] {
         // `roe` and `poe` belong to the same bibliography and are rendered together, with the
         // style's comma in place of the group's space. `kay` goes on at 3 because the first
         // bibliography used 1 and 2.
         return Document()
             .bib(bibliography(kWorks, 50))
             .group({cite("roe", 11), cite("poe", 12)})
             .bib(bibliography(kOther, 51))
             .group({cite("kay", 13)});
       },
       {"<[1]>, <[2]>", "<[3]>"}, {"<[1]> <[2]>", "<[3]>"}},
      {"group none starts at 1",
       [] {
         // Two bibliographies with group none do not count together either, so `kay` is number 1
         // again.
         return Document()
             .bib(bibliography(kWorks, 50, {{"group", Value::none(), 20}}))
             .group({cite("roe", 11)})
             .bib(bibliography(kOther, 51, {{"group", Value::none(), 20}}))
             .group({cite("kay", 13)});
       },
       {"<[1]>", "<[1]>"}, {"<[1]>", "<[1]>"}},
      {"named groups number apart, the same name together",
       [] {
         // The counter of "a" stands at 1 after `roe` and is not moved by `kay` in "b", so `zed`
         // gets 2 although two other entries precede it in the document.
         return Document()
             .bib(bibliography(kWorks, 50, {{"group", str("a"), 20}}))
             .group({cite("roe", 11)})
             .bib(bibliography(kOther, 51, {{"group", str("b"), 20}}))
             .group({cite("kay", 13)})
             .bib(bibliography(kThird, 52, {{"group", str("a"), 20}}))
             .group({cite("zed", 14)});
       },
       {"<[1]>", "<[1]>", "<[2]>"}, {"<[1]>", "<[1]>", "<[2]>"}},
      {"a style without numbers does not shift the group",
       [] {
         // The author-date entry has no prefix and uses up no number, so the numeric bibliography
         // that follows in the same group starts at 1 and not at 2.
         return Document()
             .bib(bibliography(kWorks, 50, {{"style", str("apa"), 20}}))
             .group({cite("roe", 11)})
             .bib(bibliography(kOther, 51))
             .group({cite("kay", 13)});
       },
       {"(<Roe, 2019>)", "<[1]>"}, {"-", "<[1]>"}},
      {"a full bibliography lists every entry once",
       [] {
         // The cited `roe` comes first and is not repeated. The two uncited entries follow with
         // numbers but without links, as no citation exists for them to point to.
         return Document().bib(bibliography(kWorks, 50, {{"full", Value::from_bool(true), 20}})).group({cite("roe", 11)});
       },
       {"<[1]>"}, {"<[1]> [2] [3]"}},
      {"a hidden citation is listed and shows nothing",
       [] {
         // Form none hides only the citation's text: the entry is listed, and its prefix still
         // links back to the invisible group.
         return Document().bib(bibliography(kWorks, 50)).group({cite("roe", 11, {{"form", Value::none(), 20}})});
       },
       {""}, {"<[1]>"}},
      {"a style without bibliography: its citations still render",
       [] {
         // The error belongs to the bibliography alone, at its span 50. The citation shows its
         // number but has no link, since there is no rendered entry to lead to.
         return Document().bib(bibliography(kWorks, 50, {{"style", bytes_of(kNoBibliography), 20}})).group({cite("roe", 11)});
       },
       {"(1)"}, {"CSL style is not suitable for bibliographies @ 50"}},
  };
  for (const Case& c : cases) run(c);
}

TEST(Works, NoteStylesMakeFootnotes) {
  // The arguments for the bibliography and the citation are kept apart so that a note style can be
  // given on either side.
  struct NoteCase {
    const char* name;
    std::vector<ArgSpec> bibliography;
    std::vector<ArgSpec> citation;
    bool footnote;
  };
  // One argument serves both sides: as the bibliography's style it applies to its citations, and
  // as the citation's own style it makes a footnote even under the default bibliography style.
  const ArgSpec notes{"style", str("chicago-notes"), 20};
  const NoteCase cases[] = {
      {"a plain citation", {notes}, {}, true},
      {"an explicit normal form", {notes}, {{"form", str("normal"), 21}}, true},
      {"prose", {notes}, {{"form", str("prose"), 21}}, false},
      {"author", {notes}, {{"form", str("author"), 21}}, false},
      {"year", {notes}, {{"form", str("year"), 21}}, false},
      {"full", {notes}, {{"form", str("full"), 21}}, false},
      {"the citation's own note style", {}, {notes}, true},
      {"a numeric style", {}, {}, false},
  };
  for (const NoteCase& c : cases) {
    Generated g = generate(Document().bib(bibliography(kWorks, 50, c.bibliography)).group({cite("roe", 11, c.citation)}));
    ASSERT_NE(g.works, nullptr) << c.name;
    auto shown = g.works->citation(*g.doc.groups[0].location(), span(90));
    ASSERT_TRUE(shown.has_value()) << c.name;
    // Only the outermost content is tested, so a footnote wrapped in a sequence would count as
    // none.
    const auto* note = shown->to_packed<model::FootnoteElem>();
    EXPECT_EQ(note != nullptr, c.footnote) << c.name << ": " << text_of(*shown);
    // The footnote is generated and must have no span of its own, although the citation was asked
    // for with span 90.
    if (note != nullptr) EXPECT_TRUE(note->span().is_detached()) << c.name;
  }
}

TEST(Works, WhatReachesTheProcessorAndComesBack) {
  // Empty expected texts mark the case in which rendering has to fail; the other cases compare
  // both strings exactly.
  struct Probe {
    const char* name;
    std::string_view works;
    std::vector<ArgSpec> bibliography;
    std::vector<ArgSpec> citation;
    const char* citation_text;
    const char* bibliography_text;
  };
  // The second case follows the markup through the replaced evaluator: "$x^2$" in the title
  // reaches it as math, comes back in upper case, and the reference reads "On X^2".
  const Probe cases[] = {
      {"a supplement is shown where the style puts the locator", kWorks, {}, {{"supplement", str("p. 7"), 21}},
       "<[1, p. 7]>", "<[1]>|R. Roe, \u201cAn Article,\u201d Journal, 2019."},
      {"markup is evaluated as math", "@misc{m, title = {On $x^2$}, year = {2000}}", {}, {}, "<[1]>",
       "<[1]>|\u201cOn X^2.\u201d 2000."},
      {"a processor fault is the outcome of the bibliography and its citations", kWorks,
       {{"style", bytes_of(kLooping), 20}}, {}, "", ""},
  };
  for (const Probe& c : cases) {
    // The comparison is by text. The other source has a single entry, whose key is `m`.
    const std::string key = c.works == kWorks ? "roe" : "m";
    Document doc;
    doc.bib(bibliography(c.works, 50, c.bibliography)).group({cite(key, 11, c.citation)});
    // Built by hand instead of with generate, because the evaluator has to be replaced after the
    // engine exists and before the works are generated.
    Generated g{std::move(doc), nullptr, nullptr};
    g.t = std::make_unique<IntrospectionEngine>(g.doc.finish());
    g.t->routines.eval_string = &testing::upper_math;
    auto works = Works::generate(g.t->engine, span(99));
    ASSERT_TRUE(works.has_value()) << c.name;
    const std::string cited = citation_text(**works, g.doc.groups[0]);
    const std::string listed = bibliography_text(**works, g.doc.bibliographies[0]);
    if (std::string_view(c.citation_text).empty()) {
      // Both fail with the processor's message, at their own spans.
      EXPECT_TRUE(cited.ends_with("@ 11")) << c.name << ": " << cited;
      EXPECT_TRUE(listed.ends_with("@ 50")) << c.name << ": " << listed;
      // "@ 11" and "@ 50" are four characters each, so cutting four leaves the bare messages,
      // which must be the same on both sides.
      EXPECT_EQ(cited.substr(0, cited.size() - 4), listed.substr(0, listed.size() - 4)) << c.name;
    } else {
      EXPECT_EQ(cited, c.citation_text) << c.name;
      EXPECT_EQ(listed, c.bibliography_text) << c.name;
    }
  }
}

// The location a piece of content links to, if it is a direct link.
std::optional<Location> link_target(const Content& content) {
  if (const auto* link = content.to_packed<model::DirectLinkElem>()) return (*link)->loc;
  if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    for (const Content& child : (*sequence)->children) {
      if (auto found = link_target(child)) return found;
    }
  }
  return std::nullopt;
}

TEST(Works, LinksBetweenCitationsAndEntries) {
  // "doe" before X goes to X, between X and Y to Y.
  Generated g = generate(Document()
                             .group({cite("doe", 11)})
                             .bib(bibliography(kWorks, 50))
                             .group({cite("roe", 12)})
                             .group({cite("roe", 13)})
                             .group({cite("doe", 14)})
                             .bib(bibliography(kOther, 51)));
  ASSERT_NE(g.works, nullptr);
  auto first = g.works->bibliography(*g.doc.bibliographies[0].location(), span(50));
  auto second = g.works->bibliography(*g.doc.bibliographies[1].location(), span(51));
  ASSERT_TRUE(first && second);
  // The first bibliography gets `doe` from group 0 and `roe` from groups 1 and 2; citing a key
  // twice adds one entry. The second gets only the `doe` of group 3.
  ASSERT_EQ((*first)->entries.size(), 2u);
  ASSERT_EQ((*second)->entries.size(), 1u);
  const Location base = *g.doc.bibliographies[0].location();
  // Entries are the bibliography's location varied by their position from 1.
  EXPECT_EQ((*first)->entries[0].location, base.variant(1));
  EXPECT_EQ((*first)->entries[1].location, base.variant(2));
  // An entry's prefix links to the first group citing its key.
  EXPECT_EQ(link_target(*(*first)->entries[0].prefix), g.doc.groups[0].location());
  // Groups 1 and 2 both cite `roe`; the back link goes to group 1, the earlier of them.
  EXPECT_EQ(link_target(*(*first)->entries[1].prefix), g.doc.groups[1].location());
  // The link's alternative text is the prefix as plain text, number and brackets included.
  EXPECT_EQ((*(*first)->entries[1].prefix->to_packed<model::DirectLinkElem>())->alt->view(), "[2]");
  // Citations link to the entry of their key in their own bibliography.
  const auto cited = [&](std::size_t group) {
    return link_target(*g.works->citation(*g.doc.groups[group].location(), span(90)));
  };
  // Compares an optional location with a location, so a citation without a link fails the check
  // instead of being dereferenced.
  EXPECT_EQ(cited(0), (*first)->entries[0].location);
  EXPECT_EQ(cited(1), (*first)->entries[1].location);
  // The second citation of `roe` leads to the same entry as the first, although the entry links
  // back only to the first.
  EXPECT_EQ(cited(2), (*first)->entries[1].location);
  EXPECT_EQ(cited(3), (*second)->entries[0].location);
  // Groups 0 and 3 cite the same key but must not share a link target, since each `doe` was
  // assigned to another bibliography.
  EXPECT_NE(cited(0), cited(3));
}

// The element synthesised in text of the language, as realization does.
Content in_language(Content element, std::string_view lang) {
  // Elements without a synthesis step are returned as they came, so the caller need not know which
  // kinds have one.
  const Synthesize* synthesis = element.elem().capability<Synthesize>();
  if (synthesis == nullptr || synthesis->synthesize == nullptr) return element;
  Styles styles;
  // The code must be a known language, because the lookup is dereferenced unchecked.
  text::TextElem::set_lang(styles, *Lang::from_code(lang));
  testing::TestEngine t;
  // The style chain holds just the language. Synthesis changes the local element in place, which
  // is then returned.
  EXPECT_TRUE(synthesis->synthesize(element, t.engine, StyleChain(styles)).has_value());
  return element;
}

TEST(Works, LocalesFromTheTextLanguage) {
  // Synthesis records the language the elements stand in; without it every
  // element reads as English.
  const Synthesize* synthesis = CiteElem::elem().capability<Synthesize>();
  // Without synthesis in_language changes nothing, so the German case could not hold and the test
  // ends early.
  if (synthesis == nullptr || synthesis->synthesize == nullptr) return;
  struct Locales {
    const char* bibliography;
    const char* citation;
    const char* reference;
  };
  // The citation is English in both cases and only the bibliography's language varies, so the
  // change from English to German quotation marks shows that the reference follows the
  // bibliography.
  const Locales cases[] = {
      {"en", "en", "R. Roe, \u201cAn Article,\u201d Journal, 2019."},
      {"de", "en", "R. Roe, \u201eAn Article\u201c, Journal, 2019."},
  };
  for (const Locales& c : cases) {
    Generated g = generate(Document()
                               .bib(in_language(bibliography(kWorks, 50), c.bibliography))
                               .group({in_language(cite("roe", 11), c.citation)}));
    ASSERT_NE(g.works, nullptr);
    auto shown = g.works->bibliography(*g.doc.bibliographies[0].location(), span(50));
    ASSERT_TRUE(shown.has_value());
    ASSERT_EQ((*shown)->entries.size(), 1u);
    EXPECT_EQ(text_of((*shown)->entries[0].reference), c.reference) << c.bibliography;
  }
}

// The flag belongs to the whole bibliography, not to its entries. One style that asks for it and
// one that does not show that the value comes from the style and is not fixed.
TEST(Works, HangingIndentAsTheStyleAsks) {
  struct Indent {
    const char* style;
    bool hanging;
  };
  for (const Indent& c : {Indent{"apa", true}, Indent{"ieee", false}}) {
    Generated g = generate(Document().bib(bibliography(kWorks, 50, {{"style", str(c.style), 20}})).group({cite("roe", 11)}));
    ASSERT_NE(g.works, nullptr);
    auto shown = g.works->bibliography(*g.doc.bibliographies[0].location(), span(50));
    ASSERT_TRUE(shown.has_value()) << c.style;
    EXPECT_EQ((*shown)->hanging_indent, c.hanging) << c.style;
  }
}

TEST(Works, GeneratedAgainOnlyWhenTheElementsChange) {
  // Three compilations with one routine table: the second has the same
  // elements as the first, the third another citation.
  static const RoutineTable kRoutines{};
  std::vector<std::shared_ptr<const Works>> generated;
  for (std::string_view key : {"roe", "roe", "poe"}) {
    // Each round builds a new document, introspector and engine, so the second round can match the
    // first only through equal content, not through shared objects.
    Document doc;
    doc.bib(bibliography(kWorks, 50)).group({cite(key, 11)});
    IntrospectionEngine t(doc.finish());
    t.engine.routines = &kRoutines;
    auto works = Works::generate(t.engine, span(99));
    ASSERT_TRUE(works.has_value());
    generated.push_back(*works);
  }
  // Shared pointers compare by address: the second round must return the very object made in the
  // first, not an equal copy of it.
  EXPECT_EQ(generated[0], generated[1]);
  EXPECT_NE(generated[0], generated[2]);
}

TEST(Works, NotLocated) {
  Generated g = generate(Document().bib(bibliography(kWorks, 50)).group({cite("doe", 11)}));
  ASSERT_NE(g.works, nullptr);
  // No element was placed at this location, so both lookups fail, and they report at the span of
  // the request, 7, and not at that of an element.
  const Location elsewhere(utils::Hash128{12345});
  EXPECT_EQ(testing::describe(g.works->citation(elsewhere, span(7))),
            "citation could not be located @ 7 | this citation is not stably present in the document | this can be "
            "caused by measurement or introspection");
  EXPECT_EQ(testing::describe(g.works->bibliography(elsewhere, span(7))),
            "bibliography could not be located @ 7 | this bibliography is not stably present in the document | this "
            "can be caused by measurement or introspection");
}

TEST(Works, RecordsItsQuestionAndWarnsWhenItDoesNotSettle) {
  Document settled;
  settled.bib(bibliography(kWorks, 50)).group({cite("doe", 11)});
  Generated g = generate(std::move(settled));
  ASSERT_NE(g.works, nullptr);
  const auto& records = g.t->sink.introspections();
  // Generating the works leaves one question in the sink, and it carries the span given to
  // generate, 99.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]->debug(), "BibliographyIntrospection(" + debug_field(span(99)) + ")");
  // Asked again, an equal question.
  auto again = Works::generate(g.t->engine, span(99));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, g.works);
  EXPECT_EQ(*g.t->sink.introspections()[1], *records[0]);

  // A second document that differs only in the cited key, which is enough for the works of the two
  // to differ.
  Document changed;
  changed.bib(bibliography(kWorks, 50)).group({cite("roe", 11)});
  const Introspector& other = changed.finish();
  const Introspector& final_pass = *g.doc.introspector;
  // Stands for the state before the first layout, when nothing has been placed yet.
  const EmptyIntrospector& none = EmptyIntrospector::get();
  struct Case {
    IntrospectorHistory history;
    const char* warning;
  };
  // The first history ends with two equal states and must not warn, although earlier ones differ.
  // In the second the last step still changes the result, so it warns, even though the final state
  // had already occurred before.
  const Case cases[] = {
      {{&none, &other, &other, &other, &final_pass, &final_pass}, "none"},
      {{&none, &final_pass, &final_pass, &final_pass, &other, &final_pass},
       "citations and bibliographies did not stabilize @ 99"},
  };
  for (const Case& c : cases) {
    auto warning = records[0]->check_stability(&g.t->routines, g.t->engine.world, c.history);
    // The single warning is put in a list to reuse the diagnostics text helper; its span is that
    // of the recorded question, 99.
    EXPECT_EQ(warning ? testing::describe_diagnostics(DiagList{*warning}) : std::string("none"), c.warning);
    if (warning) EXPECT_EQ(warning->level, DiagnosticLevel::Warning);
  }
}

// The lookup needs no citations: these documents hold only bibliographies, and a key found in one
// of them is enough, whichever position it has.
TEST(BibliographyHas, AsksEveryBibliography) {
  struct Case {
    const char* name;
    std::vector<std::string_view> bibliographies;
    const char* key;
    bool has;
  };
  const Case cases[] = {
      {"no bibliography", {}, "doe", false},
      {"in the first", {kWorks, kOther}, "roe", true},
      {"in the second", {kWorks, kOther}, "kay", true},
      {"in none", {kWorks, kOther}, "x", false},
  };
  for (const Case& c : cases) {
    Document doc;
    std::uint64_t at = 50;
    // Spans count up from 50, so each bibliography of a case has its own.
    for (std::string_view text : c.bibliographies) doc.bib(bibliography(text, at++));
    IntrospectionEngine t(doc.finish());
    auto has = bibliography_has(t.engine, label(c.key), span(5));
    ASSERT_TRUE(has.has_value()) << c.name;
    // An unknown key, or a document without bibliographies, is a plain false and not an error,
    // which is why the result is asserted before its value is compared.
    EXPECT_EQ(*has, c.has) << c.name;
    // A recorded question, so that the compile loop checks it again.
    EXPECT_EQ(t.sink.introspections().size(), 1u) << c.name;
  }
}

}  // namespace works_test
}  // namespace selvo::library
