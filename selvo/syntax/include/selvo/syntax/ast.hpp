#pragma once
// The typed syntax tree: thin views over the untyped tree, one type per
// construct of the language. A view is one pointer to its node and is copied
// freely; the tree must outlive it. Views never fail: a missing child reads
// as a placeholder (the `none` expression, an empty identifier, empty
// arguments, ...) or as absent, and an unreadable literal as 0, 0.0 or
// U+0000, so that a tree with syntax errors can still be walked. The errors
// themselves come from `SyntaxNode::diagnostics`.
//
// Every accessor reads through warning wrappers: a warned node is read as
// the node it wraps, while `span()` stays the span of the outer node.

#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/syntax/kind.hpp"
#include "selvo/syntax/node.hpp"
#include "selvo/syntax/span.hpp"
#include "selvo/utils/expected.hpp"
#include "selvo/utils/shared_string.hpp"

namespace selvo::syntax::ast {

// ---- Enumerations ------------------------------------------------------------

enum class BinOp : std::uint8_t {
  Add, Sub, Mul, Div, And, Or, Eq, Neq, Lt, Leq, Gt, Geq,
  Assign, In, NotIn, AddAssign, SubAssign, MulAssign, DivAssign,
};

enum class UnOp : std::uint8_t { Pos, Neg, Not };

// The unit of a numeric literal.
enum class Unit : std::uint8_t { Pt, Mm, Cm, In, Rad, Deg, Em, Fr, Percent };

// Why an import has no name of its own.
enum class BareImportError : std::uint8_t { Dynamic, PathInvalid, PackageInvalid };

// How math text reads: a number when it starts with a numeric character.
enum class MathTextKind : std::uint8_t { Character, Number };

struct MathTextValue {
  MathTextKind kind = MathTextKind::Character;
  std::string_view text;
};

// ---- Expression kinds --------------------------------------------------------

// The variants of `Expr`, in order. `Space` is second: `Expr::from_untyped`
// never produces it (so child accessors skip spaces); walks over markup and
// math make it themselves from a `Space` view, which converts to `Expr`.
inline constexpr std::array<SyntaxKind, 61> kExprVariants = {
    SyntaxKind::Text, SyntaxKind::Space, SyntaxKind::Linebreak, SyntaxKind::Parbreak, SyntaxKind::Escape,
    SyntaxKind::Shorthand, SyntaxKind::SmartQuote, SyntaxKind::Strong, SyntaxKind::Emph, SyntaxKind::Raw,
    SyntaxKind::Link, SyntaxKind::Label, SyntaxKind::Ref, SyntaxKind::Heading, SyntaxKind::ListItem,
    SyntaxKind::EnumItem, SyntaxKind::TermItem, SyntaxKind::Equation,
    SyntaxKind::Math, SyntaxKind::MathText, SyntaxKind::MathIdent, SyntaxKind::MathFieldAccess,
    SyntaxKind::MathShorthand, SyntaxKind::MathAlignPoint, SyntaxKind::MathCall, SyntaxKind::MathDelimited,
    SyntaxKind::MathAttach, SyntaxKind::MathPrimes, SyntaxKind::MathFrac, SyntaxKind::MathRoot,
    SyntaxKind::Ident, SyntaxKind::None, SyntaxKind::Auto, SyntaxKind::Bool, SyntaxKind::Int, SyntaxKind::Float,
    SyntaxKind::Numeric, SyntaxKind::Str, SyntaxKind::CodeBlock, SyntaxKind::ContentBlock,
    SyntaxKind::Parenthesized, SyntaxKind::Array, SyntaxKind::Dict, SyntaxKind::Unary, SyntaxKind::Binary,
    SyntaxKind::FieldAccess, SyntaxKind::FuncCall, SyntaxKind::Closure,
    SyntaxKind::LetBinding, SyntaxKind::DestructAssignment, SyntaxKind::SetRule, SyntaxKind::ShowRule,
    SyntaxKind::Contextual, SyntaxKind::Conditional, SyntaxKind::WhileLoop, SyntaxKind::ForLoop,
    SyntaxKind::ModuleImport, SyntaxKind::ModuleInclude, SyntaxKind::LoopBreak, SyntaxKind::LoopContinue,
    SyntaxKind::FuncReturn,
};

namespace detail {
inline constexpr std::array<bool, kKindCount> kExprKindTable = [] {
  std::array<bool, kKindCount> table{};
  for (SyntaxKind kind : kExprVariants) table[static_cast<std::size_t>(kind)] = true;
  table[static_cast<std::size_t>(SyntaxKind::Space)] = false;
  return table;
}();

// The shared placeholder leaf of a kind: empty text, detached span.
const SyntaxNode& placeholder_node(SyntaxKind kind);

// Passed by `from_untyped` after it checked the node's kind.
struct Checked {
  explicit Checked() = default;
};
}  // namespace detail

// Whether `Expr::from_untyped` accepts a node of this kind.
constexpr bool is_expr_kind(SyntaxKind kind) { return detail::kExprKindTable[static_cast<std::size_t>(kind)]; }

// ---- The view interface ------------------------------------------------------

// What every view of a single kind shares.
template <class Self, SyntaxKind K>
class AstNode {
 public:
  static constexpr SyntaxKind kNodeKind = K;

  AstNode(detail::Checked, const SyntaxNode& node) : node_(&node) {}

  // The view of a node of kind K, none for any other node.
  static std::optional<Self> from_untyped(const SyntaxNode& node) {
    if (node.kind() == K) return Self(detail::Checked{}, node);
    return std::nullopt;
  }

  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }

 protected:
  static Self make_placeholder() { return Self(detail::Checked{}, detail::placeholder_node(K)); }

  const SyntaxNode* node_;
};

class Space;

// Any expression.
class Expr final {
 public:
  // The view of an expression node, none for other nodes and for spaces.
  static std::optional<Expr> from_untyped(const SyntaxNode& node) {
    if (is_expr_kind(node.kind())) return Expr(node);
    return std::nullopt;
  }

  // The view of any expression view (including a space).
  template <class Self, SyntaxKind K>
    requires(is_expr_kind(K) || K == SyntaxKind::Space)
  Expr(const AstNode<Self, K>& view) : node_(&view.to_untyped()) {}  // NOLINT: implicit by design

  // The variant: the node's kind.
  SyntaxKind kind() const { return node_->kind(); }
  // The specific view, none when the expression is of another kind.
  template <class T>
  std::optional<T> to() const {
    return T::from_untyped(*node_);
  }

  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }

 private:
  explicit Expr(const SyntaxNode& node) : node_(&node) {}
  const SyntaxNode* node_;
};

// The children of a node that convert to T, in order; lazily, no allocation.
template <class T, std::optional<T> (*Cast)(const SyntaxNode&)>
class Children final {
 public:
  explicit Children(std::span<const SyntaxNode> nodes) : nodes_(nodes) {}

  class iterator {
   public:
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(const SyntaxNode* at, const SyntaxNode* end) : at_(at), end_(end) { settle(); }
    const T& operator*() const { return *current_; }
    const T* operator->() const { return &*current_; }
    iterator& operator++() {
      ++at_;
      settle();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const iterator& a, const iterator& b) { return a.at_ == b.at_; }

   private:
    void settle() {
      for (current_.reset(); at_ != end_; ++at_) {
        current_ = Cast(*at_);
        if (current_) return;
      }
    }
    const SyntaxNode* at_ = nullptr;
    const SyntaxNode* end_ = nullptr;
    std::optional<T> current_;
  };

  iterator begin() const { return iterator(nodes_.data(), nodes_.data() + nodes_.size()); }
  iterator end() const { return iterator(nodes_.data() + nodes_.size(), nodes_.data() + nodes_.size()); }
  bool empty() const { return begin() == end(); }

 private:
  std::span<const SyntaxNode> nodes_;
};

// ---- Patterns and items ------------------------------------------------------

class Ident;
class Underscore;
class Parenthesized;
class Destructuring;
class Named;
class Keyed;
class Spread;
class ImportItemPath;
class RenamedImportItem;
class ImportItems;

// What a binding site holds.
class Pattern final {
 public:
  enum class Kind : std::uint8_t { Normal, Placeholder, Parenthesized, Destructuring };

  // `_` is a placeholder, a group a parenthesized pattern, a destructuring
  // node a destructuring; any other expression is normal; anything else is
  // not a pattern.
  static std::optional<Pattern> from_untyped(const SyntaxNode& node);

  Kind kind() const { return kind_; }
  // The variant's view; none when the pattern is of another kind.
  std::optional<Expr> normal() const;
  std::optional<Underscore> placeholder() const;
  std::optional<Parenthesized> parenthesized() const;
  std::optional<Destructuring> destructuring() const;

  // The identifiers the pattern binds, in order.
  std::vector<Ident> bindings() const;

  const SyntaxNode& to_untyped() const { return *node_; }
  Span span() const { return node_->span(); }

 private:
  Pattern(const SyntaxNode& node, Kind kind) : node_(&node), kind_(kind) {}
  const SyntaxNode* node_;
  Kind kind_;
};

// The item of an array literal: an expression or a spread.
using ArrayItem = std::variant<Expr, Spread>;
// The item of a dictionary literal.
using DictItem = std::variant<Named, Keyed, Spread>;
// An argument of a call: positional, named or spread.
using Arg = std::variant<Expr, Named, Spread>;
// A closure parameter, and the item of a destructuring pattern: a pattern,
// a named pair or a spread.
using Param = std::variant<Pattern, Named, Spread>;
using DestructuringItem = Param;
// One imported item.
using ImportItem = std::variant<ImportItemPath, RenamedImportItem>;
// `import x: *`.
struct Wildcard {
  friend bool operator==(Wildcard, Wildcard) = default;
};
// What an import takes from the module: all of it, or a list of items.
using Imports = std::variant<Wildcard, ImportItems>;
// How a let binding binds: a pattern, or a function definition (its name;
// an empty identifier when the closure has none).
using LetBindingKind = std::variant<Pattern, Ident>;

std::optional<ArrayItem> to_array_item(const SyntaxNode& node);
std::optional<DictItem> to_dict_item(const SyntaxNode& node);
std::optional<Arg> to_arg(const SyntaxNode& node);
std::optional<Param> to_param(const SyntaxNode& node);
std::optional<ImportItem> to_import_item(const SyntaxNode& node);

using Exprs = Children<Expr, &Expr::from_untyped>;

// ---- Markup ------------------------------------------------------------------

class Markup final : public AstNode<Markup, SyntaxKind::Markup> {
 public:
  using AstNode::AstNode;
  static Markup placeholder() { return make_placeholder(); }
  Exprs exprs() const;
};

class Text final : public AstNode<Text, SyntaxKind::Text> {
 public:
  using AstNode::AstNode;
  const utils::SharedString& get() const { return node_->text(); }
};

class Space final : public AstNode<Space, SyntaxKind::Space> {
 public:
  using AstNode::AstNode;
};

class Linebreak final : public AstNode<Linebreak, SyntaxKind::Linebreak> {
 public:
  using AstNode::AstNode;
};

class Parbreak final : public AstNode<Parbreak, SyntaxKind::Parbreak> {
 public:
  using AstNode::AstNode;
};

class Escape final : public AstNode<Escape, SyntaxKind::Escape> {
 public:
  using AstNode::AstNode;
  // The escaped character; U+0000 for an empty or invalid Unicode escape.
  char32_t get() const;
};

class Shorthand final : public AstNode<Shorthand, SyntaxKind::Shorthand> {
 public:
  using AstNode::AstNode;
  // The character the shorthand stands for; U+0000 for an unknown text.
  char32_t get() const;
};

class SmartQuote final : public AstNode<SmartQuote, SyntaxKind::SmartQuote> {
 public:
  using AstNode::AstNode;
  // Whether the quote is a double quote.
  bool double_() const { return node_->text() == std::string_view("\""); }
};

class Strong final : public AstNode<Strong, SyntaxKind::Strong> {
 public:
  using AstNode::AstNode;
  Markup body() const;
};

class Emph final : public AstNode<Emph, SyntaxKind::Emph> {
 public:
  using AstNode::AstNode;
  Markup body() const;
};

class RawLang final : public AstNode<RawLang, SyntaxKind::RawLang> {
 public:
  using AstNode::AstNode;
  std::string_view get() const { return node_->text().view(); }
};

class Raw final : public AstNode<Raw, SyntaxKind::Raw> {
 public:
  using AstNode::AstNode;
  // The text lines, in order.
  Children<Text, &Text::from_untyped> lines() const;
  // The language tag of a block (three or more backticks).
  std::optional<RawLang> lang() const;
  // Whether the raw text is a block: a long delimiter and a line break in
  // the trimmed whitespace beside it.
  bool block() const;
};

class Link final : public AstNode<Link, SyntaxKind::Link> {
 public:
  using AstNode::AstNode;
  const utils::SharedString& get() const { return node_->text(); }
};

class ContentBlock;

class Label final : public AstNode<Label, SyntaxKind::Label> {
 public:
  using AstNode::AstNode;
  // The name without its angle brackets.
  std::string_view get() const;
};

class Ref final : public AstNode<Ref, SyntaxKind::Ref> {
 public:
  using AstNode::AstNode;
  // The referenced label's name, without the `@`.
  std::string_view target() const;
  // The content block after the reference (`@intro[Chapter]`).
  std::optional<ContentBlock> supplement() const;
};

class Heading final : public AstNode<Heading, SyntaxKind::Heading> {
 public:
  using AstNode::AstNode;
  Markup body() const;
  // The number of `=` signs; at least 1.
  std::size_t depth() const;
};

class ListItem final : public AstNode<ListItem, SyntaxKind::ListItem> {
 public:
  using AstNode::AstNode;
  Markup body() const;
};

class EnumItem final : public AstNode<EnumItem, SyntaxKind::EnumItem> {
 public:
  using AstNode::AstNode;
  // The number written before the dot of the marker.
  std::optional<std::uint64_t> number() const;
  Markup body() const;
};

class TermItem final : public AstNode<TermItem, SyntaxKind::TermItem> {
 public:
  using AstNode::AstNode;
  Markup term() const;
  Markup description() const;
};

// ---- Math --------------------------------------------------------------------

class Math;

class Equation final : public AstNode<Equation, SyntaxKind::Equation> {
 public:
  using AstNode::AstNode;
  Math body() const;
  // Whether whitespace follows the opening and precedes the closing dollar.
  bool block() const;
};

class Math final : public AstNode<Math, SyntaxKind::Math> {
 public:
  using AstNode::AstNode;
  static Math placeholder() { return make_placeholder(); }
  Exprs exprs() const;
};

class MathText final : public AstNode<MathText, SyntaxKind::MathText> {
 public:
  using AstNode::AstNode;
  MathTextValue get() const;
};

class MathIdent final : public AstNode<MathIdent, SyntaxKind::MathIdent> {
 public:
  using AstNode::AstNode;
  static MathIdent placeholder() { return make_placeholder(); }
  std::string_view as_str() const { return node_->text().view(); }
  const utils::SharedString& get() const { return node_->text(); }
};

class MathFieldAccess final : public AstNode<MathFieldAccess, SyntaxKind::MathFieldAccess> {
 public:
  using AstNode::AstNode;
  // The first math identifier or math field access; an empty identifier.
  Expr target() const;
  // The last math identifier.
  MathIdent field() const;
};

class MathShorthand final : public AstNode<MathShorthand, SyntaxKind::MathShorthand> {
 public:
  using AstNode::AstNode;
  char32_t get() const;
};

class MathAlignPoint final : public AstNode<MathAlignPoint, SyntaxKind::MathAlignPoint> {
 public:
  using AstNode::AstNode;
};

class MathArgs final : public AstNode<MathArgs, SyntaxKind::MathArgs> {
 public:
  using AstNode::AstNode;
  static MathArgs placeholder() { return make_placeholder(); }
};

class MathCall final : public AstNode<MathCall, SyntaxKind::MathCall> {
 public:
  using AstNode::AstNode;
  // The first math identifier or math field access; an empty identifier.
  Expr callee() const;
  MathArgs args() const;
};

class MathDelimited final : public AstNode<MathDelimited, SyntaxKind::MathDelimited> {
 public:
  using AstNode::AstNode;
  Expr open() const;
  Math body() const;
  Expr close() const;
};

class MathPrimes final : public AstNode<MathPrimes, SyntaxKind::MathPrimes> {
 public:
  using AstNode::AstNode;
  std::size_t count() const { return node_->text().size(); }
};

class MathAttach final : public AstNode<MathAttach, SyntaxKind::MathAttach> {
 public:
  using AstNode::AstNode;
  Expr base() const;
  // The expression after the first `_`.
  std::optional<Expr> bottom() const;
  // The expression after the first `^`.
  std::optional<Expr> top() const;
  // Primes directly after the base.
  std::optional<MathPrimes> primes() const;
};

class MathFrac final : public AstNode<MathFrac, SyntaxKind::MathFrac> {
 public:
  using AstNode::AstNode;
  Expr num() const;
  Expr denom() const;
};

class MathRoot final : public AstNode<MathRoot, SyntaxKind::MathRoot> {
 public:
  using AstNode::AstNode;
  // 3 for a cube root sign, 4 for a fourth root sign.
  std::optional<std::uint8_t> index() const;
  Expr radicand() const;
};

// ---- Code: atoms -------------------------------------------------------------

class Ident final : public AstNode<Ident, SyntaxKind::Ident> {
 public:
  using AstNode::AstNode;
  static Ident placeholder() { return make_placeholder(); }
  std::string_view as_str() const { return node_->text().view(); }
  const utils::SharedString& get() const { return node_->text(); }
};

class None final : public AstNode<None, SyntaxKind::None> {
 public:
  using AstNode::AstNode;
  static None placeholder() { return make_placeholder(); }
};

class Auto final : public AstNode<Auto, SyntaxKind::Auto> {
 public:
  using AstNode::AstNode;
};

class Bool final : public AstNode<Bool, SyntaxKind::Bool> {
 public:
  using AstNode::AstNode;
  bool get() const { return node_->text() == std::string_view("true"); }
};

class Int final : public AstNode<Int, SyntaxKind::Int> {
 public:
  using AstNode::AstNode;
  // Decimal, or "0x", "0o", "0b" followed by digits; 0 when unreadable.
  std::int64_t get() const;
};

class Float final : public AstNode<Float, SyntaxKind::Float> {
 public:
  using AstNode::AstNode;
  // 0.0 when unreadable.
  double get() const;
};

class Numeric final : public AstNode<Numeric, SyntaxKind::Numeric> {
 public:
  using AstNode::AstNode;
  std::pair<double, Unit> get() const;
};

class Str final : public AstNode<Str, SyntaxKind::Str> {
 public:
  using AstNode::AstNode;
  // The value: the text inside the quotes with its escapes resolved.
  utils::SharedString get() const;
};

class Underscore final : public AstNode<Underscore, SyntaxKind::Underscore> {
 public:
  using AstNode::AstNode;
};

// ---- Code: blocks and collections --------------------------------------------

class Code final : public AstNode<Code, SyntaxKind::Code> {
 public:
  using AstNode::AstNode;
  static Code placeholder() { return make_placeholder(); }
  Exprs exprs() const;
};

class CodeBlock final : public AstNode<CodeBlock, SyntaxKind::CodeBlock> {
 public:
  using AstNode::AstNode;
  Code body() const;
};

class ContentBlock final : public AstNode<ContentBlock, SyntaxKind::ContentBlock> {
 public:
  using AstNode::AstNode;
  Markup body() const;
};

class Parenthesized final : public AstNode<Parenthesized, SyntaxKind::Parenthesized> {
 public:
  using AstNode::AstNode;
  Expr expr() const;
  // The inner pattern, when the group stands in a binding site.
  Pattern pattern() const;
};

class Array final : public AstNode<Array, SyntaxKind::Array> {
 public:
  using AstNode::AstNode;
  Children<ArrayItem, &to_array_item> items() const;
};

class Dict final : public AstNode<Dict, SyntaxKind::Dict> {
 public:
  using AstNode::AstNode;
  Children<DictItem, &to_dict_item> items() const;
};

// `name: expr`: a named argument, parameter, dictionary entry or
// destructuring item.
class Named final : public AstNode<Named, SyntaxKind::Named> {
 public:
  using AstNode::AstNode;
  Ident name() const;
  Expr expr() const;
  // The last child that is a pattern (what a destructuring item binds).
  Pattern pattern() const;
};

// `key: expr` with an expression as key.
class Keyed final : public AstNode<Keyed, SyntaxKind::Keyed> {
 public:
  using AstNode::AstNode;
  Expr key() const;
  Expr expr() const;
};

// `..expr`, `..sink` or a bare `..`.
class Spread final : public AstNode<Spread, SyntaxKind::Spread> {
 public:
  using AstNode::AstNode;
  Expr expr() const;
  // The sink of a spread parameter: the first identifier.
  std::optional<Ident> sink_ident() const;
  // The sink of a spread destructuring item: the first expression.
  std::optional<Expr> sink_expr() const;
};

// ---- Code: operators and calls -----------------------------------------------

class Unary final : public AstNode<Unary, SyntaxKind::Unary> {
 public:
  using AstNode::AstNode;
  // The first `+`, `-` or `not` token; `Pos` when there is none.
  UnOp op() const;
  Expr expr() const;
};

// What `lhs`, `op` and `rhs` of a binary expression give.
struct BinaryParts {
  Expr lhs;
  BinOp op;
  Expr rhs;
};

class Binary final : public AstNode<Binary, SyntaxKind::Binary> {
 public:
  using AstNode::AstNode;
  BinOp op() const;
  Expr lhs() const;
  Expr rhs() const;
  // The three of them in one pass over the children.
  BinaryParts parts() const;
};

namespace detail {
// The first or the last child of `node` as a T, where the parser places
// most parts of a node; none when that child is no T (the accessor then
// scans the children).
template <class T>
std::optional<T> front_child(const SyntaxNode& node) {
  const std::span<const SyntaxNode> children = node.children();
  return children.empty() ? std::nullopt : T::from_untyped(children.front());
}
template <class T>
std::optional<T> back_child(const SyntaxNode& node) {
  const std::span<const SyntaxNode> children = node.children();
  return children.empty() ? std::nullopt : T::from_untyped(children.back());
}
}  // namespace detail

// The accessors of field accesses and calls, which every call evaluates,
// find their part in the first or the last child without a call.
class FieldAccess final : public AstNode<FieldAccess, SyntaxKind::FieldAccess> {
 public:
  using AstNode::AstNode;
  Expr target() const {
    if (std::optional<Expr> front = detail::front_child<Expr>(to_untyped())) return *front;
    return scanned_target();
  }
  Ident field() const {
    if (std::optional<Ident> back = detail::back_child<Ident>(to_untyped())) return *back;
    return scanned_field();
  }

 private:
  Expr scanned_target() const;
  Ident scanned_field() const;
};

class Args final : public AstNode<Args, SyntaxKind::Args> {
 public:
  using AstNode::AstNode;
  static Args placeholder() { return make_placeholder(); }
  Children<Arg, &to_arg> items() const;
};

class FuncCall final : public AstNode<FuncCall, SyntaxKind::FuncCall> {
 public:
  using AstNode::AstNode;
  Expr callee() const {
    if (std::optional<Expr> front = detail::front_child<Expr>(to_untyped())) return *front;
    return scanned_callee();
  }
  Args args() const {
    if (std::optional<Args> back = detail::back_child<Args>(to_untyped())) return *back;
    return scanned_args();
  }

 private:
  Expr scanned_callee() const;
  Args scanned_args() const;
};

class Params final : public AstNode<Params, SyntaxKind::Params> {
 public:
  using AstNode::AstNode;
  static Params placeholder() { return make_placeholder(); }
  Children<Param, &to_param> children() const;
};

class Closure final : public AstNode<Closure, SyntaxKind::Closure> {
 public:
  using AstNode::AstNode;
  // The name of a function definition (`let f(x) = ..`): the first child,
  // when it is an identifier.
  std::optional<Ident> name() const;
  Params params() const;
  Expr body() const;
};

// ---- Code: statements --------------------------------------------------------

class LetBinding final : public AstNode<LetBinding, SyntaxKind::LetBinding> {
 public:
  using AstNode::AstNode;
  LetBindingKind kind() const;
  // The initial value, none for `let x`.
  std::optional<Expr> init() const;
};

class DestructAssignment final : public AstNode<DestructAssignment, SyntaxKind::DestructAssignment> {
 public:
  using AstNode::AstNode;
  Pattern pattern() const;
  Expr value() const;
};

class SetRule final : public AstNode<SetRule, SyntaxKind::SetRule> {
 public:
  using AstNode::AstNode;
  Expr target() const;
  Args args() const;
  // The expression after `if`.
  std::optional<Expr> condition() const;
};

class ShowRule final : public AstNode<ShowRule, SyntaxKind::ShowRule> {
 public:
  using AstNode::AstNode;
  // The expression nearest before the colon; none without a colon.
  std::optional<Expr> selector() const;
  Expr transform() const;
};

class Contextual final : public AstNode<Contextual, SyntaxKind::Contextual> {
 public:
  using AstNode::AstNode;
  Expr body() const;
};

class Conditional final : public AstNode<Conditional, SyntaxKind::Conditional> {
 public:
  using AstNode::AstNode;
  Expr condition() const;
  Expr if_body() const;
  std::optional<Expr> else_body() const;
};

class WhileLoop final : public AstNode<WhileLoop, SyntaxKind::WhileLoop> {
 public:
  using AstNode::AstNode;
  Expr condition() const;
  Expr body() const;
};

class ForLoop final : public AstNode<ForLoop, SyntaxKind::ForLoop> {
 public:
  using AstNode::AstNode;
  Pattern pattern() const;
  // The first expression after `in`.
  Expr iterable() const;
  Expr body() const;
};

class ImportItemPath final : public AstNode<ImportItemPath, SyntaxKind::ImportItemPath> {
 public:
  using AstNode::AstNode;
  static ImportItemPath placeholder() { return make_placeholder(); }
  // The path's components.
  Children<Ident, &Ident::from_untyped> iter() const;
  // The last component: the imported name.
  Ident name() const;
};

class RenamedImportItem final : public AstNode<RenamedImportItem, SyntaxKind::RenamedImportItem> {
 public:
  using AstNode::AstNode;
  ImportItemPath path() const;
  Ident original_name() const;
  Ident new_name() const;
};

class ImportItems final : public AstNode<ImportItems, SyntaxKind::ImportItems> {
 public:
  using AstNode::AstNode;
  Children<ImportItem, &to_import_item> iter() const;
};

class ModuleImport final : public AstNode<ModuleImport, SyntaxKind::ModuleImport> {
 public:
  using AstNode::AstNode;
  Expr source() const;
  // The first `*` or item list.
  std::optional<Imports> imports() const;
  // The identifier after `as`.
  std::optional<Ident> new_name() const;
  // The name the import binds when it has no `as`, read from the source
  // alone: an identifier, the field of a field access, a package's name or a
  // file's stem.
  utils::Expected<utils::SharedString, BareImportError> bare_name() const;
};

class ModuleInclude final : public AstNode<ModuleInclude, SyntaxKind::ModuleInclude> {
 public:
  using AstNode::AstNode;
  Expr source() const;
};

class LoopBreak final : public AstNode<LoopBreak, SyntaxKind::LoopBreak> {
 public:
  using AstNode::AstNode;
};

class LoopContinue final : public AstNode<LoopContinue, SyntaxKind::LoopContinue> {
 public:
  using AstNode::AstNode;
};

class FuncReturn final : public AstNode<FuncReturn, SyntaxKind::FuncReturn> {
 public:
  using AstNode::AstNode;
  // The returned expression; none for a bare `return`.
  std::optional<Expr> body() const;
};

class Destructuring final : public AstNode<Destructuring, SyntaxKind::Destructuring> {
 public:
  using AstNode::AstNode;
  Children<DestructuringItem, &to_param> items() const;
  // The identifiers the pattern binds, in order.
  std::vector<Ident> bindings() const;
};

}  // namespace selvo::syntax::ast
