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
  bool is_leaf(std::uint32_t step) const {
    return body_.steps_[step].op == Op::Slot || body_.steps_[step].op == Op::Constant;
  }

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
    const Op kind = is_leaf(lhs) && is_leaf(rhs) ? Op::LeafBinary : Op::Binary;
    return add(Step{kind, op, pure(lhs) && pure(rhs), expr, lhs, rhs});
  }

  std::uint32_t conditional(ast::Expr expr) {
    // eval_conditional takes the first three expressions.
    const std::vector<ast::Expr> parts = expr_children(expr.to_untyped());
    if (parts.size() < 2) return generic(expr, false);
    const std::uint32_t condition = resolve(parts[0]);
    const std::uint32_t then = resolve_branch(parts[1]);
    const std::uint32_t otherwise = parts.size() > 2 ? resolve_branch(parts[2]) : kNoStep;
    const bool all_pure =
        pure(condition) && pure(then) && (otherwise == kNoStep || pure(otherwise));
    return add(Step{Op::Conditional, {}, all_pure, expr, condition, then, otherwise});
  }

  // A branch of a conditional: a block of one expression that binds
  // nothing gives that expression's value, settled at its own span, so the
  // branch is that expression (`if n < 2 { n }`). Elsewhere the block's
  // span tells more (a join in an outer block fails at it).
  std::uint32_t resolve_branch(ast::Expr expr) {
    return expr.kind() == SyntaxKind::CodeBlock ? block(expr, true) : resolve(expr);
  }

  // With `as_branch`, a block of one expression that binds nothing is that
  // expression's step (see resolve_branch).
  std::uint32_t block(ast::Expr expr, bool as_branch = false) {
    std::vector<std::uint32_t> steps;
    bool all_pure = true;
    for (ast::Expr item : expr.to<ast::CodeBlock>()->body().exprs()) {
      if (item.kind() == SyntaxKind::SetRule || item.kind() == SyntaxKind::ShowRule) {
        return generic(expr, false);
      }
      steps.push_back(resolve(item));
      all_pure = all_pure && pure(steps.back());
    }
    if (as_branch && all_pure && steps.size() == 1) return steps.front();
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

ResolvedBody::ResolvedBody(ast::Expr body, std::span<const library::Str> frame, bool own_slot) {
  Builder builder(*this, body, frame);
  root_ = builder.resolve(body);
  reads_own_slot_ = !own_slot || std::any_of(steps_.begin(), steps_.end(), [](const Step& step) {
    return step.op == Op::Expr;
  });
  if (reads_own_slot_) return;
  for (Step& step : steps_) {
    if (step.op == Op::Slot && step.first == 0) step.op = Op::Own;
  }
  // The function is no value that lies anywhere to be read.
  for (Step& step : steps_) {
    if (step.op == Op::LeafBinary &&
        (steps_[step.first].op == Op::Own || steps_[step.second].op == Op::Own)) {
      step.op = Op::Binary;
    }
  }
}

namespace {

// settle for a step's value that may need one of its steps.
[[gnu::noinline]] bool settle_step_fully(Vm& vm, Span span, Value& out, DiagList& error) {
  DiagResult<Value> result = std::move(out);
  settle_fully(vm, span, result);
  return take_result(std::move(result), out, error);
}

// settle for a step's value in `out` at the span of `expr`: most values
// need nothing, which one inline test settles before the span is read.
[[gnu::always_inline]] inline bool settle_step(Vm& vm, const ast::Expr& expr, Value& out,
                                               DiagList& error) {
  if (!out.is_content() && !out.is_func() && out.depth() <= library::kMaxValueDepth &&
      !vm.inspected) [[likely]] {
    return true;
  }
  return settle_step_fully(vm, expr.span(), out, error);
}

// An operator met by two integers where small_int_op gives its value.
[[gnu::always_inline]] inline bool quick_int_op(ast::BinOp op, const Value& lhs, const Value& rhs,
                                                const Vm& vm, Value& out) {
  return lhs.is_int() && rhs.is_int() && !vm.self_join &&
         small_int_op(op, lhs.as_int(), rhs.as_int(), out);
}

}  // namespace

bool ResolvedBody::eval(Vm& vm, Binding* slots, const Func* own, Value& out,
                        DiagList& error) const {
  const bool own_settles_nothing = own != nullptr && !own->span().is_detached() &&
                                   library::nesting_depth(*own) <= library::kMaxValueDepth;
  Frame frame{vm, slots, own, own_settles_nothing, {}};
  if (run(frame, root_, out)) return true;
  error = std::move(frame.error);
  return false;
}

bool ResolvedBody::run(Frame& frame, std::uint32_t index, Value& out) const {
  const Step& step = steps_[index];
  switch (step.op) {
    case Op::Expr: return take_result(eval_expr(frame.vm, step.expr), out, frame.error);
    case Op::Slot:
      ++t_evaluated;
      out = frame.slots[step.first].value;
      return settle_step(frame.vm, step.expr, out, frame.error);
    case Op::Own:
      ++t_evaluated;
      out = Value::from_func(*frame.own);
      return settle_step(frame.vm, step.expr, out, frame.error);
    case Op::Constant:
      ++t_evaluated;
      out = constants_[step.first];
      return settle_step(frame.vm, step.expr, out, frame.error);
    case Op::LeafBinary:
      // An integer or a boolean settles nothing; the sides count as
      // evaluated, as they would be.
      if (quick_int_op(step.binary_op, *peek(frame, step.first), *peek(frame, step.second),
                       frame.vm, out)) {
        t_evaluated += 3;
        return true;
      }
      break;
    default: break;
  }
  ++t_evaluated;
  const bool done = stack::maybe_grow([&]() -> bool {
    switch (step.op) {
      case Op::Parenthesized: return run(frame, step.first, out);
      case Op::Unary: return run_unary(frame, step, out);
      case Op::Binary:
      case Op::LeafBinary: return run_binary(frame, step, out);
      case Op::Conditional: return run_conditional(frame, step, out);
      case Op::Block: return run_block(frame, step, out);
      case Op::Call: return run_call(frame, step, out);
      case Op::Expr:
      case Op::Slot:
      case Op::Own:
      case Op::Constant: break;
    }
    return take_result(eval_expr(frame.vm, step.expr), out, frame.error);
  });
  return done && settle_step(frame.vm, step.expr, out, frame.error);
}

bool ResolvedBody::run_unary(Frame& frame, const Step& step, Value& out) const {
  Value operand;
  if (!run(frame, step.first, operand)) return false;
  return take_result(apply_unary(*step.expr.to<ast::Unary>(), std::move(operand)), out,
                     frame.error);
}

const Value* ResolvedBody::peek(const Frame& frame, std::uint32_t index) const {
  const Step& step = steps_[index];
  if (step.op == Op::Slot) return &frame.slots[step.first].value;
  if (step.op == Op::Constant) return &constants_[step.first];
  return nullptr;
}

bool ResolvedBody::run_binary(Frame& frame, const Step& step, Value& out) const {
  const BinOp op = step.binary_op;
  // Two integers read where they lie: nothing to settle, nothing to copy.
  const Value* left = peek(frame, step.first);
  const Value* right = left != nullptr ? peek(frame, step.second) : nullptr;
  if (right != nullptr && quick_int_op(op, *left, *right, frame.vm, out)) {
    t_evaluated += 2;
    return true;
  }
  Value lhs;
  if (!run(frame, step.first, lhs)) return false;
  if ((op == BinOp::And || op == BinOp::Or) && short_circuits(op, lhs)) {
    out = std::move(lhs);
    return true;
  }
  // An integer met by one read where it lies (`2 * x + 1`).
  const Value* peeked = peek(frame, step.second);
  if (peeked != nullptr && quick_int_op(op, lhs, *peeked, frame.vm, out)) {
    ++t_evaluated;
    return true;
  }
  Value rhs;
  if (!run(frame, step.second, rhs)) return false;
  if (quick_int_op(op, lhs, rhs, frame.vm, out)) return true;
  return take_result(apply_binary(frame.vm, *step.expr.to<ast::Binary>(),
                                  steps_[step.first].expr, op, std::move(lhs), std::move(rhs)),
                     out, frame.error);
}

bool ResolvedBody::run_conditional(Frame& frame, const Step& step, Value& out) const {
  // As eval_condition takes the condition.
  Value condition;
  if (!run(frame, step.first, condition)) return false;
  bool taken = false;
  if (condition.is_bool()) {
    taken = condition.as_bool();
  } else {
    utils::Expected<bool, HintedString> cast = library::FromValue<bool>::cast(condition);
    if (!cast) {
      frame.error = error_at(steps_[step.first].expr.span(), cast.error());
      return false;
    }
    taken = *cast;
  }
  if (taken) {
    if (!run(frame, step.second, out)) return false;
  } else if (step.third != kNoStep) {
    if (!run(frame, step.third, out)) return false;
  } else {
    out = Value();
  }
  if (frame.vm.flow) mark_return_conditional(frame.vm);
  return true;
}

bool ResolvedBody::run_block(Frame& frame, const Step& step, Value& out) const {
  // As eval_block_code and eval_code take a sequence without rules. Steps
  // that bind nothing and raise no event need neither a scope of their own
  // nor the pending event put aside.
  Vm& vm = frame.vm;
  const bool scoped = !step.pure;
  std::optional<FlowEvent> outer;
  if (scoped) {
    vm.scopes.enter();
    outer = std::exchange(vm.flow, std::nullopt);
  }
  // As join_into takes a first value: nothing to join it with.
  out = Value();
  bool warned = false;
  for (std::uint32_t item = step.second; item < step.second + step.third; ++item) {
    const std::uint32_t child = children_[item];
    if (out.is_none()) {
      if (!run(frame, child, out)) return false;
    } else {
      Value value;
      if (!run(frame, child, value)) return false;
      utils::MessageResult<void> joined = join_into(out, std::move(value));
      if (!joined) {
        frame.error = error_at(steps_[child].expr.span(), joined.error());
        return false;
      }
    }
    if (scoped && vm.flow) {
      warn_discarded_content(vm, out, warned);
      break;
    }
  }
  if (scoped) {
    if (outer) vm.flow = std::move(outer);
    vm.scopes.exit();
  }
  return true;
}

// The arguments of a call step, evaluated as steps.
class ResolvedBody::StepArgs final : public InPlaceArgs {
 public:
  StepArgs(const ResolvedBody& body, Frame& frame, const Step& call)
      : body_(body), frame_(frame), call_(call) {}

  std::size_t size() const override { return call_.third; }
  ast::Expr expr(std::size_t index) const override { return body_.steps_[step(index)].expr; }
  bool eval(Vm& /*vm*/, std::size_t index, Value& out, DiagList& error) const override {
    if (body_.run(frame_, step(index), out)) return true;
    // A call step collects its error in the frame's list itself.
    if (&error != &frame_.error) error = std::move(frame_.error);
    return false;
  }

 private:
  std::uint32_t step(std::size_t index) const {
    return body_.children_[call_.second + static_cast<std::uint32_t>(index)];
  }

  const ResolvedBody& body_;
  Frame& frame_;
  const Step& call_;
};

bool ResolvedBody::run_call(Frame& frame, const Step& step, Value& out) const {
  // As eval_call takes a call whose callee is no field access.
  Vm& vm = frame.vm;
  const Span span = step.expr.span();
  if (DiagResult<void> depth = check_call_depth(vm, span); !depth) {
    frame.error = std::move(depth).error();
    return false;
  }
  const Step& callee_step = steps_[step.first];
  // A function in a slot is called where it lies when nothing the
  // arguments evaluate can rebind the slot (`f((f = none))` must call the
  // old `f`) and reading it would settle nothing; the function's own name
  // names the function of the call, which nothing rebinds.
  const Func* called = nullptr;
  const Value* callee = nullptr;
  Value read;
  if (callee_step.op == Op::Own) {
    if (frame.own_settles_nothing) {
      ++t_evaluated;
      called = frame.own;
    }
  } else if (callee_step.op == Op::Slot && step.pure) {
    const Value& held = frame.slots[callee_step.first].value;
    if (held.is_func() && !held.as_func().span().is_detached() &&
        held.depth() <= library::kMaxValueDepth) {
      ++t_evaluated;
      callee = &held;
    }
  }
  if (called == nullptr && callee == nullptr) {
    if (!run(frame, step.first, read)) return false;
    callee = &read;
  }
  if (callee != nullptr) called = library::value_as_func(*callee);
  const StepArgs args(*this, frame, step);
  if (called != nullptr) {
    switch (call_closure_in_place(vm, *called, args, span, out, frame.error)) {
      case InPlaceCall::Done: return true;
      case InPlaceCall::Failed: return false;
      case InPlaceCall::NotMade: break;
    }
  }
  DiagResult<Func> func =
      callee != nullptr ? callee_as_func(vm, callee_step.expr, *callee) : DiagResult<Func>(*called);
  if (!func) {
    frame.error = std::move(func).error();
    return false;
  }
  // Evaluates the arguments in order, handing each value and its span to
  // `put`; false when one fails.
  const auto each_arg = [&](auto&& put) {
    for (std::uint32_t arg = step.second; arg < step.second + step.third; ++arg) {
      Value value;
      if (!run(frame, children_[arg], value)) return false;
      put(std::move(value), steps_[children_[arg]].expr.span());
    }
    return true;
  };
  if (PositionalValues::taken_by(*func) && step.third <= PositionalValues::kMax) {
    PositionalValues values;
    if (!each_arg([&](Value&& value, Span at) { values.push(at, std::move(value), at); })) {
      return false;
    }
    return take_result(call_native(vm, *func->native(), func->span(), values, span), out,
                       frame.error);
  }
  // As eval_args makes a list of positional arguments.
  library::ArgList items;
  items.reserve(step.third);
  if (!each_arg([&](Value&& value, Span at) {
        items.push_back(library::Arg{at, std::nullopt, {std::move(value), at}});
      })) {
    return false;
  }
  return take_result(call_guarded(vm, std::move(func).value(), Args(span, std::move(items)), span),
                     out, frame.error);
}

}  // namespace selvo::eval
