// The document's information, its formats, the date it is created on and
// the body a title shows.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/model/document_elem.hpp"
#include "selvo/library/elements/model/title_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/choices.hpp"
#include "selvo/library/foundations/hinted.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/model/document_info.hpp"

namespace selvo::library {
namespace document_test {

using model::DocumentElem;
using model::TitleElem;
using testing::str_value;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }

using Rule = void (*)(Styles&);

// Puts the whole information in one line for comparison. Each author is followed by ";", so an
// empty list prints nothing after "author=".
std::string describe(const DocumentInfo& info) {
  std::string out = "title=" + (info.title ? std::string(info.title->view()) : "none");
  out += " author=";
  for (const Str& author : info.author) out += std::string(author.view()) + ";";
  out += " date=";
  // The auto test has to come first, as an auto date has no custom value to dereference. A custom
  // value is itself optional: holding a date it prints "set", empty it prints "none".
  out += info.date.is_auto() ? "auto" : *info.date.custom() ? "set" : "none";
  return out;
}

// Each top-level rule is given to `populate` in document order with only
// its own properties.
TEST(DocumentInfo, LaterRulesOverrideOnlyWhatTheySet) {
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    const char* info;
  };
  // In the second case the third rule sets just the author, and the title "Two" from the rule
  // before must survive it. Setting a title or date to none is different from not setting it: it
  // replaces what was there, so "One" becomes "none" and the date's default auto becomes "none".
  const Case cases[] = {
      {"nothing set", {}, "title=none author= date=auto"},
      {"the last title wins",
       {[](Styles& s) { DocumentElem::set_title(s, text_content("One")); },
        [](Styles& s) { DocumentElem::set_title(s, text_content("Two")); },
        [](Styles& s) { DocumentElem::set_author(s, OneOrMultiple<Str>{{Str("B")}}); }},
       "title=Two author=B; date=auto"},
      {"a title in markup is plain text",
       {[](Styles& s) {
         // Three separate texts form the title, and they are joined with their own spaces and
         // nothing added between them.
         DocumentElem::set_title(s, Content::sequence({text_content("A "), text_content("bold"),
                                                        text_content(" title")}));
       }},
       "title=A bold title author= date=auto"},
      {"none clears a title",
       {[](Styles& s) { DocumentElem::set_title(s, text_content("One")); },
        [](Styles& s) { DocumentElem::set_title(s, std::nullopt); }},
       "title=none author= date=auto"},
      {"a date of none",
       {[](Styles& s) { DocumentElem::set_date(s, Smart<std::optional<Datetime>>(std::optional<Datetime>())); }},
       "title=none author= date=none"},
  };
  for (const Case& c : cases) {
    // The information lives across all rules of a case while the styles are new for each one, so
    // whatever persists is kept by populate itself.
    DocumentInfo info;
    for (Rule rule : c.rules) {
      Styles styles;
      rule(styles);
      info.populate(styles);
    }
    EXPECT_EQ(describe(info), c.info) << c.name;
  }
}

TEST(DocumentInfo, CreationDateComesFromTheWorldForAuto) {
  const Datetime fixed = Datetime::from_ymd(2026, 3, 14).value();
  const Datetime given = Datetime::from_ymd(2001, 1, 2).value();
  struct Case {
    const char* name;
    Smart<std::optional<Datetime>> date;
    bool world_knows;
    std::optional<Datetime> embedded;
  };
  // The empty braces mean auto, whereas a Smart around an empty optional is an explicit none. The
  // last two cases have a world that knows the day, which shows that its date is not used unless
  // the date is auto.
  const Case cases[] = {
      {"auto asks the world", {}, true, fixed},
      {"auto when the world cannot tell", {}, false, std::nullopt},
      {"none embeds nothing", Smart<std::optional<Datetime>>(std::optional<Datetime>()), true, std::nullopt},
      {"a given date wins", Smart<std::optional<Datetime>>(std::optional<Datetime>(given)), true, given},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    // Without this call the test world has no date to give. The function ignores the requested
    // offset and borrows `fixed`, which outlives the engine.
    if (c.world_knows) t.world.set_today([&](std::optional<Duration>) { return std::optional<Datetime>(fixed); });
    DocumentInfo info;
    info.date = c.date;
    EXPECT_EQ(info.creation_date(t.engine), c.embedded) << c.name;
  }
}

// The path of an explicit document is a path inside the bundle: no
// backslash, no escape from the bundle, never the bundle itself; read back
// it is the normalized text.
TEST(DocumentConstructor, PathIsABundlePath) {
  struct Case {
    const char* name;
    std::vector<testing::ArgSpec> args;
    const char* outcome;  // the path read back, or the failure
  };
  const Value body = Value::from_content(text_content("b"));
  // Span 4 belongs to the path argument and 5 to the body, so "@ 4" blames the path, while a
  // missing argument is reported at 3. "out/./a.pdf" drops its "." folder, and "a/.." cancels out
  // to nothing, which leaves no component to write to. With no arguments at all the path is the
  // one reported.
  const Case cases[] = {
      {"a path with folders", {{"", str_value("out/./a.pdf"), 4}, {"", body, 5}}, "out/a.pdf"},
      {"a leading slash", {{"", str_value("/a.html"), 4}, {"", body, 5}}, "a.html"},
      {"a backslash", {{"", str_value("out\\a.pdf"), 4}, {"", body, 5}},
       "path must not contain a backslash @ 4 | use forward slashes instead: `\"out/a.pdf\"`"},
      {"an escape", {{"", str_value("../a.pdf"), 4}, {"", body, 5}},
       "path `\"../a.pdf\"` would escape the bundle root @ 4"},
      {"the bundle itself", {{"", str_value("a/.."), 4}, {"", body, 5}},
       "path must have at least one component @ 4"},
      {"no string", {{"", Value::from_int(1), 4}, {"", body, 5}}, "expected string, found integer @ 4"},
      {"no path", {}, "missing argument: path @ 3"},
      {"no body", {{"", str_value("a.pdf"), 4}}, "missing argument: body @ 3"},
  };
  for (const Case& c : cases) {
    testing::TestEngine t;
    Args args = testing::make_args(c.args);
    const DiagResult<Content> document = DocumentElem::kVtable.construct(t.engine, args);
    if (!document) {
      // A case that should succeed but fails is caught here as well, because the failure text
      // cannot equal the expected path.
      EXPECT_EQ(testing::describe(document), c.outcome) << c.name;
      continue;
    }
    const auto path = document->field("path");
    ASSERT_TRUE(path.has_value()) << c.name;
    // The repr of a string includes its quotes, so they are added around the expected path.
    EXPECT_EQ(repr(*path), "\"" + std::string(c.outcome) + "\"") << c.name;
  }
}

TEST(DocumentFormat, CastsAndPagedFormats) {
  struct Case {
    const char* given;
    const char* document;
    const char* paged;
  };
  // An expected value is either the name of the format or the message of the failed cast. "html"
  // is the case that separates the two types: valid for a document, refused as a paged format,
  // whose message lists three choices instead of four.
  const Case cases[] = {
      {"pdf", "pdf", "pdf"},
      {"png", "png", "png"},
      {"svg", "svg", "svg"},
      {"html", "html", "expected \"pdf\", \"png\", or \"svg\""},
      {"docx", "expected \"pdf\", \"png\", \"svg\", or \"html\"", "expected \"pdf\", \"png\", or \"svg\""},
  };
  for (const Case& c : cases) {
    auto document = FromValue<DocumentFormat>::cast(str_value(c.given));
    EXPECT_EQ(document ? std::string(choice_name(*document)) : document.error().message, c.document) << c.given;
    auto paged = FromValue<PagedFormat>::cast(str_value(c.given));
    EXPECT_EQ(paged ? std::string(choice_name(*paged)) : paged.error().message, c.paged) << c.given;
    // Where both casts succeed, converting the document format must give the same paged format as
    // casting the string directly.
    if (document && paged) EXPECT_EQ(paged_format(*document), *paged) << c.given;
  }
  EXPECT_EQ(paged_format(DocumentFormat::Html), std::nullopt);
}

TEST(Title, BodyFromItselfTheRulesOrTheDocument) {
  struct Case {
    const char* name;
    // Three states matter: no value leaves the field unset, an auto value sets it explicitly to
    // auto, and content sets it to that content.
    std::optional<Smart<Content>> own;
    bool title_rule;
    bool document_title;
    const char* outcome;
  };
  const Smart<Content> automatic;
  // The title's own content comes first, then the set rule, then the document's title. An explicit
  // auto on the element hides the rule and goes straight on to the document, so the fourth case
  // gives "Doc" although a rule offers "Rule". With none of them the result is an error with two
  // hints.
  const Case cases[] = {
      {"its own content", Smart<Content>(text_content("Own")), true, true, "Own"},
      {"a set rule's body", std::nullopt, true, true, "Rule"},
      {"the document's title", std::nullopt, false, true, "Doc"},
      {"its own auto skips the rule", automatic, true, true, "Doc"},
      {"nothing to show", std::nullopt, false, false,
       "document title was not set | set the title with `set document(title: [...])` | or provide an explicit "
       "body with `title[..]`"},
  };
  for (const Case& c : cases) {
    TitleElem title;
    // Set only when the case has a value, since a field set to auto and an unset field resolve
    // differently.
    if (c.own) title.body.set(*c.own);
    Styles styles;
    if (c.document_title) DocumentElem::set_title(styles, text_content("Doc"));
    if (c.title_rule) TitleElem::set_body(styles, Smart<Content>(text_content("Rule")));
    auto body = resolve_title_body(Content::pack(title), StyleChain(styles));
    std::string got;
    if (body) {
      got = body->plain_text();
    } else {
      got = body.error().message;
      // Hints are appended after " | " so that their texts and order are compared too.
      for (const std::string& hint : body.error().hints) got += " | " + hint;
    }
    EXPECT_EQ(got, c.outcome) << c.name;
  }
}

}  // namespace document_test
}  // namespace selvo::library
