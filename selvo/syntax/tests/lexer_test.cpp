/*
 * Feeds short inputs to the lexer in its markup, math and code modes and compares the kinds,
 * texts, diagnostics and newline flags of the tokens that come back. Most tests pass a table of
 * cases to run, which goes through lex to lex_nodes; there the token texts are also joined and
 * compared with the input, so losing a byte fails whatever a case is about. Tests of the newline
 * flag, cursor or mode drive a Lexer themselves and must read that state before asking for the
 * next token. A further group compares the quick way through code with the general one, on fixed
 * and random texts.
 */
#include "selvo/syntax/lexer.hpp"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace selvo::syntax {
namespace lexer_test {

using K = SyntaxKind;
using M = SyntaxMode;

// Holds its own copy of the text, so an expected or actual token does not depend on the lexer or
// node it came from. The defaulted equality lets whole vectors be compared in one expectation.
struct Token {
  K kind;
  std::string text;
  friend bool operator==(const Token&, const Token&) = default;
};

// Found by googletest when it prints a failed comparison. PrintToString quotes the text and
// escapes control characters, so a token of "\n" stays visible in the message.
std::ostream& operator<<(std::ostream& out, const Token& token) {
  return out << token.kind << " " << ::testing::PrintToString(token.text);
}

// Pulls tokens until End, whose node is dropped. The loop has no other exit, so a lexer that kept
// returning tokens without advancing would hang here rather than fail.
std::vector<std::pair<K, SyntaxNode>> lex_nodes(std::string_view text, M mode) {
  Lexer lexer(text, mode);
  std::vector<std::pair<K, SyntaxNode>> out;
  std::string joined;
  for (;;) {
    auto [kind, node] = lexer.next();
    if (kind == K::End) break;
    // Has to be read before the move below, which leaves the node's contents unspecified.
    joined += node.full_text();
    out.emplace_back(kind, std::move(node));
  }
  // EXPECT rather than ASSERT, since ASSERT returns without a value and this function must return
  // the tokens.
  EXPECT_EQ(joined, text) << "lexing must be lossless";
  return out;
}

// full_text covers a token with children too, so "```a```" compares as one Raw token with its
// whole source. The kind is the one returned beside the node, not one asked of the node.
std::vector<Token> lex(std::string_view text, M mode) {
  std::vector<Token> out;
  for (auto& [kind, node] : lex_nodes(text, mode)) out.push_back({kind, node.full_text()});
  return out;
}

struct Case {
  M mode;
  std::string text;
  std::vector<Token> tokens;
};

// Uses a non-fatal check, so one failing case does not hide the ones after it; the input is
// printed because the tokens alone may not identify the case.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(lex(c.text, c.mode), c.tokens) << "input: " << c.text;
}

// The first error token's message and hints.
std::pair<std::string, std::vector<std::string>> first_error(std::string_view text, M mode) {
  // Later errors are ignored and hint ranges are dropped. Without an error the result is an empty
  // message and no hints, so a case that expects a message fails on the comparison instead of
  // crashing.
  for (auto& [kind, node] : lex_nodes(text, mode)) {
    if (kind != K::Error) continue;
    std::vector<std::string> hints;
    for (const auto& hint : node.hints()) hints.push_back(hint.text.str());
    return {std::string(node.error_message()), hints};
  }
  return {};
}

TEST(Lexer, SharedRules) {
  run({
      {M::Markup, "#!/bin/sh\nx", {{K::Shebang, "#!/bin/sh"}, {K::Space, "\n"}, {K::Text, "x"}}},
      {M::Markup, "a #!", {{K::Text, "a"}, {K::Space, " "}, {K::Hash, "#"}, {K::Text, "!"}}},
      {M::Markup, "/* a /* b */ c */", {{K::BlockComment, "/* a /* b */ c */"}}},
      {M::Markup, "/**/x", {{K::BlockComment, "/**/"}, {K::Text, "x"}}},
      {M::Markup, "/*/", {{K::BlockComment, "/*/"}}},
      {M::Markup, "/* open", {{K::BlockComment, "/* open"}}},
      {M::Markup, "a */", {{K::Text, "a"}, {K::Space, " "}, {K::Error, "*/"}}},
      {M::Code, "x // c\ny", {{K::Ident, "x"}, {K::Space, " "}, {K::LineComment, "// c"}, {K::Space, "\n"}, {K::Ident, "y"}}},
      {M::Math, "a */", {{K::MathText, "a"}, {K::Space, " "}, {K::Error, "*/"}}},
  });
  EXPECT_EQ(first_error("*/", M::Markup).first, "unexpected end of block comment");
  EXPECT_EQ(first_error("*/", M::Markup).second,
            std::vector<std::string>{"consider escaping the `*` with a backslash or opening the block comment with `/*`"});
}

// kinds and newline run in parallel: entry i of both describes token i. The flag belongs to the
// token returned last, which is why it is read straight after next.
TEST(Lexer, WhitespaceAndNewlines) {
  struct Space {
    M mode;
    std::string text;
    std::vector<K> kinds;
    std::vector<bool> newline;
  };
  // A blank line makes a Parbreak in markup but a plain Space in code. "\r\n" counts as one
  // newline: once between a and b gives a Space, twice gives a Parbreak. The literals are split
  // before "b" because a hex escape would otherwise take that letter as another digit.
  const Space cases[] = {
      {M::Markup, "a\n\nb", {K::Text, K::Parbreak, K::Text}, {false, true, false}},
      {M::Markup, "a\r\nb", {K::Text, K::Space, K::Text}, {false, true, false}},
      {M::Markup, "a \t b", {K::Text, K::Space, K::Text}, {false, false, false}},
      {M::Markup, "a\r\n\r\nb", {K::Text, K::Parbreak, K::Text}, {false, true, false}},
      {M::Code, "a\n\nb", {K::Ident, K::Space, K::Ident}, {false, true, false}},
      {M::Code, "a\xC2\xA0" "b", {K::Ident, K::Space, K::Ident}, {false, false, false}},
  };
  for (const auto& c : cases) {
    Lexer lexer(c.text, c.mode);
    for (std::size_t i = 0; i < c.kinds.size(); ++i) {
      EXPECT_EQ(lexer.next().first, c.kinds[i]) << c.text << " #" << i;
      EXPECT_EQ(lexer.newline(), c.newline[i]) << c.text << " #" << i;
    }
    // Asked twice on purpose: once the input is used up, next must go on answering End.
    EXPECT_EQ(lexer.next().first, K::End);
    EXPECT_EQ(lexer.next().first, K::End);
  }
  // In markup a no-break space is text: it ends one run and starts the next.
  run({{M::Markup, "a\xC2\xA0" "b", {{K::Text, "a"}, {K::Text, "\xC2\xA0" "b"}}}});
}

// A marker counts when whitespace, a comment or the end of the input follows: "- item" and a lone
// "-" give ListMarker, "-item" is text, and "=//x" is a heading marker before a comment. An enum
// number must also fit its integer type: 99999999999999999999 is beyond 64 bits, so the whole run
// falls back to text.
TEST(Lexer, MarkupMarkers) {
  // Between Latin letters, "_" and "*" stay text, though the run is split before them:
  // "snake_case" gives "snake" and "_case". Between Chinese characters, which are written without
  // spaces, the star still is a Star. A single space between letters stays inside one Text token,
  // while two spaces become a Space of their own.
  run({
      {M::Markup, "- item", {{K::ListMarker, "-"}, {K::Space, " "}, {K::Text, "item"}}},
      {M::Markup, "-item", {{K::Text, "-item"}}},
      {M::Markup, "-5", {{K::Shorthand, "-"}, {K::Text, "5"}}},
      {M::Markup, "---", {{K::Shorthand, "---"}}},
      {M::Markup, "--", {{K::Shorthand, "--"}}},
      {M::Markup, "-?", {{K::Shorthand, "-?"}}},
      {M::Markup, "-", {{K::ListMarker, "-"}}},
      {M::Markup, "1. x", {{K::EnumMarker, "1."}, {K::Space, " "}, {K::Text, "x"}}},
      {M::Markup, "12.", {{K::EnumMarker, "12."}}},
      {M::Markup, "1.x", {{K::Text, "1.x"}}},
      {M::Markup, "99999999999999999999. x", {{K::Text, "99999999999999999999. x"}}},
      {M::Markup, "99999999999999999999.", {{K::Text, "99999999999999999999."}}},
      {M::Markup, "+ a", {{K::EnumMarker, "+"}, {K::Space, " "}, {K::Text, "a"}}},
      {M::Markup, "/ a", {{K::TermMarker, "/"}, {K::Space, " "}, {K::Text, "a"}}},
      {M::Markup, "==Title", {{K::Text, "==Title"}}},
      {M::Markup, "== Title", {{K::HeadingMarker, "=="}, {K::Space, " "}, {K::Text, "Title"}}},
      {M::Markup, "=//x", {{K::HeadingMarker, "="}, {K::LineComment, "//x"}}},
      {M::Markup, "snake_case", {{K::Text, "snake"}, {K::Text, "_case"}}},
      {M::Markup, "a*b", {{K::Text, "a"}, {K::Text, "*b"}}},
      {M::Markup, "_a_", {{K::Underscore, "_"}, {K::Text, "a"}, {K::Underscore, "_"}}},
      {M::Markup, "\xE6\xBC\xA2*\xE5\xAD\x97", {{K::Text, "\xE6\xBC\xA2"}, {K::Star, "*"}, {K::Text, "\xE5\xAD\x97"}}},
      {M::Markup, "a.b...", {{K::Text, "a.b"}, {K::Shorthand, "..."}}},
      {M::Markup, "~'\"", {{K::Shorthand, "~"}, {K::SmartQuote, "'"}, {K::SmartQuote, "\""}}},
      {M::Markup, "#x$[]:", {{K::Hash, "#"}, {K::Text, "x"}, {K::Dollar, "$"}, {K::LeftBracket, "["},
                             {K::RightBracket, "]"}, {K::Colon, ":"}}},
      {M::Markup, "a b c", {{K::Text, "a b c"}}},
      {M::Markup, "a  b", {{K::Text, "a"}, {K::Space, "  "}, {K::Text, "b"}}},
      {M::Markup, "a/b", {{K::Text, "a/b"}}},
      {M::Markup, "hello", {{K::Text, "hello"}}},
  });
}

// A backslash followed by whitespace or by the end of the input is a Linebreak; before another
// character it forms an Escape.
TEST(Lexer, Escapes) {
  run({
      {M::Markup, "\\u{1F600}", {{K::Escape, "\\u{1F600}"}}},
      {M::Markup, "\\#x", {{K::Escape, "\\#"}, {K::Text, "x"}}},
      {M::Markup, "\\ a", {{K::Linebreak, "\\"}, {K::Space, " "}, {K::Text, "a"}}},
      {M::Markup, "\\", {{K::Linebreak, "\\"}}},
      {M::Math, "\\$", {{K::Escape, "\\$"}}},
  });
  // The four ways a closed escape can fail: a surrogate, no digits, a value just above the last
  // codepoint 10FFFF, and one of 40 bits that would overflow a 32-bit integer. The message must
  // repeat the digits as written, so it cannot be built from a wrapped or truncated number.
  EXPECT_EQ(first_error("\\u{D800}", M::Markup).first, "invalid Unicode codepoint: D800");
  EXPECT_EQ(first_error("\\u{}", M::Markup).first, "invalid Unicode codepoint: ");
  EXPECT_EQ(first_error("\\u{110000}", M::Markup).first, "invalid Unicode codepoint: 110000");
  EXPECT_EQ(first_error("\\u{FFFFFFFFFF}", M::Markup).first, "invalid Unicode codepoint: FFFFFFFFFF");
  EXPECT_EQ(first_error("\\u{41", M::Markup).first, "unclosed Unicode escape sequence");
  // An unclosed escape ends after its digits instead of swallowing the rest of the line, so lexing
  // resumes normally at the space.
  run({{M::Markup, "\\u{41 x", {{K::Error, "\\u{41"}, {K::Space, " "}, {K::Text, "x"}}}});
}

// Trailing punctuation is left to the text after a reference or link: "@fig:one." ends before the
// dot, although the colon inside is kept. An opener must touch its name, so "< intro>" and "a@ b"
// are text. A link keeps balanced brackets, while an unbalanced one turns the whole link into an
// error token.
TEST(Lexer, LabelsReferencesLinks) {
  run({
      {M::Markup, "<intro>", {{K::Label, "<intro>"}}},
      {M::Markup, "<intro", {{K::Error, "<intro"}}},
      {M::Markup, "< intro>", {{K::Text, "< intro"}, {K::Text, ">"}}},
      {M::Markup, "@fig:one.", {{K::RefMarker, "@fig:one"}, {K::Text, "."}}},
      {M::Markup, "@intro.", {{K::RefMarker, "@intro"}, {K::Text, "."}}},
      {M::Markup, "a@b", {{K::Text, "a"}, {K::RefMarker, "@b"}}},
      {M::Markup, "a@ b", {{K::Text, "a@ b"}}},
      {M::Markup, "https://x(y).", {{K::Link, "https://x(y)"}, {K::Text, "."}}},
      {M::Markup, "https://x(y", {{K::Error, "https://x(y"}}},
      {M::Markup, "http://a.b/c?d=e, f", {{K::Link, "http://a.b/c?d=e"}, {K::Text, ", f"}}},
  });
  EXPECT_EQ(first_error("<intro", M::Markup).first, "unclosed label");
  EXPECT_EQ(first_error("https://x(y", M::Markup).first,
            "automatic links cannot contain unbalanced brackets, use the `link` function instead");
}

// Calls link_prefix directly, which returns the length-limited text and whether its brackets
// balance. A closer without a matching opener ends the prefix, so "a]b" gives "a". The expected
// values also fix that a mismatched closer uses up one opener: "(a]" gives "(a" as balanced,
// "((a]" gives "((a" as unbalanced. Input that starts with a space gives an empty, balanced
// prefix.
TEST(Lexer, LinkPrefix) {
  struct Case {
    std::string text, prefix;
    bool balanced;
  };
  const Case cases[] = {
      {"x(y).", "x(y)", true}, {"x(y", "x(y", false}, {"a]b", "a", true}, {"(a]", "(a", true}, {"((a]", "((a", false},
      {" x", "", true},        {"a.b,!", "a.b", true}, {"[a(b)]c", "[a(b)]c", true},
  };
  for (const auto& c : cases) {
    auto [prefix, balanced] = link_prefix(c.text);
    EXPECT_EQ(prefix, c.prefix) << c.text;
    EXPECT_EQ(balanced, c.balanced) << c.text;
  }
}

// n breaks give n + 1 pieces: the first text has three breaks, with "\r\n" counted once, and so
// yields four pieces, the last one empty. Empty text still yields one piece. The third text is
// split at U+2028, the Unicode line separator.
TEST(Lexer, SplitNewlines) {
  EXPECT_EQ(split_newlines("a\r\nb\rc\n"), (std::vector<std::string_view>{"a", "b", "c", ""}));
  EXPECT_EQ(split_newlines(""), (std::vector<std::string_view>{""}));
  EXPECT_EQ(split_newlines("x\xE2\x80\xA8y"), (std::vector<std::string_view>{"x", "y"}));
}

// For a text that must lex as exactly one Raw token. The size check is not fatal, so the at calls
// below throw on an empty result where plain indexing would be undefined.
std::vector<Token> raw_children(std::string_view text, M mode = M::Markup) {
  auto nodes = lex_nodes(text, mode);
  EXPECT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes.at(0).first, K::Raw);
  std::vector<Token> out;
  for (const auto& child : nodes.at(0).second.children()) out.push_back({child.kind(), child.text().str()});
  return out;
}

// Raw text keeps what it strips as RawTrimmed children, so the source can still be rebuilt from
// them. In the dedent case below, the indentations are 4, 6 and 4; the least, 4, is trimmed along
// with the newline, and the six-space line keeps two spaces as "  b".
TEST(Lexer, RawText) {
  // Two backticks are a complete, empty raw text, not an opening run of two.
  EXPECT_EQ(raw_children("``"), (std::vector<Token>{{K::RawDelim, "`"}, {K::RawDelim, "`"}}));
  EXPECT_EQ(raw_children("`a`"), (std::vector<Token>{{K::RawDelim, "`"}, {K::Text, "a"}, {K::RawDelim, "`"}}));
  // With single backticks there is no language tag, yet the newline is still split off, so Text
  // children hold one line each.
  EXPECT_EQ(raw_children("`a\nb`", M::Code),
            (std::vector<Token>{{K::RawDelim, "`"}, {K::Text, "a"}, {K::RawTrimmed, "\n"}, {K::Text, "b"},
                                {K::RawDelim, "`"}}));
  EXPECT_EQ(first_error("`a", M::Markup).first, "unclosed raw text");
  run({{M::Markup, "`a", {{K::Error, "`a"}}}});

  // With three backticks the word that touches them is the tag, and the one space after it is
  // trimmed rather than kept as text.
  EXPECT_EQ(raw_children("```abc f(x)```"),
            (std::vector<Token>{{K::RawDelim, "```"}, {K::RawLang, "abc"}, {K::RawTrimmed, " "},
                                {K::Text, "f(x)"}, {K::RawDelim, "```"}}));
  // Tag::Inner shows that the token comes back without a warning around it; the warning cases
  // further down expect Tag::Warning.
  EXPECT_EQ(lex_nodes("```abc f(x)```", M::Markup)[0].second.tag(), SyntaxNode::Tag::Inner);

  // Dedent by the least indentation, first line kept; closing run on its own line.
  EXPECT_EQ(raw_children("```rust\n    a\n      b\n    ```"),
            (std::vector<Token>{{K::RawDelim, "```"}, {K::RawLang, "rust"}, {K::RawTrimmed, "\n    "},
                                {K::Text, "a"}, {K::RawTrimmed, "\n    "}, {K::Text, "  b"},
                                {K::RawTrimmed, "\n    "}, {K::RawDelim, "```"}}));
  // Closing backticks at the start of a line: nothing is dedented.
  EXPECT_EQ(raw_children("```\n  a\n```"),
            (std::vector<Token>{{K::RawDelim, "```"}, {K::RawTrimmed, "\n"}, {K::Text, "  a"},
                                {K::RawTrimmed, "\n"}, {K::RawDelim, "```"}}));
  // A space before the closing run after a backtick in the text is trimmed.
  EXPECT_EQ(raw_children("``` `x` ```"),
            (std::vector<Token>{{K::RawDelim, "```"}, {K::RawTrimmed, " "}, {K::Text, "`x`"},
                                {K::RawTrimmed, " "}, {K::RawDelim, "```"}}));
  // A longer closing run closes after its first n backticks.
  run({{M::Markup, "```a````", {{K::Raw, "```a```"}, {K::Error, "`"}}}});
}

// Ranges are byte offsets from the start of the text with an exclusive end. In "```x++ y```" the
// range {3, 6} covers "x++" and {3, 4} just "x". Parts expected to carry no range of their own use
// an empty SubRange.
struct RawWarningCase {
  std::string text;
  std::string message;
  SubRange range;
  std::vector<std::pair<std::string, SubRange>> hints;
};

// The three cases differ in where the tag ends. In "x++" it stops after "x" with text still
// touching it; ".x" cannot begin a tag, so there is none; "abc" is taken as the tag and leaves no
// text at all.
TEST(Lexer, RawWarnings) {
  const RawWarningCase cases[] = {
      {"```x++ y```",
       "no whitespace between language tag and raw text",
       {3, 6},
       {{"currently, Selvo is treating `x` as the language tag", {}},
        {"in the next version of Selvo, this will change and we will treat all text until the first whitespace as "
         "the language tag",
         {}},
        {"if the current behavior is correct, please add a space after `x`", {3, 4}},
        {"otherwise, add a space or newline after the initial backticks", {3, 4}}}},
      {"```.x y```",
       "no whitespace before raw text",
       {3, 5},
       {{"in the next version of Selvo, this text will be treated as the language tag for this element", {}},
        {"to avoid this, add a space after the initial backticks", {}}}},
      {"```abc```",
       "empty raw text",
       {},
       {{"Selvo is treating `abc` as the language tag", {}},
        {"to treat this as text, add a space after the initial backticks", {3, 6}}}},
  };
  for (const auto& c : cases) {
    auto nodes = lex_nodes(c.text, M::Markup);
    // Fatal, because nodes[0] is used next; the same holds for the size checks on warnings and
    // hints below.
    ASSERT_EQ(nodes.size(), 1u) << c.text;
    const SyntaxNode& node = nodes[0].second;
    EXPECT_EQ(nodes[0].first, K::Raw);
    EXPECT_EQ(node.kind(), K::Raw);
    // A warning changes the node's tag but not its kind: the two checks above still expect Raw.
    // Code that looks for raw text by kind therefore finds it with or without a warning.
    ASSERT_EQ(node.tag(), SyntaxNode::Tag::Warning) << c.text;
    EXPECT_EQ(node.warning_message(), c.message);
    std::vector<SyntaxDiagnostic> errors, warnings;
    node.diagnostics(errors, warnings);
    ASSERT_EQ(warnings.size(), 1u);
    // The diagnostic carries the range in the form that word() returns, so the expected SubRange
    // is converted before comparing.
    EXPECT_EQ(warnings[0].range, c.range.word()) << c.text;
    ASSERT_EQ(node.hints().size(), c.hints.size()) << c.text;
    for (std::size_t i = 0; i < c.hints.size(); ++i) {
      EXPECT_EQ(node.hints()[i].text, c.hints[i].first);
      EXPECT_EQ(node.hints()[i].range, c.hints[i].second) << c.text << " hint " << i;
    }
  }
  // No warning when the tag is followed by whitespace.
  EXPECT_EQ(lex_nodes("```abc f(x)```", M::Markup)[0].second.tag(), SyntaxNode::Tag::Inner);
}

// One letter is MathText and two or more characters are a MathIdent, and this also decides about
// dots: "x.y" is three tokens, "xy.z" a single field access. An underscore ends an identifier,
// because it is a token of its own in math. A number takes a dot if a digit follows: "12.5" is one
// token, "12." is two. A letter with a combining accent stays one token.
TEST(Lexer, MathTokens) {
  // Math sorts brackets differently from code: "[", "{", the angle bracket and "[|" are all
  // LeftBrace, while "(" keeps its own kind.
  run({
      {M::Math, "->", {{K::MathShorthand, "->"}}},
      {M::Math, "-->", {{K::MathShorthand, "-->"}}},
      {M::Math, "->>", {{K::MathShorthand, "->>"}}},
      {M::Math, "-", {{K::MathShorthand, "-"}}},
      {M::Math, "=", {{K::MathText, "="}}},
      {M::Math, ":", {{K::MathText, ":"}}},
      {M::Math, "==", {{K::MathText, "="}, {K::MathText, "="}}},
      {M::Math, "[|", {{K::LeftBrace, "[|"}}},
      {M::Math, "|]", {{K::RightBrace, "|]"}}},
      {M::Math, "|", {{K::MathText, "|"}}},
      {M::Math, "||", {{K::MathShorthand, "||"}}},
      {M::Math, "''", {{K::MathPrimes, "''"}}},
      {M::Math, "\xE2\x88\x9A", {{K::Root, "\xE2\x88\x9A"}}},
      {M::Math, "a", {{K::MathText, "a"}}},
      {M::Math, "ab", {{K::MathIdent, "ab"}}},
      {M::Math, "a1", {{K::MathIdent, "a1"}}},
      {M::Math, "x.y", {{K::MathText, "x"}, {K::Dot, "."}, {K::MathText, "y"}}},
      {M::Math, "xy.z", {{K::MathFieldAccess, "xy.z"}}},
      {M::Math, "a_b", {{K::MathText, "a"}, {K::Underscore, "_"}, {K::MathText, "b"}}},
      {M::Math, "ab_c", {{K::MathIdent, "ab"}, {K::Underscore, "_"}, {K::MathText, "c"}}},
      {M::Math, "12.5", {{K::MathText, "12.5"}}},
      {M::Math, "12.", {{K::MathText, "12"}, {K::Dot, "."}}},
      {M::Math, "e\xCC\x81", {{K::MathText, "e\xCC\x81"}}},
      {M::Math, "{[\xE2\x9F\xA8", {{K::LeftBrace, "{"}, {K::LeftBrace, "["}, {K::LeftBrace, "\xE2\x9F\xA8"}}},
      {M::Math, "}]\xE2\x9F\xA9", {{K::RightBrace, "}"}, {K::RightBrace, "]"}, {K::RightBrace, "\xE2\x9F\xA9"}}},
      {M::Math, "()", {{K::LeftParen, "("}, {K::RightParen, ")"}}},
      {M::Math, "!=!", {{K::MathShorthand, "!="}, {K::Bang, "!"}}},
      {M::Math, "...", {{K::MathShorthand, "..."}}},
      {M::Math, "&,;/^#$", {{K::MathAlignPoint, "&"}, {K::Comma, ","}, {K::Semicolon, ";"}, {K::Slash, "/"},
                            {K::Hat, "^"}, {K::Hash, "#"}, {K::Dollar, "$"}}},
      {M::Math, "\"a b\"", {{K::Str, "\"a b\""}}},
      {M::Math, "`", {{K::MathText, "`"}}},
  });
  // Every shorthand text lexes as one token.
  for (const char* shorthand :
       {"!=", "*", "-", "->", "->>", "-->", "...", ":=", "::=", "<==>", "<-->", "<--", "<-<", "<->", "<<-",
        "<<<", "<=>", "<==", "<~~", "<-", "<<", "<=", "<~", "==>", "=:", "=>", ">->", ">>>", ">>", ">=",
        "|->", "|=>", "||", "~", "~>", "~~>"}) {
    // Requires the longest match. A lexer that tried shorter shorthands first would split "<==>"
    // into "<==" and ">" and fail here.
    EXPECT_EQ(lex(shorthand, M::Math), (std::vector<Token>{{K::MathShorthand, shorthand}})) << shorthand;
  }
  // Field access nests to the left: "ab.cd.e" is the access "ab.cd", a dot and "e". The last part
  // is a MathIdent even though a single letter on its own would be MathText.
  auto field = lex_nodes("ab.cd.e", M::Math);
  ASSERT_EQ(field.size(), 1u);
  const SyntaxNode& outer = field[0].second;
  EXPECT_EQ(outer.kind(), K::MathFieldAccess);
  ASSERT_EQ(outer.children().size(), 3u);
  EXPECT_EQ(outer.children()[0].kind(), K::MathFieldAccess);
  EXPECT_EQ(outer.children()[1].kind(), K::Dot);
  EXPECT_EQ(outer.children()[2].kind(), K::MathIdent);
  EXPECT_EQ(outer.children()[2].text(), "e");
}

// 9223372036854775807 is the largest signed 64-bit integer; one more no longer fits and becomes a
// Float. A dot after digits belongs to the number unless another dot or an identifier follows,
// which keeps "1..5" a range and "1.x" a field access.
TEST(Lexer, CodeNumbers) {
  run({
      {M::Code, "1em", {{K::Numeric, "1em"}}},
      {M::Code, "1.5pt", {{K::Numeric, "1.5pt"}}},
      {M::Code, "50%", {{K::Numeric, "50%"}}},
      {M::Code, "1e5", {{K::Float, "1e5"}}},
      {M::Code, "1E+5", {{K::Float, "1E+5"}}},
      {M::Code, "9223372036854775807", {{K::Int, "9223372036854775807"}}},
      {M::Code, "9223372036854775808", {{K::Float, "9223372036854775808"}}},
      {M::Code, ".5", {{K::Float, ".5"}}},
      {M::Code, "1.", {{K::Float, "1."}}},
      {M::Code, "1..5", {{K::Int, "1"}, {K::Dots, ".."}, {K::Int, "5"}}},
      {M::Code, "1.x", {{K::Int, "1"}, {K::Dot, "."}, {K::Ident, "x"}}},
      {M::Code, "0xff", {{K::Int, "0xff"}}},
      {M::Code, "0b101", {{K::Int, "0b101"}}},
      {M::Code, "0o17", {{K::Int, "0o17"}}},
  });
  const std::pair<const char*, const char*> errors[] = {
      {"1e", "invalid floating point number: `1e`"},
      {"2.5E-", "invalid floating point number: `2.5E-`"},
      {"10px", "invalid number suffix: `px`"},
      {"0x", "expected a hexadecimal number"},
      {"0b", "expected a binary number"},
      {"0o", "expected an octal number"},
      {"0o9", "invalid octal number: `0o9`"},
      {"0xffpt", "invalid hexadecimal number: `0xffpt`"},
      {"0b12", "invalid binary number: `0b12`"},
      {"0b101pt", "binary numbers cannot have a suffix"},
  };
  // The size check makes sure that the error covers the whole literal. Stopping early, at the "p"
  // of "10px" for instance, would leave a stray identifier behind.
  for (auto [text, message] : errors) {
    EXPECT_EQ(first_error(text, M::Code).first, message) << text;
    EXPECT_EQ(lex(text, M::Code).size(), 1u) << text;
  }
  // The hint depends on the suffix. With the valid `pt`, 0b101 is converted to 5 and offered as
  // `5pt`; with the unknown `px` a decimal number would not help, so the hint names the suffix
  // instead.
  EXPECT_EQ(first_error("0b101pt", M::Code).second, std::vector<std::string>{"try using a decimal number: `5pt`"});
  EXPECT_EQ(first_error("0b101px", M::Code).second, std::vector<std::string>{"invalid number suffix: `px`"});
  // The "e" is read as the start of an exponent, leaving "x" as the suffix. The missing exponent
  // digits give the message and the suffix gives the hint.
  EXPECT_EQ(first_error("1ex", M::Code).first, "invalid floating point number: `1e`");
  EXPECT_EQ(first_error("1ex", M::Code).second, std::vector<std::string>{"invalid number suffix: `x`"});
}

// "<" directly before a letter or digit does not compare: "a<b" yields the error token "<b", while
// "a < b" and "a<=b" yield operators. A hyphen may be part of an identifier, so "x-1" is one
// token, not a subtraction. A word after a single dot is a field name, hence "x.if" ends in an
// Ident, whereas "..if" still gives the keyword.
TEST(Lexer, CodeOperatorsAndIdentifiers) {
  run({
      {M::Code, "a < b", {{K::Ident, "a"}, {K::Space, " "}, {K::Lt, "<"}, {K::Space, " "}, {K::Ident, "b"}}},
      {M::Code, "a<=b", {{K::Ident, "a"}, {K::LtEq, "<="}, {K::Ident, "b"}}},
      {M::Code, "a<b", {{K::Ident, "a"}, {K::Error, "<b"}}},
      {M::Code, "1<2", {{K::Int, "1"}, {K::Error, "<2"}}},
      {M::Code, "x.if", {{K::Ident, "x"}, {K::Dot, "."}, {K::Ident, "if"}}},
      {M::Code, "..if", {{K::Dots, ".."}, {K::If, "if"}}},
      {M::Code, "_", {{K::Underscore, "_"}}},
      {M::Code, "_x", {{K::Ident, "_x"}}},
      {M::Code, "x-1", {{K::Ident, "x-1"}}},
      {M::Code, "true false none auto", {{K::Bool, "true"}, {K::Space, " "}, {K::Bool, "false"}, {K::Space, " "},
                                         {K::None, "none"}, {K::Space, " "}, {K::Auto, "auto"}}},
      {M::Code, "== => = != >= > += -= *= /= \xE2\x88\x92",
       {{K::EqEq, "=="}, {K::Space, " "}, {K::Arrow, "=>"}, {K::Space, " "}, {K::Eq, "="}, {K::Space, " "},
        {K::ExclEq, "!="}, {K::Space, " "}, {K::GtEq, ">="}, {K::Space, " "}, {K::Gt, ">"}, {K::Space, " "},
        {K::PlusEq, "+="}, {K::Space, " "}, {K::HyphEq, "-="}, {K::Space, " "}, {K::StarEq, "*="},
        {K::Space, " "}, {K::SlashEq, "/="}, {K::Space, " "}, {K::Minus, "\xE2\x88\x92"}}},
      {M::Code, "{}[]()$,;:", {{K::LeftBrace, "{"}, {K::RightBrace, "}"}, {K::LeftBracket, "["},
                               {K::RightBracket, "]"}, {K::LeftParen, "("}, {K::RightParen, ")"},
                               {K::Dollar, "$"}, {K::Comma, ","}, {K::Semicolon, ";"}, {K::Colon, ":"}}},
      {M::Code, "a && b", {{K::Ident, "a"}, {K::Space, " "}, {K::Error, "&&"}, {K::Space, " "}, {K::Ident, "b"}}},
      {M::Code, "\"a\\\"", {{K::Error, "\"a\\\""}}},
      {M::Code, "\"a\\\"\"", {{K::Str, "\"a\\\"\""}}},
      {M::Code, "\"a\\\\\"", {{K::Str, "\"a\\\\\""}}},
      {M::Code, "\"a\nb\"", {{K::Str, "\"a\nb\""}}},
  });
  // Each keyword lexes as its kind, and as an identifier after a dot.
  for (std::size_t k = static_cast<std::size_t>(K::Not); k <= static_cast<std::size_t>(K::As); ++k) {
    // Recovers the source word from the readable name: "keyword `let`" is cut after its first
    // backtick to "let`", and pop_back drops the last one. Each kind from Not to As must therefore
    // have a name that ends in a word between backticks.
    std::string word(name(static_cast<K>(k)));
    word = word.substr(word.find('`') + 1);
    word.pop_back();
    EXPECT_EQ(lex(word, M::Code), (std::vector<Token>{{static_cast<K>(k), word}})) << word;
    EXPECT_EQ(lex("x." + word, M::Code).back(), (Token{K::Ident, word})) << word;
  }
  EXPECT_EQ(first_error("\"a", M::Code).first, "unclosed string");
  EXPECT_EQ(first_error("a && b", M::Code).first, "`&&` is not valid in code");
  EXPECT_EQ(first_error("a && b", M::Code).second, std::vector<std::string>{"in Selvo, `and` is used for logical AND"});
  EXPECT_EQ(first_error("a || b", M::Code).first, "`||` is not valid in code");
  EXPECT_EQ(first_error("a ~= b", M::Code).first, "`~=` is not valid in code");
  // Compares message and hints together, so the order of the hints matters too.
  EXPECT_EQ(first_error("!x", M::Code),
            (std::pair<std::string, std::vector<std::string>>{
                "the character `!` is not valid in code",
                {"in Selvo, `not` is used for negation", "or did you mean to write `!=` for not-equal?"}}));
  EXPECT_EQ(first_error("#", M::Code),
            (std::pair<std::string, std::vector<std::string>>{
                "the character `#` is not valid in code", {"you are already in code mode", "try removing the `#`"}}));
  EXPECT_EQ(first_error("x \\", M::Code).first, "the character `\\` is not valid in code");
  EXPECT_EQ(first_error("x \\", M::Code).second, std::vector<std::string>{});
  // After a hash, the hint points at the hash, whatever the character.
  Lexer lexer("#?", M::Markup);
  EXPECT_EQ(lexer.next().first, K::Hash);
  // Switches modes with the hash already consumed, as happens when markup enters code. The hash
  // remains in the text just before the cursor, and that is what brings out the special hints.
  lexer.set_mode(M::Code);
  auto [kind, node] = lexer.next();
  EXPECT_EQ(kind, K::Error);
  EXPECT_EQ(node.error_message(), "the character `?` is not valid in code");
  ASSERT_EQ(node.hints().size(), 2u);
  EXPECT_EQ(node.hints()[0].text, "the preceding hash is causing this to parse in code mode");
  EXPECT_EQ(node.hints()[1].text, "try escaping the preceding hash: `\\#`");
}

// Strings end at the first quote no backslash takes, whatever the bytes
// between; a space ends at the first character that is not whitespace.
TEST(Lexer, StringEndsAndSpaceRuns) {
  // The backslash cases cover what may follow it: a multi-byte character, a quote, another
  // backslash, or nothing, where lexing must not step past the end. Ill-formed bytes inside a
  // string do not end it. A no-break space extends a space in code but starts text in markup, and
  // the vertical tab counts as whitespace while 0x7F does not.
  run({
      {M::Code, "\"d\xC3\xA9j\xC3\xA0\" x", {{K::Str, "\"d\xC3\xA9j\xC3\xA0\""}, {K::Space, " "}, {K::Ident, "x"}}},
      {M::Code, "\"\\\xC3\xA9\"", {{K::Str, "\"\\\xC3\xA9\""}}},
      {M::Code, "\"\\\xE2\x80\x9C\\\"\"", {{K::Str, "\"\\\xE2\x80\x9C\\\"\""}}},
      {M::Code, "\"a\\", {{K::Error, "\"a\\"}}},
      {M::Code, "\"\\", {{K::Error, "\"\\"}}},
      {M::Code, "\"\xFF\x80\"\"\"", {{K::Str, "\"\xFF\x80\""}, {K::Str, "\"\""}}},
      {M::Code, "\"\\\\\\\"\" ", {{K::Str, "\"\\\\\\\"\""}, {K::Space, " "}}},
      {M::Code, "(\"a\", \"b\", )", {{K::LeftParen, "("}, {K::Str, "\"a\""}, {K::Comma, ","}, {K::Space, " "},
                                     {K::Str, "\"b\""}, {K::Comma, ","}, {K::Space, " "}, {K::RightParen, ")"}}},
      {M::Code, "a \xC2\xA0" "b", {{K::Ident, "a"}, {K::Space, " \xC2\xA0"}, {K::Ident, "b"}}},
      {M::Code, "a \t\x0B b", {{K::Ident, "a"}, {K::Space, " \t\x0B "}, {K::Ident, "b"}}},
      {M::Code, "a \x7F", {{K::Ident, "a"}, {K::Space, " "}, {K::Error, "\x7F"}}},
      {M::Code, "a ", {{K::Ident, "a"}, {K::Space, " "}}},
      {M::Markup, "a \xC2\xA0" "b", {{K::Text, "a"}, {K::Space, " "}, {K::Text, "\xC2\xA0" "b"}}},
      {M::Markup, "a !", {{K::Text, "a"}, {K::Space, " "}, {K::Text, "!"}}},
  });
  struct Space {
    M mode;
    std::string text;
    K kind;
    bool newline;
  };
  // Looks at the first token alone. The newline flag must be right however late in the run the
  // newline comes, and U+2028 sets it just as "\n" does.
  const Space spaces[] = {
      {M::Code, " \n", K::Space, true},     {M::Code, " \r\n ", K::Space, true},
      {M::Code, " x", K::Space, false},      {M::Code, " \xE2\x80\xA8", K::Space, true},
      {M::Markup, " \n\nx", K::Parbreak, true}, {M::Markup, " \n x", K::Space, true},
      {M::Markup, " x", K::Space, false},    {M::Math, " x", K::Space, false},
  };
  for (const Space& c : spaces) {
    Lexer lexer(c.text, c.mode);
    EXPECT_EQ(lexer.next().first, c.kind) << testing::PrintToString(c.text);
    EXPECT_EQ(lexer.newline(), c.newline) << testing::PrintToString(c.text);
  }
  // A space after a newline token reports no newline of its own.
  Lexer lexer("a\n b", M::Code);
  // The two calls take "a" and the space "\n ", which sets the flag; taking "b" has to clear it
  // again.
  lexer.next();
  lexer.next();
  EXPECT_TRUE(lexer.newline());
  EXPECT_EQ(lexer.next().first, K::Ident);
  EXPECT_FALSE(lexer.newline());
}

// Offsets are bytes but columns count characters: the accented letter fills bytes 5 and 6, so
// offset 8, five bytes into the second line, is column 4. The newline at offset 2 still belongs to
// the first line.
TEST(Lexer, CursorJumpColumn) {
  std::string text = "ab\ncd\xC3\xA9" "f";
  Lexer lexer(text, M::Markup);
  EXPECT_EQ(lexer.column(0), 0u);
  EXPECT_EQ(lexer.column(2), 2u);
  EXPECT_EQ(lexer.column(3), 0u);
  EXPECT_EQ(lexer.column(8), 4u);
  EXPECT_EQ(lexer.column(6), 2u);    // inside é: moved back to its start
  EXPECT_EQ(lexer.column(100), 4u);  // clamped to the end
  // jump follows the same rule as column: 6 lies inside the two-byte letter, so the cursor lands
  // on 5.
  lexer.jump(6);
  EXPECT_EQ(lexer.cursor(), 5u);
  lexer.jump(3);
  // The next token is lexed from the new cursor in the new mode, so both must be set before next
  // is called.
  lexer.set_mode(M::Code);
  EXPECT_EQ(lexer.mode(), M::Code);
  auto [kind, node] = lexer.next();
  EXPECT_EQ(kind, K::Ident);
  EXPECT_EQ(node.text(), "cd\xC3\xA9" "f");
  EXPECT_EQ(lexer.cursor(), text.size());
}

// Code takes its most common tokens (strings, commas, brackets, single
// spaces) a quicker way. From every position of a text, every token (kind,
// text, tag, error message and hints, newline flag and the cursor after it)
// must be what the general way gives.
struct SeenToken {
  // The last two members are lexer state after the token rather than parts of the node. They catch
  // a quick way that returns the right token but leaves the lexer at another place, or with an old
  // newline flag.
  K kind;
  SyntaxNode::Tag tag;
  std::string text;
  std::string message;
  std::vector<std::string> hints;
  bool newline;
  std::size_t cursor;
  bool operator==(const SeenToken&) const = default;
};

// Unlike lex_nodes this records the End token too, so the final cursor and newline flag are
// compared as well. set_fast_tokens comes before the first next, so the whole run uses one way. A
// start inside a multi-byte character is moved back by jump, so neighbouring starts may give the
// same tokens.
std::vector<SeenToken> code_tokens(std::string_view text, std::size_t from, bool quick) {
  Lexer lexer(text, M::Code);
  lexer.set_fast_tokens(quick);
  lexer.jump(from);
  std::vector<SeenToken> out;
  for (;;) {
    auto [kind, node] = lexer.next();
    std::vector<std::string> hints;
    for (const auto& hint : node.hints()) hints.push_back(hint.text.str());
    out.push_back({kind, node.tag(), node.full_text(), std::string(node.error_message()), std::move(hints),
                   lexer.newline(), lexer.cursor()});
    if (kind == K::End) return out;
  }
}

// The bound is inclusive: starting at text.size() must give just End both ways. The fatal size
// check protects the indexing below it.
void expect_quick_tokens_as_general(std::string_view text) {
  for (std::size_t from = 0; from <= text.size(); ++from) {
    const std::vector<SeenToken> quick = code_tokens(text, from, true);
    const std::vector<SeenToken> general = code_tokens(text, from, false);
    ASSERT_EQ(quick.size(), general.size()) << testing::PrintToString(text) << " from " << from;
    for (std::size_t i = 0; i < quick.size(); ++i) {
      // The message prints kinds and texts. If those look equal, the difference is in the tag,
      // error message, hints, newline flag or cursor.
      ASSERT_TRUE(quick[i] == general[i])
          << testing::PrintToString(text) << " from " << from << ", token " << i << ": " << quick[i].kind << " "
          << testing::PrintToString(quick[i].text) << " against " << general[i].kind << " "
          << testing::PrintToString(general[i].text);
    }
  }
}

TEST(Lexer, QuickCodeTokensMatchTheGeneralWay) {
  // Strings with a NUL are built with an explicit length, since construction from a plain literal
  // stops at the first one. Many texts are left unclosed or end in a backslash, so both ways also
  // meet the end of the input in the middle of a token.
  const std::string texts[] = {
      "((\"100000\", \"Dev Patel\", \"Tampere\", ), (\"a\", ), ), ",
      "\"a\\\"b\", \"\\\\\", \"\\n\", \"\\\"\"",
      "(\"unclosed, ",
      "\"ends in a backslash\\",
      "\"\\",
      "\"",
      "\"na\xC3\xAFve\", \"\xE6\x95\xB0\xE6\x8D\xAE\", \xC3\xA9, \"\xFF\x80\"",
      "( /* c */ \"a\", // d\n \"b\",/**/\"c\")",
      "a  b, c \tb, c \n d, c \xC2\xA0x, c \x7F, c ",
      "{a: [1; 2]}, (a: \"x\", ..b), <lbl> .5 , 1, \"x\"",
      "\"x\"",
      " ",
      ",",
      // Strings longer than a word, with their quotes and backslashes at
      // every offset within one as the start moves.
      "(\"abcdefghijklmno\\\"pqrstuvwxyz0123\", \"0123456\", \"01234567\", \"0123456789abcdef\\\\\")",
      "\"0123456\\\"89abcdef\\",
      "\"abcdefghijklmnopqrstuvw",
      // A NUL, an escaped multi-byte character, an escaped lead byte before
      // the quote, and a quote before a stray continuation byte.
      std::string("\"a\0b\", \0, \"\0\"", 14),
      "\"\\\xC3\xA9\", \"\\\xE6\x95\xB0" "abcdefgh\", \"\\\xC3\"x\", \"q\"\x80, \"\x80\x80\x80\x80\x80\x80\x80\"",
  };
  // A fatal failure leaves the helper, not this loop, so the remaining texts are still tried.
  for (const std::string& text : texts) expect_quick_tokens_as_general(text);
}

// The same on texts made at random of the pieces the quick way looks at
// and of those that must send it the general way.
TEST(Lexer, QuickCodeTokensMatchTheGeneralWayOnRandomTexts) {
  // Quotes, backslashes and spaces are listed more than once to make them likelier. The cut-off
  // sequences, such as "\xC3", may stay ill-formed or join with a following "\x80" into a whole
  // character.
  const std::string pieces[] = {
      "\"", "\"", "\"", "\\", "\\", ",", " ", " ", "(", ")", "[", "]", "{", "}", ";", ":", "a", "7", "\n", "\t",
      "\r\n", "  ", "abcdefgh", "0123456789abcdef", "/*", "*/", "//", "#", "=", "\xC3\xA9", "\xE6\x95\xB0",
      "\xF0\x9F\x98\x80", "\xC2\xA0", "\x80", "\xFF", "\xC3", "\xE6\x95", std::string(1, '\0'), "\x7F",
  };
  // The fixed seed makes each run produce the same texts, so a failure can be repeated. The
  // generator's output is set by the standard, and plain remainders avoid the library
  // distributions, whose results may differ between platforms.
  std::mt19937 rng(7);
  for (int round = 0; round < 2000; ++round) {
    std::string text;
    // Gives 0 to 23 pieces, so the empty text is among the possible inputs.
    const std::size_t count = rng() % 24;
    for (std::size_t i = 0; i < count; ++i) text += pieces[rng() % std::size(pieces)];
    expect_quick_tokens_as_general(text);
    // The helper's ASSERT returns to this loop, so the test has to stop itself; otherwise one
    // fault could be reported for many rounds.
    if (HasFatalFailure()) return;
  }
}

// The result of lex is not used: the check is the comparison in lex_nodes of the joined tokens
// with the input. The text mixes bytes that cannot occur in UTF-8, cut-off sequences and a lone
// continuation byte with backticks, a backslash and an open quote, so the bad bytes meet several
// token rules in each mode.
TEST(Lexer, IllFormedInputIsLossless) {
  for (M mode : {M::Markup, M::Math, M::Code}) {
    lex("a\xFF\xFE b\xE2\x82 `\xC0` \\\xF0 \"\x80", mode);
  }
}

}  // namespace lexer_test
}  // namespace selvo::syntax
