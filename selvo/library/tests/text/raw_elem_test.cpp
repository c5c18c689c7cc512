// The raw element: its text, constructor, implicit text settings and the
// numbered, highlighted lines of its synthesis.
#include "selvo/library/text/raw_elem.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "raw_fixtures.hpp"
#include "selvo/library/elements/foundations/sequence_elem.hpp"
#include "selvo/library/elements/foundations/styled_elem.hpp"
#include "selvo/library/elements/foundations/target_elem.hpp"
#include "selvo/library/elements/model/strong_elem.hpp"
#include "selvo/library/elements/text/raw_elem.hpp"
#include "selvo/library/elements/text/raw_line.hpp"
#include "selvo/library/elements/text/text_elem.hpp"
#include "selvo/library/elements/text/underline_elem.hpp"
#include "selvo/library/foundations/symbol.hpp"
#include "selvo/library/highlight/highlight.hpp"
#include "selvo/library/style/getters.hpp"
#include "selvo/library/text/internal_fields.hpp"
#include "selvo/library/text/raw.hpp"
#include "selvo/library/text/raw_content.hpp"

namespace selvo::library {
namespace raw_elem_test {

using testing::ArgSpec;
using testing::make_args;
using testing::str_value;
using testing::TestEngine;
using text::RawElem;
using text::RawLine;

// Gives each line a span of its own, counting up from `first_span`: {"a", "b"} gets 40 and 41. The
// texts hold no newline themselves; `RawContent` puts one between lines when it is read as a
// single string.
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

// Makes the content from one string, so its lines have no spans of their own, unlike those from
// `lines_of`.
Content raw_of(std::string_view text) { return raw_of(RawContent(Str(text))); }

TEST(RawContent, EqualityComparesTextsNotSpans) {
  const RawContent one(Str("a\nb"));
  const RawContent two = lines_of({"a", "b"});
  const RawContent moved = lines_of({"a", "b"}, 90);
  // Content can be held as one string or as separate lines. Both orders are compared because the
  // two sides are then in different forms, and equality must not depend on which form stands on
  // the left.
  EXPECT_EQ(one, two);
  EXPECT_EQ(two, one);
  EXPECT_EQ(two, moved);
  EXPECT_EQ(two.get(), Str("a\nb"));
  // A final newline counts as text: "a\nb\n" stands for three lines, the last of them empty, so it
  // differs from the two lines "a" and "b".
  EXPECT_NE(RawContent(Str("a\nb\n")), two);
  EXPECT_NE(RawContent(Str("ab")), two);
  EXPECT_NE(lines_of({"a", "b", ""}), two);
  // A single empty line joins to the empty string, since newlines go between lines and not after
  // them.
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

// Calls the element's constructor and returns either the repr of the element or the described
// failure, so that one table can hold both outcomes.
std::string construct(std::vector<ArgSpec> args) {
  TestEngine test;
  auto result = Func::element(RawElem::elem()).call_impl(test.engine, test.context, make_args(std::move(args)));
  if (!result) return testing::describe(result);
  return result->as_content().repr();
}

// The number in each argument is its span, and a failure's text ends in "@" and a span. A bad
// value is reported at its own number, as 5 or 6 here; an unknown name at that number plus 1000,
// so 7 gives 1007; and a missing argument at 3, which no argument in the table carries.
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
  // Ids are looked up by the exact name used in markup, hyphen and lower case included, so
  // "tab_size" and "Text" find nothing. The numbers are fixed here, so reordering the fields
  // breaks this test.
  EXPECT_EQ(RawElem::kVtable.field_id("tab-size"), 6);
  EXPECT_EQ(RawElem::kVtable.field_id("lines"), 7);
  EXPECT_FALSE(RawElem::kVtable.field_id("tab_size"));
  EXPECT_FALSE(RawElem::kVtable.field_id("Text"));
  EXPECT_EQ(RawLine::kVtable.field_id("body"), 3);
  // Each element has its own table of names: "lines" is a field of the raw element but not of a
  // line.
  EXPECT_FALSE(RawLine::kVtable.field_id("lines"));
}

// A block gets one setting more than inline text, seven against six. The block flag may come from
// the element's own field or from a style rule, and both routes must give the seventh.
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
  // The size is relative to the surrounding text: at 0.8 em, raw text inside 10 pt text comes to 8
  // pt.
  EXPECT_EQ(chain.get<TextSize>(text::TextElem::elem(), text::TextElem::kSize, TextSize{}).length, Length::from_em(Em(0.8)));
}

// The cast is unchecked, so the content at `i` must be a `RawLine`; `at` throws on an index past
// the end. The reference points into the vector's content and must not be used after that content
// is gone.
const RawLine& line_at(const std::vector<Content>& lines, std::size_t i) { return *static_cast<const Packed<RawLine>&>(lines.at(i)); }

TEST(RawLines, AreNumberedWithTheirTextAndSpan) {
  // The final newline opens a third, empty line, so every line reports a count of 3. The tab
  // stands at column 0 and becomes two spaces, the default tab size.
  Content raw = raw_of(RawContent(Str("int x;\n\treturn;\n")), testing::span(9));
  testing::TestEngine t;
  ASSERT_TRUE(RawElem::elem().capability<Synthesize>()->synthesize(raw, t.engine, StyleChain()));
  // Read after synthesis, which stores the lines in the element's own `lines` field instead of
  // returning them.
  const RawElem& elem = *static_cast<const Packed<RawElem>&>(raw);
  ASSERT_TRUE(elem.lines.is_set());
  const std::vector<Content>& lines = elem.lines.get();
  ASSERT_EQ(lines.size(), 3u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(line_at(lines, i).number, static_cast<std::int64_t>(i) + 1);
    EXPECT_EQ(line_at(lines, i).count, 3);
    // The text was given as one string, so there are no line spans to keep and each line takes the
    // element's span.
    EXPECT_EQ(lines[i].span(), testing::span(9));
  }
  EXPECT_EQ(line_at(lines, 1).text, Str("  return;"));
  EXPECT_EQ(line_at(lines, 2).text, Str(""));
}

// `own` is the size set on the element and `rule` the one from a set rule. An absent value leaves
// that source unset, which differs from 0, a real size that drops the tab.
struct TabCase {
  std::optional<std::uint64_t> own;
  std::optional<std::uint64_t> rule;
  const char* expected;
};

TEST(RawLines, ExpandTabsWithTheElementsSizeFirst) {
  // A tab fills up to the next multiple of the size and is not a fixed number of spaces. In "a\tb"
  // it starts at column 1, so the default of 2 gives one space and 4 gives three. In the last case
  // the element's 3 beats the rule's 8 and leaves two spaces.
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

TEST(RawLines, RefuseATabSizeBeyondTheBudgetOnlyWhenATabIsExpanded) {
  struct Case {
    const char* text;
    std::uint64_t rule;
    bool ok;
  };
  // The limit itself, 256, still passes and 257 fails. The size is checked when a tab is expanded,
  // so a huge size does no harm to text without a tab.
  const Case cases[] = {
      {"a\tb", raw::kMaxTabSize, true},
      {"a\tb", raw::kMaxTabSize + 1, false},
      {"a\tb", 1000000000, false},
      {"no tab", 1000000000, true},
  };
  for (const Case& c : cases) {
    Content raw = raw_of(RawContent(Str(c.text)), testing::span(9));
    Styles rules;
    RawElem::set_tab_size(rules, c.rule);
    testing::TestEngine t;
    const DiagResult<void> done =
        RawElem::elem().capability<Synthesize>()->synthesize(raw, t.engine, StyleChain(rules));
    // Must stop the test on a mismatch, because the lines below read the error, which exists only
    // when synthesis failed.
    ASSERT_EQ(done.has_value(), c.ok) << c.text << " " << c.rule;
    if (c.ok) continue;
    ASSERT_EQ(done.error().size(), 1u);
    const SourceDiagnostic& error = *done.error().begin();
    EXPECT_EQ(error.message.str(), "tab size must be at most 256");
    // The failure points at the raw element, since the size came from a rule and the text has no
    // spans of its own.
    EXPECT_EQ(error.location.span, testing::span(9));
  }
}

TEST(RawLines, MarkupLinesKeepTheirSpansUnlessOneHasATab) {
  const Content kept = raw_of(lines_of({"a", "b"}), testing::span(9));
  const std::vector<Content> own = raw::highlight_lines(kept, StyleChain());
  ASSERT_EQ(own.size(), 2u);
  // Without a tab the lines are taken as they are, with the spans 40 and 41 that `lines_of` gave
  // them.
  EXPECT_EQ(own[0].span(), testing::span(40));
  EXPECT_EQ(own[1].span(), testing::span(41));
  const Content tabbed = raw_of(lines_of({"a", "\tb"}), testing::span(9));
  const std::vector<Content> rebuilt = raw::highlight_lines(tabbed, StyleChain());
  ASSERT_EQ(rebuilt.size(), 2u);
  // Expanding the tab changes the line's text, so its own span, 41, gives way to the element's
  // span, 9.
  EXPECT_EQ(rebuilt[1].span(), testing::span(9));
  EXPECT_EQ(line_at(rebuilt, 1).text, Str("  b"));
}

// The pieces of a line's body, each unwrapped from its styles.
std::vector<Content> pieces_of(const Content& body) {
  // A body of several pieces is a sequence; a body with one piece is that piece itself, without a
  // sequence around it. Callers can loop over the result in both cases.
  if (const auto* sequence = body.to_packed<foundations::SequenceElem>()) return (*sequence)->children;
  return {body};
}

TEST(RawLines, StylePiecesByTheTheme) {
  Styles rules;
  // The language comes from a style rule here, not from the element's own field as in `lines_in`.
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
      // The nesting order matters: the underline must directly hold the strong element, so the
      // same two wrappers the other way round would not count.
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
          // Adds 1 for an entry that sets the glyph span offset and 0 for any other, including
          // entries that are not properties, for which `property` is null.
          offsets += property && property->is(text::TextElem::elem(),
                                              static_cast<std::uint8_t>(text::InternalField::GlyphSpanOffset));
          return false;
        });
      }
    });
  }
  // One offset for each piece but the first: three pieces must carry exactly two. A piece with two
  // offsets would fail this as surely as a piece with none.
  EXPECT_EQ(offsets, pieces.size() - 1);
}

// The lines of `text` in a raw element with the given language and block
// flag, both given to the element itself.
std::vector<Content> lines_in(std::string_view text, std::string_view lang, bool block) {
  Content raw = raw_of(text);
  auto& fields = raw.to_packed_mut<RawElem>()->fields_mut();
  fields.lang.set(Str(lang));
  fields.block.set(block);
  // The chain is empty, so the language and block flag set above decide the result with no rule
  // mixed in.
  return raw::highlight_lines(raw, StyleChain());
}

// Names and file extensions are both accepted, in any case: "Haskell", "HASKELL" and "hs" select
// the same syntax. The block result for the first name is the reference, and each name is then
// compared with it both as a block and inline, so the block flag must not change a body either.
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
    // The second vector is a temporary that `line_at` refers into. It lives until the end of this
    // statement, so the comparison must stay inside it.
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

// The style list a piece is styled with, or null.
const Styles* piece_styles(const Content& piece) {
  // The pointer leads into the piece's content, so the piece must outlive it. Null means that the
  // piece has no styled wrapper at its top.
  const auto* styled = piece.to_packed<foundations::StyledElem>();
  return styled != nullptr ? &(*styled)->styles : nullptr;
}

TEST(RawLines, RepeatedPiecesAreSharedButNeverWithANeighbour) {
  const std::vector<Content> lines = lines_in("int x = 10;\nint x = 10;\nint y = 10;", "c", true);
  ASSERT_EQ(lines.size(), 3u);
  std::vector<std::vector<Content>> pieces;
  for (std::size_t i = 0; i < lines.size(); ++i) pieces.push_back(pieces_of(line_at(lines, i).body));
  // With fewer pieces the loops below would compare little or nothing and still pass.
  ASSERT_GT(pieces[0].size(), 2u);
  ASSERT_EQ(pieces[0].size(), pieces[1].size());
  // Neighbours keep lists of their own, so that each is shaped by itself.
  for (const std::vector<Content>& line : pieces) {
    for (std::size_t i = 1; i < line.size(); ++i) {
      const Styles* before = piece_styles(line[i - 1]);
      const Styles* after = piece_styles(line[i]);
      // Pieces without a style list are skipped, as they have nothing to share.
      if (before != nullptr && after != nullptr) EXPECT_FALSE(before->shares_with(*after)) << i;
    }
  }
  // A repeated line repeats its pieces, the one that starts it too: it
  // carries no list of offsets that a neighbour could share.
  for (std::size_t i = 0; i < pieces[0].size(); ++i) {
    // `same_box` asks whether both are one object, which is stricter than equality: two pieces
    // built apart could be equal and still fail here.
    EXPECT_TRUE(pieces[1][i].same_box(pieces[0][i])) << i;
    EXPECT_EQ(pieces[1][i], pieces[0][i]);
  }
  // Another text at the same offset and colour shares the list alone.
  const auto find = [](const std::vector<Content>& line, std::string_view text) {
    // The text must match in full, spaces included: the plain text between `int` and `=` forms one
    // piece, " x ".
    for (const Content& piece : line) {
      if (piece.plain_text() == text) return piece;
    }
    return Content::empty();
  };
  const Content x = find(pieces[0], " x ");
  const Content y = find(pieces[2], " y ");
  // A piece that was not found or not styled stops the test here, before the last line follows the
  // pointers.
  ASSERT_NE(piece_styles(x), nullptr);
  ASSERT_NE(piece_styles(y), nullptr);
  // The texts differ, so the pieces must be separate objects. Both start at offset 3, right after
  // "int", which is why their style lists can be one and the same.
  EXPECT_FALSE(x.same_box(y));
  EXPECT_TRUE(piece_styles(x)->shares_with(*piece_styles(y)));
}

TEST(RawLines, UnknownLanguagesArePlainText) {
  const std::vector<Content> lines = lines_in("a b", "no-such-language", false);
  ASSERT_EQ(lines.size(), 1u);
  const Content& body = line_at(lines, 0).body;
  // An unknown language is no error: the whole line stays one bare text element, with neither a
  // sequence nor a style around it.
  ASSERT_TRUE(body.is<text::TextElem>());
  EXPECT_EQ(body.plain_text(), "a b");
}

// The elements are built apart but are equal, and the second call must hand back the very lines of
// the first. The styles count too: with a language rule in the chain, the same element must get
// lines of its own.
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

// ---- Loaded syntaxes and themes, and the target --------------------------------------------

using testing::bytes_value;
using testing::Files;
using testing::path_text;

// Each piece of a line's body as its text, followed by its fill when the
// piece has one: "int:rgb(\"#d73948\") |x;".
std::string pieces_text(const Content& body) {
  std::string out;
  for (const Content& piece : pieces_of(body)) {
    if (!out.empty()) out += "|";
    out += piece.plain_text();
    // Looks inside the piece as well as at its top, since a fill may sit on content nested within
    // other wrappers. Each fill found adds one more suffix.
    piece.traverse([&out](const Content& inner) {
      if (const auto* styled = inner.to_packed<foundations::StyledElem>()) {
        for (const StyleEntry& entry : (*styled)->styles.entries()) {
          const Property* property = entry.property();
          if (property && property->is(text::TextElem::elem(), text::TextElem::kFill)) {
            out += ':';
            // Reads the fill through a chain made of this one list, so the output shows what the
            // piece itself sets and nothing inherited.
            out += repr(field_value(get_text_fill(StyleChain((*styled)->styles))));
          }
        }
      }
    });
  }
  return out;
}

// The raw element that the constructor builds from the arguments, under the
// set rules built from `rules` (outermost first), synthesized in the files'
// engine: its first line's pieces, or the failure.
std::string highlighted(Files& files, std::vector<ArgSpec> args, std::vector<std::vector<ArgSpec>> rules = {}) {
  auto built = Func::element(RawElem::elem()).call_impl(files.t.engine, files.t.context, files.args(std::move(args)));
  // A failing constructor ends here with its message and span, so a table case can expect a
  // failure in the same string as a result.
  if (!built) return testing::describe(built);
  std::vector<Styles> lists;
  for (std::vector<ArgSpec>& rule : rules) {
    Args rule_args = files.args(std::move(rule));
    auto set = RawElem::kVtable.set(files.t.engine, rule_args);
    if (!set) return testing::describe(set);
    lists.push_back(std::move(*set));
  }
  // Each chain links to the one before it: no reallocation.
  std::vector<StyleChain> chains{StyleChain()};
  // Room for the empty chain and one more for each list: two rules need three.
  chains.reserve(lists.size() + 1);
  for (const Styles& list : lists) chains.push_back(chains.back().chain(list));
  Content raw = built->as_content();
  // No expected string in the table equals this one, so a failed synthesis shows up as a mismatch.
  if (!RawElem::elem().capability<Synthesize>()->synthesize(raw, files.t.engine, chains.back())) return "no lines";
  // Reads the first line alone, so the texts passed in should have a single line.
  return pieces_text(line_at(fields_of<RawElem>(raw).lines.get(), 0).body);
}

TEST(RawLoaded, SyntaxesAndThemesColourTheirPieces) {
  struct Case {
    const char* name;
    std::vector<ArgSpec> args;
    std::vector<std::vector<ArgSpec>> rules;
    std::string expected;
  };
  const Value mine = bytes_value(testing::kMineSyntax);
  // In "a word" the loaded syntax colours "word" and leaves "a " without a fill, which gives "a
  // |word:" and the colour. When the language is unknown or the theme is none, nothing splits the
  // line and it comes back as "a word". Theme auto on the element is a value of its own: it
  // overrides the rule's none and brings back the default colour.
  const Case cases[] = {
      {"a language only a loaded syntax knows", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6},
        {"syntaxes", mine, 7}}, {}, "a |word:rgb(\"#198810\")"},
      {"without it the language is unknown", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6}}, {},
       "a word"},
      {"a syntax read from a file", {{"", str_value("a word"), 5}, {"lang", str_value("MINE"), 6},
        {"syntaxes", path_text("mine.sublime-syntax"), 7}}, {}, "a |word:rgb(\"#198810\")"},
      {"a loaded theme changes the colour", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6},
        {"syntaxes", mine, 7}, {"theme", path_text("red.tmTheme"), 8}}, {}, "a |word:rgb(\"#ff0000\")"},
      {"theme none gives plain pieces", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6},
        {"syntaxes", mine, 7}, {"theme", Value(), 8}}, {}, "a word"},
      {"set rules give syntaxes and themes too", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6}},
       {{{"syntaxes", mine, 7}}, {{"theme", bytes_value(testing::kRedTheme), 8}}}, "a |word:rgb(\"#ff0000\")"},
      {"the element's own theme wins", {{"", str_value("a word"), 5}, {"lang", str_value("mine"), 6},
        {"theme", Value::auto_(), 8}}, {{{"syntaxes", mine, 7}, {"theme", Value(), 8}}}, "a |word:rgb(\"#198810\")"},
      {"a failing syntax fails the constructor", {{"", str_value("a"), 5}, {"syntaxes", path_text("gone.yaml"), 7}},
       {}, "file not found (searched at /doc/gone.yaml) @ 7"},
      {"and the set rule", {{"", str_value("a"), 5}}, {{{"theme", bytes_value("not a theme"), 8}}},
       raw::parse_theme("not a theme").error().message.str() + " @ 8"},
  };
  for (const Case& c : cases) {
    // Each case gets new files and a new engine, so nothing loaded by one case is at hand for the
    // next.
    Files files;
    EXPECT_EQ(highlighted(files, c.args, c.rules), c.expected) << c.name;
  }
}

TEST(RawLoaded, SetRulesFoldSyntaxesOuterFirstAndTheElementLast) {
  Files files;
  const auto rule = [&files](Value given) {
    Args args = files.args({{"syntaxes", std::move(given), 7}});
    return RawElem::kVtable.set(files.t.engine, args).value();
  };
  const Styles outer = rule(path_text("mine.sublime-syntax"));
  // Given as an array holding bytes, where the outer rule gives a single path; both forms are
  // accepted. The text is 53 bytes long: 12, 20 and 21 for its three lines, newlines included.
  // That is the number the folded repr shows.
  const Styles inner = rule(Value::from_array(Array({bytes_value("name: Other\nscope: source.other\ncontexts: {main: []}\n")})));
  // Needs a name of its own, because the inner chain links to it and it must stay alive as long as
  // that chain.
  const StyleChain outer_chain(outer);
  const StyleChain chain = outer_chain.chain(inner);
  const raw::DerivedSyntaxes folded = get_raw_syntaxes(chain);
  EXPECT_EQ(repr(field_value(folded)), "(\"mine.sublime-syntax\", bytes(53))");
  ASSERT_EQ(folded.derived.size(), 2u);
  // The outer rule's syntax comes first, so index 0 is the one read from the file, found here by
  // its extension.
  EXPECT_TRUE(folded.derived[0].value->find_by_extension("mine"));
  // The element's own definitions come last; its field reads back as given.
  auto built = Func::element(RawElem::elem())
                   .call_impl(files.t.engine, files.t.context,
                              files.args({{"", str_value("x"), 5}, {"syntaxes", path_text("mine.sublime-syntax"), 7}}));
  ASSERT_TRUE(built);
  // A single path reads back as an array of one, hence the comma before the closing bracket.
  EXPECT_EQ(repr(*built->as_content().field("syntaxes")), "(\"mine.sublime-syntax\",)");
  // Not given: unset on the element, auto through the styles.
  EXPECT_FALSE(built->as_content().field("theme"));
  // The element's own list is the first argument, yet it lands after the inherited one: two
  // entries from the rules and one from the element make three, with the element's at index 2. It
  // equals entry 0 because both were read from the same file.
  const raw::DerivedSyntaxes all = fold(fields_of<RawElem>(built->as_content()).syntaxes.get(), folded);
  EXPECT_EQ(all.derived.size(), 3u);
  EXPECT_EQ(all.derived[2], folded.derived[0]);
}

// A routine table whose HTML span routine records the colours it was given.
std::vector<std::string>& recorded_fills() {
  // Created at the first call and kept until the program ends, so a test has to clear it before
  // each run. The routine is installed as a plain function pointer and cannot carry a list of its
  // own.
  static std::vector<std::string> fills;
  return fills;
}
Content record_span(Content content, const Color& fill) {
  recorded_fills().push_back(repr(Value::from_color(fill)));
  // Returns the content unchanged, so a colour that goes through this routine leaves no fill on
  // the piece.
  return content;
}

TEST(RawLoaded, TheHtmlTargetColoursThroughItsRoutine) {
  for (Target target : {Target::Paged, Target::Html}) {
    Files files;
    // Installed for both targets, so that the paged run shows the routine is left alone, not just
    // absent.
    files.t.routines.html_span_filled = &record_span;
    recorded_fills().clear();
    Styles styles;
    foundations::TargetElem::set_target(styles, target);
    // Distinct text per target, so that the two runs are not one cache entry.
    Content raw = raw_of(target == Target::Html ? "int html;" : "int paged;");
    raw.to_packed_mut<RawElem>()->fields_mut().lang.set(Str("c"));
    ASSERT_TRUE(RawElem::elem().capability<Synthesize>()->synthesize(raw, files.t.engine, StyleChain(styles)));
    const std::string pieces = pieces_text(line_at(fields_of<RawElem>(raw).lines.get(), 0).body);
    if (target == Target::Html) {
      // Exactly one call: `int` is the one piece with a colour, and the rest of the line is passed
      // over.
      EXPECT_EQ(recorded_fills(), std::vector<std::string>{"rgb(\"#d73948\")"});
      // The colour must reach the routine instead of the styles; a fill left on a piece as well
      // would show as ":rgb".
      EXPECT_EQ(pieces.find(":rgb"), std::string::npos) << pieces;
    } else {
      EXPECT_TRUE(recorded_fills().empty());
      EXPECT_NE(pieces.find("int:rgb(\"#d73948\")"), std::string::npos) << pieces;
    }
  }
}

}  // namespace raw_elem_test
}  // namespace selvo::library
