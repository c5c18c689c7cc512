// Unary and binary operators, with short-circuiting and assignments.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "rules.hpp"
#include "selvo/library/foundations/ops.hpp"

namespace selvo::eval {
namespace {

namespace ops = library::ops;
using OpFn = ops::Result (*)(Value, Value);
using ast::BinOp;

ops::Result assign_value(Value, Value rhs) { return rhs; }

// The result of `op` on two integers when it is one the operators give
// without looking further: a sum, difference or product that stays in
// range, or a comparison. None otherwise (an overflow takes the operator's
// way to its error). Taken before the operands are handed over by value.
std::optional<Value> small_int_op(BinOp op, std::int64_t a, std::int64_t b) {
  static_assert(static_cast<int>(BinOp::Neq) == static_cast<int>(BinOp::Eq) + 1 &&
                static_cast<int>(BinOp::Lt) == static_cast<int>(BinOp::Eq) + 2 &&
                static_cast<int>(BinOp::Leq) == static_cast<int>(BinOp::Eq) + 3 &&
                static_cast<int>(BinOp::Gt) == static_cast<int>(BinOp::Eq) + 4 &&
                static_cast<int>(BinOp::Geq) == static_cast<int>(BinOp::Eq) + 5);
  const auto index = static_cast<unsigned>(op) - static_cast<unsigned>(BinOp::Eq);
  if (index < 6) {
    // Per comparison, the orders it holds for: bit 0 less, bit 1 equal,
    // bit 2 greater. A lookup rather than a branch per operator.
    static constexpr std::array<std::uint8_t, 6> kHolds = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};
    const unsigned order = a < b ? 0 : a == b ? 1 : 2;
    return Value::from_bool(((kHolds[index] >> order) & 1) != 0);
  }
  std::int64_t out = 0;
  bool overflow = true;
  if (op == BinOp::Add) overflow = __builtin_add_overflow(a, b, &out);
  if (op == BinOp::Sub) overflow = __builtin_sub_overflow(a, b, &out);
  if (op == BinOp::Mul) overflow = __builtin_mul_overflow(a, b, &out);
  if (overflow) return std::nullopt;
  return Value::from_int(out);
}

DiagResult<Value> finish(ops::Result result, Span span) {
  if (!result) return utils::unexpected(error_at(span, result.error()));
  return std::move(result).value();
}

// The operands of a binary expression, its first and last expressions (as
// `lhs` and `rhs` find them), found in one pass over its children.
struct Operands {
  ast::Expr lhs;
  ast::Expr rhs;
};
Operands operands(ast::Binary binary) {
  std::optional<ast::Expr> first;
  std::optional<ast::Expr> last;
  for (const syntax::SyntaxNode& child : binary.to_untyped().children()) {
    if (std::optional<ast::Expr> expr = ast::Expr::from_untyped(child)) {
      if (!first) first = expr;
      last = expr;
    }
  }
  const ast::Expr none = ast::None::placeholder();
  return Operands{first.value_or(none), last.value_or(none)};
}

DiagResult<Value> plain(Vm& vm, ast::Binary binary, BinOp op, OpFn fn) {
  const Operands sides = operands(binary);
  DiagResult<Value> lhs = eval_expr(vm, sides.lhs);
  if (!lhs) return lhs;
  // Only a boolean left side short-circuits; the right side is then not
  // even looked up.
  if (op == BinOp::And && ops::equal(*lhs, Value::from_bool(false))) return lhs;
  if (op == BinOp::Or && ops::equal(*lhs, Value::from_bool(true))) return lhs;
  SELVO_TRY(Value rhs, eval_expr(vm, sides.rhs));
  if (vm.self_join && *vm.self_join == binary.span()) {
    // `x = x + e`: the assignment replaces the variable's value anyway, so
    // it lets go of it now, and a value that only it held grows in place.
    vm.self_join.reset();
    vm.place_path.clear();
    DiagResult<Value*> place = access(vm, sides.lhs);
    if (place) **place = Value();
  }
  if (lhs->is_int() && rhs.is_int()) {
    if (std::optional<Value> quick = small_int_op(op, lhs->as_int(), rhs.as_int())) {
      return std::move(*quick);
    }
  }
  return with_room_to_walk(std::max(lhs->depth(), rhs.depth()), [&] {
    return finish(fn(std::move(lhs).value(), std::move(rhs)), binary.span());
  });
}

// The join `x + e` of the assignment `x = x + e` to a plain variable.
std::optional<Span> self_join(const Operands& assignment) {
  std::optional<ast::Ident> target = assignment.lhs.to<ast::Ident>();
  std::optional<ast::Binary> join = assignment.rhs.to<ast::Binary>();
  if (!target || !join || join->op() != BinOp::Add) return std::nullopt;
  std::optional<ast::Ident> left = join->lhs().to<ast::Ident>();
  if (!left || left->as_str() != target->as_str()) return std::nullopt;
  return join->span();
}

DiagResult<Value> assign(Vm& vm, ast::Binary binary, BinOp op, OpFn fn) {
  // The right side comes first: the target is resolved only afterwards.
  const Operands sides = operands(binary);
  if (op == BinOp::Assign) vm.self_join = self_join(sides);
  DiagResult<Value> rhs = eval_expr(vm, sides.rhs);
  vm.self_join.reset();
  if (!rhs) return rhs;
  ast::Expr target = sides.lhs;
  vm.place_path.clear();
  if (op == BinOp::Assign) {
    // Plain assignment to a field creates a missing key.
    if (std::optional<ast::FieldAccess> field = target.to<ast::FieldAccess>()) {
      SELVO_TRY(library::Dict* dict, field_target_dict(vm, *field));
      const std::uint32_t depth = rhs->depth();
      dict->insert(field->field().get(), std::move(rhs).value());
      SELVO_CHECK(note_write(vm, depth, binary.span()));
      return Value();
    }
  }
  SELVO_TRY(Value* place, access(vm, target));
  if ((op == BinOp::AddAssign || op == BinOp::SubAssign) && place->is_int() && rhs->is_int()) {
    // Integers that stay in range change in place, as the operator would
    // change them; an overflow takes the operator's way to its error.
    std::int64_t out = 0;
    const bool overflow = op == BinOp::AddAssign
                              ? __builtin_add_overflow(place->as_int(), rhs->as_int(), &out)
                              : __builtin_sub_overflow(place->as_int(), rhs->as_int(), &out);
    if (!overflow) {
      *place = Value::from_int(out);
      SELVO_CHECK(note_write(vm, 0, binary.span()));
      return Value();
    }
  }
  if (op == BinOp::AddAssign && place->is_str() && rhs->is_str() &&
      rhs->as_str().size() <=
          library::kMaxBufferBytes - std::min(place->as_str().size(), library::kMaxBufferBytes)) {
    // A string grows where it is stored (in its own buffer when nobody
    // shares it), as the operator would join it; a join too long for a
    // string takes the operator's way to its error. The place's value is
    // not const, only its accessor is.
    const_cast<library::Str&>(place->as_str()).append(rhs->as_str().view());
    SELVO_CHECK(note_write(vm, 0, binary.span()));
    return Value();
  }
  // The place is none (moved from) while the operator runs, so that a value
  // only it held changes in place.
  ops::Result combined = fn(std::move(*place), std::move(rhs).value());
  if (!combined) return utils::unexpected(error_at(binary.span(), combined.error()));
  const std::uint32_t depth = combined->depth();
  *place = std::move(combined).value();
  SELVO_CHECK(note_write(vm, depth, binary.span()));
  SELVO_CHECK(check_depth(*place, binary.span()));
  return Value();
}

}  // namespace

DiagResult<Value> eval_unary(Vm& vm, ast::Unary unary) {
  SELVO_TRY(Value operand, eval_expr(vm, unary.expr()));
  switch (unary.op()) {
    case ast::UnOp::Pos: return finish(ops::pos(std::move(operand)), unary.span());
    case ast::UnOp::Neg: return finish(ops::neg(std::move(operand)), unary.span());
    case ast::UnOp::Not: return finish(ops::not_(std::move(operand)), unary.span());
  }
  return finish(ops::pos(std::move(operand)), unary.span());
}

DiagResult<Value> eval_binary(Vm& vm, ast::Binary binary) {
  // The operator function of each operator, in the enumeration's order.
  static constexpr std::array<OpFn, 19> kFns = {
      &ops::add, &ops::sub, &ops::mul, &ops::div, &ops::and_, &ops::or_, &ops::eq,
      &ops::neq, &ops::lt, &ops::leq, &ops::gt, &ops::geq, &assign_value, &ops::in_,
      &ops::not_in, &ops::add, &ops::sub, &ops::mul, &ops::div,
  };
  static_assert(static_cast<std::size_t>(BinOp::DivAssign) + 1 == kFns.size());
  const BinOp op = binary.op();
  const OpFn fn = kFns[static_cast<std::size_t>(op)];
  switch (op) {
    case BinOp::Assign:
    case BinOp::AddAssign:
    case BinOp::SubAssign:
    case BinOp::MulAssign:
    case BinOp::DivAssign: return assign(vm, binary, op, fn);
    default: return plain(vm, binary, op, fn);
  }
}

}  // namespace selvo::eval
