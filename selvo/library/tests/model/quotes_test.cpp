// Quotes: marks by nesting depth, and how inline and block quotes are
// assembled with their attributions.

#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/layout/block_elem.hpp"
#include "selvo/library/elements/layout/pad_elem.hpp"
#include "selvo/library/elements/model/cite_elem.hpp"
#include "selvo/library/elements/model/quote_elem.hpp"
#include "selvo/library/elements/text/space_elem.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/library/layout/layouters.hpp"
#include "selvo/library/model/quote.hpp"

namespace selvo::library {
namespace quotes_test {

using model::QuoteElem;

Content text_content(std::string_view text) { return Content::pack(text::TextElem{Str(text)}); }
Label label(std::string_view name) { return Label::construct(name).value(); }

// Text and spaces as themselves, a citation as @key, blocks and pads in brackets, other
// kinds by name; sequences and styles are transparent.
std::string dump(const Content& content) {
  if (const auto* sequence = content.to_packed<foundations::SequenceElem>()) {
    std::string out;
    for (const Content& child : (*sequence)->children) out += dump(child);
    return out;
  }
  if (const auto* styled = content.to_packed<foundations::StyledElem>()) return dump((*styled)->child);
  if (content.is<text::TextElem>()) return content.plain_text();
  if (content.is<text::SpaceElem>()) return " ";
  if (const auto* cite = content.to_packed<model::CiteElem>()) return "@" + std::string((*cite)->key.resolve());
  if (const auto* block = content.to_packed<layout::BlockElem>()) {
    // The body must be set and hold content; std::get throws if the variant holds another
    // alternative.
    return "[block " + dump(std::get<Content>((*block)->body.get()->v)) + "]";
  }
  if (const auto* pad = content.to_packed<layout::PadElem>()) return "[pad " + dump((*pad)->body) + "]";
  // This makes the spacing around the quoted text and above an attribution line visible, as the
  // names h and v in angle brackets.
  return "<" + std::string(content.elem().name()) + ">";
}

TEST(QuoteMarks, AlternateWithDepth) {
  struct Case {
    std::uint64_t enclosing;
    const char* shown;
  };
  // Even depths give double marks and odd depths single ones, so depth 2 is back at the pair of
  // depth 0.
  const Case cases[] = {{0, "\u201Cx\u201D"}, {1, "\u2018x\u2019"}, {2, "\u201Cx\u201D"}};
  for (const Case& c : cases) {
    Styles rules;
    // Depths fold by addition: one property per enclosing level.
    for (std::uint64_t i = 0; i < c.enclosing; ++i) QuoteElem::set_internal_4(rules, 1);
    // No h element appears in these outcomes: quote_quoted adds the marks alone, and the spacing
    // seen in the cases of the next test comes from quote_realize.
    EXPECT_EQ(dump(model::quote_quoted(text_content("x"), StyleChain(rules))), c.shown) << c.enclosing;
  }
}

TEST(QuoteRealize, InlineAndBlockWithAttributions) {
  struct Case {
    const char* name;
    // In this and the next two fields, an empty optional leaves the element's field unset, so that
    // the styles or the default decide.
    std::optional<bool> block;
    std::optional<Smart<bool>> quotes;
    std::optional<Attribution> attribution;
    const char* shown;
  };
  // With quotes unset, an inline quote gets marks and a block quote does not; an explicit value
  // overrides this in both. Inline, a content attribution is dropped while a label becomes a
  // citation after a space. A block quote puts either kind into a second block, after a dash.
  const Case cases[] = {
      {"inline gets marks", {}, {}, {}, "\u201C<h>q<h>\u201D"},
      {"inline without marks", {}, Smart<bool>(false), {}, "q"},
      {"inline with a content attribution shows none", {}, {}, Attribution(text_content("Ann")),
       "\u201C<h>q<h>\u201D"},
      {"inline with a label cites it", {}, Smart<bool>(false), Attribution(label("ann")), "q @ann"},
      {"block without marks", true, {}, {}, "[pad [block q]]"},
      {"block with marks asked for", true, Smart<bool>(true), {}, "[pad [block \u201C<h>q<h>\u201D]]"},
      {"block with an attribution line", true, {}, Attribution(text_content("Ann")),
       "[pad [block q]<v>[block \u2014 Ann]]"},
      {"block citing a label", true, {}, Attribution(label("ann")), "[pad [block q]<v>[block \u2014 @ann]]"},
  };
  for (const Case& c : cases) {
    QuoteElem fields{.block = {}, .quotes = {}, .attribution = {}, .body = text_content("q")};
    if (c.block) fields.block.set(*c.block);
    if (c.quotes) fields.quotes.set(*c.quotes);
    // The field itself holds an optional, so that an attribution can also be set to none; hence
    // the extra wrapping.
    if (c.attribution) fields.attribution.set(std::optional<Attribution>(*c.attribution));
    EXPECT_EQ(dump(model::quote_realize(Content::pack(std::move(fields)), StyleChain())), c.shown) << c.name;
  }
}

TEST(QuoteRealize, BlockFromTheStyles) {
  Styles rules;
  QuoteElem::set_block(rules, true);
  // The optional fields are left unset, so block has to come from the rule. The marks are absent
  // as well, which shows that their default follows the block value found through the styles.
  const Content quote = Content::pack(QuoteElem{.block = {}, .quotes = {}, .attribution = {}, .body = text_content("q")});
  EXPECT_EQ(dump(model::quote_realize(quote, StyleChain(rules))), "[pad [block q]]");
}

}  // namespace quotes_test
}  // namespace selvo::library
