/*
 * Builds syntax trees by hand, at random, very deep and from an arena, and checks what the tree
 * type promises: lengths and text, errors and warnings reaching the ancestors, numbering, copy on
 * write, hashing, moves and release. Small helpers wrap the node factories, and one file id serves
 * the tests that number nodes or make spans. Nodes start with detached spans, so a tree has to be
 * numbered or synthesized before its spans are compared or looked up. For random trees, the
 * generator returns the tree and its text together, a recursive checker tests the order of the
 * numbers, and LinkedNode lookups confirm that numbers lead back to their nodes.
 */
#include "selvo/syntax/node.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "selvo/syntax/path.hpp"
#include "selvo/utils/fault.hpp"

namespace selvo::syntax {
namespace node_test {

using K = SyntaxKind;
using utils::SharedString;

SyntaxNode leaf(K kind, std::string_view text) { return SyntaxNode::leaf(kind, SharedString(text)); }
SyntaxNode inner(K kind, std::vector<SyntaxNode> children) { return SyntaxNode::inner(kind, std::move(children)); }
SyntaxNode error(std::string_view message, std::string_view text) {
  return SyntaxNode::error(SharedString(message), SharedString(text));
}

FileId test_file() {
  // The static is built on the first call and reused, so spans made in different tests share one
  // file id.
  static FileId id = FileId::create(RootedPath(VirtualRoot::project(), VirtualPath::create("node-test.sv").value()));
  return id;
}

TEST(SyntaxNode, LeafInnerError) {
  auto tree = inner(K::Markup, {leaf(K::Text, "ab"), leaf(K::Space, " "),
                                inner(K::Strong, {leaf(K::Star, "*"), leaf(K::Text, "c"), leaf(K::Star, "*")})});
  EXPECT_EQ(tree.len(), 6u);
  // The count includes the node itself: Markup, its three children and the three leaves under
  // Strong make 7.
  EXPECT_EQ(tree.descendants(), 7u);
  EXPECT_EQ(tree.full_text(), "ab *c*");
  // An inner node has no text of its own; only full_text joins the leaves below it.
  EXPECT_EQ(tree.text(), "");
  EXPECT_EQ(tree.children().size(), 3u);
  EXPECT_FALSE(tree.erroneous());
  EXPECT_TRUE(tree.span().is_detached());

  auto bad = error("boom", "xyz");
  EXPECT_EQ(bad.kind(), K::Error);
  EXPECT_EQ(bad.len(), 3u);
  EXPECT_EQ(bad.text(), "xyz");
  EXPECT_TRUE(bad.erroneous());
  EXPECT_EQ(bad.error_message(), "boom");
}

TEST(SyntaxNode, ExpectedAndUnexpected) {
  auto let = leaf(K::Let, "let");
  // The node becomes an error in place: the message names the kind it had, and its source text
  // stays, so the tree still spells out the input.
  let.expected("identifier");
  EXPECT_EQ(let.kind(), K::Error);
  EXPECT_EQ(let.error_message(), "expected identifier, found keyword `let`");
  ASSERT_EQ(let.hints().size(), 1u);
  EXPECT_EQ(let.hints()[0].text, "keyword `let` is not allowed as an identifier; try `let_` instead");
  EXPECT_EQ(let.text(), "let");

  auto none = leaf(K::None, "none");
  // A keyword found where a pattern should stand gets the renaming hint too, since a pattern can
  // be a plain name. For "expression" below, the hint is left out.
  none.expected("pattern");
  EXPECT_EQ(none.hints().size(), 1u);

  auto expr = leaf(K::Let, "let");
  expr.expected("expression");
  EXPECT_EQ(expr.error_message(), "expected expression, found keyword `let`");
  EXPECT_TRUE(expr.hints().empty());

  auto paren = leaf(K::RightParen, ")");
  paren.unexpected();
  EXPECT_EQ(paren.error_message(), "unexpected closing paren");

  auto group = inner(K::Parenthesized, {leaf(K::LeftParen, "("), leaf(K::RightParen, ")")});
  // Converting an inner node flattens it: the leaves "(" and ")" are joined into the error's own
  // text "()", which keeps the length at 2.
  group.convert_to_error(SharedString("bad group"));
  EXPECT_EQ(group.text(), "()");
  EXPECT_EQ(group.len(), 2u);
}

TEST(SyntaxNode, ConvertToErrorKeepsAnExistingError) {
  auto node = error("first", "x");
  // The earlier message wins, so converting twice does not replace the first cause.
  node.convert_to_error(SharedString("second"));
  EXPECT_EQ(node.error_message(), "first");
}

TEST(SyntaxNode, ConvertToKind) {
  auto node = leaf(K::Text, "[");
  // The warning wraps the leaf, so the conversion has to reach the node inside. Both the outer
  // view and the unwrapped one must then report the new kind.
  node.warn(SharedString("careful"));
  node.convert_to_kind(K::LeftBracket);
  EXPECT_EQ(node.kind(), K::LeftBracket);
  EXPECT_EQ(node.unwrapped().kind(), K::LeftBracket);
  auto bad = error("e", "x");
  // An error can't be turned into an ordinary kind; the attempt throws.
  EXPECT_THROW(bad.convert_to_kind(K::Text), utils::InternalError);
}

TEST(SyntaxNode, HintGuards) {
  auto plain = leaf(K::Text, "abc");
  // A hint needs an error or a warning to belong to, and a plain leaf has neither.
  EXPECT_THROW(plain.hint(SharedString("h")), utils::InternalError);
  auto bad = error("e", "abc");
  // The text "abc" has 3 bytes, so 0..4 runs past the end and 2..2 is empty; both throw. The range
  // 1..3 ends exactly at the length and is accepted.
  EXPECT_THROW(bad.hint_with_range(0, 4, SharedString("h")), utils::InternalError);
  EXPECT_THROW(bad.hint_with_range(2, 2, SharedString("h")), utils::InternalError);
  bad.hint_with_range(1, 3, SharedString("h"));
  EXPECT_EQ(bad.hints()[0].range, (SubRange{1, 3}));
  // A hint on a warned error goes to the warning.
  bad.warn(SharedString("w"));
  bad.hint(SharedString("on warning"));
  // Each layer keeps its own list: the warning holds "on warning", while the wrapped error still
  // holds the ranged hint added before the warning.
  EXPECT_EQ(bad.hints().size(), 1u);
  EXPECT_EQ(bad.unwrapped().hints().size(), 1u);
}

TEST(SyntaxNode, ErroneousAndWarnedPropagate) {
  // The error sits under three inner nodes, and the flag has to show at each of them, because it
  // tells a caller whether a subtree holds an error at all.
  auto deep = inner(K::Markup, {inner(K::Strong, {inner(K::Emph, {error("e", "x")})})});
  EXPECT_TRUE(deep.erroneous());
  EXPECT_TRUE(deep.children()[0].erroneous());
  EXPECT_TRUE(deep.children()[0].children()[0].erroneous());

  auto raw = leaf(K::Raw, "``");
  raw.warn_with_range(0, 1, SharedString("warned"));
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), inner(K::Strong, {raw})});
  EXPECT_TRUE(tree.warned());
  EXPECT_FALSE(tree.erroneous());
  std::vector<SyntaxDiagnostic> errors, warnings;
  tree.diagnostics(errors, warnings);
  EXPECT_TRUE(errors.empty());
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].message, "warned");
  // The range counts from the start of the warned node, not of the tree: raw begins at offset 1,
  // after "a", yet the range stays 0..1.
  EXPECT_EQ(warnings[0].range, pack_range(0, 1));
  EXPECT_EQ(warnings[0].severity, Severity::Warning);
}

TEST(SyntaxNode, DiagnosticsOfWarnedErrorsAndHints) {
  auto bad = error("broken", "xy");
  // Both hints are added before the warning, so they belong to the error. After warn, a further
  // hint would land on the warning instead.
  bad.hint(SharedString("plain"));
  bad.hint_with_range(0, 1, SharedString("ranged"));
  bad.warn(SharedString("also"));
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), bad});
  ASSERT_TRUE(tree.numberize(test_file(), 2, Span::kNumberLimit));
  std::vector<SyntaxDiagnostic> errors, warnings;
  tree.diagnostics(errors, warnings);
  // One node yields two diagnostics here, the wrapped error and the warning around it, both at the
  // span of that node.
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  Span span = tree.children()[1].span();
  EXPECT_EQ(errors[0].span, span);
  EXPECT_EQ(warnings[0].span, span);
  ASSERT_EQ(errors[0].hints.size(), 2u);
  // A hint without a range has a detached span and range 0; one with a range carries the node's
  // span together with the packed range.
  EXPECT_TRUE(errors[0].hints[0].span.is_detached());
  EXPECT_EQ(errors[0].hints[0].range, 0u);
  EXPECT_EQ(errors[0].hints[1].span, span);
  EXPECT_EQ(errors[0].hints[1].range, pack_range(0, 1));
}

// A random tree whose leaves spell out a known text.
SyntaxNode random_tree(std::mt19937& rng, int depth, std::string& text, int max_width = 4) {
  std::uniform_int_distribution<int> width(0, max_width);
  std::vector<SyntaxNode> children;
  int n = width(rng);
  for (int i = 0; i < n; ++i) {
    int pick = std::uniform_int_distribution<int>(0, 9)(rng);
    // At depth 0 the picks 0 to 2 fall through to the leaf branch, which ends the recursion. Above
    // that, about three in ten children are nested trees.
    if (pick < 3 && depth > 0) {
      children.push_back(random_tree(rng, depth - 1, text, max_width));
    } else if (pick == 3) {
      std::string piece = "!" + std::to_string(i);
      // The text grows in the same order as the nodes are made, and nested calls append to the
      // same string, so it must equal full_text at the end.
      text += piece;
      children.push_back(error("e", piece));
    } else {
      std::string piece = std::string(1, static_cast<char>('a' + pick)) + std::to_string(depth);
      text += piece;
      auto node = leaf(K::Text, piece);
      if (pick == 9) node.warn(SharedString("w"));
      children.push_back(std::move(node));
    }
  }
  auto node = inner(K::Markup, std::move(children));
  // Inner nodes made at depths 1 and 4 are wrapped in a warning, so the tests also pass through
  // wrappers in the middle of a tree.
  if (depth % 3 == 1) node.warn(SharedString("inner warning"));
  return node;
}

// Adds the numbers of a subtree to seen and checks their order on the way: a node comes before its
// children, each child's numbers all lie above those of the sibling before it, and all stay below
// the node's upper end. For a parent numbered 2 whose first child covers 5 to 9, the second child
// must start at 10 or later.
void check_numbering(const SyntaxNode& node, std::set<std::uint64_t>& seen) {
  std::uint64_t own = node.span().number();
  EXPECT_TRUE(seen.insert(own).second) << "duplicate number " << own;
  if (!node.is_inner()) return;
  // Starting from the node's own number makes the first child prove that it comes after its
  // parent.
  std::uint64_t previous_max = own;
  for (const SyntaxNode& child : node.children()) {
    // A fresh set per child lets the smallest and largest number of that subtree be read from its
    // two ends.
    std::set<std::uint64_t> subtree;
    check_numbering(child, subtree);
    EXPECT_GT(*subtree.begin(), previous_max) << "siblings must increase";
    EXPECT_LT(*subtree.rbegin(), node.upper());
    previous_max = *subtree.rbegin();
    // Merging into the caller's set reports a number that occurs in two places of the tree.
    for (auto n : subtree) EXPECT_TRUE(seen.insert(n).second);
  }
}

TEST(SyntaxNode, NumberingOnRandomTrees) {
  // The fixed seed gives the same trees on each run with the same standard library, so a failure
  // can be repeated.
  std::mt19937 rng(1234);
  for (int round = 0; round < 200; ++round) {
    std::string text;
    auto tree = random_tree(rng, 5, text);
    EXPECT_EQ(tree.full_text(), text);
    ASSERT_TRUE(tree.numberize(test_file(), 2, Span::kNumberLimit));
    std::set<std::uint64_t> seen;
    check_numbering(tree, seen);
    // Equal counts show that the walk reached each node and that no two share a number.
    EXPECT_EQ(seen.size(), tree.descendants());

    // Every number finds its node; numbers between nodes find nothing.
    LinkedNode root(tree);
    // A std::function is used because the lambda calls itself by name. An ASSERT inside it leaves
    // only the current call, not the whole test.
    std::function<void(const LinkedNode&)> visit = [&](const LinkedNode& node) {
      auto found = root.find(node->span());
      ASSERT_TRUE(found);
      // Comparing addresses proves that the lookup gives this very node, not one with equal
      // content.
      EXPECT_EQ(&found->get(), &node.get());
      for (const auto& child : node.children()) visit(child);
    };
    visit(root);
    for (std::uint64_t n : seen) {
      if (!seen.count(n + 1)) {
        EXPECT_FALSE(root.find(Span::from_number(test_file(), n + 1).value())) << n + 1;
      }
    }
  }
}

// Large trees have their subtrees numbered side by side; the numbers are
// those of one walk, down to an interval with just one number per node.
TEST(SyntaxNode, NumberingOfLargeTrees) {
  std::mt19937 rng(99);
  for (int round = 0; round < 2; ++round) {
    std::string text;
    SyntaxNode tree;
    // A default tree is far below the goal, so the loop runs at least once and draws again until a
    // tree is big enough. The text is cleared because random_tree appends to it.
    while (tree.descendants() < 40'000) {
      text.clear();
      tree = random_tree(rng, 4, text, 40);
    }
    const std::uint64_t nodes = tree.descendants();
    // The second interval, 2 up to 2 + nodes, holds exactly one number per node, so there is no
    // room for gaps.
    for (std::uint64_t end : {Span::kNumberLimit, 2 + nodes}) {
      // This interval holds nodes - 1 numbers, one too few, and must be refused. The call after it
      // shows that the tree can still be numbered.
      EXPECT_FALSE(tree.numberize(test_file(), end - nodes + 1, end));
      ASSERT_TRUE(tree.numberize(test_file(), 2, end));
      std::set<std::uint64_t> seen;
      check_numbering(tree, seen);
      EXPECT_EQ(seen.size(), nodes);

      LinkedNode root(tree);
      std::size_t visited = 0;
      std::function<void(const LinkedNode&)> visit = [&](const LinkedNode& node) {
        // Looking up one node in 97 bounds the work on a tree of at least 40,000 nodes, while the
        // walk still visits them all.
        if (++visited % 97 == 0) {
          auto found = root.find(node->span());
          ASSERT_TRUE(found);
          EXPECT_EQ(&found->get(), &node.get());
        }
        for (const auto& child : node.children()) visit(child);
      };
      visit(root);
    }
  }
}

TEST(SyntaxNode, NumberingFailsWhenTheIntervalIsTooSmall) {
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), leaf(K::Text, "b"), leaf(K::Text, "c")});
  // The tree has 4 nodes and the end is exclusive: 2..5 offers 2, 3 and 4, while 2..6 offers one
  // number for each.
  EXPECT_EQ(tree.numberize(test_file(), 2, 5).error(), Unnumberable{});
  EXPECT_TRUE(tree.numberize(test_file(), 2, 6));
}

TEST(SyntaxNode, SharedTreesAreCopiedOnWrite) {
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), inner(K::Strong, {leaf(K::Text, "b")})});
  SyntaxNode copy = tree;
  // Numbering writes to nodes that copy and tree share, so they must be copied first. Looking at a
  // grandchild shows that this holds below the top level too.
  ASSERT_TRUE(copy.numberize(test_file(), 2, Span::kNumberLimit));
  EXPECT_TRUE(tree.children()[1].children()[0].span().is_detached());
  EXPECT_FALSE(copy.children()[1].children()[0].span().is_detached());
}

TEST(SyntaxNode, EmptyInnerNodesChangeApart) {
  auto a = inner(K::Markup, {});
  auto b = inner(K::Code, {});
  ASSERT_TRUE(a.numberize(test_file(), 2, 100));
  // Asking for mutable children of a numbered node without any must keep its upper end at 100. If
  // the write reached state common to empty nodes, b or a new node would show 100 as well.
  a.children_mut();
  EXPECT_EQ(a.upper(), 100u);
  EXPECT_EQ(b.upper(), 0u);
  EXPECT_EQ(inner(K::Math, {}).upper(), 0u);
  b.synthesize(Span::from_number(test_file(), 7).value());
  // Synthesizing takes the span's number as the upper end, here 7, and must again leave other
  // empty nodes at 0.
  EXPECT_EQ(b.upper(), 7u);
  EXPECT_EQ(inner(K::Math, {}).upper(), 0u);
  EXPECT_EQ(b.kind(), K::Code);
  EXPECT_EQ(b.len(), 0u);
  EXPECT_EQ(b.descendants(), 1u);
}

TEST(SyntaxNode, Synthesize) {
  auto bad = error("e", "xy");
  bad.hint_with_range(0, 1, SharedString("h"));
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), bad});
  Span span = Span::from_number(test_file(), 99).value();
  tree.synthesize(span);
  EXPECT_EQ(tree.span(), span);
  EXPECT_EQ(tree.children()[1].span(), span);
  EXPECT_EQ(tree.upper(), 99u);
  // A synthesized span is the same for the whole tree and says nothing about a node's own text, so
  // a range within that text is dropped.
  EXPECT_FALSE(tree.children()[1].hints()[0].range.present());
}

TEST(SyntaxNode, SynthesizeMapped) {
  // Derived text "abcd" where "ab" came from source 10..12 and "cd" from 20..22.
  auto bad = error("e", "cd");
  bad.hint_with_range(1, 2, SharedString("h"));
  auto tree = inner(K::Markup, {leaf(K::Text, "ab"), bad});
  // The mapper takes the derived length and pairs of derived start and source start: from 0 on,
  // positions map to 10 onwards, from 2 on, to 20 onwards.
  SpanMapper mapper{4, {{0, 10}, {2, 20}}};
  ASSERT_TRUE(tree.synthesize_mapped(test_file(), mapper));
  // The end of "ab" is derived position 2, where the next piece begins. It still maps to 12, the
  // end of its own piece, and not to 20.
  EXPECT_EQ(tree.children()[0].span().range(), (ByteRange{10, 12}));
  EXPECT_EQ(tree.children()[1].span().range(), (ByteRange{20, 22}));
  // The root runs from the start of its first piece to the end of its last, so its range also
  // covers the source between 12 and 20.
  EXPECT_EQ(tree.span().range(), (ByteRange{10, 22}));
  EXPECT_EQ(tree.children()[1].hints()[0].range, (SubRange{1, 2}));

  SpanMapper short_mapper{3, {{0, 0}}};
  EXPECT_EQ(tree.synthesize_mapped(test_file(), short_mapper).error(),
            "text length (4) is greater than mapper length (3)");

  auto empty = inner(K::Markup, {});
  // An empty text at position 0 gives the empty range 7..7 rather than an error.
  ASSERT_TRUE(empty.synthesize_mapped(test_file(), SpanMapper{0, {{0, 7}}}));
  EXPECT_EQ(empty.span().range(), (ByteRange{7, 7}));
}

TEST(LinkedNode, SiblingsAndLeaves) {
  // Offsets by child: Space 0..1, Strong 1..3, "y" 3..4, Space 4..5, LineComment 5..8.
  auto tree = inner(K::Markup, {
                                   leaf(K::Space, " "),
                                   inner(K::Strong, {leaf(K::Space, " "), leaf(K::Text, "x")}),
                                   leaf(K::Text, "y"),
                                   leaf(K::Space, " "),
                                   leaf(K::LineComment, "//c"),
                               });
  LinkedNode root(tree);
  auto kids = root.children();
  auto space = *kids.next();
  auto strong = *kids.next();
  auto y = *kids.next();
  EXPECT_EQ(strong.offset(), 1u);
  EXPECT_EQ(y.offset(), 3u);
  EXPECT_EQ(y.range(), (ByteRange{3, 4}));
  // Sibling and leaf steps skip spaces and comments. Only those follow "y", so it has no next
  // sibling, just as Strong has no previous one.
  EXPECT_FALSE(y.next_sibling());
  EXPECT_EQ(y.prev_sibling()->kind(), K::Strong);
  EXPECT_EQ(strong.prev_sibling(), std::nullopt);
  EXPECT_EQ(space.next_sibling_kind(), K::Strong);

  auto leftmost = strong.leftmost_leaf();
  ASSERT_TRUE(leftmost);
  EXPECT_EQ(leftmost->get().text(), "x");
  // The leading space in Strong, at offset 1, is passed over, and the offset moves on with it to
  // 2.
  EXPECT_EQ(leftmost->offset(), 2u);
  EXPECT_EQ(leftmost->next_leaf()->get().text(), "y");
  EXPECT_EQ(y.prev_leaf()->get().text(), "x");
  EXPECT_FALSE(y.next_leaf());
  EXPECT_EQ(root.rightmost_leaf()->get().text(), "y");

  auto back = root.children();
  // Unlike the sibling steps, the child iterator yields spaces and comments as well. Taken from
  // the back, a child still gets its true offset, 5, and its index among all children, 4.
  auto last = *back.next_back();
  EXPECT_EQ(last.kind(), K::LineComment);
  EXPECT_EQ(last.offset(), 5u);
  EXPECT_EQ(last.index(), 4u);
  EXPECT_EQ(last.parent(), back.next()->parent());
}

TEST(LinkedNode, FindRange) {
  auto tree = inner(K::Markup, {leaf(K::Text, "ab"), inner(K::Strong, {leaf(K::Star, "*"), leaf(K::Text, "c")})});
  LinkedNode root(tree);
  EXPECT_EQ(root.find_range({0, 4})->kind(), K::Markup);
  EXPECT_EQ(root.find_range({2, 4})->kind(), K::Strong);
  EXPECT_EQ(root.find_range({3, 4})->get().text(), "c");
  // The range 1..3 begins inside "ab" and ends between the star and "c", so no node has just these
  // bounds.
  EXPECT_FALSE(root.find_range({1, 3}));
}

}  // namespace node_test
}  // namespace selvo::syntax

namespace selvo::syntax {
namespace node_test {

// `a/a/.../a` nested one level per slash, the bottom `a` a warned error.
SyntaxNode deep_chain(std::size_t depth) {
  SyntaxNode bottom = error("boom", "a");
  bottom.warn(SharedString("careful"));
  SyntaxNode node = inner(K::Math, {std::move(bottom)});
  // The loop starts at 1 because the bottom node is the first level. Each further level adds "/a",
  // so depth 3 spells "a/a/a".
  for (std::size_t i = 1; i < depth; ++i) {
    node = inner(K::MathFrac, {std::move(node), leaf(K::Slash, "/"), leaf(K::MathText, "a")});
  }
  return node;
}

// Far deeper than any stack holds frames of a recursive walk.
constexpr std::size_t kVeryDeep = 200'000;

TEST(SyntaxNode, TreesOfAnyDepthAreWalkedAndFreedWithoutRecursion) {
  SyntaxNode tree = deep_chain(kVeryDeep);
  std::string text = tree.full_text();
  // There is one "a" per level and a slash between neighbours: 200,000 + 199,999 bytes.
  EXPECT_EQ(text.size(), 2 * kVeryDeep - 1);
  EXPECT_EQ(text.substr(0, 4), "a/a/");

  SyntaxNode copy = tree;
  ASSERT_TRUE(copy.numberize(test_file(), 2, Span::kNumberLimit));
  EXPECT_FALSE(copy.children()[2].span().is_detached());
  EXPECT_TRUE(tree.children()[2].span().is_detached());

  std::vector<SyntaxDiagnostic> errors, warnings;
  copy.diagnostics(errors, warnings);
  ASSERT_EQ(errors.size(), 1u);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(errors[0].message, "boom");
  EXPECT_EQ(warnings[0].message, "careful");

  Span span = Span::from_number(test_file(), 77).value();
  copy.synthesize(span);
  EXPECT_EQ(copy.children()[1].span(), span);
  // One piece starting at 5 covers the whole text, so the root maps to 5 up to 5 plus the text's
  // length. It replaces the spans set by synthesize just before.
  ASSERT_TRUE(copy.synthesize_mapped(test_file(), SpanMapper{text.size(), {{0, 5}}}));
  EXPECT_EQ(copy.span().range(), (ByteRange{5, 5 + text.size()}));

  // The two trees are built apart and share no nodes, so equal hashes show that content counts and
  // addresses do not.
  utils::StableHasher a, b;
  hash_into(a, tree);
  hash_into(b, deep_chain(kVeryDeep));
  EXPECT_EQ(a.finish128(), b.finish128());

  // Dropping a tree that shares its payloads, then the last owner.
  SyntaxNode shared = tree;
  shared = SyntaxNode();
  tree = SyntaxNode();
  copy = SyntaxNode();
}

TEST(SyntaxNode, HashFeedsChildrenBeforeTheUpperEnd) {
  auto tree = inner(K::Markup, {leaf(K::Text, "a"), inner(K::Strong, {leaf(K::Star, "*")})});
  ASSERT_TRUE(tree.numberize(test_file(), 2, 1000));
  // These three values come first for each node; the text of a leaf or the child count of an inner
  // node follows them.
  auto feed_header = [](utils::StableHasher& h, const SyntaxNode& node) {
    hash_into(h, node.tag());
    hash_into(h, node.kind());
    hash_into(h, node.span());
  };
  const SyntaxNode& text = tree.children()[0];
  const SyntaxNode& strong = tree.children()[1];
  const SyntaxNode& star = strong.children()[0];
  utils::StableHasher expected;
  feed_header(expected, tree);
  expected.write_usize(2);
  feed_header(expected, text);
  hash_into(expected, text.text());
  feed_header(expected, strong);
  expected.write_usize(1);
  feed_header(expected, star);
  hash_into(expected, star.text());
  // The upper ends come after all children, innermost first: that of Strong, then that of the
  // root. Feeding them with the header would give a different hash.
  hash_into(expected, strong.upper());
  hash_into(expected, tree.upper());

  utils::StableHasher actual;
  hash_into(actual, tree);
  EXPECT_EQ(actual.finish128(), expected.finish128());
}

// Nodes built from a `NodeArena` and the heap alike, kept, shared, changed
// and dropped in every order around the arena's own end; the sanitizers
// report any block freed too early or never.
TEST(NodeArena, BlocksOutliveTheArenaAndFreeTheirChunksLast) {
  // Declared outside the block, so these nodes live on after the arena is gone.
  std::vector<SyntaxNode> kept;
  SyntaxNode shared;
  {
    NodeArena arena;
    std::vector<SyntaxNode> built;
    // Enough blocks for several chunks, and some too large for any chunk.
    for (int i = 0; i < 6000; ++i) {
      std::vector<SyntaxNode> children{leaf(K::Text, "word " + std::to_string(i)), leaf(K::Space, " ")};
      // Six of the 6000 nodes, at 999, 1999 and so on, are widened to 400 children.
      if (i % 1000 == 999) children.resize(400, leaf(K::Space, " "));
      built.push_back(SyntaxNode::inner_from(K::Markup, children, &arena));
    }
    // Steps of 97 keep the indices 0, 97 up to 5917, which makes 62 nodes. Index 5 is not among
    // them, so it can still be copied on the next line.
    for (std::size_t i = 0; i < built.size(); i += 97) kept.push_back(std::move(built[i]));
    shared = built[5];
    // The other nodes are released while the arena still exists; the kept ones are released after
    // it.
    built.clear();
  }
  ASSERT_EQ(kept.size(), 62u);
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(kept[i].children()[0].text(), "word " + std::to_string(i * 97));
  }
  // A change copies the shared block out of its chunk; the original stays.
  SyntaxNode copy = shared;
  copy.children_mut()[0] = leaf(K::Text, "changed");
  EXPECT_EQ(copy.full_text(), "changed ");
  EXPECT_EQ(shared.full_text(), "word 5 ");
  // Dropping half of the kept nodes from the front must leave the rest readable, up to index 61 *
  // 97 = 5917.
  kept.erase(kept.begin(), kept.begin() + 31);
  shared = SyntaxNode();
  EXPECT_EQ(kept.back().children()[0].text(), "word 5917");
}

TEST(SyntaxNode, MovesLeaveEmptyLeavesAndMayTakeFromTheirOwnTree) {
  SyntaxNode tree = inner(K::Markup, {inner(K::Strong, {leaf(K::Star, "*"), leaf(K::Text, "a"), leaf(K::Star, "*")}),
                                      error("boom", "?")});
  SyntaxNode moved = std::move(tree);
  EXPECT_EQ(tree.tag(), SyntaxNode::Tag::Leaf);  // NOLINT(bugprone-use-after-move): the state is specified
  EXPECT_EQ(tree.len(), 0u);
  EXPECT_EQ(moved.full_text(), "*a*?");
  // The new value lies inside the tree the target drops.
  moved = std::move(moved.children_mut()[0]);
  EXPECT_EQ(moved.kind(), K::Strong);
  EXPECT_EQ(moved.full_text(), "*a*");
  SyntaxNode& same = moved;
  // Moving a node onto itself must keep its content, not leave it as the empty leaf that other
  // moves leave behind.
  moved = std::move(same);
  EXPECT_EQ(moved.full_text(), "*a*");
  SyntaxNode warned = leaf(K::Text, "x");
  warned.warn(SharedString("careful"));
  SyntaxNode copy = warned;
  // The target shares its old content with copy, so the assignment may give up only its own share;
  // copy still reads its warning and text.
  warned = std::move(moved);
  EXPECT_EQ(copy.warning_message(), "careful");
  EXPECT_EQ(copy.text(), "x");
  EXPECT_EQ(warned.full_text(), "*a*");
}

}  // namespace node_test
}  // namespace selvo::syntax
