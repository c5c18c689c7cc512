// The raw element: its text, constructor, implicit text settings and the
// numbered, highlighted lines of its synthesis.
#include "selvo/library/text/raw_elem.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../foundations/engine_fixture.hpp"
#include "selvo/library/elements/foundations.hpp"
#include "selvo/library/elements/model.hpp"
#include "selvo/library/elements/text.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/raw_content.hpp"

namespace selvo::library {
namespace {

using testing::ArgSpec;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;
using text::RawElem;
using text::RawLine;

RawContent lines_of(std::vector<std::string> texts, std::uint64_t first_span = 40) {
  std::vector<RawContent::Line> lines;
  for (std::string& text : texts) lines.push_back({Str(text), testing::span(first_span++)});
  return RawContent(std::move(lines));
}

Content raw_of(RawContent text, Span span = Span::detached()) {
  RawElem elem;
  elem.text = std::move(text);
  return Content::pack(std::move(elem)).spanned(span);
}

Content raw_of(std::string_view text) { return raw_of(RawContent(Str(text))); }

TEST(RawContent, EqualityComparesTextsNotSpans) {
  const RawContent one(Str("a\nb"));
  const RawContent two = lines_of({"a", "b"});
  const RawContent moved = lines_of({"a", "b"}, 90);
  EXPECT_EQ(one, two);
  EXPECT_EQ(two, one);
  EXPECT_EQ(two, moved);
  EXPECT_EQ(two.get(), Str("a\nb"));
  EXPECT_NE(RawContent(Str("a\nb\n")), two);
  EXPECT_NE(RawContent(Str("ab")), two);
  EXPECT_NE(lines_of({"a", "b", ""}), two);
  EXPECT_EQ(lines_of({""}).get(), Str(""));
}

TEST(RawContent, CastsStringsAndSymbols) {
  auto symbol = FromValue<RawContent>::cast(Value::from_symbol(Symbol::plain("x")));
  ASSERT_TRUE(symbol);
  EXPECT_EQ(symbol->get(), Str("x"));
  auto number = FromValue<RawContent>::cast(Value::from_int(1));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message, "expected string, found integer");
}

std::string construct(std::vector<ArgSpec> args) {
  TestEngine test;
  auto result = Func::element(RawElem::elem()).call_impl(test.engine, test.context, make_args(std::move(args)));
  if (!result) return testing::describe(result);
  return result->as_content().repr();
}

TEST(RawConstructor, TakesItsFieldsInOrder) {
  const struct {
    std::vector<ArgSpec> args;
    std::string expected;
  } cases[] = {
      {{{"", str_value("x"), 5}}, "raw(text: \"x\")"},
      {{{"", Value::from_symbol(Symbol::plain("y")), 5}}, "raw(text: \"y\")"},
      {{}, "missing argument: text @ 3"},
      {{{"", Value::from_int(1), 5}}, "expected string, found integer @ 5"},
      {{{"", str_value("x"), 5}, {"block", Value::from_bool(true), 6}, {"tab-size", Value::from_int(4), 7}},
       "raw(text: \"x\", block: true, tab-size: 4)"},
      {{{"", str_value("x"), 5}, {"lang", Value::from_int(1), 6}}, "expected string or none, found integer @ 6"},
      {{{"", str_value("x"), 5}, {"tab_size", Value::from_int(4), 7}}, "unexpected argument: tab_size @ 1007"},
  };
  for (const auto& c : cases) EXPECT_EQ(construct(c.args), c.expected);
}

TEST(RawFields, ReadBackAndFindTheirIds) {
  const Content raw = raw_of(lines_of({"a", "b"}));
  auto text = raw.field("text");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->as_str(), Str("a\nb"));
  std::string plain;
  RawElem::elem().capability<PlainText>()->plain_text(raw, plain);
  EXPECT_EQ(plain, "a\nb");
  EXPECT_EQ(RawElem::kVtable.field_id("tab-size"), 6);
  EXPECT_EQ(RawElem::kVtable.field_id("lines"), 7);
  EXPECT_FALSE(RawElem::kVtable.field_id("tab_size"));
  EXPECT_FALSE(RawElem::kVtable.field_id("Text"));
  EXPECT_EQ(RawLine::kVtable.field_id("body"), 3);
  EXPECT_FALSE(RawLine::kVtable.field_id("lines"));
}

TEST(RawShowSet, AppliesJustificationOnlyToBlocks) {
  const Content inline_raw = raw_of("x");
  Content block_raw = raw_of("x");
  block_raw.to_packed_mut<RawElem>()->fields_mut().block.set(true);
  EXPECT_EQ(RawElem::elem().capability<ShowSet>()->show_set(inline_raw, StyleChain()).size(), 6u);
  EXPECT_EQ(RawElem::elem().capability<ShowSet>()->show_set(block_raw, StyleChain()).size(), 7u);
  Styles blocks;
  RawElem::set_block(blocks, true);
  EXPECT_EQ(RawElem::elem().capability<ShowSet>()->show_set(inline_raw, StyleChain(blocks)).size(), 7u);
  const Styles set = RawElem::elem().capability<ShowSet>()->show_set(inline_raw, StyleChain());
  const StyleChain chain(set);
  EXPECT_EQ(chain.get<TextSize>(text::TextElem::elem(), 5, TextSize{}).length, Length::from_em(Em(0.8)));
}

const RawLine& line_at(const std::vector<Content>& lines, std::size_t i) { return *static_cast<const Packed<RawLine>&>(lines.at(i)); }

TEST(RawLines, AreNumberedWithTheirTextAndSpan) {
  Content raw = raw_of(RawContent(Str("int x;\n\treturn;\n")), testing::span(9));
  testing::TestEngine t;
  ASSERT_TRUE(RawElem::elem().capability<Synthesize>()->synthesize(raw, t.engine, StyleChain()));
  const RawElem& elem = *static_cast<const Packed<RawElem>&>(raw);
  ASSERT_TRUE(elem.lines.is_set());
  const std::vector<Content>& lines = elem.lines.get();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(line_at(lines, i).number, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(line_at(lines, i).count, 3);
    EXPECT_EQ(lines[i].span(), testing::span(9));
  }
  EXPECT_EQ(line_at(lines, 1).text, Str("  return;"));
  EXPECT_EQ(line_at(lines, 2).text, Str(""));
}

struct TabCase {
  std::optional<std::uint64_t> own;
  std::optional<std::uint64_t> rule;
  const char* expected;
};

TEST(RawLines, ExpandTabsWithTheElementsSizeFirst) {
  const TabCase cases[] = {
      {std::nullopt, std::nullopt, "a b"}, {4, std::nullopt, "a   b"}, {std::nullopt, 4, "a   b"},
      {0, 4, "ab"},                        {3, 8, "a  b"},
  };
  for (const TabCase& c : cases) {
    Content raw = raw_of("a\tb");
    if (c.own) raw.to_packed_mut<RawElem>()->fields_mut().tab_size.set(*c.own);
    Styles rules;
    if (c.rule) RawElem::set_tab_size(rules, *c.rule);
    const std::vector<Content> lines = raw::highlight_lines(raw, StyleChain(rules));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(line_at(lines, 0).text, Str(c.expected));
  }
}

TEST(RawLines, MarkupLinesKeepTheirSpansUnlessOneHasATab) {
  const Content kept = raw_of(lines_of({"a", "b"}), testing::span(9));
  const std::vector<Content> own = raw::highlight_lines(kept, StyleChain());
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].span(), testing::span(40));
  EXPECT_EQ(own[1].span(), testing::span(41));
  const Content tabbed = raw_of(lines_of({"a", "\tb"}), testing::span(9));
  const std::vector<Content> rebuilt = raw::highlight_lines(tabbed, StyleChain());
  ASSERT_EQ(rebuilt.size(), 2u);
  EXPECT_EQ(rebuilt[1].span(), testing::span(9));
  EXPECT_EQ(line_at(rebuilt, 1).text, Str("  b"));
}

// The pieces of a line's body, each unwrapped from its styles.
std::vector<Content> pieces_of(const Content& body) {
  if (const auto* sequence = body.to_packed<foundations::SequenceElem>()) return (*sequence)->children;
  return {body};
}

TEST(RawLines, StylePiecesByTheTheme) {
  Styles rules;
  RawElem::set_lang(rules, Str("svo"));
  const Content raw = raw_of("= Head *b*");
  const std::vector<Content> lines = raw::highlight_lines(raw, StyleChain(rules));
  ASSERT_EQ(lines.size(), 1u);
  const std::vector<Content> pieces = pieces_of(line_at(lines, 0).body);
  ASSERT_FALSE(pieces.empty());
  // The heading is bold and underlined: an underline around a strong.
  bool underlined_strong = false;
  for (const Content& piece : pieces) {
    if (const auto* underline = piece.to_packed<text::UnderlineElem>()) {
      underlined_strong = underlined_strong || (*underline)->body.is<model::StrongElem>();
    }
  }
  EXPECT_TRUE(underlined_strong);
  // The first piece starts the line and carries no offset; later ones do.
  EXPECT_TRUE(pieces.front().is<text::UnderlineElem>());
  std::size_t offsets = 0;
  for (const Content& piece : pieces) {
    piece.traverse([&offsets](const Content& inner) {
      if (const auto* styled = inner.to_packed<foundations::StyledElem>()) {
        StyleChain((*styled)->styles).walk([&offsets](const StyleEntry& entry) {
          const Property* property = entry.property();
          offsets += property && property->is(text::TextElem::elem(),
                                              static_cast<std::uint8_t>(text::InternalField::GlyphSpanOffset));
          return false;
        });
      }
    });
  }
  EXPECT_EQ(offsets, pieces.size() - 1);
}

// The lines of `text` in a raw element with the given language and block
// flag, both given to the element itself.
std::vector<Content> lines_in(std::string_view text, std::string_view lang, bool block) {
  Content raw = raw_of(text);
  auto& fields = raw.to_packed_mut<RawElem>()->fields_mut();
  fields.lang.set(Str(lang));
  fields.block.set(block);
  return raw::highlight_lines(raw, StyleChain());
}

TEST(RawLines, FindTheSyntaxByNameOrExtensionInBlocksAndInline) {
  const struct {
    const char* text;
    std::vector<const char*> langs;  // all select one syntax
  } cases[] = {
      {"main = print 1", {"Haskell", "HASKELL", "hs"}},
      {"int main(void) { return 0; }", {"c", "C"}},
      {"{\"key\": [1, true]}", {"json", "JSON"}},
      {"#let x = 1", {"svo", "SVO", "selvo"}},
  };
  for (const auto& c : cases) {
    const std::vector<Content> first = lines_in(c.text, c.langs.front(), true);
    ASSERT_EQ(first.size(), 1u);
    // Highlighted: more than one piece, and different from plain text.
    EXPECT_TRUE(line_at(first, 0).body.is<foundations::SequenceElem>()) << c.langs.front();
    EXPECT_NE(line_at(first, 0).body, line_at(lines_in(c.text, "unknown-language", true), 0).body);
    for (const char* lang : c.langs) {
      for (bool block : {true, false}) {
        const std::vector<Content> lines = lines_in(c.text, lang, block);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(line_at(lines, 0).body, line_at(first, 0).body) << lang << " block " << block;
      }
    }
  }
}

TEST(RawLines, UnknownLanguagesArePlainText) {
  const std::vector<Content> lines = lines_in("a b", "no-such-language", false);
  ASSERT_EQ(lines.size(), 1u);
  const Content& body = line_at(lines, 0).body;
  ASSERT_TRUE(body.is<text::TextElem>());
  EXPECT_EQ(body.plain_text(), "a b");
}

TEST(RawLines, IdenticalElementsShareOneResult) {
  const Content a = raw_of("int x;");
  const Content b = raw_of("int x;");
  const std::vector<Content> first = raw::highlight_lines(a, StyleChain());
  const std::vector<Content> second = raw::highlight_lines(b, StyleChain());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].same_box(second[0]));
  Styles rules;
  RawElem::set_lang(rules, Str("c"));
  EXPECT_FALSE(first[0].same_box(raw::highlight_lines(a, StyleChain(rules))[0]));
}

}  // namespace
}  // namespace selvo::library
