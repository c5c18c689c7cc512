/*
 * Checks the typed views over syntax trees by comparing what their accessors return with expected
 * text. Most tests go through run, which parses a snippet, lets the case pick a view with view_of
 * and render it with s, and compares the strings. Tests of literals and malformed shapes build
 * nodes by hand instead, so they can hold text that need not come from the parser. Views refer to
 * nodes in the tree, so each root stays in a named local while it is read.
 */
#include "selvo/syntax/ast.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "selvo/syntax/parser.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::syntax::ast {
namespace ast_test {

using K = SyntaxKind;
using utils::SharedString;

enum class Entry { Markup, Code, Math };

// Picks the parser by syntax mode, since the same text reads differently in each: "a" gives a Text
// in markup and an Ident in code.
SyntaxNode parse_as(Entry entry, std::string_view text) {
  switch (entry) {
    case Entry::Markup:
      return parse(text);
    case Entry::Code:
      return parse_code(text);
    case Entry::Math:
      return parse_math(text);
  }
  // Reached only by a value outside the three enumerators; it gives the function a result on that
  // path too.
  return parse(text);
}

// The first node of the kind, depth first, parents before children.
const SyntaxNode* find(const SyntaxNode& node, K kind) {
  // The node itself is tested before its children, so the outermost match wins: in "x.y.z" the
  // FieldAccess found is the whole text, not "x.y". The pointer leads into the given tree and is
  // valid only as long as that tree.
  if (node.kind() == kind) return &node;
  for (const SyntaxNode& child : node.children()) {
    if (const SyntaxNode* found = find(child, kind)) return found;
  }
  return nullptr;
}

// Uses the text of the whole subtree, so an inner node shows its spaces and punctuation as well,
// as in "Binary:2 * 3".
std::string kind_text(const SyntaxNode& node) {
  std::ostringstream out;
  out << node.kind() << ":" << node.full_text();
  return out.str();
}

// "Kind:text" of a view; a placeholder shows as its kind with empty text.
template <class V>
std::string s(const V& view) {
  return kind_text(view.to_untyped());
}
template <class V>
std::string s(const std::optional<V>& view) {
  // Keeps absence apart from a placeholder: an empty optional shows as "-", while a placeholder
  // expression shows as "None:". Expected strings depend on that difference.
  return view ? s(*view) : "-";
}
std::string s(const Pattern& pattern) {
  // Indexed by the numeric value of the pattern's kind, so the names must stay in the order of the
  // enumerators.
  static const char* kNames[] = {"Normal", "Placeholder", "Parenthesized", "Destructuring"};
  return std::string(kNames[static_cast<int>(pattern.kind())]) + "(" + kind_text(pattern.to_untyped()) + ")";
}
// Shows bare names without kinds, joined by commas, so a pattern that binds nothing gives an empty
// string.
std::string s(const std::vector<Ident>& idents) {
  std::string out;
  for (const Ident& ident : idents) {
    if (!out.empty()) out += ',';
    out += ident.as_str();
  }
  return out;
}
// The callback's type depends on T through a nested name, which takes no part in deduction. T
// therefore comes from the range alone, and a plain lambda converts to the std::function.
template <class T>
std::string join(const T& range, const std::function<std::string(const typename T::iterator::value_type&)>& f) {
  std::string out;
  for (const auto& item : range) {
    if (!out.empty()) out += " | ";
    out += f(item);
  }
  return out;
}

// Throws when the snippet holds no node of the wanted kind, so a parse that came out differently
// fails the test instead of dereferencing null. With several such nodes, the first in depth-first
// order is viewed.
template <class T>
T view_of(const SyntaxNode& root) {
  const SyntaxNode* node = find(root, T::kNodeKind);
  if (node == nullptr) throw std::runtime_error("no node of the view's kind");
  return *T::from_untyped(*node);
}

// One table row. The reader gets the root of the parsed text and returns plain text, so its result
// does not depend on the tree afterwards.
struct Case {
  Entry entry;
  std::string text;
  std::function<std::string(const SyntaxNode&)> read;
  std::string expected;
};

void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    // The root must be a named local that outlives the call to read, because the views made there
    // refer to its nodes. A mismatch is recorded with its input and the loop goes on to the next
    // case.
    SyntaxNode root = parse_as(c.entry, c.text);
    EXPECT_EQ(c.read(root), c.expected) << "input: " << c.text;
  }
}

using E = Entry;

// ---- Expressions ---------------------------------------------------------------

TEST(Ast, ExpressionKinds) {
  std::set<K> variants(kExprVariants.begin(), kExprVariants.end());
  // Equal sizes prove that the list of variants holds no kind twice, as a set would drop the
  // repeat.
  EXPECT_EQ(variants.size(), kExprVariants.size());
  EXPECT_EQ(kExprVariants[0], K::Text);
  // Space is listed as a variant although Expr::from_untyped refuses it, which is why the sweep
  // below excludes it by name.
  EXPECT_EQ(kExprVariants[1], K::Space);

  // Every kind that is no expression: tokens, trivia, markers, part-only kinds.
  for (K kind : {K::Space, K::Markup, K::Code, K::Args, K::Params, K::Named, K::Keyed, K::Spread,
                 K::Destructuring, K::ImportItems, K::ImportItemPath, K::RenamedImportItem, K::HeadingMarker,
                 K::RawDelim, K::RawLang, K::RawTrimmed, K::Underscore, K::Hash, K::Comma, K::Plus, K::Let,
                 K::In, K::LineComment, K::Error, K::End, K::MathArgs}) {
    EXPECT_FALSE(Expr::from_untyped(detail::placeholder_node(kind))) << kind;
  }
  std::size_t expressions = 0;
  // Walks every kind by its number, so a newly added kind is checked without being named here. The
  // comparison works both ways: a listed kind must convert, and an unlisted one must not.
  for (std::size_t i = 0; i < kKindCount; ++i) {
    auto kind = static_cast<K>(i);
    bool is_expr = Expr::from_untyped(detail::placeholder_node(kind)).has_value();
    EXPECT_EQ(is_expr, kind != K::Space && variants.count(kind) == 1) << kind;
    expressions += is_expr;
  }
  // Pins the total, so adding or removing an expression kind has to be matched here.
  EXPECT_EQ(expressions, 60u);
}

TEST(Ast, ChildrenSkipSpacesAndPunctuation) {
  auto exprs = [](E entry, std::string_view text) {
    SyntaxNode root = parse_as(entry, text);
    std::vector<std::string> out;
    for (const SyntaxNode& child : root.children()) {
      if (auto expr = Expr::from_untyped(child)) out.push_back(kind_text(expr->to_untyped()));
    }
    // The typed walk agrees with the untyped one.
    std::vector<std::string> typed;
    // The root's kind decides which typed view is walked. A root of any other kind would leave the
    // typed list empty and fail the comparison as soon as the untyped walk found something.
    if (auto markup = Markup::from_untyped(root)) {
      for (Expr expr : markup->exprs()) typed.push_back(kind_text(expr.to_untyped()));
    } else if (auto code = Code::from_untyped(root)) {
      for (Expr expr : code->exprs()) typed.push_back(kind_text(expr.to_untyped()));
    } else if (auto math = Math::from_untyped(root)) {
      for (Expr expr : math->exprs()) typed.push_back(kind_text(expr.to_untyped()));
    }
    EXPECT_EQ(out, typed);
    return out;
  };
  using V = std::vector<std::string>;
  // The spaces, the hash and the comment are dropped, while the kinds and the order of the
  // expressions stay.
  EXPECT_EQ(exprs(E::Markup, "a *b* #x // c"), (V{"Text:a", "Strong:*b*", "Ident:x"}));
  EXPECT_EQ(exprs(E::Code, "a; b"), (V{"Ident:a", "Ident:b"}));
  // In math the plus is a MathText and so an expression of its own, unlike the operator token
  // inside a Binary in code.
  EXPECT_EQ(exprs(E::Math, "x + 1"), (V{"MathText:x", "MathText:+", "MathText:1"}));

  SyntaxNode root = parse("a *b*");
  // Child 1 is the space between "a" and the strong text. A Space view turns into an Expr
  // directly, although Expr::from_untyped would refuse the same node, and the conversion back
  // succeeds only for the matching type.
  Space space = *Space::from_untyped(root.children()[1]);
  Expr expr = space;
  EXPECT_EQ(expr.kind(), K::Space);
  EXPECT_TRUE(expr.to<Space>());
  EXPECT_FALSE(expr.to<Text>());
}

// Placeholders stand in where an accessor must return a view but the tree has no such child. They
// have a detached span and empty text, and their lists are empty, so callers can read them like
// real nodes.
TEST(Ast, Placeholders) {
  Expr none = None::placeholder();
  EXPECT_EQ(none.kind(), K::None);
  EXPECT_TRUE(none.span().is_detached());
  EXPECT_EQ(none.to_untyped().text(), "");
  EXPECT_EQ(Ident::placeholder().as_str(), "");
  EXPECT_EQ(MathIdent::placeholder().as_str(), "");
  EXPECT_TRUE(Args::placeholder().items().empty());
  EXPECT_TRUE(Params::placeholder().children().empty());
  EXPECT_TRUE(Markup::placeholder().exprs().empty());
  EXPECT_TRUE(Math::placeholder().exprs().empty());
  EXPECT_TRUE(Code::placeholder().exprs().empty());
  EXPECT_EQ(ImportItemPath::placeholder().name().as_str(), "");
  EXPECT_EQ(MathArgs::placeholder().to_untyped().kind(), K::MathArgs);
  // One shared node per kind.
  EXPECT_EQ(&Ident::placeholder().to_untyped(), &Ident::placeholder().to_untyped());
}

// ---- Child accessors -------------------------------------------------------------

TEST(Ast, CodeAccessors) {
  // Required children that are missing come back as placeholders and optional ones as absences:
  // "if" alone gives "None:" for its body and "-" for its else branch. Operators are printed as
  // the numbers of their enumerators, 1 for the minus and 2 for "not", so reordering those would
  // break the expected strings.
  run({
      {E::Code, "1 + 2 * 3",
       [](auto& r) { auto b = view_of<Binary>(r); return s(b.lhs()) + " " + s(b.rhs()); },
       "Int:1 Binary:2 * 3"},
      // Error nodes are no expressions: a missing right side finds the left.
      {E::Code, "a +", [](auto& r) { return s(view_of<Binary>(r).rhs()); }, "Ident:a"},
      {E::Code, "-x", [](auto& r) { auto u = view_of<Unary>(r); return std::to_string(int(u.op())) + s(u.expr()); },
       "1Ident:x"},
      {E::Code, "not x", [](auto& r) { return std::to_string(int(view_of<Unary>(r).op())); }, "2"},
      {E::Code, "(a)", [](auto& r) { return s(view_of<Parenthesized>(r).expr()); }, "Ident:a"},
      {E::Code, "x.y.z", [](auto& r) { auto f = view_of<FieldAccess>(r); return s(f.target()) + " " + s(f.field()); },
       "FieldAccess:x.y Ident:z"},
      {E::Code, "x.", [](auto& r) { return s(view_of<FieldAccess>(r).field()); }, "Ident:x"},
      {E::Code, "f(a)[b]", [](auto& r) { auto f = view_of<FuncCall>(r); return s(f.callee()) + " " + s(f.args()); },
       "Ident:f Args:(a)[b]"},
      {E::Code, "f(a, b: 1, ..c)",
       [](auto& r) {
         return join(view_of<Args>(r).items(), [](const Arg& arg) {
           // The generic lambda lets each alternative choose its own overload of s, so the
           // expected text also shows which alternative the argument became.
           return std::visit([](const auto& v) { return s(v); }, arg);
         });
       },
       "Ident:a | Named:b: 1 | Spread:..c"},
      {E::Code, "(a: 1, \"b\": 2, ..c)",
       [](auto& r) {
         return join(view_of<Dict>(r).items(), [](const DictItem& item) {
           // Keyed and Named are probed first; std::get then throws if the item is not a Spread
           // either, so an unexpected alternative cannot pass unnoticed.
           if (auto* keyed = std::get_if<Keyed>(&item)) return s(keyed->key()) + "=" + s(keyed->expr());
           if (auto* named = std::get_if<Named>(&item)) return s(named->name()) + "=" + s(named->expr());
           return s(std::get<Spread>(item).expr());
         });
       },
       "Ident:a=Int:1 | Str:\"b\"=Int:2 | Ident:c"},
      {E::Code, "(1, ..a)",
       [](auto& r) {
         return join(view_of<Array>(r).items(),
                     [](const ArrayItem& item) { return std::visit([](const auto& v) { return s(v); }, item); });
       },
       "Int:1 | Spread:..a"},
      {E::Code, "(a: )", [](auto& r) { return s(view_of<Named>(r).expr()); }, "Ident:a"},
      {E::Code, "{ a }", [](auto& r) { return s(view_of<CodeBlock>(r).body()); }, "Code:a"},
      {E::Code, "[a]", [](auto& r) { return s(view_of<ContentBlock>(r).body()); }, "Markup:a"},
      {E::Code, "let f(x, y: 1, ..z) = x",
       [](auto& r) {
         auto c = view_of<Closure>(r);
         // Parameters differ in form: a positional one is a Pattern and shows its pattern kind
         // around the node, while named and spread ones show the node alone. An anonymous closure
         // has no name and prints "-" for it.
         return s(c.name()) + " " + s(c.body()) + " " + join(c.params().children(), [](const Param& p) {
                  return std::visit([](const auto& v) { return s(v); }, p);
                });
       },
       "Ident:f Ident:x Normal(Ident:x) | Named:y: 1 | Spread:..z"},
      {E::Code, "(x) => x", [](auto& r) { auto c = view_of<Closure>(r); return s(c.name()) + " " + s(c.body()); },
       "- Ident:x"},
      {E::Code, "set text(red) if x",
       [](auto& r) { auto v = view_of<SetRule>(r); return s(v.target()) + " " + s(v.args()) + " " + s(v.condition()); },
       "Ident:text Args:(red) Ident:x"},
      {E::Code, "set text", [](auto& r) { auto v = view_of<SetRule>(r); return s(v.args()) + s(v.condition()); },
       "Args:-"},
      {E::Code, "show heading: it => it",
       [](auto& r) { auto v = view_of<ShowRule>(r); return s(v.selector()) + " " + s(v.transform()); },
       "Ident:heading Closure:it => it"},
      {E::Code, "show: f", [](auto& r) { auto v = view_of<ShowRule>(r); return s(v.selector()) + " " + s(v.transform()); },
       "- Ident:f"},
      {E::Code, "show", [](auto& r) { auto v = view_of<ShowRule>(r); return s(v.selector()) + " " + s(v.transform()); },
       "- None:"},
      {E::Code, "context x", [](auto& r) { return s(view_of<Contextual>(r).body()); }, "Ident:x"},
      {E::Code, "if a {b} else {c}",
       [](auto& r) {
         auto v = view_of<Conditional>(r);
         // The two bodies are told apart by their position, so the case uses different contents, b
         // and c, to reveal a swap.
         return s(v.condition()) + " " + s(v.if_body()) + " " + s(v.else_body());
       },
       "Ident:a CodeBlock:{b} CodeBlock:{c}"},
      {E::Code, "if", [](auto& r) { auto v = view_of<Conditional>(r); return s(v.if_body()) + s(v.else_body()); },
       "None:-"},
      {E::Code, "while x {y}",
       [](auto& r) { auto v = view_of<WhileLoop>(r); return s(v.condition()) + " " + s(v.body()); },
       "Ident:x CodeBlock:{y}"},
      {E::Code, "for (k, v) in d {x}",
       [](auto& r) {
         auto v = view_of<ForLoop>(r);
         // The pattern, the iterable and the body are all found in one loop node. A parenthesized
         // pair before "in" must read as a destructuring pattern, not as the iterable.
         return s(v.pattern()) + " " + s(v.iterable()) + " " + s(v.body());
       },
       "Destructuring(Destructuring:(k, v)) Ident:d CodeBlock:{x}"},
      {E::Code, "for x in", [](auto& r) { auto v = view_of<ForLoop>(r); return s(v.pattern()) + " " + s(v.iterable()); },
       "Normal(Ident:x) None:"},
      {E::Code, "(x, y) = (1, 2)",
       [](auto& r) { auto v = view_of<DestructAssignment>(r); return s(v.pattern()) + " " + s(v.value()); },
       "Destructuring(Destructuring:(x, y)) Array:(1, 2)"},
      {E::Code, "include \"x\"", [](auto& r) { return s(view_of<ModuleInclude>(r).source()); }, "Str:\"x\""},
      {E::Code, "return", [](auto& r) { return s(view_of<FuncReturn>(r).body()); }, "-"},
      {E::Code, "return 1", [](auto& r) { return s(view_of<FuncReturn>(r).body()); }, "Int:1"},
  });
}

TEST(Ast, Imports) {
  run({
      {E::Code, "import \"a.svo\" as b: x, y.z as w",
       [](auto& r) {
         auto v = view_of<ModuleImport>(r);
         // The optional holds a variant; std::get throws if the import has no item list, for
         // instance when it is a wildcard.
         auto items = std::get<ImportItems>(*v.imports());
         return s(v.source()) + " " + s(v.new_name()) + " " + join(items.iter(), [](const ImportItem& item) {
                  // A path item is named by its last identifier, and so is the original name of a
                  // renamed one: "y.z as w" has z as its original name and w as its new one.
                  if (auto* path = std::get_if<ImportItemPath>(&item)) return s(path->name());
                  auto renamed = std::get<RenamedImportItem>(item);
                  // The path's parts are joined with the same separator as the items. The expected
                  // text thus seems to list three items, but "Ident:y | Ident:z Ident:z->Ident:w"
                  // is the single item "y.z as w".
                  return join(renamed.path().iter(), [](const Ident& i) { return s(i); }) + " " +
                         s(renamed.original_name()) + "->" + s(renamed.new_name());
                });
       },
       "Str:\"a.svo\" Ident:b Ident:x | Ident:y | Ident:z Ident:z->Ident:w"},
      {E::Code, "import a.b: *",
       [](auto& r) {
         auto v = view_of<ModuleImport>(r);
         return s(v.source()) + " " + s(v.new_name()) + " " + std::to_string(std::holds_alternative<Wildcard>(*v.imports()));
       },
       "FieldAccess:a.b - 1"},
      {E::Code, "import a", [](auto& r) { return std::to_string(view_of<ModuleImport>(r).imports().has_value()); }, "0"},
  });
}

TEST(Ast, BareImportNames) {
  // One expectation for the name an import binds without "as": either a name, or an error that is
  // compared only when the name is empty.
  struct Bare {
    std::string text;
    std::string name;  // empty when an error is expected
    BareImportError error = BareImportError::Dynamic;
  };
  using B = BareImportError;
  std::vector<Bare> cases = {
      {"import a", "a"},
      {"import a.b", "b"},
      {"import \"lib/utils.svo\"", "utils"},
      {"import \"a-b.svo\"", "a-b"},
      {"import \"dir/\"", "dir"},
      {"import \"x.tar.gz\"", "", B::PathInvalid},  // the stem "x.tar" is no identifier
      {"import \".hidden\"", "", B::PathInvalid},
      {"import \"1st.svo\"", "", B::PathInvalid},
      {"import \"\"", "", B::PathInvalid},
      {"import \"/\"", "", B::PathInvalid},
      {"import \"a/..\"", "", B::PathInvalid},
      {"import \"\\u{61}.svo\"", "a"},
      {"import \"@preview/pkg:1.0.0\"", "pkg"},
      {"import \"@preview/pkg\"", "", B::PackageInvalid},
      {"import \"@\"", "", B::PackageInvalid},
      {"import (a)", "", B::Dynamic},
      {"import f(x)", "", B::Dynamic},
      {"import", "", B::Dynamic},
  };
  for (const auto& c : cases) {
    SyntaxNode root = parse_code(c.text);
    auto name = view_of<ModuleImport>(root).bare_name();
    if (c.name.empty()) {
      // An assertion, not an expectation, because error() may be asked only of a result that holds
      // one. A failure here ends the whole test.
      ASSERT_FALSE(name.has_value()) << c.text;
      EXPECT_EQ(name.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(name.has_value()) << c.text;
      EXPECT_EQ(name.value(), c.name) << c.text;
    }
  }
}

TEST(Ast, BinaryOperators) {
  // Besides one row per operator, the table holds nested cases. In "-a * -b" the minus signs
  // belong to the operands and must not be taken for the operator, and in "a + b * c" the outer
  // addition is found first. "not in" is made of two words but must read as one operator.
  std::vector<std::pair<std::string, BinOp>> cases = {
      {"a + b", BinOp::Add},        {"a - b", BinOp::Sub},        {"a * b", BinOp::Mul},
      {"a / b", BinOp::Div},        {"a and b", BinOp::And},      {"a or b", BinOp::Or},
      {"a == b", BinOp::Eq},        {"a != b", BinOp::Neq},       {"a < b", BinOp::Lt},
      {"a <= b", BinOp::Leq},       {"a > b", BinOp::Gt},         {"a >= b", BinOp::Geq},
      {"a = b", BinOp::Assign},     {"a in b", BinOp::In},        {"a not in b", BinOp::NotIn},
      {"a += b", BinOp::AddAssign}, {"a -= b", BinOp::SubAssign}, {"a *= b", BinOp::MulAssign},
      {"a /= b", BinOp::DivAssign}, {"-a * -b", BinOp::Mul},     {"a + b * c", BinOp::Add},
      {"(a) not in b", BinOp::NotIn}, {"a.b = c", BinOp::Assign},
  };
  // The one pass of `parts` finds what the three accessors find.
  const auto expect_parts = [](Binary binary, const std::string& text) {
    const BinaryParts parts = binary.parts();
    EXPECT_EQ(parts.op, binary.op()) << text;
    // Addresses are compared, not text, so both ways must lead to the very same node. In an
    // expression such as "a + a" equal text would not show which side was returned.
    EXPECT_EQ(&parts.lhs.to_untyped(), &binary.lhs().to_untyped()) << text;
    EXPECT_EQ(&parts.rhs.to_untyped(), &binary.rhs().to_untyped()) << text;
  };
  for (const auto& [text, op] : cases) {
    SyntaxNode root = parse_code(text);
    EXPECT_EQ(view_of<Binary>(root).op(), op) << text;
    expect_parts(view_of<Binary>(root), text);
  }
  // Without an operator token the operation reads as addition.
  SyntaxNode bare = SyntaxNode::inner(K::Binary, {SyntaxNode::leaf(K::Ident, SharedString("a"))});
  EXPECT_EQ(Binary::from_untyped(bare)->op(), BinOp::Add);
  expect_parts(*Binary::from_untyped(bare), "a");
  // Without children both sides become the None placeholder instead of a fault.
  SyntaxNode empty = SyntaxNode::inner(K::Binary, {});
  EXPECT_EQ(s(Binary::from_untyped(empty)->parts().lhs), "None:");
  EXPECT_EQ(s(Binary::from_untyped(empty)->parts().rhs), "None:");
  EXPECT_EQ(Binary::from_untyped(empty)->parts().op, BinOp::Add);
}

TEST(Ast, LetBindings) {
  // The initializer must not be confused with the pattern: "let x" has none although it has a
  // child expression, and in "let (x) = 1" it is the 1. For "let f(x) = x" the initializer is the
  // entire closure, name included, and the binding's kind is the identifier f. A lone "let" still
  // has a kind, a normal pattern around a placeholder.
  run({
      {E::Code, "let f(x) = x", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Closure:f(x) = x"},
      {E::Code, "let (a, b) = t", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Ident:t"},
      {E::Code, "let x", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "-"},
      {E::Code, "let _ = 1", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Int:1"},
      {E::Code, "let x = 1", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Int:1"},
      {E::Code, "let (x) = 1", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Int:1"},
      {E::Code, "let f = (x) => x", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "Closure:(x) => x"},
      {E::Code, "let", [](auto& r) { return s(view_of<LetBinding>(r).init()); }, "-"},
      {E::Code, "let f(x) = x",
       [](auto& r) { return s(std::get<Ident>(view_of<LetBinding>(r).kind())); }, "Ident:f"},
      {E::Code, "let (a, b) = t",
       [](auto& r) { return s(std::get<Pattern>(view_of<LetBinding>(r).kind())); },
       "Destructuring(Destructuring:(a, b))"},
      {E::Code, "let", [](auto& r) { return s(std::get<Pattern>(view_of<LetBinding>(r).kind())); }, "Normal(None:)"},
  });
}

TEST(Ast, PatternBindings) {
  // Only names that are newly bound are listed. From "(a, (b, _), c: d, ..e)" come a, b, d and e:
  // the underscore binds nothing, c only names the field to read, and a spread binds its sink if
  // it has one. In "(a.b, c) = x" the field access is assigned to but is no binding, so c alone
  // remains.
  run({
      {E::Code, "let (a, (b, _), c: d, ..e) = x",
       [](auto& r) { return s(std::get<Pattern>(view_of<LetBinding>(r).kind()).bindings()); }, "a,b,d,e"},
      {E::Code, "let (a, (b, _), c: d, ..e) = x", [](auto& r) { return s(view_of<Destructuring>(r).bindings()); },
       "a,b,d,e"},
      {E::Code, "let (..) = x", [](auto& r) { return s(view_of<Destructuring>(r).bindings()); }, ""},
      {E::Code, "let ((a)) = x",
       [](auto& r) { return s(std::get<Pattern>(view_of<LetBinding>(r).kind()).bindings()); }, "a"},
      {E::Code, "let _ = x",
       [](auto& r) { return s(std::get<Pattern>(view_of<LetBinding>(r).kind()).bindings()); }, ""},
      {E::Code, "for (k, v) in d {}", [](auto& r) { return s(view_of<ForLoop>(r).pattern().bindings()); }, "k,v"},
      {E::Code, "(a.b, c) = x", [](auto& r) { return s(view_of<DestructAssignment>(r).pattern().bindings()); }, "c"},
      {E::Code, "let (a, (b, _), c: d, ..e) = x",
       [](auto& r) {
         return join(view_of<Destructuring>(r).items(),
                     [](const DestructuringItem& item) { return std::visit([](const auto& v) { return s(v); }, item); });
       },
       "Normal(Ident:a) | Destructuring(Destructuring:(b, _)) | Named:c: d | Spread:..e"},
  });
  // Parentheses around a single name only group, so the pattern inside is a normal one and not a
  // destructuring of one element.
  SyntaxNode root = parse_code("let (a) = 1");
  Pattern pattern = view_of<Parenthesized>(root).pattern();
  EXPECT_EQ(s(pattern), "Normal(Ident:a)");
  // A kind that is no pattern is refused, while the underscore token alone already makes a
  // placeholder pattern.
  EXPECT_FALSE(Pattern::from_untyped(detail::placeholder_node(K::Comma)));
  EXPECT_EQ(Pattern::from_untyped(detail::placeholder_node(K::Underscore))->kind(), Pattern::Kind::Placeholder);
}

// ---- Markup and math -------------------------------------------------------------

TEST(Ast, MarkupAccessors) {
  // Depth counts the equals signs, so "==" gives 2. A "+" item has no number, which differs from a
  // number of zero. An equation is a block only with space on both sides: "$ x $" is one, "$ x$"
  // is not. For the two different quotes in one snippet, the first node found is the one that is
  // read.
  run({
      {E::Markup, "== Hi", [](auto& r) { auto h = view_of<Heading>(r); return std::to_string(h.depth()) + s(h.body()); },
       "2Markup:Hi"},
      {E::Markup, "= Hi", [](auto& r) { return std::to_string(view_of<Heading>(r).depth()); }, "1"},
      {E::Markup, "*a*", [](auto& r) { return s(view_of<Strong>(r).body()); }, "Markup:a"},
      {E::Markup, "_a_", [](auto& r) { return s(view_of<Emph>(r).body()); }, "Markup:a"},
      {E::Markup, "- a", [](auto& r) { return s(view_of<ListItem>(r).body()); }, "Markup:a"},
      {E::Markup, "12. b", [](auto& r) { auto e = view_of<EnumItem>(r); return std::to_string(*e.number()) + s(e.body()); },
       "12Markup:b"},
      {E::Markup, "+ b", [](auto& r) { return std::to_string(view_of<EnumItem>(r).number().has_value()); }, "0"},
      {E::Markup, "/ t: d", [](auto& r) { auto t = view_of<TermItem>(r); return s(t.term()) + " " + s(t.description()); },
       "Markup:t Markup:d"},
      {E::Markup, "@ref[s]", [](auto& r) { auto v = view_of<Ref>(r); return std::string(v.target()) + " " + s(v.supplement()); },
       "ref ContentBlock:[s]"},
      {E::Markup, "@ref", [](auto& r) { auto v = view_of<Ref>(r); return std::string(v.target()) + " " + s(v.supplement()); },
       "ref -"},
      {E::Markup, "<a.b>", [](auto& r) { return std::string(view_of<Label>(r).get()); }, "a.b"},
      {E::Markup, "\"x'", [](auto& r) { return std::to_string(view_of<SmartQuote>(r).double_()); }, "1"},
      {E::Markup, "'x", [](auto& r) { return std::to_string(view_of<SmartQuote>(r).double_()); }, "0"},
      {E::Markup, "https://x.org", [](auto& r) { return view_of<Link>(r).get().str(); }, "https://x.org"},
      {E::Markup, "$ x $", [](auto& r) { auto e = view_of<Equation>(r); return std::to_string(e.block()) + s(e.body()); },
       "1Math:x"},
      {E::Markup, "$x$", [](auto& r) { return std::to_string(view_of<Equation>(r).block()); }, "0"},
      {E::Markup, "$ x$", [](auto& r) { return std::to_string(view_of<Equation>(r).block()); }, "0"},
  });
}

TEST(Ast, RawText) {
  // Renders the language or "-", the block flag as 0 or 1, and then the lines, so "rust 1 fn |
  // main" is a block of two lines.
  auto raw = [](std::string_view text) {
    SyntaxNode root = parse(text);
    Raw r = view_of<Raw>(root);
    std::string out = std::string(r.lang() ? r.lang()->get() : "-") + " " + std::to_string(r.block()) + " ";
    out += join(r.lines(), [](const Text& line) { return line.get().str(); });
    return out;
  };
  EXPECT_EQ(raw("`x`"), "- 0 x");
  // A block needs a line break inside it: the same tag with the code on one line gives 0. The
  // lines exclude the tag and the breaks next to the fences.
  EXPECT_EQ(raw("```rust\nfn\nmain\n```"), "rust 1 fn | main");
  EXPECT_EQ(raw("```rust fn```"), "rust 0 fn");
  // One space after the opening fence is dropped, while the one before the closing fence stays in
  // the line.
  EXPECT_EQ(raw("``` x ```"), "- 0 x ");
  // U+2028, the line separator, counts as a line break and so makes a block.
  EXPECT_EQ(raw("```\u2028x```"), "- 1 x");
}

TEST(Ast, MathAccessors) {
  // The superscript, the subscript and the primes are found independently of each other: "x_1" has
  // only a subscript and shows "-" for the other two. The numerator of "(a+b)/c" keeps its
  // parentheses in the text. A root's index comes from its sign, 3 for the cube root and 4 for the
  // fourth root, and the plain square root has none rather than 2.
  run({
      {E::Math, "x'^2_i",
       [](auto& r) {
         auto a = view_of<MathAttach>(r);
         return s(a.base()) + " " + s(a.top()) + " " + s(a.bottom()) + " " + s(a.primes());
       },
       "MathText:x MathText:2 MathText:i MathPrimes:'"},
      {E::Math, "x_1",
       [](auto& r) { auto a = view_of<MathAttach>(r); return s(a.top()) + " " + s(a.bottom()) + " " + s(a.primes()); },
       "- MathText:1 -"},
      {E::Math, "x''", [](auto& r) { return std::to_string(view_of<MathAttach>(r).primes()->count()); }, "2"},
      {E::Math, "(a+b)/c",
       [](auto& r) { auto f = view_of<MathFrac>(r); return s(f.num()) + " " + s(f.denom()); },
       "Math:(a+b) MathText:c"},
      {E::Math, "[|x|]",
       [](auto& r) { auto d = view_of<MathDelimited>(r); return s(d.open()) + " " + s(d.body()) + " " + s(d.close()); },
       "MathShorthand:[| Math:x MathShorthand:|]"},
      {E::Math, "∛x", [](auto& r) { auto v = view_of<MathRoot>(r); return std::to_string(*v.index()) + s(v.radicand()); },
       "3MathText:x"},
      {E::Math, "∜x", [](auto& r) { return std::to_string(*view_of<MathRoot>(r).index()); }, "4"},
      {E::Math, "√x", [](auto& r) { return std::to_string(view_of<MathRoot>(r).index().has_value()); }, "0"},
      {E::Math, "sqrt(x)", [](auto& r) { auto c = view_of<MathCall>(r); return s(c.callee()) + " " + s(c.args()); },
       "MathIdent:sqrt MathArgs:(x)"},
      {E::Math, "arrow.r.l",
       [](auto& r) { auto a = view_of<MathFieldAccess>(r); return s(a.target()) + " " + s(a.field()); },
       "MathFieldAccess:arrow.r MathIdent:l"},
      {E::Math, "arrow.r(x)", [](auto& r) { return s(view_of<MathCall>(r).callee()); }, "MathFieldAccess:arrow.r"},
  });
}

// ---- Literals ----------------------------------------------------------------------

SyntaxNode leaf(K kind, std::string_view text) { return SyntaxNode::leaf(kind, SharedString(text)); }

TEST(Ast, Integers) {
  // Text that cannot be read as a whole gives 0, with no partial result: "0b102" is not read as
  // 0b10, nor "1a" as 1. INT64_MAX still fits and the next number, 9223372036854775808, already
  // gives 0.
  std::vector<std::pair<std::string, std::int64_t>> cases = {
      {"0", 0},      {"42", 42},  {"0xFF", 255}, {"0o17", 15}, {"0b101", 5},
      {"0x", 0},     {"0b102", 0}, {"9223372036854775808", 0}, {"9223372036854775807", INT64_MAX},
      {"", 0},       {"x", 0},    {"1a", 0},
  };
  for (const auto& [text, value] : cases) {
    SyntaxNode node = leaf(K::Int, text);
    EXPECT_EQ(Int::from_untyped(node)->get(), value) << text;
  }
  SyntaxNode parsed = parse_code("0xFF");
  EXPECT_EQ(view_of<Int>(parsed).get(), 255);
}

TEST(Ast, Floats) {
  // A number too large for an integer is read exactly as a float here, as it is 2^63. Out-of-range
  // exponents saturate: 1e400 gives infinity and 1e-400 gives zero. With a zero mantissa the
  // exponent has no effect, so "0.000e999" stays 0. Trailing garbage as in "1.5." makes the whole
  // value 0.
  std::vector<std::pair<std::string, double>> cases = {
      {"1.5", 1.5}, {".5", 0.5}, {"1.", 1.0}, {"2e3", 2000.0}, {"1e-3", 0.001}, {"9223372036854775808", 9223372036854775808.0},
      {"", 0.0},    {"x", 0.0},  {"1.5.", 0.0}, {"+1", 1.0},  {"1e400", INFINITY}, {"1e-400", 0.0}, {"0.000e999", 0.0},
  };
  for (const auto& [text, value] : cases) {
    SyntaxNode node = leaf(K::Float, text);
    EXPECT_EQ(Float::from_untyped(node)->get(), value) << text;
  }
}

TEST(Ast, NumericsWithUnits) {
  // The e in "1.5em" starts the unit, while the one in "2e3pt" is an exponent and gives 2000. A
  // unit without digits has the value 0, and an unknown unit such as "xy" falls back to percent
  // but keeps its number.
  std::vector<std::tuple<std::string, double, Unit>> cases = {
      {"1.5em", 1.5, Unit::Em}, {"50%", 50.0, Unit::Percent}, {"2e3pt", 2000.0, Unit::Pt},
      {"1mm", 1.0, Unit::Mm},   {"1cm", 1.0, Unit::Cm},       {"1in", 1.0, Unit::In},
      {"1rad", 1.0, Unit::Rad}, {"90deg", 90.0, Unit::Deg},   {"2fr", 2.0, Unit::Fr},
      {"pt", 0.0, Unit::Pt},    {"3xy", 3.0, Unit::Percent},
  };
  for (const auto& [text, value, unit] : cases) {
    SyntaxNode node = leaf(K::Numeric, text);
    auto [v, u] = Numeric::from_untyped(node)->get();
    EXPECT_EQ(v, value) << text;
    EXPECT_EQ(u, unit) << text;
  }
  SyntaxNode parsed = parse_code("2e3pt");
  EXPECT_EQ(view_of<Numeric>(parsed).get(), std::make_pair(2000.0, Unit::Pt));
}

TEST(Ast, Strings) {
  std::vector<std::pair<std::string, std::string>> cases = {
      {R"("")", ""},
      {R"("plain")", "plain"},
      {R"("a\\b\"c\nd\re\tf")", "a\\b\"c\nd\re\tf"},
      {R"("\u{1F600}")", "\U0001F600"},
      {R"("\u{41")", "A"},
      {R"("\u{0000000041}")", "A"},
      {R"("\u{D800}")", R"(\u{D800})"},
      {R"("\u{110000}")", R"(\u{110000})"},
      {R"("\u{100000000}")", R"(\u{100000000})"},
      {R"("\u{}x")", R"(\u{}x)"},
      {R"("\u{zz}")", R"(\u{zz})"},
      {R"("\ux")", R"(\ux)"},
      {R"("\q")", R"(\q)"},
      {R"("\é")", R"(\é)"},
      {R"("a\")", R"(a\)"},
  };
  for (const auto& [text, value] : cases) {
    SyntaxNode node = leaf(K::Str, text);
    EXPECT_EQ(Str::from_untyped(node)->get(), value) << text;
  }
  SyntaxNode parsed = parse_code(R"("x\u{1F600}")");
  EXPECT_EQ(view_of<Str>(parsed).get(), "x\U0001F600");

  // A single quote character cannot supply both an opening and a closing quote, so this node is
  // faulted rather than read as empty.
  SyntaxNode broken = leaf(K::Str, "\"");
  EXPECT_THROW(Str::from_untyped(broken)->get(), utils::InternalError);
}

TEST(Ast, Escapes) {
  std::vector<std::pair<std::string, char32_t>> cases = {
      {"\\#", U'#'},        {"\\u{1F600}", U'\U0001F600'}, {"\\u{41", U'A'},  {"\\u{}", U'\0'},
      {"\\u{D800}", U'\0'}, {"\\u{110000}", U'\0'},        {"\\é", U'é'},     {"\\", U'\0'},
      {"\\u", U'u'},
  };
  for (const auto& [text, c] : cases) {
    SyntaxNode node = leaf(K::Escape, text);
    EXPECT_EQ(Escape::from_untyped(node)->get(), c) << text;
  }
  // Escape text must begin with a backslash; anything else is an internal error, not a zero
  // character.
  SyntaxNode broken = leaf(K::Escape, "x");
  EXPECT_THROW(Escape::from_untyped(broken)->get(), utils::InternalError);
}

TEST(Ast, Shorthands) {
  // Zero marks text that is not in the table. The markup and math tables are separate: "->" is
  // unknown here, and "---" is unknown in the math list below.
  std::vector<std::pair<std::string, char32_t>> markup = {
      {"...", 0x2026}, {"~", 0x00A0}, {"-", 0x2212}, {"--", 0x2013}, {"---", 0x2014}, {"-?", 0x00AD}, {"->", 0},
  };
  for (const auto& [text, c] : markup) {
    SyntaxNode node = leaf(K::Shorthand, text);
    EXPECT_EQ(Shorthand::from_untyped(node)->get(), c) << text;
  }
  std::vector<std::pair<std::string, char32_t>> math = {
      {"...", 0x2026}, {"*", 0x2217},  {"::=", 0x2A74}, {"<<<", 0x22D8}, {"<==>", 0x27FA}, {"~~>", 0x27FF},
      {"|->", 0x21A6}, {"|=>", 0x2907}, {"[|", 0x27E6},  {"|]", 0x27E7},  {"||", 0x2016},  {"->>", 0x21A0},
      {"---", 0},      {"", 0},         {"|", 0},
  };
  for (const auto& [text, c] : math) {
    SyntaxNode node = leaf(K::MathShorthand, text);
    EXPECT_EQ(MathShorthand::from_untyped(node)->get(), c) << text;
  }
  // Every math shorthand the lexer makes is in the table.
  SyntaxNode parsed = parse_math("a -> b => c <==> d |-> e [| f |] g != h");
  std::size_t found = 0;
  // A lambda cannot name itself, so it is passed to itself as the second argument in order to
  // recurse through the children.
  auto visit = [&](const SyntaxNode& node, auto& self) -> void {
    if (auto shorthand = MathShorthand::from_untyped(node)) {
      ++found;
      EXPECT_NE(shorthand->get(), U'\0') << node.text().view();
    }
    for (const SyntaxNode& child : node.children()) self(child, self);
  };
  visit(parsed, visit);
  // The seven are ->, =>, <==>, |->, [|, |] and !=. Checking the count also keeps the loop from
  // passing because it met no shorthand at all.
  EXPECT_EQ(found, 7u);
}

TEST(Ast, MathTextAndLabels) {
  // Digits are recognized beyond ASCII, including superscripts and other scripts, and empty text
  // counts as a character. The value keeps the text as it was written in both cases.
  std::vector<std::pair<std::string, MathTextKind>> texts = {
      {"1", MathTextKind::Number},  {"²", MathTextKind::Number}, {"٣", MathTextKind::Number},
      {"x", MathTextKind::Character}, {"+", MathTextKind::Character}, {"", MathTextKind::Character},
  };
  for (const auto& [text, kind] : texts) {
    SyntaxNode node = leaf(K::MathText, text);
    MathTextValue value = MathText::from_untyped(node)->get();
    EXPECT_EQ(value.kind, kind) << text;
    EXPECT_EQ(value.text, text);
  }
  // All the angle brackets at the ends are stripped, not just one pair, so "<<x>>" gives x, and
  // "<>" gives an empty name.
  for (auto [text, name] : std::vector<std::pair<std::string, std::string>>{{"<<x>>", "x"}, {"<a>", "a"}, {"<>", ""}}) {
    SyntaxNode node = leaf(K::Label, text);
    EXPECT_EQ(Label::from_untyped(node)->get(), name);
  }
  // Every leading at sign is removed from the marker, so "@@x" targets x; a reference without a
  // marker has an empty target.
  SyntaxNode ref = SyntaxNode::inner(K::Ref, {leaf(K::RefMarker, "@@x")});
  EXPECT_EQ(Ref::from_untyped(ref)->target(), "x");
  SyntaxNode bare_ref = SyntaxNode::inner(K::Ref, {});
  EXPECT_EQ(Ref::from_untyped(bare_ref)->target(), "");
}

TEST(Ast, EnumNumbers) {
  // The marker's plus signs and dots are trimmed before the digits are read, so "+5." gives 5 and
  // "3.." gives 3. UINT64_MAX is the last number that fits. One more gives no number instead of
  // wrapping, and so does a marker without digits.
  std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"1.", 1}, {"+5.", 5}, {"18446744073709551615.", UINT64_MAX}, {"18446744073709551616.", std::nullopt},
      {"+", std::nullopt}, {"3..", 3}, {".", std::nullopt},
  };
  for (const auto& [marker, number] : cases) {
    SyntaxNode item = SyntaxNode::inner(K::EnumItem, {leaf(K::EnumMarker, marker)});
    EXPECT_EQ(EnumItem::from_untyped(item)->number(), number) << marker;
  }
}

// ---- Warnings and broken trees -----------------------------------------------------

TEST(Ast, ReadsThroughWarnings) {
  // The parser warns about empty strong text and keeps the node's kind.
  SyntaxNode root = parse("**");
  const SyntaxNode& strong = root.children()[0];
  // Stops the test if the node carries no warning, since the checks after it would then say
  // nothing about warnings.
  ASSERT_TRUE(strong.warned());
  auto view = Strong::from_untyped(strong);
  ASSERT_TRUE(view);
  EXPECT_EQ(s(view->body()), "Markup:");
  // The view must refer to the warned node itself, so its span and its warnings stay reachable
  // through the view.
  EXPECT_EQ(&view->to_untyped(), &strong);

  SyntaxNode ident = leaf(K::Ident, "x");
  // The warning is attached before the identifier is copied into the call, so that the call's
  // child carries it.
  ident.warn(SharedString("careful"));
  SyntaxNode call = SyntaxNode::inner(K::FuncCall, {ident, SyntaxNode::inner(K::Args, {})});
  auto callee = FuncCall::from_untyped(call)->callee();
  // The callee must still read as an identifier; a kind changed by the warning would make the
  // conversion below fail.
  EXPECT_EQ(callee.kind(), K::Ident);
  EXPECT_EQ(callee.to<Ident>()->as_str(), "x");
}

TEST(Ast, EveryAccessorOnEmptyNodes) {
  // Inner nodes without children give placeholders and absences, never faults.
  auto empty = [](K kind) { return SyntaxNode::inner(kind, {}); };
  // The node is reused for one kind after another. Since views refer to it, each one is made anew
  // after the assignment and none is kept across it.
  SyntaxNode n = empty(K::Binary);
  EXPECT_EQ(s(Binary::from_untyped(n)->lhs()), "None:");
  n = empty(K::FuncCall);
  EXPECT_EQ(s(FuncCall::from_untyped(n)->args()), "Args:");
  n = empty(K::Closure);
  EXPECT_EQ(s(Closure::from_untyped(n)->params()) + s(Closure::from_untyped(n)->name()), "Params:-");
  n = empty(K::ModuleImport);
  EXPECT_EQ(ModuleImport::from_untyped(n)->bare_name().error(), BareImportError::Dynamic);
  n = empty(K::RenamedImportItem);
  EXPECT_EQ(s(RenamedImportItem::from_untyped(n)->path()), "ImportItemPath:");
  n = empty(K::MathCall);
  // The placeholder depends on what the accessor returns: a math callee falls back to an empty
  // MathIdent, not to the None of code expressions.
  EXPECT_EQ(s(MathCall::from_untyped(n)->callee()) + s(MathCall::from_untyped(n)->args()), "MathIdent:MathArgs:");
  n = empty(K::MathAttach);
  EXPECT_EQ(s(MathAttach::from_untyped(n)->primes()), "-");
  n = empty(K::MathRoot);
  EXPECT_FALSE(MathRoot::from_untyped(n)->index());
  n = empty(K::Raw);
  EXPECT_FALSE(Raw::from_untyped(n)->block());
  n = empty(K::Heading);
  // Without a marker to count, a heading still has depth 1, so callers can rely on a depth of at
  // least one here.
  EXPECT_EQ(Heading::from_untyped(n)->depth(), 1u);
  n = empty(K::Equation);
  EXPECT_EQ(s(Equation::from_untyped(n)->body()), "Math:");
  n = empty(K::LetBinding);
  EXPECT_FALSE(LetBinding::from_untyped(n)->init());
}

}  // namespace ast_test
}  // namespace selvo::syntax::ast
