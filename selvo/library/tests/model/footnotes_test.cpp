// Footnote marks and entries in a laid-out document: numbering, references
// by label (and their failures), and the links in both directions.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "introspection/introspection_fixture.hpp"
#include "selvo/library/elements/model/direct_link_elem.hpp"
#include "selvo/library/elements/model/footnote_elem.hpp"
#include "selvo/library/elements/model/footnote_entry.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/text/super_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/footnote.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace footnotes_test {

using model::DirectLinkElem;
using model::FootnoteElem;
using model::FootnoteEntry;
using testing::IntrospectionEngine;
using testing::TagPlacer;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }
Label label(std::string_view name) { return Label::construct(name).value(); }

// A footnote with content or pointing to a label, itself labelled when
// `own` is given.
Content footnote(FootnoteBody body, std::optional<std::string_view> own = {},
                 std::optional<Numbering> numbering = {}) {
  FootnoteElem fields{.numbering = {}, .body = std::move(body)};
  if (numbering) fields.numbering.set(*numbering);
  Content out = Content::pack(std::move(fields)).spanned(testing::span(40));
  if (own) out.set_label(label(*own));
  return out;
}

// "number -> location index, alt" of a mark, or the failure.
std::string describe_mark(const DiagResult<Content>& mark, const std::vector<Content>& placed) {
  if (!mark) return testing::describe(mark);
  const auto* link = mark->to_packed<DirectLinkElem>();
  if (link == nullptr) return "not a link";
  std::string target = "?";
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (placed[i].location()->variant(1) == (*link)->loc) target = "entry " + std::to_string(i);
  }
  return (*link)->body.plain_text() + " -> " + target + ", " + std::string((*link)->alt->view());
}

struct Document {
  std::vector<Content> placed;
  std::shared_ptr<const TagIntrospector> introspector;
};

Document lay_out(std::vector<Content> elements) {
  TagPlacer placer;
  Document out;
  for (Content& element : elements) out.placed.push_back(placer.place(std::move(element)));
  out.introspector = placer.build();
  return out;
}

TEST(FootnoteMark, NumbersAndReferences) {
  struct Case {
    const char* name;
    std::vector<Content> document;
    std::vector<std::string> marks;
  };
  const Case cases[] = {
      {"a reference shows the number of its note and does not count",
       {footnote(text_content("a"), "first"), footnote(text_content("b")), footnote(label("first")),
        footnote(text_content("c"))},
       {"1 -> entry 0, Footnote 1", "2 -> entry 1, Footnote 2", "1 -> entry 0, Footnote 1",
        "3 -> entry 3, Footnote 3"}},
      {"a reference to a reference leads to the note",
       {footnote(text_content("a"), "note"), footnote(label("note"), "again"), footnote(label("again"))},
       {"1 -> entry 0, Footnote 1", "1 -> entry 0, Footnote 1", "1 -> entry 0, Footnote 1"}},
      {"a footnote's own numbering",
       {footnote(text_content("a")), footnote(text_content("b"), {}, Numbering::pattern("a)"))},
       {"1 -> entry 0, Footnote 1", "b) -> entry 1, Footnote b)"}},
      {"a label of a heading",
       {[] {
          Content heading = Content::pack(model::HeadingElem{.body = text_content("H")});
          heading.set_label(label("h"));
          return heading;
        }(),
        footnote(label("h"))},
       {"(the heading)", "referenced element should be a footnote @ 40"}},
      {"a footnote naming itself", {footnote(label("me"), "me")}, {"footnote cannot reference itself @ 40"}},
      {"two footnotes naming each other",
       {footnote(label("b"), "a"), footnote(label("a"), "b")},
       {"footnote references form a cycle @ 40 | one of the footnotes that refer to each other must hold the "
        "note",
        "footnote references form a cycle @ 40 | one of the footnotes that refer to each other must hold the "
        "note"}},
      {"a label that nothing carries",
       {footnote(label("nowhere"))},
       {"label `<nowhere>` does not exist in the document @ 40"}},
  };
  for (const Case& c : cases) {
    Document doc = lay_out(c.document);
    IntrospectionEngine t(*doc.introspector);
    for (std::size_t i = 0; i < doc.placed.size(); ++i) {
      if (!doc.placed[i].is<FootnoteElem>()) continue;
      EXPECT_EQ(describe_mark(model::footnote_realize(doc.placed[i], t.engine, StyleChain()), doc.placed),
                c.marks[i])
          << c.name << " #" << i;
    }
  }
}

TEST(FootnoteMark, NumberingFromStylesAndLocalizedAlternativeText) {
  Document doc = lay_out({footnote(text_content("a")), footnote(text_content("b"))});
  IntrospectionEngine t(*doc.introspector);
  Styles rules;
  FootnoteElem::set_numbering(rules, Numbering::pattern("*"));
  text::TextElem::set_lang(rules, *Lang::from_code("de"));
  EXPECT_EQ(describe_mark(model::footnote_realize(doc.placed[1], t.engine, StyleChain(rules)), doc.placed),
            "\u2020 -> entry 1, Fu\u00DFnote \u2020");
}

// "number (alt) -> mark index | body" of an entry, or the failure.
std::string describe_entry(const DiagResult<std::pair<Content, Content>>& parts,
                           const std::vector<Content>& placed) {
  if (!parts) return testing::describe(parts);
  const auto* super = parts->first.to_packed<text::SuperElem>();
  if (super == nullptr) return "not a superscript";
  const auto* link = (*super)->body.to_packed<DirectLinkElem>();
  if (link == nullptr) return "not a link";
  std::string target = "?";
  for (std::size_t i = 0; i < placed.size(); ++i) {
    if (*placed[i].location() == (*link)->loc) target = "mark " + std::to_string(i);
  }
  return (*link)->body.plain_text() + " (" + std::string((*link)->alt->view()) + ") -> " + target + " | " +
         parts->second.plain_text();
}

TEST(FootnoteEntryParts, NumberLinksBackToTheMark) {
  Content numbered = footnote(text_content("second"));
  // Realization stores the numbering in force into the footnote.
  numbered.to_packed_mut<FootnoteElem>()->fields_mut().numbering.set(Numbering::pattern("i"));
  Document doc = lay_out({footnote(text_content("first"), "n"), numbered, footnote(label("n"))});
  IntrospectionEngine t(*doc.introspector);
  const std::string kNoLocation =
      "footnote entry must have a location @ 50 | try using a query or a show rule to customize the footnote "
      "instead";
  struct Case {
    const char* name;
    Content note;
    std::string outcome;
  };
  const Case cases[] = {
      {"a placed note", doc.placed[0], "1 (1) -> mark 0 | first"},
      {"the numbering stored in the note", doc.placed[1], "ii (ii) -> mark 1 | second"},
      {"a footnote never placed", footnote(text_content("loose")), kNoLocation},
      {"plain content becomes a footnote", text_content("plain"), kNoLocation},
      {"a placed reference has no content",
       doc.placed[2],
       "footnote entry must show a footnote with content, not a reference @ 50"},
  };
  for (const Case& c : cases) {
    Content entry = Content::pack(FootnoteEntry{.note = c.note}).spanned(testing::span(50));
    EXPECT_EQ(describe_entry(model::footnote_entry_realize(entry, t.engine, StyleChain()), doc.placed),
              c.outcome)
        << c.name;
  }
}

TEST(FootnoteEntryConstructor, WrapsPlainContentInAFootnote) {
  testing::TestEngine t;
  const Value note = Value::from_content(footnote(text_content("n")));
  struct Case {
    const char* name;
    std::vector<testing::ArgSpec> args;
    std::string outcome;
  };
  const Case cases[] = {
      {"a footnote stays itself", {{"", note, 5}}, "footnote n"},
      {"plain content becomes a footnote's body", {{"", Value::from_content(text_content("p")), 5}}, "footnote p"},
      {"a string too", {{"", Value::from_str(Str("s")), 5}}, "footnote s"},
      {"named fields are the entry's own", {{"", note, 5}, {"gap", Value::from_length(Length::from_em(Em(1))), 6}},
       "footnote n, own gap"},
      {"no note", {}, "missing argument: note @ 3"},
  };
  for (const Case& c : cases) {
    Args args = testing::make_args(c.args);
    auto made = FootnoteEntry::kVtable.construct(t.engine, args);
    std::string shown = testing::describe(made);
    if (made) {
      const FootnoteEntry& fields = fields_of<FootnoteEntry>(*made);
      shown = fields.note.is<FootnoteElem>()
                  ? "footnote " + fields_of<FootnoteElem>(fields.note).body.as_content()->plain_text()
                  : "not a footnote";
      if (fields.gap.is_set()) shown += ", own gap";
    }
    EXPECT_EQ(shown, c.outcome) << c.name;
  }
}

}  // namespace footnotes_test
}  // namespace selvo::library
