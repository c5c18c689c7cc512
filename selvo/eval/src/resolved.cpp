// Closure bodies resolved for the frames of their calls: the walk that
// resolves them and the steps that evaluate them.

#include "resolved.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "selvo/eval/stack.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/value_bridge.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {
namespace {

using ast::BinOp;
using syntax::SyntaxKind;
using syntax::SyntaxNode;

// Adds to `names` every name that something below `node` binds in a scope
// of the machine that evaluates it, wherever it stands (a name bound in one
// block only still counts). Any import makes `opaque` true.
void collect_bound(const SyntaxNode& node, std::vector<std::string_view>& names, bool& opaque) {
  switch (node.kind()) {
    case SyntaxKind::LetBinding: {
      const ast::LetBindingKind kind = ast::LetBinding::from_untyped(node)->kind();
      if (const auto* name = std::get_if<ast::Ident>(&kind)) {
        names.push_back(name->as_str());
      } else {
        for (const ast::Ident& ident : std::get<ast::Pattern>(kind).bindings()) {
          names.push_back(ident.as_str());
        }
      }
      break;
    }
    case SyntaxKind::ForLoop:
      for (const ast::Ident& ident : ast::ForLoop::from_untyped(node)->pattern().bindings()) {
        names.push_back(ident.as_str());
      }
      break;
    case SyntaxKind::Closure: {
      ast::Closure closure = *ast::Closure::from_untyped(node);
      if (std::optional<ast::Ident> name = closure.name()) names.push_back(name->as_str());
      for (const ast::Param& param : closure.params().children()) {
        if (const auto* pattern = std::get_if<ast::Pattern>(&param)) {
          for (const ast::Ident& ident : pattern->bindings()) names.push_back(ident.as_str());
        } else if (const auto* named = std::get_if<ast::Named>(&param)) {
          names.push_back(named->name().as_str());
        } else if (std::optional<ast::Ident> sink = std::get<ast::Spread>(param).sink_ident()) {
          names.push_back(sink->as_str());
        }
      }
      break;
    }
    case SyntaxKind::ModuleImport: opaque = true; return;
    default: break;
  }
  for (const SyntaxNode& child : node.children()) collect_bound(child, names, opaque);
}

bool is_assignment(BinOp op) {
  switch (op) {
    case BinOp::Assign:
    case BinOp::AddAssign:
    case BinOp::SubAssign:
    case BinOp::MulAssign:
    case BinOp::DivAssign: return true;
    default: return false;
  }
}

}  // namespace

// Resolves the expressions of a body into steps, children before their
// parents.
class ResolvedBody::Builder final {
 public:
  Builder(ResolvedBody& body, ast::Expr root, std::span<const library::Str> frame)
      : body_(body), frame_(frame) {
    collect_bound(root.to_untyped(), bound_, opaque_);
  }

  std::uint32_t resolve(ast::Expr expr) {
    switch (expr.kind()) {
      case SyntaxKind::Ident: {
        const std::optional<std::uint32_t> slot = slot_of(expr.to<ast::Ident>()->as_str());
        if (!slot) return generic(expr, true);
        return add(Step{Op::Slot, {}, true, expr, *slot});
      }
      case SyntaxKind::None: return constant(expr, Value());
      case SyntaxKind::Auto: return constant(expr, Value::auto_());
      case SyntaxKind::Bool: return constant(expr, Value::from_bool(expr.to<ast::Bool>()->get()));
      case SyntaxKind::Int: return constant(expr, Value::from_int(expr.to<ast::Int>()->get()));
      case SyntaxKind::Float:
        return constant(expr, Value::from_float(expr.to<ast::Float>()->get()));
      case SyntaxKind::Str: return constant(expr, Value::from_str(expr.to<ast::Str>()->get()));
      case SyntaxKind::Parenthesized: {
        const std::uint32_t inner = resolve(expr.to<ast::Parenthesized>()->expr());
        return add(Step{Op::Parenthesized, {}, pure(inner), expr, inner});
      }
      case SyntaxKind::Unary: {
        const std::uint32_t operand = resolve(expr.to<ast::Unary>()->expr());
        return add(Step{Op::Unary, {}, pure(operand), expr, operand});
      }
      case SyntaxKind::Binary: return binary(expr);
      case SyntaxKind::Conditional: return conditional(expr);
      case SyntaxKind::CodeBlock: return block(expr);
      case SyntaxKind::FuncCall: return call(expr);
      default: return generic(expr, false);
    }
  }

 private:
  std::optional<std::uint32_t> slot_of(std::string_view name) const {
    if (opaque_ || std::find(bound_.begin(), bound_.end(), name) != bound_.end()) {
      return std::nullopt;
    }
    // A later slot hides an earlier one of the same name.
    for (std::size_t slot = frame_.size(); slot-- > 0;) {
      if (frame_[slot].view() == name) return static_cast<std::uint32_t>(slot);
    }
    return std::nullopt;
  }

  bool pure(std::uint32_t step) const { return body_.steps_[step].pure; }

  std::uint32_t add(Step step) {
    body_.steps_.push_back(step);
    return static_cast<std::uint32_t>(body_.steps_.size() - 1);
  }

  // An expression left to eval_expr; `pure` when it binds and assigns
  // nothing.
  std::uint32_t generic(ast::Expr expr, bool pure) { return add(Step{Op::Expr, {}, pure, expr}); }

  std::uint32_t constant(ast::Expr expr, Value value) {
    body_.constants_.push_back(std::move(value));
    return add(Step{Op::Constant, {}, true, expr,
                    static_cast<std::uint32_t>(body_.constants_.size() - 1)});
  }

  // The expression children of `node`, in order.
  static std::vector<ast::Expr> expr_children(const SyntaxNode& node) {
    std::vector<ast::Expr> exprs;
    for (const SyntaxNode& child : node.children()) {
      if (std::optional<ast::Expr> expr = ast::Expr::from_untyped(child)) exprs.push_back(*expr);
    }
    return exprs;
  }

  std::uint32_t binary(ast::Expr expr) {
    const BinOp op = expr.to<ast::Binary>()->op();
    // eval_binary takes the first and the last expression as the sides.
    const std::vector<ast::Expr> sides = expr_children(expr.to_untyped());
    if (is_assignment(op) || sides.size() < 2) return generic(expr, false);
    const std::uint32_t lhs = resolve(sides.front());
    const std::uint32_t rhs = resolve(sides.back());
    return add(Step{Op::Binary, op, pure(lhs) && pure(rhs), expr, lhs, rhs});
  }

  std::uint32_t conditional(ast::Expr expr) {
    // eval_conditional takes the first three expressions.
    const std::vector<ast::Expr> parts = expr_children(expr.to_untyped());
    if (parts.size() < 2) return generic(expr, false);
    const std::uint32_t condition = resolve(parts[0]);
    const std::uint32_t then = resolve(parts[1]);
    const std::uint32_t otherwise = parts.size() > 2 ? resolve(parts[2]) : kNoStep;
    const bool all_pure =
        pure(condition) && pure(then) && (otherwise == kNoStep || pure(otherwise));
    return add(Step{Op::Conditional, {}, all_pure, expr, condition, then, otherwise});
  }

  std::uint32_t block(ast::Expr expr) {
    std::vector<std::uint32_t> steps;
    bool all_pure = true;
    for (ast::Expr item : expr.to<ast::CodeBlock>()->body().exprs()) {
      if (item.kind() == SyntaxKind::SetRule || item.kind() == SyntaxKind::ShowRule) {
        return generic(expr, false);
      }
      steps.push_back(resolve(item));
      all_pure = all_pure && pure(steps.back());
    }
    return add(Step{Op::Block, {}, all_pure, expr, 0, children(steps),
                    static_cast<std::uint32_t>(steps.size())});
  }

  std::uint32_t call(ast::Expr expr) {
    ast::FuncCall call = *expr.to<ast::FuncCall>();
    const ast::Expr callee = call.callee();
    if (callee.kind() == SyntaxKind::FieldAccess) return generic(expr, false);
    std::vector<ast::Expr> args;
    for (const ast::Arg& item : call.args().items()) {
      const auto* positional = std::get_if<ast::Expr>(&item);
      if (positional == nullptr) return generic(expr, false);
      args.push_back(*positional);
    }
    const std::uint32_t callee_step = resolve(callee);
    std::vector<std::uint32_t> steps;
    bool all_pure = pure(callee_step);
    for (ast::Expr arg : args) {
      steps.push_back(resolve(arg));
      all_pure = all_pure && pure(steps.back());
    }
    return add(Step{Op::Call, {}, all_pure, expr, callee_step, children(steps),
                    static_cast<std::uint32_t>(steps.size())});
  }

  std::uint32_t children(const std::vector<std::uint32_t>& steps) {
    const auto at = static_cast<std::uint32_t>(body_.children_.size());
    body_.children_.insert(body_.children_.end(), steps.begin(), steps.end());
    return at;
  }

  ResolvedBody& body_;
  std::span<const library::Str> frame_;
  std::vector<std::string_view> bound_;
  bool opaque_ = false;
};

ResolvedBody::ResolvedBody(ast::Expr body, std::span<const library::Str> frame) {
  Builder builder(*this, body, frame);
  root_ = builder.resolve(body);
}

DiagResult<Value> ResolvedBody::run(Vm& vm, Binding* slots, std::uint32_t index) const {
  const Step& step = steps_[index];
  switch (step.op) {
    case Op::Expr: return eval_expr(vm, step.expr);
    case Op::Slot: {
      ++t_evaluated;
      DiagResult<Value> result = slots[step.first].value;
      settle(vm, step.expr.span(), result);
      return result;
    }
    case Op::Constant: {
      ++t_evaluated;
      DiagResult<Value> result = constants_[step.first];
      settle(vm, step.expr.span(), result);
      return result;
    }
    default: break;
  }
  ++t_evaluated;
  DiagResult<Value> result = stack::maybe_grow([&]() -> DiagResult<Value> {
    switch (step.op) {
      case Op::Parenthesized: return run(vm, slots, step.first);
      case Op::Unary: return run_unary(vm, slots, step);
      case Op::Binary: return run_binary(vm, slots, step);
      case Op::Conditional: return run_conditional(vm, slots, step);
      case Op::Block: return run_block(vm, slots, step);
      case Op::Call: return run_call(vm, slots, step);
      case Op::Expr:
      case Op::Slot:
      case Op::Constant: break;
    }
    return eval_expr(vm, step.expr);
  });
  settle(vm, step.expr.span(), result);
  return result;
}

DiagResult<Value> ResolvedBody::run_unary(Vm& vm, Binding* slots, const Step& step) const {
  SELVO_TRY(Value operand, run(vm, slots, step.first));
  return apply_unary(*step.expr.to<ast::Unary>(), std::move(operand));
}

const Value* ResolvedBody::peek(const Binding* slots, std::uint32_t index) const {
  const Step& step = steps_[index];
  if (step.op == Op::Slot) return &slots[step.first].value;
  if (step.op == Op::Constant) return &constants_[step.first];
  return nullptr;
}

DiagResult<Value> ResolvedBody::run_binary(Vm& vm, Binding* slots, const Step& step) const {
  const BinOp op = step.binary_op;
  // Two integers read where they lie: nothing to settle, nothing to copy.
  const Value* left = peek(slots, step.first);
  const Value* right = left != nullptr ? peek(slots, step.second) : nullptr;
  if (right != nullptr && left->is_int() && right->is_int() && !vm.self_join) {
    if (std::optional<Value> quick = small_int_op(op, left->as_int(), right->as_int())) {
      t_evaluated += 2;
      return std::move(*quick);
    }
  }
  DiagResult<Value> lhs = run(vm, slots, step.first);
  if (!lhs) return lhs;
  if ((op == BinOp::And || op == BinOp::Or) && short_circuits(op, *lhs)) return lhs;
  // An integer met by one read where it lies (`2 * x + 1`).
  const Value* peeked = peek(slots, step.second);
  if (peeked != nullptr && lhs->is_int() && peeked->is_int() && !vm.self_join) {
    if (std::optional<Value> quick = small_int_op(op, lhs->as_int(), peeked->as_int())) {
      ++t_evaluated;
      return std::move(*quick);
    }
  }
  SELVO_TRY(Value rhs, run(vm, slots, step.second));
  if (lhs->is_int() && rhs.is_int() && !vm.self_join) {
    if (std::optional<Value> quick = small_int_op(op, lhs->as_int(), rhs.as_int())) {
      return std::move(*quick);
    }
  }
  return apply_binary(vm, *step.expr.to<ast::Binary>(), steps_[step.first].expr, op,
                      std::move(lhs).value(), std::move(rhs));
}

DiagResult<Value> ResolvedBody::run_conditional(Vm& vm, Binding* slots, const Step& step) const {
  // As eval_condition takes the condition.
  SELVO_TRY(Value condition, run(vm, slots, step.first));
  bool taken = false;
  if (condition.is_bool()) {
    taken = condition.as_bool();
  } else {
    utils::Expected<bool, HintedString> cast = library::FromValue<bool>::cast(condition);
    if (!cast) return utils::unexpected(error_at(steps_[step.first].expr.span(), cast.error()));
    taken = *cast;
  }
  DiagResult<Value> value = Value();
  if (taken) {
    value = run(vm, slots, step.second);
  } else if (step.third != kNoStep) {
    value = run(vm, slots, step.third);
  }
  if (!value) return value;
  mark_return_conditional(vm);
  return value;
}

DiagResult<Value> ResolvedBody::run_block(Vm& vm, Binding* slots, const Step& step) const {
  // As eval_block_code and eval_code take a sequence without rules.
  vm.scopes.enter();
  std::optional<FlowEvent> outer = std::exchange(vm.flow, std::nullopt);
  Value output;
  bool warned = false;
  for (std::uint32_t item = step.second; item < step.second + step.third; ++item) {
    const std::uint32_t child = children_[item];
    DiagResult<Value> value = run(vm, slots, child);
    if (!value) return value;
    if (output.is_none()) {
      // As join_into takes a first value: nothing to join it with.
      output = std::move(value).value();
    } else {
      utils::MessageResult<void> joined = join_into(output, std::move(value).value());
      if (!joined) return utils::unexpected(error_at(steps_[child].expr.span(), joined.error()));
    }
    if (vm.flow) {
      warn_discarded_content(vm, output, warned);
      break;
    }
  }
  if (outer) vm.flow = std::move(outer);
  vm.scopes.exit();
  return output;
}

// The arguments of a call step, evaluated as steps.
class ResolvedBody::StepArgs final : public InPlaceArgs {
 public:
  StepArgs(const ResolvedBody& body, Binding* slots, const Step& call)
      : body_(body), slots_(slots), call_(call) {}

  std::size_t size() const override { return call_.third; }
  ast::Expr expr(std::size_t index) const override { return body_.steps_[step(index)].expr; }
  DiagResult<Value> eval(Vm& vm, std::size_t index) const override {
    return body_.run(vm, slots_, step(index));
  }

 private:
  std::uint32_t step(std::size_t index) const {
    return body_.children_[call_.second + static_cast<std::uint32_t>(index)];
  }

  const ResolvedBody& body_;
  Binding* slots_;
  const Step& call_;
};

DiagResult<Value> ResolvedBody::run_call(Vm& vm, Binding* slots, const Step& step) const {
  // As eval_call takes a call whose callee is no field access.
  const Span span = step.expr.span();
  SELVO_CHECK(check_call_depth(vm, span));
  const Step& callee_step = steps_[step.first];
  // A function in a slot is called where it lies when nothing the
  // arguments evaluate can rebind the slot (`f((f = none))` must call the
  // old `f`) and reading it would settle nothing.
  const Value* callee = nullptr;
  Value read;
  if (callee_step.op == Op::Slot && step.pure) {
    const Value& held = slots[callee_step.first].value;
    if (held.is_func() && !held.as_func().span().is_detached() &&
        held.depth() <= library::kMaxValueDepth) {
      ++t_evaluated;
      callee = &held;
    }
  }
  if (callee == nullptr) {
    SELVO_TRY(Value value, run(vm, slots, step.first));
    read = std::move(value);
    callee = &read;
  }
  const StepArgs args(*this, slots, step);
  if (const Func* called = library::value_as_func(*callee)) {
    if (std::optional<DiagResult<Value>> direct = call_closure_in_place(vm, *called, args, span)) {
      return std::move(*direct);
    }
  }
  SELVO_TRY(Func func, callee_as_func(vm, callee_step.expr, *callee));
  // As eval_args makes a list of positional arguments.
  std::vector<library::Arg> items;
  items.reserve(args.size());
  for (std::size_t arg = 0; arg < args.size(); ++arg) {
    SELVO_TRY(Value value, args.eval(vm, arg));
    const Span arg_span = args.expr(arg).span();
    items.push_back(library::Arg{arg_span, std::nullopt, {std::move(value), arg_span}});
  }
  return call_guarded(vm, std::move(func), Args(span, std::move(items)), span);
}

}  // namespace selvo::eval
