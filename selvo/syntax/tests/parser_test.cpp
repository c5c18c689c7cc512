/*
 * Parses texts as markup, code or math and compares the outcome with written expectations, either
 * the printed tree or the list of error messages. Nearly all tests also check that the leaves
 * still spell out the input, since the parser keeps broken text in error nodes instead of dropping
 * it. The table tests go through small helpers that choose the parser, print a tree and flatten
 * its diagnostics. The later tests build large inputs in loops to check the depth limit, the cost
 * of nested closures, and that long lists give the same nodes as short ones.
 */
#include "selvo/syntax/parser.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "selvo/syntax/lexer.hpp"

namespace selvo::syntax {
namespace parser_test {

// Selects the grammar a text starts in. The same text can give different trees: "(a" is an error
// in code but plain text in math.
enum class Entry { Markup, Code, Math };

SyntaxNode parse_as(Entry entry, std::string_view text) {
  switch (entry) {
    case Entry::Markup:
      return parse(text);
    case Entry::Code:
      return parse_code(text);
    case Entry::Math:
      return parse_math(text);
  }
  // Reached only for a value outside the enumerators, since each case above returns.
  return parse(text);
}

// Printed form: an inner node shows its kind, its length in bytes and its children in brackets, a
// leaf its kind and quoted text. Three spaces of markup give `Markup: 3 [Space: "   "]`.
std::string debug(const SyntaxNode& node) {
  std::ostringstream out;
  out << node;
  return out.str();
}

struct Case {
  Entry entry;
  std::string text;
  std::string tree;  // the debug form of the root
};

// Both checks are EXPECTs, so one failing case does not hide those after it. The text comparison
// shows whether input was lost even where the tree differs.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SyntaxNode root = parse_as(c.entry, c.text);
    EXPECT_EQ(root.full_text(), c.text);
    EXPECT_EQ(debug(root), c.tree) << "input: " << c.text;
  }
}

// Messages and hints of every error in the tree, in order.
std::vector<std::string> errors(const SyntaxNode& root) {
  // Warnings have to be collected as well but are not returned, so a case with an empty list of
  // messages may still produce warnings.
  std::vector<SyntaxDiagnostic> errors, warnings;
  root.diagnostics(errors, warnings);
  std::vector<std::string> out;
  for (const auto& error : errors) {
    std::string line = error.message.str();
    // Hints are joined to their message with " | ", which lets a table entry cover an error and
    // all its hints, in order, as one string.
    for (const auto& hint : error.hints) line += " | " + hint.text.str();
    out.push_back(line);
  }
  return out;
}

using E = Entry;
using Strings = std::vector<std::string>;

TEST(Parser, FrameworkBasics) {
  run({
      {E::Markup, "", "Markup: 0 []"},
      {E::Markup, "   ", "Markup: 3 [Space: \"   \"]"},
      {E::Markup, "#!/bin/sh\nx", "Markup: 11 [Shebang: \"#!/bin/sh\", Space: \"\\n\", Text: \"x\"]"},
      {E::Markup, "#x *y*",
       "Markup: 6 [Hash: \"#\", Ident: \"x\", Space: \" \", Strong: 3 [Star: \"*\", Markup: 1 [Text: \"y\"], Star: \"*\"]]"},
      {E::Code, "/* c */ // d", "Code: 12 [BlockComment: \"/* c */\", Space: \" \", LineComment: \"// d\"]"},
  });
  // A lexer error where something is expected stands alone.
  EXPECT_EQ(errors(parse_code("{ a \"open")), (Strings{"unclosed delimiter", "unclosed string"}));
}

// The same parentheses give different nodes depending on what they hold and what follows: "(1)" is
// Parenthesized, "(1,)" and "()" are arrays, "(:)" is a dictionary. "(x, y)" turns into
// Destructuring before "=" and into Params before "=>", so the kind is settled only after the
// closing parenthesis. A content block right after a call, as in "f(x)[a]", joins the same Args
// node.
TEST(Parser, CodeExpressions) {
  // The nesting shows precedence and direction. "1 + 2 * 3" groups the product first, "a = b = c"
  // nests to the right, and "1 - 2 - 3" nests to the left. "not" binds more loosely than "==", so
  // it wraps the whole comparison, while a unary minus binds more tightly than "*" and wraps only
  // "a". "not in" is one operator made of two tokens, both direct children of the Binary node
  // together with the space between them.
  run({
      {E::Code, "1 + 2 * 3",
       "Code: 9 [Binary: 9 [Int: \"1\", Space: \" \", Plus: \"+\", Space: \" \", Binary: 5 [Int: \"2\", Space: \" \", "
       "Star: \"*\", Space: \" \", Int: \"3\"]]]"},
      {E::Code, "a = b = c",
       "Code: 9 [Binary: 9 [Ident: \"a\", Space: \" \", Eq: \"=\", Space: \" \", Binary: 5 [Ident: \"b\", Space: \" \", "
       "Eq: \"=\", Space: \" \", Ident: \"c\"]]]"},
      {E::Code, "1 - 2 - 3",
       "Code: 9 [Binary: 9 [Binary: 5 [Int: \"1\", Space: \" \", Minus: \"-\", Space: \" \", Int: \"2\"], Space: \" \", "
       "Minus: \"-\", Space: \" \", Int: \"3\"]]"},
      {E::Code, "not a == b",
       "Code: 10 [Unary: 10 [Not: \"not\", Space: \" \", Binary: 6 [Ident: \"a\", Space: \" \", EqEq: \"==\", "
       "Space: \" \", Ident: \"b\"]]]"},
      {E::Code, "-a * b",
       "Code: 6 [Binary: 6 [Unary: 2 [Minus: \"-\", Ident: \"a\"], Space: \" \", Star: \"*\", Space: \" \", "
       "Ident: \"b\"]]"},
      {E::Code, "a not in b",
       "Code: 10 [Binary: 10 [Ident: \"a\", Space: \" \", Not: \"not\", Space: \" \", In: \"in\", Space: \" \", "
       "Ident: \"b\"]]"},
      {E::Code, "(1)", "Code: 3 [Parenthesized: 3 [LeftParen: \"(\", Int: \"1\", RightParen: \")\"]]"},
      {E::Code, "(1,)", "Code: 4 [Array: 4 [LeftParen: \"(\", Int: \"1\", Comma: \",\", RightParen: \")\"]]"},
      {E::Code, "()", "Code: 2 [Array: 2 [LeftParen: \"(\", RightParen: \")\"]]"},
      {E::Code, "(:)", "Code: 3 [Dict: 3 [LeftParen: \"(\", Colon: \":\", RightParen: \")\"]]"},
      {E::Code, "(x) = 1",
       "Code: 7 [Binary: 7 [Parenthesized: 3 [LeftParen: \"(\", Ident: \"x\", RightParen: \")\"], Space: \" \", "
       "Eq: \"=\", Space: \" \", Int: \"1\"]]"},
      {E::Code, "(x, y) = (1, 2)",
       "Code: 15 [DestructAssignment: 15 [Destructuring: 6 [LeftParen: \"(\", Ident: \"x\", Comma: \",\", Space: \" \", "
       "Ident: \"y\", RightParen: \")\"], Space: \" \", Eq: \"=\", Space: \" \", Array: 6 [LeftParen: \"(\", Int: \"1\", "
       "Comma: \",\", Space: \" \", Int: \"2\", RightParen: \")\"]]]"},
      {E::Code, "(x, y) => x + y",
       "Code: 15 [Closure: 15 [Params: 6 [LeftParen: \"(\", Ident: \"x\", Comma: \",\", Space: \" \", Ident: \"y\", "
       "RightParen: \")\"], Space: \" \", Arrow: \"=>\", Space: \" \", Binary: 5 [Ident: \"x\", Space: \" \", "
       "Plus: \"+\", Space: \" \", Ident: \"y\"]]]"},
      {E::Code, "f(x)[a]",
       "Code: 7 [FuncCall: 7 [Ident: \"f\", Args: 6 [LeftParen: \"(\", Ident: \"x\", RightParen: \")\", ContentBlock: 3 "
       "[LeftBracket: \"[\", Markup: 1 [Text: \"a\"], RightBracket: \"]\"]]]]"},
      {E::Code, "_ = x",
       "Code: 5 [DestructAssignment: 5 [Underscore: \"_\", Space: \" \", Eq: \"=\", Space: \" \", Ident: \"x\"]]"},
      {E::Code, "x => x",
       "Code: 6 [Closure: 6 [Params: 1 [Ident: \"x\"], Space: \" \", Arrow: \"=>\", Space: \" \", Ident: \"x\"]]"},
  });
}

TEST(Parser, CodeErrors) {
  // An empty list of messages means that the text has to parse without any error.
  struct Message {
    E entry;
    std::string text;
    Strings messages;
  };
  // Several pairs differ in one detail. The first item fixes the kind of a collection: after "a:
  // 1" a bare 2 is wrong, after 1 a pair is wrong. An identifier key and a string key with the
  // same name clash. "let x" may lack a value, but "let f(x)" and "let (a, b)" may not. White
  // space matters too: "f (x)" is not a call, and a keyword is a valid name directly after a dot,
  // as in "x.let" or "a.if", but not after a dot and a space.
  const Message cases[] = {
      {E::Code, "a not b", {"expected keyword `in`"}},
      {E::Code, "f (x)", {"expected semicolon or line break"}},
      {E::Code, "{ a b }", {"expected semicolon or line break"}},
      {E::Code, "{ a; b\nc }", {}},
      {E::Code, "a <l>",
       {"expected semicolon or line break | labels can only be applied in markup mode | try wrapping your code in a "
        "markup block (`[ ]`)"}},
      {E::Code, "(a: 1, 2)", {"expected named or keyed pair, found integer"}},
      {E::Code, "(1, a: 2)", {"expected expression, found named pair"}},
      {E::Code, "(a: 1, \"a\": 2)", {"duplicate key: a"}},
      {E::Code, "f(a: 1, a: 2)", {"duplicate argument: a"}},
      {E::Code, "f(1 + 1: 2)", {"expected identifier, found binary expression"}},
      {E::Code, "{ a )", {"unclosed delimiter", "unexpected closing paren"}},
      {E::Code, "(1, 2", {"unclosed delimiter"}},
      {E::Code, "_", {"expected expression, found underscore"}},
      {E::Code, "x.", {"expected identifier"}},
      {E::Code, "x.let", {}},
      {E::Code, "1 +", {"expected expression"}},
      {E::Markup, "#-x", {"unexpected minus | to use a unary operator here, wrap the entire expression in parentheses"}},
      {E::Markup, "#x.y. z", {}},
      {E::Code, "let x", {}},
      {E::Code, "let f(x)", {"expected equals sign"}},
      {E::Code, "let (a, b)", {"expected equals sign"}},
      {E::Code, "let f (x) = x", {"expected semicolon or line break"}},
      {E::Code, "let (a, a) = t", {"duplicate binding: a"}},
      {E::Code, "let if = 1",
       {"expected pattern, found keyword `if` | keyword `if` is not allowed as an identifier; try `if_` instead"}},
      {E::Code, "(x, x) => x", {"duplicate parameter: x"}},
      {E::Code, "(..a, ..b) => a", {"only one argument sink is allowed"}},
      {E::Code, "(a, ..) => a", {}},
      {E::Code, "(a, ..b, ..c) = t", {"only one destructuring sink is allowed"}},
      {E::Code, "(a.b, c) = t", {}},
      {E::Code, "(a: x, b: y) = t", {}},
      {E::Code, "for x, y in z {}", {"unexpected comma | destructuring patterns must be wrapped in parentheses"}},
      {E::Code, "for x z {}", {"expected keyword `in`"}},
      {E::Code, "if x", {"expected block"}},
      {E::Code, "show heading", {"expected colon"}},
      {E::Code, "show: x", {}},
      {E::Code, "set text (size: 1pt)", {"expected argument list | there may not be any spaces before the argument list"}},
      {E::Code, "import \"m\": a.b as c, d", {}},
      {E::Code, "import \"m\": *", {}},
      {E::Code, "import \"m\": (a,\nb)", {}},
      {E::Code, "import \"m\": a.if", {}},
      {E::Code, "import \"m\": a. if", {"expected identifier, found keyword `if` | keyword `if` is not allowed as an "
                                     "identifier; try `if_` instead"}},
      {E::Code, "{ if x {1}\nelse {2} }", {}},
      {E::Code, "{ return\nx }", {}},
  };
  // Only errors are compared here, not the shape of the tree; the text check still makes sure that
  // broken input is kept.
  for (const auto& c : cases) {
    SyntaxNode root = parse_as(c.entry, c.text);
    EXPECT_EQ(root.full_text(), c.text);
    EXPECT_EQ(errors(root), c.messages) << "input: " << c.text;
  }
}

// Line breaks end some statements. In "{ return\nx }" the return has no value and "x" is an
// expression of its own. In markup, "else" on a new line is plain text after the finished
// conditional, whereas inside a code block the same layout parses without errors.
TEST(Parser, Statements) {
  // The trailing comma decides between two patterns: "let (a) = t" keeps a Parenthesized name,
  // while "let (a,) = t" gives a Destructuring. In "let f(x) = x" the name, the parameters, the
  // equals sign and the body all lie inside the Closure, not directly in the LetBinding.
  run({
      {E::Code, "let f(x) = x",
       "Code: 12 [LetBinding: 12 [Let: \"let\", Space: \" \", Closure: 8 [Ident: \"f\", Params: 3 [LeftParen: \"(\", "
       "Ident: \"x\", RightParen: \")\"], Space: \" \", Eq: \"=\", Space: \" \", Ident: \"x\"]]]"},
      {E::Code, "let (a) = t",
       "Code: 11 [LetBinding: 11 [Let: \"let\", Space: \" \", Parenthesized: 3 [LeftParen: \"(\", Ident: \"a\", "
       "RightParen: \")\"], Space: \" \", Eq: \"=\", Space: \" \", Ident: \"t\"]]"},
      {E::Code, "let (a,) = t",
       "Code: 12 [LetBinding: 12 [Let: \"let\", Space: \" \", Destructuring: 4 [LeftParen: \"(\", Ident: \"a\", "
       "Comma: \",\", RightParen: \")\"], Space: \" \", Eq: \"=\", Space: \" \", Ident: \"t\"]]"},
      {E::Code, "import \"m\": a.b as c, d",
       "Code: 23 [ModuleImport: 23 [Import: \"import\", Space: \" \", Str: \"\\\"m\\\"\", Colon: \":\", Space: \" \", "
       "ImportItems: 11 [RenamedImportItem: 8 [ImportItemPath: 3 [Ident: \"a\", Dot: \".\", Ident: \"b\"], Space: \" \", "
       "As: \"as\", Space: \" \", Ident: \"c\"], Comma: \",\", Space: \" \", ImportItemPath: 1 [Ident: \"d\"]]]]"},
      {E::Code, "{ return\nx }",
       "Code: 12 [CodeBlock: 12 [LeftBrace: \"{\", Space: \" \", Code: 8 [FuncReturn: 6 [Return: \"return\"], "
       "Space: \"\\n\", Ident: \"x\"], Space: \" \", RightBrace: \"}\"]]"},
      {E::Markup, "#if x {1}\nelse {2}",
       "Markup: 18 [Hash: \"#\", Conditional: 8 [If: \"if\", Space: \" \", Ident: \"x\", Space: \" \", CodeBlock: 3 "
       "[LeftBrace: \"{\", Code: 1 [Int: \"1\"], RightBrace: \"}\"]], Space: \"\\n\", Text: \"else\", Space: \" \", "
       "Text: \"{2}\"]"},
  });
}

// Block items end by line and indentation. In "- a\n  b\nc" the indented "b" continues the item
// and the unindented "c" does not. A heading ends at a line break, except that one inside
// brackets, as in "#[x\ny]", does not count. List and heading markers work only at the start of a
// line, so "a - b" and "a = b" stay text.
TEST(Parser, Markup) {
  // An empty "**" carries a warning, but "* *" does not, since its body holds a space. A missing
  // closing star turns the opening one into the error, while the body stays a normal Markup node.
  // A paragraph break ends an open Strong, so "*a\n\n*b" gives two separate errors, with the break
  // inside the first node. A supplement must touch its reference: in "@r [s]" the brackets are
  // plain text.
  run({
      {E::Markup, "**",
       "Markup: 2 [warning(\"no text within stars\") Strong: 2 [Star: \"*\", Markup: 0 [], Star: \"*\"]]"},
      {E::Markup, "* *", "Markup: 3 [Strong: 3 [Star: \"*\", Markup: 1 [Space: \" \"], Star: \"*\"]]"},
      {E::Markup, "__",
       "Markup: 2 [warning(\"no text within underscores\") Emph: 2 [Underscore: \"_\", Markup: 0 [], "
       "Underscore: \"_\"]]"},
      {E::Markup, "*a", "Markup: 2 [Strong: 2 [Error: \"*\" (unclosed delimiter), Markup: 1 [Text: \"a\"]]]"},
      {E::Markup, "*a\n\n*b",
       "Markup: 6 [Strong: 4 [Error: \"*\" (unclosed delimiter), Markup: 3 [Text: \"a\", Parbreak: \"\\n\\n\"]], "
       "Strong: 2 [Error: \"*\" (unclosed delimiter), Markup: 1 [Text: \"b\"]]]"},
      {E::Markup, "[a]", "Markup: 3 [Text: \"[\", Text: \"a\", Text: \"]\"]"},
      {E::Markup, "a - b", "Markup: 5 [Text: \"a\", Space: \" \", Text: \"-\", Space: \" \", Text: \"b\"]"},
      {E::Markup, "- a\n  b\nc",
       "Markup: 9 [ListItem: 7 [ListMarker: \"-\", Space: \" \", Markup: 5 [Text: \"a\", Space: \"\\n  \", "
       "Text: \"b\"]], Space: \"\\n\", Text: \"c\"]"},
      {E::Markup, "- a\nb",
       "Markup: 5 [ListItem: 3 [ListMarker: \"-\", Space: \" \", Markup: 1 [Text: \"a\"]], Space: \"\\n\", "
       "Text: \"b\"]"},
      {E::Markup, "+ a\n+ b",
       "Markup: 7 [EnumItem: 3 [EnumMarker: \"+\", Space: \" \", Markup: 1 [Text: \"a\"]], Space: \"\\n\", "
       "EnumItem: 3 [EnumMarker: \"+\", Space: \" \", Markup: 1 [Text: \"b\"]]]"},
      {E::Markup, "= a <l>",
       "Markup: 7 [Heading: 3 [HeadingMarker: \"=\", Space: \" \", Markup: 1 [Text: \"a\"]], Space: \" \", "
       "Label: \"<l>\"]"},
      {E::Markup, "= a #[x\ny] b\nc",
       "Markup: 14 [Heading: 12 [HeadingMarker: \"=\", Space: \" \", Markup: 10 [Text: \"a\", Space: \" \", "
       "Hash: \"#\", ContentBlock: 5 [LeftBracket: \"[\", Markup: 3 [Text: \"x\", Space: \"\\n\", Text: \"y\"], "
       "RightBracket: \"]\"], Space: \" \", Text: \"b\"]], Space: \"\\n\", Text: \"c\"]"},
      {E::Markup, "/ term: desc",
       "Markup: 12 [TermItem: 12 [TermMarker: \"/\", Space: \" \", Markup: 4 [Text: \"term\"], Colon: \":\", "
       "Space: \" \", Markup: 4 [Text: \"desc\"]]]"},
      {E::Markup, "#x;a", "Markup: 4 [Hash: \"#\", Ident: \"x\", Semicolon: \";\", Text: \"a\"]"},
      {E::Markup, "@r[s] @r [s]",
       "Markup: 12 [Ref: 5 [RefMarker: \"@r\", ContentBlock: 3 [LeftBracket: \"[\", Markup: 1 [Text: \"s\"], "
       "RightBracket: \"]\"]], Space: \" \", Ref: 2 [RefMarker: \"@r\"], Space: \" \", Text: \"[\", Text: \"s\", "
       "Text: \"]\"]"},
      {E::Markup, "a = b", "Markup: 5 [Text: \"a\", Space: \" \", Text: \"=\", Space: \" \", Text: \"b\"]"},
  });
  // There is no entry field here, because these texts all go through the markup parser.
  struct Message {
    std::string text;
    Strings messages;
  };
  // Brackets count only where they open something: "[a" is plain text and needs no end, but after
  // a hash the bracket starts a content block that has to be closed. A lone "]" is reported. In "#
  // x" the space keeps "x" from being the hash's expression.
  const Message cases[] = {
      {"]", {"unexpected closing bracket | try using a backslash escape: \\]"}},
      {"/ term", {"expected colon"}},
      {"#let x = 1 a", {"expected semicolon or line break"}},
      {"# x", {"expected expression"}},
      {"#", {"expected expression"}},
      {"[a", {}},
      {"#[a", {"unclosed delimiter"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errors(parse(c.text)), c.messages) << "input: " << c.text;

  std::vector<SyntaxDiagnostic> errs, warnings;
  // The errors helper leaves out warnings, so the diagnostics are read directly to reach the
  // warning's hint.
  parse("**").diagnostics(errs, warnings);
  ASSERT_EQ(warnings.size(), 1u);
  ASSERT_EQ(warnings[0].hints.size(), 1u);
  EXPECT_EQ(warnings[0].hints[0].text, "using multiple consecutive stars (e.g. **) has no additional effect");
}

// Arguments have placement rules of their own. "foo(,)" gets an empty Math node before and after
// the comma, so both empty arguments remain visible, whereas empty places next to semicolons, as
// in "foo(1;;2)", get none. ".." directly before a name is a spread, but "..." is a shorthand
// symbol. ":=" does not start a named argument and stays within a Math sequence.
TEST(Parser, Math) {
  // One subscript and one superscript share a single MathAttach in either order, but a second
  // subscript nests to the right; fractions nest to the left. Round parentheses in a numerator
  // become a Math group with paren tokens, while square brackets stay MathDelimited. "sqrt(x)" is
  // a call, but the single letter in "f(x)" only stands beside a delimited group. Delimiters need
  // not match, as in "(a]", and an unclosed "(a" is no error. The root sign takes 3 bytes in
  // UTF-8, which makes its node 3 + 3 = 6 long.
  run({
      {E::Math, "a_b^c",
       "Math: 5 [MathAttach: 5 [MathText: \"a\", Underscore: \"_\", MathText: \"b\", Hat: \"^\", MathText: \"c\"]]"},
      {E::Math, "a^c_b",
       "Math: 5 [MathAttach: 5 [MathText: \"a\", Hat: \"^\", MathText: \"c\", Underscore: \"_\", MathText: \"b\"]]"},
      {E::Math, "a_b_c",
       "Math: 5 [MathAttach: 5 [MathText: \"a\", Underscore: \"_\", MathAttach: 3 [MathText: \"b\", "
       "Underscore: \"_\", MathText: \"c\"]]]"},
      {E::Math, "a'_b",
       "Math: 4 [MathAttach: 4 [MathText: \"a\", MathPrimes: \"'\", Underscore: \"_\", MathText: \"b\"]]"},
      {E::Math, "a '", "Math: 3 [MathText: \"a\", Space: \" \", MathPrimes: \"'\"]"},
      {E::Math, "a/b/c",
       "Math: 5 [MathFrac: 5 [MathFrac: 3 [MathText: \"a\", Slash: \"/\", MathText: \"b\"], Slash: \"/\", "
       "MathText: \"c\"]]"},
      {E::Math, "(a+b)/c",
       "Math: 7 [MathFrac: 7 [Math: 5 [LeftParen: \"(\", Math: 3 [MathText: \"a\", MathText: \"+\", "
       "MathText: \"b\"], RightParen: \")\"], Slash: \"/\", MathText: \"c\"]]"},
      {E::Math, "[a]/c",
       "Math: 5 [MathFrac: 5 [MathDelimited: 3 [MathText: \"[\", Math: 1 [MathText: \"a\"], MathText: \"]\"], "
       "Slash: \"/\", MathText: \"c\"]]"},
      {E::Math, "n!", "Math: 2 [Math: 2 [MathText: \"n\", MathText: \"!\"]]"},
      {E::Math, "n !", "Math: 3 [MathText: \"n\", Space: \" \", MathText: \"!\"]"},
      {E::Math, "sqrt(x)",
       "Math: 7 [MathCall: 7 [MathIdent: \"sqrt\", MathArgs: 3 [LeftParen: \"(\", MathText: \"x\", "
       "RightParen: \")\"]]]"},
      {E::Math, "f(x)",
       "Math: 4 [Math: 4 [MathText: \"f\", MathDelimited: 3 [MathText: \"(\", Math: 1 [MathText: \"x\"], "
       "MathText: \")\"]]]"},
      {E::Math, "2(x)",
       "Math: 4 [MathText: \"2\", MathDelimited: 3 [MathText: \"(\", Math: 1 [MathText: \"x\"], MathText: \")\"]]"},
      {E::Math, "(a", "Math: 2 [Math: 2 [MathText: \"(\", MathText: \"a\"]]"},
      {E::Math, "(a]",
       "Math: 3 [MathDelimited: 3 [MathText: \"(\", Math: 1 [MathText: \"a\"], MathText: \"]\"]]"},
      {E::Math, "[| x |]",
       "Math: 7 [MathDelimited: 7 [MathShorthand: \"[|\", Space: \" \", Math: 1 [MathText: \"x\"], Space: \" \", "
       "MathShorthand: \"|]\"]]"},
      {E::Math, "mat(x, y; z)",
       "Math: 12 [MathCall: 12 [MathIdent: \"mat\", MathArgs: 9 [LeftParen: \"(\", MathText: \"x\", Comma: \",\", "
       "Space: \" \", MathText: \"y\", Semicolon: \";\", Space: \" \", MathText: \"z\", RightParen: \")\"]]]"},
      {E::Math, "foo(,)",
       "Math: 6 [MathCall: 6 [MathIdent: \"foo\", MathArgs: 3 [LeftParen: \"(\", Math: 0 [], Comma: \",\", "
       "Math: 0 [], RightParen: \")\"]]]"},
      {E::Math, "mat(1, 2;)",
       "Math: 10 [MathCall: 10 [MathIdent: \"mat\", MathArgs: 7 [LeftParen: \"(\", MathText: \"1\", Comma: \",\", "
       "Space: \" \", MathText: \"2\", Semicolon: \";\", RightParen: \")\"]]]"},
      {E::Math, "foo(1;;2)",
       "Math: 9 [MathCall: 9 [MathIdent: \"foo\", MathArgs: 6 [LeftParen: \"(\", MathText: \"1\", "
       "Semicolon: \";\", Semicolon: \";\", MathText: \"2\", RightParen: \")\"]]]"},
      {E::Math, "foo(; x)",
       "Math: 8 [MathCall: 8 [MathIdent: \"foo\", MathArgs: 5 [LeftParen: \"(\", Semicolon: \";\", "
       "Space: \" \", MathText: \"x\", RightParen: \")\"]]]"},
      {E::Math, "foo(1, ;2)",
       "Math: 10 [MathCall: 10 [MathIdent: \"foo\", MathArgs: 7 [LeftParen: \"(\", MathText: \"1\", Comma: \",\", "
       "Space: \" \", Semicolon: \";\", MathText: \"2\", RightParen: \")\"]]]"},
      {E::Math, "foo(a := 1)",
       "Math: 11 [MathCall: 11 [MathIdent: \"foo\", MathArgs: 8 [LeftParen: \"(\", Math: 6 [MathText: \"a\", "
       "Space: \" \", MathShorthand: \":=\", Space: \" \", MathText: \"1\"], RightParen: \")\"]]]"},
      {E::Math, "foo(..args)",
       "Math: 11 [MathCall: 11 [MathIdent: \"foo\", MathArgs: 8 [LeftParen: \"(\", Spread: 6 [Dots: \"..\", "
       "MathIdent: \"args\"], RightParen: \")\"]]]"},
      {E::Math, "foo(...)",
       "Math: 8 [MathCall: 8 [MathIdent: \"foo\", MathArgs: 5 [LeftParen: \"(\", MathShorthand: \"...\", "
       "RightParen: \")\"]]]"},
      {E::Math, "#f(x)",
       "Math: 5 [Hash: \"#\", FuncCall: 4 [Ident: \"f\", Args: 3 [LeftParen: \"(\", Ident: \"x\", RightParen: \")\"]]]"},
      {E::Math, "\xE2\x88\x9A(x)",
       "Math: 6 [MathRoot: 6 [Root: \"\xE2\x88\x9A\", Math: 3 [LeftParen: \"(\", Math: 1 [MathText: \"x\"], "
       "RightParen: \")\"]]]"},
  });
  struct Message {
    E entry;
    std::string text;
    Strings messages;
  };
  // A script needs something on both sides: "_a" has no base and "a_" has no script, each with its
  // own message. A dollar sign is unexpected inside math, while in markup it opens an equation
  // that must be closed.
  const Message cases[] = {
      {E::Math, "foo(a: 1, a: 2)", {"duplicate argument: a"}},
      {E::Math, "foo(_: 1)", {"expected identifier, found underscore"}},
      {E::Math, "foo(a:)", {"expected expression"}},
      {E::Math, "foo(a", {"unclosed delimiter"}},
      {E::Math, "$", {"unexpected dollar sign"}},
      {E::Math, "_a", {"unexpected underscore"}},
      {E::Math, "a_", {"expected expression"}},
      {E::Markup, "$a", {"unclosed delimiter"}},
      {E::Markup, "$a$ b", {}},
  };
  for (const auto& c : cases) {
    SyntaxNode root = parse_as(c.entry, c.text);
    EXPECT_EQ(root.full_text(), c.text);
    EXPECT_EQ(errors(root), c.messages) << "input: " << c.text;
  }
}

TEST(Parser, DeepNestingReportsTheDepthError) {
  std::string text;
  // Each round opens a content block and a Strong inside it, and the second loop closes them in
  // reverse order, so the input is balanced.
  for (int i = 0; i < 300; ++i) text += "#[*";
  text += "x";
  for (int i = 0; i < 300; ++i) text += "*]";
  SyntaxNode root = parse(text);
  EXPECT_EQ(root.full_text(), text);
  auto messages = errors(root);
  ASSERT_FALSE(messages.empty());
  // As the input is balanced, the depth error must be the only kind reported; unclosed delimiters
  // here would be side effects of stopping early.
  for (const auto& message : messages) EXPECT_EQ(message, "maximum parsing depth exceeded");

  // Thousands of unclosed openers would exhaust the stack if each took a level of recursion
  // without a bound. Only the kept text is checked, since the errors differ by mode.
  for (const std::string& deep : {std::string(5000, '('), std::string(5000, '['), std::string(5000, '{')}) {
    for (Entry entry : {Entry::Markup, Entry::Code, Entry::Math}) {
      EXPECT_EQ(parse_as(entry, deep).full_text(), deep);
    }
  }
}

// Levels from the root to the deepest leaf, counted without recursion.
std::size_t height(const SyntaxNode& root) {
  // Pairs of node and level, with the root at level 1. The pointers stay valid because the
  // caller's tree is not changed during the walk.
  std::vector<std::pair<const SyntaxNode*, std::size_t>> pending{{&root, 1}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    // The pair is copied out before the pop; a reference to the last element would dangle after
    // it.
    auto [node, level] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, level);
    for (const SyntaxNode& child : node->children()) pending.emplace_back(&child, level + 1);
  }
  return deepest;
}

// Puts count copies of unit between prefix and suffix: "#(1", "+1", 2 and ")" give "#(1+1+1)".
std::string repeated(std::string_view prefix, std::string_view unit, std::size_t count, std::string_view suffix) {
  std::string text(prefix);
  for (std::size_t i = 0; i < count; ++i) text += unit;
  return text += suffix;
}

// Chains that wrap what came before them once per link build the tree as
// deep as nesting does, so they meet the same limit; below it they parse
// cleanly.
TEST(Parser, ChainsAreBoundedByTheDepthLimit) {
  struct Chain {
    Entry entry;
    std::string_view prefix, unit, suffix;
  };
  const Chain chains[] = {
      {E::Markup, "#(1", "+1", ")"},          {E::Code, "1", " - 1", ""},
      {E::Code, "a", ".b", ""},               {E::Code, "f", "(x)", ""},
      {E::Code, "[a]", "(b)", ""},            {E::Code, "x", " = x", ""},
      {E::Code, "a", " not in b", ""},        {E::Markup, "#set a", ".b", "()"},
      {E::Code, "if x {}", " else if x {}", ""}, {E::Math, "a", "/a", ""},
      {E::Math, "a", "_a", ""},               {E::Math, "a", "!", ""},
      {E::Math, "ab", ".ab", ""},             {E::Markup, "$a", "/a", "$"},
  };
  const std::size_t limit = kMaxParseDepth;
  for (const Chain& chain : chains) {
    // One length stays 16 links under the limit, leaving room for the levels that the surrounding
    // syntax takes, and one lies far beyond it. The subtraction is unsigned, so the limit has to
    // be at least 16.
    for (std::size_t links : {limit - 16, 40 * limit}) {
      std::string text = repeated(chain.prefix, chain.unit, links, chain.suffix);
      SyntaxNode root = parse_as(chain.entry, text);
      EXPECT_EQ(root.full_text(), text) << text.substr(0, 40);
      // The height of the tree itself is bounded, not just the parser's recursion: without a limit
      // on chains, 40 * limit links would build a tree about that deep.
      EXPECT_LE(height(root), 2 * limit + 8) << text.substr(0, 40);
      auto messages = errors(root);
      if (links < limit) {
        // Reading front() is fine here, because the message is built only when the check fails,
        // and then the list is not empty.
        EXPECT_TRUE(messages.empty()) << text.substr(0, 40) << ": " << messages.front();
      } else {
        // Past the limit other errors may appear as well, so the depth error only has to be among
        // them.
        EXPECT_NE(std::find(messages.begin(), messages.end(), "maximum parsing depth exceeded"), messages.end())
            << text.substr(0, 40);
      }
    }
  }
}

TEST(Parser, NestedClosureDefaultsStayLinear) {
  std::string text = "x";
  // Each round makes the text so far the default of a new parameter: "(a: x) => 1", then "(a: (a:
  // x) => 1) => 1". Only the arrow after the closing parenthesis shows that it is a closure.
  // Parsing the inside again at each level would double the work 20 times, about a million parses,
  // so a loss of linearity shows as a very slow test.
  for (int i = 0; i < 20; ++i) text = "(a: " + text + ") => 1";
  SyntaxNode root = parse_code(text);
  EXPECT_EQ(root.full_text(), text);
  EXPECT_TRUE(errors(root).empty());
  // The outermost parentheses must end up as the closure's parameters, not as a dictionary with
  // the key "a".
  EXPECT_EQ(root.children()[0].kind(), SyntaxKind::Closure);
}

// The outermost array of a tree, found depth first.
const SyntaxNode* outer_array(const SyntaxNode& root) {
  std::vector<const SyntaxNode*> pending{&root};
  while (!pending.empty()) {
    const SyntaxNode* node = pending.back();
    pending.pop_back();
    if (node->kind() == SyntaxKind::Array) return node;
    auto children = node->children();
    // Children are pushed last to first, so the first one is taken next and the walk follows the
    // text. A node is tested before its children, which makes an outer array win over those inside
    // it.
    for (auto child = children.rbegin(); child != children.rend(); ++child) pending.push_back(&*child);
  }
  // Null means that the tree has no array, so callers check for it before reading children.
  return nullptr;
}

// A long list is parsed as a short one is, item by item: each item of a
// long array gives the nodes it gives in an array of its own, whether its
// items are parsed ahead or not.
TEST(Parser, LongListsParseAsTheirItemsAlone) {
  struct ListCase {
    Entry entry;
    std::string_view before, after;  // around the list
    std::vector<std::string> items;
  };
  // Levels of parentheses around a single number, enough to bring the depth error into an item.
  const std::string deep = std::string(300, '(') + "1" + std::string(300, ')');
  std::string wide = "(";
  // Each piece is 8 bytes long, so one such item takes 40,002 bytes with its parentheses.
  for (int i = 0; i < 5000; ++i) wide += "\"cell\", ";
  wide += ")";
  const ListCase cases[] = {
      {E::Code, "", "", {"(\"Dev Patel\", \"Tampere\", \"75904.88\", )", "(\"\", \"x\", )"}},
      {E::Markup, "#f(columns: 2, chunks: ", ")", {"((\"a\", \"b\", ), (\"c\", \"d\", ), )", "((\"e\", ), )"}},
      // Parentheses, quotes and backslashes inside strings.
      {E::Code, "", "", {"(\"(\", \")\\\")\", \"\\\\\", )", "(\"a\\\"b\", )"}},
      // The same in strings longer than a word.
      {E::Code, "", "", {"(\"((abcdefghijklm\\\"no)\", \"0123456789abcde\\\\\", )", "(\"01234567\", \"a)\\\\\\\")b\", )"}},
      // Items with errors of their own, and nesting past the depth limit.
      {E::Code, "", "", {"(1 2, )", "(a: 1, 2)", "(,)", "(\"a\" \"b\")", "(a: 1, a: 2)", deep}},
      // Pairs, spreads, names and white space across lines.
      {E::Code, "", "", {"(a: 1, b: -2.5e3)", "(..x, y)", "(\n  1,\n  2\n)", "(1) ", "(true, none, auto)"}},
      // Items that do not qualify in between.
      {E::Code, "", "", {"(1, /* c */ 2)", "([x], )", "(1)", "\"s\"", "((1) + 2)", "(1) + (2)", "(2)(3)", "(a).b"}},
      {E::Markup, "#let x = ", "\n", {"(1, $x$)", "(\"a\", )", "(x => x)", "((a, b) = (1, 2))", "(1, )"}},
      // Long runs after items that do not qualify.
      {E::Code, "", "", {"(1, /* c */ 2)", wide, wide, "[x]", wide, wide, wide}},
  };
  for (const ListCase& c : cases) {
    // Repeated until the list is long enough to be parsed side by side.
    std::vector<std::vector<std::string>> alone_nodes;
    for (const std::string& item : c.items) {
      // The item is parsed with the same text around it and at the same nesting as in the long
      // list, so mode and remaining depth agree. The trailing comma makes the outer parentheses an
      // array even for a single item.
      SyntaxNode alone = parse_as(c.entry, std::string(c.before) + "(" + item + ", )" + std::string(c.after));
      const SyntaxNode* array = outer_array(alone);
      ASSERT_NE(array, nullptr) << item;
      auto children = array->children();
      ASSERT_GE(children.size(), 2u) << item;
      std::vector<std::string>& nodes = alone_nodes.emplace_back();
      // The first and last child are the parentheses. What lies between is the item with its comma
      // and space, the same nodes it should give in the long list.
      for (std::size_t i = 1; i + 1 < children.size(); ++i) nodes.push_back(debug(children[i]));
    }
    std::string list = "(";
    std::vector<std::string> expected{"LeftParen: \"(\""};
    // Whole rounds of items are added until the list reaches 100,000 bytes, and the expected nodes
    // grow in step, so both end after a complete round.
    while (list.size() < 100'000) {
      for (std::size_t k = 0; k < c.items.size(); ++k) {
        list += c.items[k] + ", ";
        expected.insert(expected.end(), alone_nodes[k].begin(), alone_nodes[k].end());
      }
    }
    list += ")";
    expected.push_back("RightParen: \")\"");
    const std::string text = std::string(c.before) + list + std::string(c.after);
    SyntaxNode root = parse_as(c.entry, text);
    EXPECT_EQ(root.full_text(), text);
    const SyntaxNode* array = outer_array(root);
    ASSERT_NE(array, nullptr) << c.items.front();
    std::vector<std::string> got;
    for (const SyntaxNode& child : array->children()) got.push_back(debug(child));
    // The sizes must agree before the loop, because it reads both vectors with one index. Stopping
    // at the first mismatch also avoids thousands of follow-on failures.
    ASSERT_EQ(got.size(), expected.size()) << c.items.front();
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], expected[i]) << c.items.front() << " at child " << i;
    }
  }
}

TEST(Parser, LosslessOnAssortedInput) {
  const char* texts[] = {
      "= Title\n\n- a\n  - b\n+ c\n/ t: d\n\n#let f(x, ..rest, y: 2) = x + y\n#f(1)[body] $sum_(i=0)^n i$",
      "#{ let (a, (b, c)) = (1, (2, 3)); for (k, v) in d { if k == 1 { break } else { continue } } }",
      "#import \"@preview/pkg:1.0.0\": a, b as c\n#show heading: it => [#it.body]\n#set text(size: 1pt) if x",
      "```rust\nfn main() {}\n``` and `raw` and <label> @ref[supp] https://x.y/(z).",
      "$ a_1^2 + sqrt(x) / (1 + y)! = mat(1, 2; 3, 4) [| x |] f(x) $",
      "#(a: 1, b: (c: 2, d: (3, 4)))\n#context { x.at(1) }\n#while true { return }",
      "*unclosed _emph\n\n] stray ) and } and $ unclosed",
  };
  for (const char* text : texts) {
    // Each text goes through all three parsers, although it suits at most some of them. Whatever
    // errors this gives, joining the leaves has to return the input byte for byte.
    for (Entry entry : {Entry::Markup, Entry::Code, Entry::Math}) {
      EXPECT_EQ(parse_as(entry, text).full_text(), text) << text;
    }
  }
}

}  // namespace parser_test
}  // namespace selvo::syntax
