/*
 * Tests the checks that decide whether a formula may be used, together with the renaming step. The
 * screen reads raw source for length and macro definitions, while the check walks a parsed tree
 * and returns the reason for a refusal, or nothing when the formula passes. Renames work on
 * translated text. Expected reasons are spelled out in full, so they also pin which node gets
 * reported.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pilvar/emit/math/guard.hpp"
#include "pilvar/emit/math/renames.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/parser.hpp"

namespace pilvar::emit::math {
namespace guard_test {

// Parses and checks only, without the screen or the renames, so the text must already use the
// final names.
std::optional<std::string> check_text(std::string_view text) {
  return guard::check(selvo::syntax::parse_math(text));
}

TEST(Screen, LengthLimit) {
  std::string at_limit(guard::kMaxSourceBytes, 'x');
  EXPECT_EQ(guard::screen(at_limit), std::nullopt);
  // Swaps five bytes for five, keeping the length exactly at the limit, so the macro is the only
  // possible reason.
  at_limit.replace(100, 5, "\\def ");
  EXPECT_EQ(guard::screen(at_limit), "defines a macro (\\def)");
  EXPECT_EQ(guard::screen(std::string(guard::kMaxSourceBytes + 1, 'x')), "longer than 16384 bytes");
}

TEST(Screen, ControlWords) {
  struct Case {
    std::string_view source;
    std::optional<std::string> reason;
  };
  // Only a whole, case-sensitive control word counts. In "\\\\def" the first backslash escapes the
  // second, leaving plain letters, and \definecolor merely begins with the same letters. The lone
  // backslash at the end covers a word with nothing after it.
  const Case cases[] = {
      {"a \\def b", "defines a macro (\\def)"},
      {"\\\\def", std::nullopt},
      {"\\definecolor{x}", std::nullopt},
      {"\\newcommand*{\\x}{y}", "defines a macro (\\newcommand)"},
      {"\\frac{a}{b} \\let", "defines a macro (\\let)"},
      {"\\Def \\DEF", std::nullopt},
      {"\\@def", std::nullopt},
      {"\\DeclareRobustCommand", "defines a macro (\\DeclareRobustCommand)"},
      {"x\\", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(guard::screen(c.source), c.reason) << c.source;
}

TEST(Renames, Table) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // Names are replaced inside arguments and with further dotted parts behind them, as in
  // arrow.l.dash.long. Spaces between a bar and its content are dropped, but "| + |" keeps them,
  // and the space before the bar in " | x" stays.
  const Case cases[] = {
      {"diff x", "partial x"},
      {"arrow.l.dash", "arrow.l.dashed"},
      {"arrow.l.dash.long", "arrow.l.dashed.long"},
      {"frac(diff, sect.big)", "frac(partial, inter.big)"},
      {"| x |", "|x|"},
      {"|| x ||", "||x||"},
      {"| + |", "| + |"},
      {" | x", " |x"},
      {"x |", "x|"},
      {"alpha", "alpha"},
  };
  for (const Case& c : cases) EXPECT_EQ(renames::apply(c.in), c.out) << c.in;
}

TEST(Check, Reasons) {
  struct Case {
    std::string_view text;
    std::optional<std::string> reason;
  };
  // Among these cases a # passes only before textbf with a bracketed body, and within that body
  // before math.equation with block: false. Named arguments are judged by name and value: arg2: 3
  // passes in sqrt and size: 3 does not, while block: true is refused where block: false is
  // accepted.
  const Case cases[] = {
      {"frac(a, b) + alpha_(1)^(2)", std::nullopt},
      {"x \\ y & z", std::nullopt},
      {"image(\"a.png\")", "the name image is not allowed"},
      {"foo", "the name foo is not allowed"},
      {"#\"s\"", "Str is not allowed: \"s\""},
      {"a #", "Error is not allowed: "},
      {"sqrt(x, arg2: 3)", std::nullopt},
      {"sqrt(x, size: 3)", "Named is not allowed: size: 3"},
      {"#textbf[a #math.equation(block: false, $x$)]", std::nullopt},
      {"#textbf[a #math.equation(block: true, $x$)]", "Named is not allowed: block: true"},
      {"#textbf[*a* _b_]", std::nullopt},
      {"#textbf[a #foo]", "empty call"},
      {"#textbf", "Ident is not allowed: textbf"},
      {"#image(\"x\")", "Ident is not allowed: image"},
      {"#textbf(\"x\")", "LeftParen is not allowed: ("},
      {"#textbf[#image(\"x\")]", "Ident is not allowed: image"},
      {"#textbf[#math.equation]", "FieldAccess is not allowed: math.equation"},
      {"lr(paren.left x paren.right)", std::nullopt},
      {"zws^(2) space.nobreak argmax", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(check_text(c.text), c.reason) << c.text;
}

TEST(Check, ShapesTheParserDoesNotMake) {
  using selvo::syntax::SyntaxKind;
  using selvo::syntax::SyntaxNode;
  // Nodes are assembled by hand to reach incomplete shapes: a # with nothing after it, a call
  // holding just its name, and call or named nodes without children. The last two are passed as
  // the root, so the check cannot assume a Math node on top.
  const auto leaf = [](SyntaxKind kind, std::string_view text) {
    return SyntaxNode::leaf(kind, selvo::utils::SharedString(text));
  };
  const auto inner = [](SyntaxKind kind, std::vector<SyntaxNode> children) {
    return SyntaxNode::inner(kind, std::move(children));
  };
  EXPECT_EQ(guard::check(inner(SyntaxKind::Math, {leaf(SyntaxKind::MathText, "a"), leaf(SyntaxKind::Hash, "#")})),
            "a lone #");
  const SyntaxNode bare_call = inner(
      SyntaxKind::Math, {leaf(SyntaxKind::Hash, "#"), inner(SyntaxKind::FuncCall, {leaf(SyntaxKind::Ident, "textbf")})});
  EXPECT_EQ(guard::check(bare_call), "no arguments");
  EXPECT_EQ(guard::check(inner(SyntaxKind::MathCall, {})), "empty call");
  EXPECT_EQ(guard::check(inner(SyntaxKind::Named, {})), "empty named argument");
}

// A formula nested far deeper than any recursive walk survives, handed in
// without the source screen's length limit or the parser's depth limit.
TEST(Check, DeepFormulasAreWalkedWithoutRecursion) {
  using selvo::syntax::SyntaxKind;
  using selvo::syntax::SyntaxNode;
  const auto leaf = [](SyntaxKind kind, std::string_view text) {
    return SyntaxNode::leaf(kind, selvo::utils::SharedString(text));
  };
  // Puts the given leaf under 200,000 fractions, each nested as the first child of the next. A
  // refusal naming that leaf proves the walk got to the bottom.
  const auto chain = [&](SyntaxNode bottom) {
    SyntaxNode node = SyntaxNode::inner(SyntaxKind::Math, {std::move(bottom)});
    for (int i = 0; i < 200'000; ++i) {
      node = SyntaxNode::inner(SyntaxKind::MathFrac,
                               {std::move(node), leaf(SyntaxKind::Slash, "/"), leaf(SyntaxKind::MathText, "a")});
    }
    return SyntaxNode::inner(SyntaxKind::Math, {std::move(node)});
  };
  EXPECT_EQ(guard::check(chain(leaf(SyntaxKind::MathText, "a"))), std::nullopt);
  EXPECT_EQ(guard::check(chain(leaf(SyntaxKind::MathIdent, "foo"))), "the name foo is not allowed");
  const SyntaxNode deep = chain(leaf(SyntaxKind::Ident, "x"));
  EXPECT_EQ(guard::check(deep), "Ident is not allowed: x");
  EXPECT_EQ(guard::check_rest(deep, 0), "Ident is not allowed: x");

  // 10,916 chained fractions with a rename at the bottom.
  std::string text;
  // Gives 21,832 bytes before the final name, more than the screen would let through. The
  // comparison sits inside EXPECT_TRUE so that a failure does not print both long strings.
  for (int i = 0; i < 10'916; ++i) text += "a/";
  EXPECT_TRUE(renames::apply(text + "diff") == text + "partial");
}

TEST(Check, RefusalTextIsCutAtFortyCharacters) {
  // The string token has 42 characters: two quotes, 30 x and 10 accented letters. Keeping 40
  // leaves the opening quote, every x and nine accented letters. In UTF-8 each of those takes two
  // bytes, so cutting at 40 bytes would split the fifth one.
  const std::string text = "#\"" + std::string(30, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\"";
  const auto reason = check_text(text);
  ASSERT_TRUE(reason.has_value());
  EXPECT_EQ(*reason, "Str is not allowed: \"" + std::string(30, 'x') + "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9");
}

TEST(AllowedNames, IncludesCommandsAndExtrasButNotForbidden) {
  const auto& names = guard::allowed_names();
  // Dotted forms are looked up as one complete string, not part by part.
  for (std::string_view name : {"frac", "alpha", "arrow.right", "lr", "zws", "space.nobreak", "argmax", "argmin"})
    EXPECT_TRUE(names.contains(name)) << name;
  for (std::string_view name : {"image", "eval", "include", "read", "ltxcite", "label"})
    EXPECT_FALSE(names.contains(name)) << name;
}

}  // namespace guard_test
}  // namespace pilvar::emit::math
