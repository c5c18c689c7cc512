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

// The operator function of each operator, in the enumeration's order.
constexpr std::array<OpFn, 19> kFns = {
    &ops::add, &ops::sub, &ops::mul, &ops::div, &ops::and_, &ops::or_, &ops::eq,
    &ops::neq, &ops::lt, &ops::leq, &ops::gt, &ops::geq, &assign_value, &ops::in_,
    &ops::not_in, &ops::add, &ops::sub, &ops::mul, &ops::div,
};
static_assert(static_cast<std::size_t>(BinOp::DivAssign) + 1 == kFns.size());

DiagResult<Value> finish(ops::Result result, Span span) {
  if (!result) return utils::unexpected(error_at(span, result.error()));
  return std::move(result).value();
}

// The operands of a binary expression, its first and last expressions (as
// `lhs` and `rhs` find them).
struct Operands {
  ast::Expr lhs;
  ast::Expr rhs;
};

DiagResult<Value> plain(Vm& vm, ast::Binary binary, const Operands& sides, BinOp op) {
  DiagResult<Value> lhs = eval_expr(vm, sides.lhs);
  if (!lhs) return lhs;
  // The right side is then not even looked up.
  if (short_circuits(op, *lhs)) return lhs;
  SELVO_TRY(Value rhs, eval_expr(vm, sides.rhs));
  return apply_binary(vm, binary, sides.lhs, op, std::move(lhs).value(), std::move(rhs));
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

DiagResult<Value> assign(Vm& vm, ast::Binary binary, const Operands& sides, BinOp op, OpFn fn) {
  // The right side comes first: the target is resolved only afterwards.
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
  return apply_unary(unary, std::move(operand));
}

DiagResult<Value> apply_unary(ast::Unary unary, Value operand) {
  switch (unary.op()) {
    case ast::UnOp::Pos: return finish(ops::pos(std::move(operand)), unary.span());
    case ast::UnOp::Neg: return finish(ops::neg(std::move(operand)), unary.span());
    case ast::UnOp::Not: return finish(ops::not_(std::move(operand)), unary.span());
  }
  return finish(ops::pos(std::move(operand)), unary.span());
}

bool short_circuits(BinOp op, const Value& lhs) {
  // Only a boolean left side short-circuits.
  if (op == BinOp::And) return ops::equal(lhs, Value::from_bool(false));
  if (op == BinOp::Or) return ops::equal(lhs, Value::from_bool(true));
  return false;
}

DiagResult<Value> apply_binary(Vm& vm, ast::Binary binary, ast::Expr lhs_expr, BinOp op, Value lhs,
                               Value rhs) {
  if (vm.self_join && *vm.self_join == binary.span()) [[unlikely]] {
    // `x = x + e`: the assignment replaces the variable's value anyway, so
    // it lets go of it now, and a value that only it held grows in place.
    vm.self_join.reset();
    vm.place_path.clear();
    DiagResult<Value*> place = access(vm, lhs_expr);
    if (place) **place = Value();
  }
  if (lhs.is_int() && rhs.is_int()) {
    Value quick;
    if (small_int_op(op, lhs.as_int(), rhs.as_int(), quick)) return quick;
  }
  const OpFn fn = kFns[static_cast<std::size_t>(op)];
  return with_room_to_walk(std::max(lhs.depth(), rhs.depth()), [&] {
    return finish(fn(std::move(lhs), std::move(rhs)), binary.span());
  });
}

DiagResult<Value> eval_binary(Vm& vm, ast::Binary binary) {
  const ast::BinaryParts parts = binary.parts();
  const BinOp op = parts.op;
  const Operands sides{parts.lhs, parts.rhs};
  switch (op) {
    case BinOp::Assign:
    case BinOp::AddAssign:
    case BinOp::SubAssign:
    case BinOp::MulAssign:
    case BinOp::DivAssign: return assign(vm, binary, sides, op, kFns[static_cast<std::size_t>(op)]);
    default: return plain(vm, binary, sides, op);
  }
}

}  // namespace selvo::eval
