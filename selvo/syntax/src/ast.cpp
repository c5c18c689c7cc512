// Structural accessors of the typed syntax tree: finding children, patterns,
// operators, let bindings and the bare names of imports.
#include "selvo/syntax/ast.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "selvo/syntax/chars.hpp"
#include "selvo/syntax/package.hpp"

namespace selvo::syntax::ast {
namespace {

using K = SyntaxKind;

std::span<const SyntaxNode> kids(const SyntaxNode& node) { return node.children(); }

// Tries the direct children in source order and returns the first one that T accepts, without
// descending into them. A match inside a nested node is therefore not seen, which lets callers
// tell a node's own parts from those of its operands.
template <class T>
std::optional<T> first_of(const SyntaxNode& node) {
  for (const SyntaxNode& child : kids(node)) {
    if (auto view = T::from_untyped(child)) return view;
  }
  return std::nullopt;
}

// Same search from the end. When a single child matches, it returns the same child as first_of, so
// a caller that uses both for two parts gets one node twice.
template <class T>
std::optional<T> last_of(const SyntaxNode& node) {
  auto children = kids(node);
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    if (auto view = T::from_untyped(*it)) return view;
  }
  return std::nullopt;
}

// The view found, else a placeholder. Written out rather than with
// `value_or`, which would make the placeholder on every call: accessors run
// once per evaluated node.
template <class T>
T or_placeholder(std::optional<T> view) {
  if (view) return *view;
  return T::placeholder();
}

// The `n`th (from 0) child that is an expression.
std::optional<Expr> nth_expr(const SyntaxNode& node, std::size_t n) {
  for (const SyntaxNode& child : kids(node)) {
    // The test on expr comes first, so n drops only on expressions and other tokens don't count.
    // With n = 1 the first expression lowers n to 0 and the second one is returned.
    if (auto expr = Expr::from_untyped(child); expr && n-- == 0) return expr;
  }
  return std::nullopt;
}

// The first expression child after the first child of kind `marker`.
std::optional<Expr> expr_after(const SyntaxNode& node, K marker) {
  auto children = kids(node);
  std::size_t i = 0;
  while (i < children.size() && children[i].kind() != marker) ++i;
  // The increment steps over the marker itself. Without a marker, i already equals
  // children.size(), so the loop body never runs and the result is none.
  for (++i; i < children.size(); ++i) {
    if (auto expr = Expr::from_untyped(children[i])) return expr;
  }
  return std::nullopt;
}

Expr none_expr() { return None::placeholder(); }

// The expression or pattern found, else a placeholder none.
Pattern none_pattern();
Expr or_none(std::optional<Expr> expr) {
  if (expr) return *expr;
  return none_expr();
}
Pattern or_none(std::optional<Pattern> pattern) {
  if (pattern) return *pattern;
  return none_pattern();
}

// On a node with just one expression child, first_expr and last_expr both return that child. Pairs
// built on them, such as num and denom or lhs and rhs, then name the same node.
Expr first_expr(const SyntaxNode& node) { return or_none(first_of<Expr>(node)); }
Expr last_expr(const SyntaxNode& node) { return or_none(last_of<Expr>(node)); }

// The dereference relies on None being an expression kind, which Pattern::from_untyped accepts as
// Normal. Such a pattern binds nothing, since collect_bindings adds a Normal pattern only when it
// is an identifier.
Pattern none_pattern() { return *Pattern::from_untyped(None::placeholder().to_untyped()); }
Pattern first_pattern(const SyntaxNode& node) { return or_none(first_of<Pattern>(node)); }

// The first math identifier or math field access, else an empty identifier.
Expr math_access(const SyntaxNode& node) {
  for (const SyntaxNode& child : kids(node)) {
    // Both kinds must stay expression kinds, as the result of Expr::from_untyped is dereferenced
    // unchecked.
    if (child.kind() == K::MathIdent || child.kind() == K::MathFieldAccess) return *Expr::from_untyped(child);
  }
  return MathIdent::placeholder();
}

// Declared ahead because the two collectors call each other: a destructuring holds patterns, and a
// pattern can be a destructuring.
void collect_bindings(const Pattern& pattern, std::vector<Ident>& out);

// Appends the bound names in source order and keeps duplicates. For (a, b: c, ..d) it adds a, then
// c, then d; children that are no item, such as commas, match no branch.
void collect_destructuring(const SyntaxNode& node, std::vector<Ident>& out) {
  for (const SyntaxNode& child : kids(node)) {
    if (auto pattern = Pattern::from_untyped(child)) {
      collect_bindings(*pattern, out);
    } else if (auto named = Named::from_untyped(child)) {
      // The key of a named item is an identifier and so would pass as a pattern itself. Taking the
      // last pattern picks c in b: c, and that pattern may nest further.
      if (auto inner = last_of<Pattern>(child)) collect_bindings(*inner, out);
    } else if (auto spread = Spread::from_untyped(child)) {
      // A spread without an identifier discards the rest and adds no name.
      if (auto sink = spread->sink_ident()) out.push_back(*sink);
    }
  }
}

// Appends to out without clearing it, so one vector gathers the names of a whole nested pattern.
void collect_bindings(const Pattern& pattern, std::vector<Ident>& out) {
  switch (pattern.kind()) {
    case Pattern::Kind::Normal:
      // A Normal pattern may be any other expression, such as a field access in an assignment.
      // Those introduce no name and are passed over.
      if (auto ident = Ident::from_untyped(pattern.to_untyped())) out.push_back(*ident);
      break;
    case Pattern::Kind::Placeholder:
      break;
    case Pattern::Kind::Parenthesized:
      // Empty parentheses yield the none pattern here, which ends the recursion with nothing
      // added.
      collect_bindings(first_pattern(pattern.to_untyped()), out);
      break;
    case Pattern::Kind::Destructuring:
      collect_destructuring(pattern.to_untyped(), out);
      break;
  }
}

// The stem of a "/"-separated path: its last component (trailing slashes
// ignored) cut before its last dot, unless nothing precedes that dot. The
// empty path, the root and a last component of ".." have none.
std::optional<std::string_view> file_stem(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return std::nullopt;
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
  std::string_view name = path.substr(path.rfind('/') + 1);
  if (name == "..") return std::nullopt;
  // Only the last dot cuts: "b.tar.gz" gives "b.tar". A name whose last dot is at index 0, such as
  // ".conf", is kept whole.
  std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return name;
}

}  // namespace

namespace detail {

// The result is a reference into a table indexed by the kind's number, so kind must be below
// kKindCount. Entry i is an empty leaf of kind i; accessors called on a view of it find no
// children and answer with placeholders or none in turn.
const SyntaxNode& placeholder_node(SyntaxKind kind) {
  // Built once and never freed: views of them may outlive any tree.
  static const auto* kNodes = [] {
    auto* table = new std::array<SyntaxNode, kKindCount>();
    for (std::size_t i = 0; i < kKindCount; ++i) {
      (*table)[i] = SyntaxNode::leaf(static_cast<SyntaxKind>(i), utils::SharedString());
    }
    return table;
  }();
  return (*kNodes)[static_cast<std::size_t>(kind)];
}

}  // namespace detail

// ---- Patterns and items ------------------------------------------------------

std::optional<Pattern> Pattern::from_untyped(const SyntaxNode& node) {
  // A parenthesized node also counts as an expression, which LetBinding::init relies on, so it
  // needs its own case ahead of the is_expr_kind test. Every remaining expression kind becomes
  // Normal, including closures, which LetBinding::kind looks for.
  switch (node.kind()) {
    case K::Underscore:
      return Pattern(node, Kind::Placeholder);
    case K::Parenthesized:
      return Pattern(node, Kind::Parenthesized);
    case K::Destructuring:
      return Pattern(node, Kind::Destructuring);
    default:
      if (is_expr_kind(node.kind())) return Pattern(node, Kind::Normal);
      return std::nullopt;
  }
}

std::optional<Expr> Pattern::normal() const {
  // The check is needed because a parenthesized pattern would convert to an expression as well.
  if (kind_ != Kind::Normal) return std::nullopt;
  return Expr::from_untyped(*node_);
}

std::optional<Underscore> Pattern::placeholder() const { return Underscore::from_untyped(*node_); }
std::optional<Parenthesized> Pattern::parenthesized() const { return Parenthesized::from_untyped(*node_); }
std::optional<Destructuring> Pattern::destructuring() const { return Destructuring::from_untyped(*node_); }

std::vector<Ident> Pattern::bindings() const {
  std::vector<Ident> out;
  collect_bindings(*this, out);
  return out;
}

// Items are read with the same converter as closure parameters: named, spread or pattern.
Children<DestructuringItem, &to_param> Destructuring::items() const {
  return Children<DestructuringItem, &to_param>(kids(*node_));
}

std::vector<Ident> Destructuring::bindings() const {
  std::vector<Ident> out;
  collect_destructuring(*node_, out);
  return out;
}

std::optional<ArrayItem> to_array_item(const SyntaxNode& node) {
  if (auto spread = Spread::from_untyped(node)) return ArrayItem(*spread);
  if (auto expr = Expr::from_untyped(node)) return ArrayItem(*expr);
  return std::nullopt;
}

// Unlike to_array_item and to_arg, this has no case for a bare expression, which gives none.
std::optional<DictItem> to_dict_item(const SyntaxNode& node) {
  if (auto named = Named::from_untyped(node)) return DictItem(*named);
  if (auto keyed = Keyed::from_untyped(node)) return DictItem(*keyed);
  if (auto spread = Spread::from_untyped(node)) return DictItem(*spread);
  return std::nullopt;
}

std::optional<Arg> to_arg(const SyntaxNode& node) {
  if (auto named = Named::from_untyped(node)) return Arg(*named);
  if (auto spread = Spread::from_untyped(node)) return Arg(*spread);
  if (auto expr = Expr::from_untyped(node)) return Arg(*expr);
  return std::nullopt;
}

std::optional<Param> to_param(const SyntaxNode& node) {
  if (auto named = Named::from_untyped(node)) return Param(*named);
  if (auto spread = Spread::from_untyped(node)) return Param(*spread);
  // A positional parameter is a pattern rather than an expression, so `_` and destructurings are
  // accepted here, where to_arg finds nothing.
  if (auto pattern = Pattern::from_untyped(node)) return Param(*pattern);
  return std::nullopt;
}

std::optional<ImportItem> to_import_item(const SyntaxNode& node) {
  if (auto path = ImportItemPath::from_untyped(node)) return ImportItem(*path);
  if (auto renamed = RenamedImportItem::from_untyped(node)) return ImportItem(*renamed);
  return std::nullopt;
}

// ---- Markup and math ---------------------------------------------------------

Exprs Markup::exprs() const { return Exprs(kids(*node_)); }
Exprs Math::exprs() const { return Exprs(kids(*node_)); }
Exprs Code::exprs() const { return Exprs(kids(*node_)); }

Markup Strong::body() const { return or_placeholder(first_of<Markup>(*node_)); }
Markup Emph::body() const { return or_placeholder(first_of<Markup>(*node_)); }
Markup Heading::body() const { return or_placeholder(first_of<Markup>(*node_)); }
Markup ListItem::body() const { return or_placeholder(first_of<Markup>(*node_)); }
Markup EnumItem::body() const { return or_placeholder(first_of<Markup>(*node_)); }
// The term is the first markup child and the description the last; with a single markup child both
// return it.
Markup TermItem::term() const { return or_placeholder(first_of<Markup>(*node_)); }
Markup TermItem::description() const { return or_placeholder(last_of<Markup>(*node_)); }

std::size_t Heading::depth() const {
  for (const SyntaxNode& child : kids(*node_)) {
    // The depth is the marker's length in bytes, so a marker of three ASCII characters gives 3.
    // The lower bound of 1 covers a marker with empty text.
    if (child.kind() == K::HeadingMarker) return std::max<std::size_t>(child.text().size(), 1);
  }
  return 1;
}

Children<Text, &Text::from_untyped> Raw::lines() const { return Children<Text, &Text::from_untyped>(kids(*node_)); }

std::optional<ContentBlock> Ref::supplement() const { return last_of<ContentBlock>(*node_); }

Math Equation::body() const { return or_placeholder(first_of<Math>(*node_)); }

bool Equation::block() const {
  auto children = kids(*node_);
  // Looks one child in from each end, next to the delimiters. The size test also keeps size() - 2
  // from wrapping below zero. With three children both tests read the same middle one, so a lone
  // space between delimiters counts as block.
  return children.size() >= 2 && children[1].kind() == K::Space &&
         children[children.size() - 2].kind() == K::Space;
}

Expr MathFieldAccess::target() const { return math_access(*node_); }
// Takes the last identifier because the target may be one too: in a.b the first would be a.
MathIdent MathFieldAccess::field() const { return or_placeholder(last_of<MathIdent>(*node_)); }

Expr MathCall::callee() const { return math_access(*node_); }
MathArgs MathCall::args() const { return or_placeholder(last_of<MathArgs>(*node_)); }

Expr MathDelimited::open() const { return first_expr(*node_); }
Math MathDelimited::body() const { return or_placeholder(first_of<Math>(*node_)); }
Expr MathDelimited::close() const { return last_expr(*node_); }

Expr MathAttach::base() const { return first_expr(*node_); }
// Each script is found through its own marker, so the order in the text doesn't matter: x_a^b and
// x^b_a both give a as bottom and b as top.
std::optional<Expr> MathAttach::bottom() const { return expr_after(*node_, K::Underscore); }
std::optional<Expr> MathAttach::top() const { return expr_after(*node_, K::Hat); }

// Looks only at the child directly after the base, the first expression. Primes anywhere else are
// not reported, and a base that is the last child gives none.
std::optional<MathPrimes> MathAttach::primes() const {
  auto children = kids(*node_);
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (!is_expr_kind(children[i].kind())) continue;
    if (i + 1 < children.size()) return MathPrimes::from_untyped(children[i + 1]);
    break;
  }
  return std::nullopt;
}

Expr MathFrac::num() const { return first_expr(*node_); }
Expr MathFrac::denom() const { return last_expr(*node_); }
Expr MathRoot::radicand() const { return first_expr(*node_); }

// ---- Code --------------------------------------------------------------------

Code CodeBlock::body() const { return or_placeholder(first_of<Code>(*node_)); }
Markup ContentBlock::body() const { return or_placeholder(first_of<Markup>(*node_)); }

// The two accessors read the same node in two ways. For (_) the pattern is the underscore, while
// expr finds no expression and gives the none placeholder.
Expr Parenthesized::expr() const { return first_expr(*node_); }
Pattern Parenthesized::pattern() const { return first_pattern(*node_); }

Children<ArrayItem, &to_array_item> Array::items() const {
  return Children<ArrayItem, &to_array_item>(kids(*node_));
}
Children<DictItem, &to_dict_item> Dict::items() const { return Children<DictItem, &to_dict_item>(kids(*node_)); }

Ident Named::name() const { return or_placeholder(first_of<Ident>(*node_)); }
// The name is itself an expression, so the value must be searched from the end. For b: _ this
// returns b, because `_` is no expression; pattern returns the underscore.
Expr Named::expr() const { return last_expr(*node_); }
Pattern Named::pattern() const { return or_none(last_of<Pattern>(*node_)); }

Expr Keyed::key() const { return first_expr(*node_); }
Expr Keyed::expr() const { return last_expr(*node_); }

Expr Spread::expr() const { return first_expr(*node_); }
// Both sink accessors return none for a bare `..`, whereas expr hides that case behind a none
// placeholder.
std::optional<Ident> Spread::sink_ident() const { return first_of<Ident>(*node_); }
std::optional<Expr> Spread::sink_expr() const { return first_of<Expr>(*node_); }

UnOp Unary::op() const {
  // Only direct children are read, so in a nested unary the inner operator, which belongs to the
  // operand's node, has no effect. Without an operator the result is Pos.
  for (const SyntaxNode& child : kids(*node_)) {
    switch (child.kind()) {
      case K::Plus:
        return UnOp::Pos;
      case K::Minus:
        return UnOp::Neg;
      case K::Not:
        return UnOp::Not;
      default:
        break;
    }
  }
  return UnOp::Pos;
}

Expr Unary::expr() const { return last_expr(*node_); }

namespace {

// What a token child says about a binary expression's operator: nothing
// (0), the operator at 1 + its number, or one of the two parts of
// `not in`. A table rather than a switch: operators are read on every
// evaluation, and a load predicts better than a jump through a table.
constexpr std::uint8_t kNotPart = 0xFE;
// Both part marks must stay above every operator number plus one, or a real operator would be
// taken for a part of `not in`.
constexpr std::uint8_t kInPart = 0xFF;
constexpr std::array<std::uint8_t, kKindCount> kBinOpOfToken = [] {
  std::array<std::uint8_t, kKindCount> table{};
  const auto set = [&table](K kind, BinOp op) {
    table[static_cast<std::size_t>(kind)] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(op) + 1);
  };
  set(K::Plus, BinOp::Add);
  set(K::Minus, BinOp::Sub);
  set(K::Star, BinOp::Mul);
  set(K::Slash, BinOp::Div);
  set(K::And, BinOp::And);
  set(K::Or, BinOp::Or);
  set(K::EqEq, BinOp::Eq);
  set(K::ExclEq, BinOp::Neq);
  set(K::Lt, BinOp::Lt);
  set(K::LtEq, BinOp::Leq);
  set(K::Gt, BinOp::Gt);
  set(K::GtEq, BinOp::Geq);
  set(K::Eq, BinOp::Assign);
  set(K::PlusEq, BinOp::AddAssign);
  set(K::HyphEq, BinOp::SubAssign);
  set(K::StarEq, BinOp::MulAssign);
  set(K::SlashEq, BinOp::DivAssign);
  // These two tokens get marks instead of an operator, since the meaning of `in` depends on
  // whether `not` came before it.
  table[static_cast<std::size_t>(K::Not)] = kNotPart;
  table[static_cast<std::size_t>(K::In)] = kInPart;
  return table;
}();

// Reads a binary expression's operator from its children in order: the
// first operator token, `not` before `in` making `not in`.
class OpReader final {
 public:
  // For a not in b, the operands map to 0 and are ignored, `not` only sets not_seen_, and `in`
  // then settles on NotIn. A `not` with no `in` after it leaves found_ at 0, so op() answers Add.
  void read(K kind) {
    const std::uint8_t part = kBinOpOfToken[static_cast<std::size_t>(kind)];
    // Once an operator is found, later tokens change nothing. Binary::parts depends on this, as it
    // feeds in every child without stopping.
    if (part == 0 || found_ != 0) return;
    if (part == kNotPart) {
      not_seen_ = true;
    } else if (part == kInPart) {
      const BinOp in = not_seen_ ? BinOp::NotIn : BinOp::In;
      found_ = static_cast<std::uint8_t>(static_cast<std::uint8_t>(in) + 1);
    } else {
      // The table entry is already the operator plus one, the same encoding the branch above
      // builds by hand.
      found_ = part;
    }
  }
  bool done() const { return found_ != 0; }
  // `+` when no operator was read.
  BinOp op() const { return found_ == 0 ? BinOp::Add : static_cast<BinOp>(found_ - 1); }

 private:
  // The operator + 1, or 0 before one is read.
  std::uint8_t found_ = 0;
  bool not_seen_ = false;
};

}  // namespace

BinOp Binary::op() const {
  OpReader reader;
  for (const SyntaxNode& child : kids(*node_)) {
    reader.read(child.kind());
    if (reader.done()) break;
  }
  return reader.op();
}

// Gathers in one pass what lhs, op and rhs find in three, with the same results. It keeps child
// pointers and builds the two views at the end; the dereferences there need is_expr_kind and
// Expr::from_untyped to agree on what an expression is.
BinaryParts Binary::parts() const {
  const SyntaxNode* first = nullptr;
  const SyntaxNode* last = nullptr;
  OpReader reader;
  for (const SyntaxNode& child : kids(*node_)) {
    reader.read(child.kind());
    if (is_expr_kind(child.kind())) {
      if (first == nullptr) first = &child;
      last = &child;
    }
  }
  // Without operands both sides are the none placeholder, but an operator that was read is still
  // reported.
  if (first == nullptr) return BinaryParts{none_expr(), reader.op(), none_expr()};
  return BinaryParts{*Expr::from_untyped(*first), reader.op(), *Expr::from_untyped(*last)};
}

Expr Binary::lhs() const { return first_expr(*node_); }
Expr Binary::rhs() const { return last_expr(*node_); }

Expr FieldAccess::scanned_target() const { return first_expr(*node_); }
// In a.b the target is an identifier too, so the field is searched from the end.
Ident FieldAccess::scanned_field() const { return or_placeholder(last_of<Ident>(*node_)); }

Children<Arg, &to_arg> Args::items() const { return Children<Arg, &to_arg>(kids(*node_)); }

Expr FuncCall::scanned_callee() const { return first_expr(*node_); }
Args FuncCall::scanned_args() const { return or_placeholder(last_of<Args>(*node_)); }

Children<Param, &to_param> Params::children() const { return Children<Param, &to_param>(kids(*node_)); }

// Only the very first child can be the name. A search would mistake the body for it: in (x) => y
// the first child is the parameter list, and y must not become the name.
std::optional<Ident> Closure::name() const {
  auto children = kids(*node_);
  if (children.empty()) return std::nullopt;
  return Ident::from_untyped(children.front());
}

Params Closure::params() const { return or_placeholder(first_of<Params>(*node_)); }
Expr Closure::body() const { return last_expr(*node_); }

// ---- Statements --------------------------------------------------------------

LetBindingKind LetBinding::kind() const {
  // A closure is an expression, so a function definition arrives as a Normal pattern. For let f(x)
  // = x the result holds the identifier f; a closure without a name gives an empty identifier.
  // Everything else is kept as a pattern.
  Pattern pattern = first_pattern(*node_);
  if (pattern.kind() == Pattern::Kind::Normal) {
    if (auto closure = Closure::from_untyped(pattern.to_untyped())) {
      return LetBindingKind(or_placeholder(closure->name()));
    }
  }
  return LetBindingKind(pattern);
}

std::optional<Expr> LetBinding::init() const {
  // Asks first_of directly instead of first_pattern so that a missing pattern stays visible. It is
  // then handled like a Normal one.
  std::optional<Pattern> pattern = first_of<Pattern>(*node_);
  Pattern::Kind kind = pattern ? pattern->kind() : Pattern::Kind::Normal;
  switch (kind) {
    case Pattern::Kind::Normal:
      // A function definition is its own initial value.
      if (pattern && pattern->to_untyped().kind() == K::Closure) return nth_expr(*node_, 0);
      // The pattern is itself expression 0, so the value is expression 1: let x = 1 gives 1, and
      // let x gives none.
      return nth_expr(*node_, 1);
    case Pattern::Kind::Placeholder:
    case Pattern::Kind::Destructuring:
      // The pattern is not an expression, so the first one is the value.
      return nth_expr(*node_, 0);
    // Parentheses count as an expression even when they serve as a pattern, so the value is again
    // the second one.
    case Pattern::Kind::Parenthesized:
      return nth_expr(*node_, 1);
  }
  return std::nullopt;
}

Pattern DestructAssignment::pattern() const { return first_pattern(*node_); }
Expr DestructAssignment::value() const { return last_expr(*node_); }

Expr SetRule::target() const { return first_expr(*node_); }
Args SetRule::args() const { return or_placeholder(last_of<Args>(*node_)); }
std::optional<Expr> SetRule::condition() const { return expr_after(*node_, K::If); }

// Walks back from the end to the last colon and on to the nearest expression before it. For show
// a: b that is a, while show: f has nothing before the colon and gives none. Without a colon the
// walk reaches rend and the result is also none.
std::optional<Expr> ShowRule::selector() const {
  auto children = kids(*node_);
  auto it = children.rbegin();
  while (it != children.rend() && it->kind() != K::Colon) ++it;
  for (; it != children.rend(); ++it) {
    if (auto expr = Expr::from_untyped(*it)) return expr;
  }
  return std::nullopt;
}

Expr ShowRule::transform() const { return last_expr(*node_); }

Expr Contextual::body() const { return first_expr(*node_); }

Expr Conditional::condition() const { return first_expr(*node_); }
// The three parts are told apart by position alone: condition 0, first body 1, else body 2. A
// missing first body reads as none, but a missing else body is visible to the caller.
Expr Conditional::if_body() const { return or_none(nth_expr(*node_, 1)); }
std::optional<Expr> Conditional::else_body() const { return nth_expr(*node_, 2); }

Expr WhileLoop::condition() const { return first_expr(*node_); }
Expr WhileLoop::body() const { return last_expr(*node_); }

Pattern ForLoop::pattern() const { return first_pattern(*node_); }
// The loop pattern may be an expression itself, as x is in for x in xs, so the search starts after
// `in`.
Expr ForLoop::iterable() const { return or_none(expr_after(*node_, K::In)); }
Expr ForLoop::body() const { return last_expr(*node_); }

Children<Ident, &Ident::from_untyped> ImportItemPath::iter() const {
  return Children<Ident, &Ident::from_untyped>(kids(*node_));
}
Ident ImportItemPath::name() const { return or_placeholder(last_of<Ident>(*node_)); }

ImportItemPath RenamedImportItem::path() const {
  return or_placeholder(first_of<ImportItemPath>(*node_));
}
Ident RenamedImportItem::original_name() const { return path().name(); }
// Finds the identifier after the path. Those of the path lie one level deeper, so for a.b as c
// this gives c and original_name gives b.
Ident RenamedImportItem::new_name() const { return or_placeholder(last_of<Ident>(*node_)); }

Children<ImportItem, &to_import_item> ImportItems::iter() const {
  return Children<ImportItem, &to_import_item>(kids(*node_));
}

Expr ModuleImport::source() const { return first_expr(*node_); }

// Returns the wildcard or the item list, whichever comes first. None means that the import names
// neither.
std::optional<Imports> ModuleImport::imports() const {
  for (const SyntaxNode& child : kids(*node_)) {
    if (child.kind() == K::Star) return Imports(Wildcard{});
    if (auto items = ImportItems::from_untyped(child)) return Imports(*items);
  }
  return std::nullopt;
}

// The search starts at `as` because the source can be an identifier: import m as n gives n, and
// import m gives none. Renames within an item list are in nested nodes and are not seen here.
std::optional<Ident> ModuleImport::new_name() const {
  auto children = kids(*node_);
  std::size_t i = 0;
  while (i < children.size() && children[i].kind() != K::As) ++i;
  for (; i < children.size(); ++i) {
    if (auto ident = Ident::from_untyped(children[i])) return ident;
  }
  return std::nullopt;
}

// Derives the name from the form of the source: an identifier gives itself, a field access its
// field, a string the package name or the file stem. Another kind of expression has no name known
// from the syntax and gives Dynamic.
utils::Expected<utils::SharedString, BareImportError> ModuleImport::bare_name() const {
  Expr source = this->source();
  if (auto ident = source.to<Ident>()) return ident->get();
  if (auto access = source.to<FieldAccess>()) return access->field().get();
  auto str = source.to<Str>();
  if (!str) return utils::unexpected(BareImportError::Dynamic);

  // Held in a local because the stem found below is a view into its text.
  utils::SharedString value = str->get();
  std::string_view name;
  utils::SharedString package_name;
  if (value.view().starts_with('@')) {
    auto spec = PackageSpec::from_str(value.view());
    if (!spec) return utils::unexpected(BareImportError::PackageInvalid);
    // The name is moved into a variable of the outer scope because spec ends with this block,
    // while the view in name is read after it.
    package_name = spec->name;
    name = package_name.view();
  } else {
    auto stem = file_stem(value.view());
    if (!stem) return utils::unexpected(BareImportError::PathInvalid);
    name = *stem;
  }
  // Applies to both string forms. "lib/util.x" passes as util, but a package whose spec parses and
  // whose name is no identifier gives PathInvalid, not PackageInvalid.
  if (!is_valid_ident(name)) return utils::unexpected(BareImportError::PathInvalid);
  return utils::SharedString(name);
}

Expr ModuleInclude::source() const { return last_expr(*node_); }

// None marks a return without a value, which a none placeholder would hide.
std::optional<Expr> FuncReturn::body() const { return last_of<Expr>(*node_); }

}  // namespace selvo::syntax::ast
