/*
 * Checks an enumeration of syntax kinds against a hand-written table, a few fixed numeric values
 * and its classification predicates. The table and predicate tests walk the raw values from 0 up
 * to kKindCount and cast them back to SyntaxKind, so they rely on the kinds being numbered from
 * zero without gaps. Names are compared by position, which makes the order of the table as
 * significant as its text. The tests share no state and can run in any order. Adding, removing or
 * moving a kind means changing the table, its size assertion and the numeric anchors together.
 */
#include "selvo/syntax/kind.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace selvo::syntax {
namespace kind_test {

// The row index is the numeric value of the kind: row 0 is End, row 1 is Error. The first column
// is the enumerator's own spelling, the second its readable name. A row put in the wrong place
// shifts those after it, so a long run of mismatches usually points at the first index reported.
TEST(SyntaxKind, NamesMatchTheTableForEveryKind) {
  // The expected names are spelled out here, independently of the generated list.
  static const char* const kExpected[][2] = {
      {"End", "end of tokens"}, {"Error", "syntax error"}, {"Shebang", "shebang"},
      {"LineComment", "line comment"}, {"BlockComment", "block comment"}, {"Markup", "markup"},
      {"Text", "text"}, {"Space", "space"}, {"Linebreak", "line break"},
      {"Parbreak", "paragraph break"}, {"Escape", "escape sequence"}, {"Shorthand", "shorthand"},
      {"SmartQuote", "smart quote"}, {"Strong", "strong content"}, {"Emph", "emphasized content"},
      {"Raw", "raw block"}, {"RawLang", "raw language tag"}, {"RawDelim", "raw delimiter"},
      {"RawTrimmed", "raw trimmed"}, {"Link", "link"}, {"Label", "label"}, {"Ref", "reference"},
      {"RefMarker", "reference marker"}, {"Heading", "heading"}, {"HeadingMarker", "heading marker"},
      {"ListItem", "list item"}, {"ListMarker", "list marker"}, {"EnumItem", "enum item"},
      {"EnumMarker", "enum marker"}, {"TermItem", "term list item"}, {"TermMarker", "term marker"},
      {"Equation", "equation"}, {"Math", "math"}, {"MathText", "math text"},
      {"MathIdent", "math identifier"}, {"MathFieldAccess", "math field access"},
      {"MathShorthand", "math shorthand"}, {"MathAlignPoint", "math alignment point"},
      {"MathCall", "math function call"}, {"MathArgs", "math call arguments"},
      {"MathDelimited", "delimited math"}, {"MathAttach", "math attachments"},
      {"MathPrimes", "math primes"}, {"MathFrac", "math fraction"}, {"MathRoot", "math root"},
      {"Hash", "hash"}, {"LeftBrace", "opening brace"}, {"RightBrace", "closing brace"},
      {"LeftBracket", "opening bracket"}, {"RightBracket", "closing bracket"},
      {"LeftParen", "opening paren"}, {"RightParen", "closing paren"}, {"Comma", "comma"},
      {"Semicolon", "semicolon"}, {"Colon", "colon"}, {"Star", "star"},
      {"Underscore", "underscore"}, {"Dollar", "dollar sign"}, {"Plus", "plus"},
      {"Minus", "minus"}, {"Slash", "slash"}, {"Hat", "hat"}, {"Dot", "dot"},
      {"Eq", "equals sign"}, {"EqEq", "equality operator"}, {"ExclEq", "inequality operator"},
      {"Lt", "less-than operator"}, {"LtEq", "less-than or equal operator"},
      {"Gt", "greater-than operator"}, {"GtEq", "greater-than or equal operator"},
      {"PlusEq", "add-assign operator"}, {"HyphEq", "subtract-assign operator"},
      {"StarEq", "multiply-assign operator"}, {"SlashEq", "divide-assign operator"},
      {"Dots", "dots"}, {"Arrow", "arrow"}, {"Root", "root"}, {"Bang", "exclamation mark"},
      {"Not", "operator `not`"}, {"And", "operator `and`"}, {"Or", "operator `or`"},
      {"None", "`none`"}, {"Auto", "`auto`"}, {"Let", "keyword `let`"},
      {"Set", "keyword `set`"}, {"Show", "keyword `show`"}, {"Context", "keyword `context`"},
      {"If", "keyword `if`"}, {"Else", "keyword `else`"}, {"For", "keyword `for`"},
      {"In", "keyword `in`"}, {"While", "keyword `while`"}, {"Break", "keyword `break`"},
      {"Continue", "keyword `continue`"}, {"Return", "keyword `return`"},
      {"Import", "keyword `import`"}, {"Include", "keyword `include`"}, {"As", "keyword `as`"},
      {"Code", "code"}, {"Ident", "identifier"}, {"Bool", "boolean"}, {"Int", "integer"},
      {"Float", "float"}, {"Numeric", "numeric value"}, {"Str", "string"},
      {"CodeBlock", "code block"}, {"ContentBlock", "content block"}, {"Parenthesized", "group"},
      {"Array", "array"}, {"Dict", "dictionary"}, {"Named", "named pair"},
      {"Keyed", "keyed pair"}, {"Unary", "unary expression"}, {"Binary", "binary expression"},
      {"FieldAccess", "field access"}, {"FuncCall", "function call"}, {"Args", "call arguments"},
      {"Spread", "spread"}, {"Closure", "closure"}, {"Params", "closure parameters"},
      {"LetBinding", "`let` expression"}, {"SetRule", "`set` expression"},
      {"ShowRule", "`show` expression"}, {"Contextual", "`context` expression"},
      {"Conditional", "`if` expression"}, {"WhileLoop", "while-loop expression"},
      {"ForLoop", "for-loop expression"}, {"ModuleImport", "`import` expression"},
      {"ImportItems", "import items"}, {"ImportItemPath", "imported item path"},
      {"RenamedImportItem", "renamed import item"}, {"ModuleInclude", "`include` expression"},
      {"LoopBreak", "`break` expression"}, {"LoopContinue", "`continue` expression"},
      {"FuncReturn", "`return` expression"}, {"Destructuring", "destructuring pattern"},
      {"DestructAssignment", "destructuring assignment expression"},
  };
  // Fixes the table length at compile time, so a row dropped by accident stops the build instead
  // of shortening the test.
  static_assert(std::size(kExpected) == 137);
  // Must be fatal: the loop below indexes the table up to kKindCount, and would read past its end
  // if the enumeration had grown while the table had not.
  ASSERT_EQ(kKindCount, std::size(kExpected));
  for (std::size_t i = 0; i < kKindCount; ++i) {
    auto kind = static_cast<SyntaxKind>(i);
    EXPECT_EQ(variant_name(kind), kExpected[i][0]) << i;
    EXPECT_EQ(name(kind), kExpected[i][1]) << i;
    // Streaming a kind has to print the enumerator spelling, not the readable name, because
    // failure messages that print kinds depend on it to tell them apart.
    std::ostringstream debug;
    debug << kind;
    EXPECT_EQ(debug.str(), kExpected[i][0]);
  }
  // 137 is one past DestructAssignment, the last kind at 136. An out-of-range value is expected to
  // give an empty name.
  EXPECT_EQ(name(static_cast<SyntaxKind>(137)), "");
}

// Catches a reordering that was carried through to the table as well. Not and As are the ends of
// the keyword range: 78 to 97 inclusive makes 20 values, the count the predicate test expects of
// is_keyword.
TEST(SyntaxKind, NumberingAnchors) {
  EXPECT_EQ(static_cast<int>(SyntaxKind::End), 0);
  EXPECT_EQ(static_cast<int>(SyntaxKind::Error), 1);
  EXPECT_EQ(static_cast<int>(SyntaxKind::Not), 78);
  EXPECT_EQ(static_cast<int>(SyntaxKind::As), 97);
  EXPECT_EQ(static_cast<int>(SyntaxKind::DestructAssignment), 136);
  EXPECT_EQ(sizeof(SyntaxKind), 1u);
  EXPECT_EQ(name(SyntaxKind::DestructAssignment).size(), 35u);
  // The check above shows that one name reaches 35 characters; this loop shows that no other
  // exceeds it. A new kind with a longer name fails here.
  std::size_t longest = 0;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    longest = std::max(longest, name(static_cast<SyntaxKind>(i)).size());
  }
  EXPECT_EQ(longest, 35u);
}

// Builds each set by asking the predicates about the whole range of kinds, so a predicate that
// accepts one kind too many fails just like one that misses a kind.
TEST(SyntaxKind, Predicates) {
  std::set<SyntaxKind> trivia, keywords, terminators, grouping;
  for (std::size_t i = 0; i < kKindCount; ++i) {
    auto kind = static_cast<SyntaxKind>(i);
    if (is_trivia(kind)) trivia.insert(kind);
    if (is_keyword(kind)) keywords.insert(kind);
    if (is_terminator(kind)) terminators.insert(kind);
    if (is_grouping(kind)) grouping.insert(kind);
    EXPECT_EQ(is_error(kind), kind == SyntaxKind::Error);
  }
  using K = SyntaxKind;
  // A paragraph break is trivia although a line break written with a backslash is not; the
  // Linebreak check further down guards the same distinction.
  EXPECT_EQ(trivia, (std::set{K::Shebang, K::LineComment, K::BlockComment, K::Space, K::Parbreak}));
  EXPECT_EQ(terminators, (std::set{K::End, K::Semicolon, K::RightBrace, K::RightParen, K::RightBracket}));
  EXPECT_EQ(grouping, (std::set{K::LeftBrace, K::RightBrace, K::LeftBracket, K::RightBracket,
                                K::LeftParen, K::RightParen}));
  // The size alone would not notice one kind swapped for another, hence the samples below. They
  // sit where a mistake is likely: `none` and `auto` count as keywords, while Bool, the kind of
  // `true` and `false`, does not.
  EXPECT_EQ(keywords.size(), 20u);
  EXPECT_TRUE(is_keyword(K::None));
  EXPECT_TRUE(is_keyword(K::Auto));
  EXPECT_TRUE(is_keyword(K::As));
  EXPECT_FALSE(is_keyword(K::Bool));
  EXPECT_FALSE(is_keyword(K::Ident));
  EXPECT_FALSE(is_trivia(K::Linebreak));
  EXPECT_FALSE(is_trivia(K::Escape));
}

TEST(SyntaxMode, Numbering) {
  EXPECT_EQ(static_cast<int>(SyntaxMode::Markup), 0);
  EXPECT_EQ(static_cast<int>(SyntaxMode::Math), 1);
  EXPECT_EQ(static_cast<int>(SyntaxMode::Code), 2);
}

}  // namespace kind_test
}  // namespace selvo::syntax
