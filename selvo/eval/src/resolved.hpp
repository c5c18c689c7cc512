#pragma once
// Closure bodies resolved once for the frame their calls bind, so that a
// call walks steps found in advance rather than the syntax.

#include <cstdint>
#include <span>
#include <vector>

#include "rules.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/str.hpp"

namespace selvo::eval {

// A closure body with the names of its call's frame read from the frame's
// numbered slots, its literals made up front, its operators chosen and the
// parts of its conditionals, blocks and calls found once. Each step
// evaluates as eval_expr evaluates its expression: it counts as one
// evaluated expression, checks the stack and settles its value at the
// expression's span. A name is read from its slot only when nothing in the
// body can bind it in a scope of the call (no `let`, loop, parameter or
// import of that name; no import at all, since an import can bind names the
// syntax does not show). Everything else (assignments, loops, markup, ...)
// stays an expression that eval_expr evaluates in the same machine, whose
// scopes still hold the frame.
class ResolvedBody final {
 public:
  // Resolves `body` for a frame whose slots bear the names `frame`.
  ResolvedBody(ast::Expr body, std::span<const library::Str> frame);
  ResolvedBody(const ResolvedBody&) = delete;
  ResolvedBody& operator=(const ResolvedBody&) = delete;

  // The body's value, evaluated in `vm`, whose frame binds `slots`. The
  // machine traces no span: tracing takes the syntax's own way.
  DiagResult<Value> eval(Vm& vm, Binding* slots) const { return run(vm, slots, root_); }

 private:
  enum class Op : std::uint8_t {
    // Evaluated by eval_expr.
    Expr,
    // A name bound in the frame: `first` is its slot.
    Slot,
    // A literal: `first` indexes `constants_`.
    Constant,
    // `first` is the inner step.
    Parenthesized,
    // `first` is the operand.
    Unary,
    // An operator that assigns nothing: `first` and `second` are the sides.
    Binary,
    // `first` the condition, `second` the first body, `third` the second
    // body or kNoStep.
    Conditional,
    // A code block without set or show rules: `third` steps in `children_`
    // from `second`.
    Block,
    // A call whose callee is no field access and whose arguments are all
    // positional: `first` the callee, `third` arguments in `children_`
    // from `second`.
    Call,
  };
  static constexpr std::uint32_t kNoStep = UINT32_MAX;

  struct Step {
    Op op;
    // The operator of a Binary step.
    ast::BinOp binary_op = ast::BinOp::Add;
    // Whether the step and every step below it evaluate without assigning
    // or binding anything: a call's callee read from a slot then stays
    // where it lies while such arguments are evaluated.
    bool pure;
    ast::Expr expr;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
  };

  class Builder;
  class StepArgs;

  DiagResult<Value> run(Vm& vm, Binding* slots, std::uint32_t index) const;
  // The value a Slot or Constant step gives, where it lies; null for other
  // steps.
  const Value* peek(const Binding* slots, std::uint32_t index) const;
  DiagResult<Value> run_unary(Vm& vm, Binding* slots, const Step& step) const;
  DiagResult<Value> run_binary(Vm& vm, Binding* slots, const Step& step) const;
  DiagResult<Value> run_conditional(Vm& vm, Binding* slots, const Step& step) const;
  DiagResult<Value> run_block(Vm& vm, Binding* slots, const Step& step) const;
  DiagResult<Value> run_call(Vm& vm, Binding* slots, const Step& step) const;

  std::vector<Step> steps_;
  // The steps of blocks and the arguments of calls, each list in order.
  std::vector<std::uint32_t> children_;
  std::vector<Value> constants_;
  std::uint32_t root_ = 0;
};

}  // namespace selvo::eval
