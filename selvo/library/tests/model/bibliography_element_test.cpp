// The bibliography and citation elements' own parts: the title heading,
// the text locale that synthesis records, the styles a bibliography sets
// on its content, and the fields' defaults and set rules.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

#include "engine_fixture.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/bibliography_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/cite_group.hpp"
#include "selvo/library/elements/model/heading_elem.hpp"
#include "selvo/library/elements/model/ref_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/bibliography_title.hpp"
#include "selvo/library/model/citation.hpp"
#include "selvo/library/text/lang.hpp"

namespace selvo::library {
namespace bibliography_element_test {

using model::BibliographyElem;
using model::CiteElem;
using model::HeadingElem;

// Exercises the bibliography, citation and reference elements through their vtables and
// capabilities, on content built by hand and without running a document. Helpers flatten results
// into short strings, such as a heading's depth and text or a recorded locale, so that tables of
// cases can compare them. The bibliography helper places its element at span 12, and the title
// tests use that number to see whether a heading keeps the position. Styles reach the code under
// test as a StyleChain made from a local Styles value.
Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

// A bibliography of one work, built by its constructor, with the title
// given (else unset).
Content bibliography(std::optional<Smart<std::optional<Content>>> title = {}) {
  testing::TestEngine t;
  // The source is given as bytes, so no file has to exist in the test world. The empty name makes
  // the argument positional and 5 is its span.
  Args args = testing::make_args({{"", Value::from_bytes(Bytes(Str("@book{netwok, title = {Networks}}"))), 5}});
  DiagResult<Content> built = BibliographyElem::kVtable.construct(t.engine, args);
  // The check comes before *built is read, so a constructor that breaks is reported here and not
  // as a puzzling failure in a later comparison.
  if (!built) utils::fault("the test bibliography does not construct");
  Content out = std::move(*built).spanned(testing::span(12));
  // Three layers are at work: the outer optional says whether to touch the field at all, Smart
  // separates auto from a given value, and the inner optional separates none from content. Leaving
  // the argument out keeps the field unset, so styles can still supply the title.
  if (title) out.to_packed_mut<BibliographyElem>()->fields_mut().title.set(*title);
  return out;
}

// Both codes must be valid, since value() is taken without a check. Without a region argument the
// region style is left alone, not set to none.
Styles locale(std::string_view lang, std::optional<std::string_view> region = {}) {
  Styles styles;
  text::TextElem::set_lang(styles, Lang::from_code(lang).value());
  if (region) text::TextElem::set_region(styles, std::optional<Region>(Region::from_code(*region).value()));
  return styles;
}

// "heading depth 1: body" or "no heading".
std::string describe_title(const std::optional<Content>& title) {
  if (!title) return "no heading";
  const auto* heading = title->to_packed<HeadingElem>();
  if (heading == nullptr) return "not a heading";
  std::string out = "heading";
  if ((*heading)->depth.is_set()) out += " depth " + std::to_string((*heading)->depth.get().get);
  // The title should fix nothing but its depth, so that style rules can still decide level,
  // numbering and offset. If one of them were set, the extra words would make the comparison fail.
  if ((*heading)->level.is_set() || (*heading)->numbering.is_set() || (*heading)->offset.is_set()) {
    out += " with other fields";
  }
  // Span 12 is the one the bibliography helper assigns. A heading with any other span is marked,
  // which ties errors about the title to the bibliography's own position.
  if (title->span() != testing::span(12)) out += " elsewhere";
  return out + ": " + (*heading)->body.plain_text();
}

TEST(BibliographyTitle, FromTheFieldTheStylesAndTheLanguage) {
  // A given value whose content is empty, which means no title. It differs from auto, where the
  // title comes from the language.
  const Smart<std::optional<Content>> none{std::optional<Content>()};
  const Smart<std::optional<Content>> custom{std::optional<Content>(text_content("Works Cited"))};
  Styles no_title;
  BibliographyElem::set_title(no_title, none);
  struct Case {
    const char* name;
    Content bibliography;
    Styles styles;
    const char* shown;
  };
  // The Chinese pair shows that a region's own term goes before the one for the language alone: zh
  // gives 参考文献, zh with TW gives 參考文獻. The other languages set no region.
  const Case cases[] = {
      {"auto in English", bibliography(), Styles(), "heading depth 1: Bibliography"},
      {"auto in German", bibliography(), locale("de"), "heading depth 1: Bibliografie"},
      {"auto in French", bibliography(), locale("fr"), "heading depth 1: Bibliographie"},
      {"auto in Chinese", bibliography(), locale("zh"), "heading depth 1: 参考文献"},
      {"the region's own term", bibliography(), locale("zh", "TW"), "heading depth 1: 參考文獻"},
      {"none gives no heading", bibliography(none), Styles(), "no heading"},
      {"a custom title is the heading's body", bibliography(custom), Styles(), "heading depth 1: Works Cited"},
      {"none from a set rule", bibliography(), std::move(no_title), "no heading"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe_title(model::bibliography_realize_title(c.bibliography, StyleChain(c.styles))), c.shown)
        << c.name;
  }
  // The element's own title wins over a set rule's.
  Styles titled;
  // The set rule asks for no title while the element carries one. Were the order of precedence
  // reversed, the result would read "no heading".
  BibliographyElem::set_title(titled, none);
  EXPECT_EQ(describe_title(model::bibliography_realize_title(bibliography(custom), StyleChain(titled))),
            "heading depth 1: Works Cited");
}

TEST(BibliographyElement, ShowSetUnnumbersHeadingsAndIndentsByOneEm) {
  const ShowSet* show_set = BibliographyElem::elem().capability<ShowSet>();
  ASSERT_NE(show_set, nullptr);
  // Headings are numbered from outside on purpose. Without this rule the numbering could be absent
  // simply because nobody had set it.
  Styles numbered;
  HeadingElem::set_numbering(numbered, std::optional<Numbering>(Numbering::pattern("1.")));
  const Styles implicit = show_set->show_set(bibliography(), StyleChain(numbered));
  const StyleChain outer(numbered);
  // The show-set styles are chained inside the outer ones, as they would be for the element's
  // content, so their values are found first.
  const StyleChain inner = outer.chain(implicit);
  // The fallback passed here is a numbering as well. An empty result can therefore come neither
  // from the outer "1." nor from the fallback, and must be an explicit none in the show-set
  // styles.
  EXPECT_FALSE(inner.get<std::optional<Numbering>>(HeadingElem::elem(), HeadingElem::kNumbering,
                                                   std::optional<Numbering>(Numbering::pattern("1")))
                   .has_value());
  // The fallback is zero, so the padding of 1em has to come from the show-set styles.
  const Rel left = inner.get<Rel>(layout::PadElem::elem(), layout::PadElem::kLeft, Rel::zero());
  EXPECT_EQ(left, Rel::from_length(Length::from_em(Em(1.0))));
}

// "lang-region" as synthesis records it.
template <class E>
std::string synthesized_locale(const Content& element, const Styles& styles) {
  // Synthesis writes into the content it is given, so it runs on a local copy and the const
  // argument can be used for further cases.
  Content content = element;
  testing::TestEngine t;
  const Synthesize* synthesis = E::elem().template capability<Synthesize>();
  // An element without the capability yields a readable string instead of a null call, and the
  // comparison then names what is missing.
  if (synthesis == nullptr || synthesis->synthesize == nullptr) return "no synthesis";
  if (!synthesis->synthesize(content, t.engine, StyleChain(styles))) return "failed";
  // Read after the synthesis call, because the language and region are filled in by it. A language
  // that was not recorded shows as "unset".
  const E& fields = **content.to_packed<E>();
  std::string out(fields.lang ? fields.lang->as_str() : "unset");
  if (fields.region) out += "-" + std::string(fields.region->as_str());
  return out;
}

TEST(ElementLocale, SynthesisRecordsTheTextLanguageAndRegion) {
  const Content cite = Content::pack(CiteElem{.key = Label::construct("netwok").value()});
  struct Case {
    const char* name;
    Styles styles;
    const char* shown;
  };
  const Case cases[] = {
      {"English without a region when nothing is set", Styles(), "en"},
      {"the language alone", locale("de"), "de"},
      {"language and region", locale("pt", "BR"), "pt-BR"},
  };
  // Both elements run through the same table, since they have to record the same locale for the
  // same styles: pt with BR must read pt-BR for either.
  for (const Case& c : cases) {
    EXPECT_EQ(synthesized_locale<BibliographyElem>(bibliography(), c.styles), c.shown) << c.name;
    EXPECT_EQ(synthesized_locale<CiteElem>(cite, c.styles), c.shown) << c.name;
  }
}

// The value a field reads as where nothing sets it.
std::string default_of(const ElementVtable& vtable, std::string_view name) {
  // A linear search by name. A field that is not found gives its own text, so a misspelt name in
  // the table cannot pass for a default. Strings come back in quotes through repr, hence the
  // escaped quotes in the expected values.
  for (const ElementField& field : vtable.fields) {
    if (field.name == name) return repr(field.default_value());
  }
  return "no such field";
}

TEST(ElementDefaults, ReadWithoutArguments) {
  struct Case {
    const ElementVtable* elem;
    const char* field;
    const char* value;
  };
  const Case cases[] = {
      {&BibliographyElem::kVtable, "title", "auto"},
      {&BibliographyElem::kVtable, "full", "false"},
      // A built-in style reads back by its canonical name.
      {&BibliographyElem::kVtable, "style", "\"institute-of-electrical-and-electronics-engineers\""},
      {&BibliographyElem::kVtable, "group", "auto"},
      {&CiteElem::kVtable, "supplement", "none"},
      {&CiteElem::kVtable, "form", "\"normal\""},
      {&CiteElem::kVtable, "style", "auto"},
      {&model::RefElem::kVtable, "supplement", "auto"},
      {&model::RefElem::kVtable, "form", "\"normal\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(default_of(*c.elem, c.field), c.value) << c.elem->name << "." << c.field;
  }
}

TEST(CiteArguments, ConstructionAndSetRuleErrors) {
  struct Case {
    const char* name;
    const ElementVtable* elem;
    bool set_rule;
    std::vector<testing::ArgSpec> args;
    const char* outcome;
  };
  // One label value serves as the positional argument of citations and references alike.
  const Value key = Value::from_label(Label::construct("netwok").value());
  // The number in each argument is its span, and the number after @ in the outcome is where the
  // error stands. A bad value is reported at its own argument, 6 here. A missing one is reported
  // at 3, which no listed argument carries.
  const Case cases[] = {
      {"a citation needs a key", &CiteElem::kVtable, false, {}, "missing argument: key @ 3"},
      {"form names are lower case", &CiteElem::kVtable, false,
       {{"", key, 5}, {"form", testing::str_value("Prose"), 6}},
       "expected \"normal\", \"prose\", \"full\", \"author\", \"year\", or none @ 6"},
      {"a form name", &CiteElem::kVtable, false, {{"", key, 5}, {"form", testing::str_value("prose"), 6}},
       "ok"},
      {"form none", &CiteElem::kVtable, false, {{"", key, 5}, {"form", Value::none(), 6}}, "ok"},
      {"a set rule takes the form", &CiteElem::kVtable, true, {{"form", testing::str_value("year"), 6}}, "ok"},
      {"a set rule refuses an unknown style", &CiteElem::kVtable, true,
       {{"style", testing::str_value("no-such-style"), 6}}, "unknown style: no-such-style @ 6"},
      {"a bibliography set rule refuses an unknown style", &BibliographyElem::kVtable, true,
       {{"style", testing::str_value("no-such-style"), 6}}, "unknown style: no-such-style @ 6"},
      {"a reference form", &model::RefElem::kVtable, false,
       {{"", key, 5}, {"form", testing::str_value("Page"), 6}}, "expected \"normal\" or \"page\" @ 6"},
      {"a reference needs a target", &model::RefElem::kVtable, false, {}, "missing argument: target @ 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TestEngine t;
    Args args = testing::make_args(c.args);
    std::string outcome;
    // The flag picks the entry point. A set rule goes through set, which asks for no key, so the
    // row with just a form succeeds there.
    if (c.set_rule) {
      outcome = testing::describe(c.elem->set(t.engine, args));
    } else {
      outcome = testing::describe(c.elem->construct(t.engine, args));
    }
    // The message may go on (hints, the list of known styles): its start
    // and the span say which error it is.
    const std::string expected = c.outcome;
    // The last separator is searched, so a message that itself contained one would still split at
    // the span. Outcomes without a span, such as "ok", are compared in full.
    const std::size_t at = expected.rfind(" @ ");
    if (at == std::string::npos) {
      EXPECT_EQ(outcome, expected) << c.name;
    } else {
      // For "unknown style: no-such-style @ 6" the text before the separator must match from the
      // start, and " @ 6" may follow anywhere later. Whatever the message adds in between is
      // ignored.
      EXPECT_EQ(outcome.substr(0, at), expected.substr(0, at)) << c.name;
      EXPECT_NE(outcome.find(expected.substr(at)), std::string::npos) << c.name << ": " << outcome;
    }
  }
}

TEST(CiteGroupRealize, AGroupWithoutLocationIsNotLocated) {
  model::CiteGroup group{};
  // The citation inside gets no span of its own, and the group is given no location. The expected
  // 9 is therefore the position of the group itself.
  group.children.push_back(Content::pack(CiteElem{.key = Label::construct("netwok").value()}));
  testing::TestEngine t;
  EXPECT_EQ(testing::describe(model::cite_group_realize(Content::pack(std::move(group)).spanned(testing::span(9)),
                                                        t.engine)),
            "citation could not be located @ 9");
}

}  // namespace bibliography_element_test
}  // namespace selvo::library
