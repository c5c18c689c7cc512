/*
 * Chooses a highlighting tag for one syntax tree node from its kind, its parent and, for hashes
 * and identifiers, the leaves around it. An empty result means that the node itself gets no tag.
 * Hashes borrow the tag of the expression they introduce, which leads back into the main switch,
 * while identifiers are judged by how they are used. A tag can then be turned into its scope name
 * by a table lookup.
 */
#include "selvo/syntax/highlight.hpp"

#include <array>

namespace selvo::syntax::highlight {
namespace {

using K = SyntaxKind;

// Indexed by the numeric value of a tag, so the entries must stand in the order of the Tag
// enumerators.
constexpr std::array kScopes = {
#define SELVO_HIGHLIGHT_TAG(variant, scope) std::string_view(scope),
#include "selvo/syntax/highlight_tags.inc"
#undef SELVO_HIGHLIGHT_TAG
};

std::optional<SyntaxKind> parent_kind(const LinkedNode& node) {
  if (const LinkedNode* parent = node.parent()) return parent->kind();
  return std::nullopt;
}

// The expression kinds that may stand directly after a hash in markup.
bool embeddable_after_hash(SyntaxKind kind) {
  switch (kind) {
    case K::Ident: case K::None: case K::Auto: case K::Bool: case K::Int: case K::Float:
    case K::Numeric: case K::Str: case K::CodeBlock: case K::ContentBlock: case K::Parenthesized:
    case K::Array: case K::Dict: case K::FieldAccess: case K::FuncCall: case K::LetBinding:
    case K::SetRule: case K::ShowRule: case K::Contextual: case K::Conditional: case K::WhileLoop:
    case K::ForLoop: case K::ModuleImport: case K::ModuleInclude: case K::LoopBreak:
    case K::LoopContinue: case K::FuncReturn:
      return true;
    default:
      return false;
  }
}

// The hash takes the tag of the first leaf of the expression after it, so both look like one unit:
// before `f(x)` that leaf is `f`, which is tagged as a function, and so is the hash.
std::optional<Tag> highlight_hash(const LinkedNode& node) {
  const std::optional<LinkedNode> next = node.next_sibling();
  if (!next || !embeddable_after_hash(next->kind())) return std::nullopt;
  const std::optional<LinkedNode> leaf = next->leftmost_leaf();
  if (!leaf) return std::nullopt;
  return highlight(*leaf);
}

// The tests run from the most specific to the weakest: a call, then any other math identifier, a
// show rule, a hash in front, and last the tag of the name before a dot.
std::optional<Tag> highlight_ident(const LinkedNode& node) {
  const std::optional<LinkedNode> next_leaf = node.next_leaf();
  // A call: the argument list touches the name.
  if (next_leaf && next_leaf->offset() == node.range().end) {
    const std::optional<SyntaxKind> parent = parent_kind(*next_leaf);
    // The bracket's parent tells an argument from other uses of the same character. The offset
    // test above already rules out `f (x)`, where a space lies between.
    if (next_leaf->kind() == K::LeftBracket && parent == K::ContentBlock) return Tag::Function;
    if (next_leaf->kind() == K::LeftParen &&
        (parent == K::MathArgs || parent == K::Args || parent == K::Params)) {
      return Tag::Function;
    }
  }
  if (node.kind() == K::MathIdent) return Tag::Interpolated;

  // Climbs to the outermost field access around the name, so that every name in `a.b.c` is judged
  // by what surrounds the whole chain.
  const LinkedNode* ancestor = &node;
  while (ancestor->parent() && ancestor->parent()->kind() == K::FieldAccess) ancestor = ancestor->parent();

  const std::optional<LinkedNode> prev_leaf = node.prev_leaf();
  // In a show rule, a name touching either side of the colon in leaf order counts as a function,
  // as both names do in `show strong: emph`.
  if (ancestor->parent() && ancestor->parent()->kind() == K::ShowRule &&
      ((next_leaf && next_leaf->kind() == K::Colon) || (prev_leaf && prev_leaf->kind() == K::Colon))) {
    return Tag::Function;
  }
  // Looks before the whole chain rather than before this name: in `#a.b`, the leaf before `b` is a
  // dot, but the one before the chain is the hash.
  const std::optional<LinkedNode> before_ancestor = ancestor->prev_leaf();
  if (before_ancestor && before_ancestor->kind() == K::Hash) return Tag::Interpolated;

  if (prev_leaf && prev_leaf->kind() == K::Dot) {
    const std::optional<LinkedNode> target = prev_leaf->prev_leaf();
    if (target && (target->kind() == K::Ident || target->kind() == K::MathIdent)) {
      // A field takes the tag of the name to its left. Each step moves to an earlier leaf, so the
      // recursion ends.
      return highlight_ident(*target);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string_view tm_scope(Tag tag) { return kScopes[static_cast<std::size_t>(tag)]; }

std::optional<Tag> highlight(const LinkedNode& node) {
  const SyntaxKind kind = node.kind();
  const std::optional<SyntaxKind> parent = parent_kind(node);
  switch (kind) {
    case K::Error:
      return Tag::Error;
    case K::Shebang: case K::LineComment: case K::BlockComment:
      return Tag::Comment;
    case K::Linebreak: case K::Escape: case K::Shorthand: case K::MathShorthand:
      return Tag::Escape;
    case K::Strong:
      return Tag::Strong;
    case K::Emph:
      return Tag::Emph;
    case K::Raw:
      return Tag::Raw;
    case K::Link:
      return Tag::Link;
    case K::Label:
      return Tag::Label;
    case K::Ref:
      return Tag::Ref;
    case K::Heading:
      return Tag::Heading;
    case K::ListMarker: case K::EnumMarker: case K::TermMarker:
      return Tag::ListMarker;
    case K::Markup:
      // A term item's term and description can both be markup; only the one followed by the colon
      // is the term.
      if (parent == K::TermItem && node.next_sibling_kind() == K::Colon) return Tag::ListTerm;
      return std::nullopt;
    case K::MathAlignPoint: case K::MathPrimes: case K::Hat: case K::Root:
      return Tag::MathOperator;
    case K::Underscore:
      if (parent == K::MathAttach) return Tag::MathOperator;
      return std::nullopt;
    case K::Slash:
      return parent == K::MathFrac ? Tag::MathOperator : Tag::Operator;
    case K::Star:
      // The stars around strong text get no tag of their own, since the Strong node carries one.
      // The equals sign of a heading is treated alike.
      if (parent == K::Strong) return std::nullopt;
      return Tag::Operator;
    case K::Eq:
      if (parent == K::Heading) return std::nullopt;
      return Tag::Operator;
    case K::Plus: case K::Minus: case K::EqEq: case K::ExclEq: case K::Lt: case K::LtEq:
    case K::Gt: case K::GtEq: case K::PlusEq: case K::HyphEq: case K::StarEq: case K::SlashEq:
    case K::Dots: case K::Arrow:
      return Tag::Operator;
    case K::Dollar:
      return Tag::MathDelimiter;
    case K::LeftParen: case K::RightParen:
      return parent == K::Math ? Tag::MathPunctuation : Tag::Punctuation;
    case K::LeftBrace: case K::RightBrace: case K::LeftBracket: case K::RightBracket:
    case K::Comma: case K::Semicolon: case K::Colon: case K::Dot:
      return Tag::Punctuation;
    case K::Hash:
      return highlight_hash(node);
    case K::Ident: case K::MathIdent:
      return highlight_ident(node);
    case K::Bool:
      return Tag::Keyword;
    case K::Int: case K::Float: case K::Numeric:
      return Tag::Number;
    case K::Str:
      return Tag::String;
    default:
      // The explicit optional gives both arms a common type.
      return syntax::is_keyword(kind) ? std::optional<Tag>(Tag::Keyword) : std::nullopt;
  }
}

}  // namespace selvo::syntax::highlight
