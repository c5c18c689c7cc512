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
// evaluated expression, checks the stack (but for two integers read from
// slots or literals that meet an operator, which go no deeper than a
// literal) and settles its value at the expression's span. A name is read
// from its slot only when nothing in the body can bind it in a scope of the
// call (no `let`, loop, parameter or import of that name; no import at all,
// since an import can bind names the syntax does not show). Everything else
// (assignments, loops, markup, ...) stays an expression that eval_expr
// evaluates in the same machine, whose scopes still hold the frame.
class ResolvedBody final {
 public:
  // Resolves `body` for a frame whose slots bear the names `frame`; with
  // `own_slot`, the first slot binds the function's own name.
  ResolvedBody(ast::Expr body, std::span<const library::Str> frame, bool own_slot);
  ResolvedBody(const ResolvedBody&) = delete;
  ResolvedBody& operator=(const ResolvedBody&) = delete;

  // Whether the own-name slot must hold the function: some step evaluates
  // from the syntax, which reads (and may assign) the frame's names through
  // the scopes. Otherwise the steps take the function from the call, and
  // the slot can stay empty unless the body is evaluated from its syntax.
  bool reads_own_slot() const { return reads_own_slot_; }

  // Evaluates the body in `vm`, whose frame binds `slots`, as a call of
  // `own` (the function, for a body with an own-name slot): its value goes
  // into `out`, or it gives false with its error in `error`. The machine
  // traces no span: tracing takes the syntax's own way.
  bool eval(Vm& vm, Binding* slots, const Func* own, Value& out, DiagList& error) const;

 private:
  enum class Op : std::uint8_t {
    // Evaluated by eval_expr.
    Expr,
    // A name bound in the frame: `first` is its slot.
    Slot,
    // The function's own name, where nothing reads its slot by name.
    Own,
    // A literal: `first` indexes `constants_`.
    Constant,
    // `first` is the inner step.
    Parenthesized,
    // `first` is the operand.
    Unary,
    // An operator that assigns nothing: `first` and `second` are the sides.
    Binary,
    // A Binary step whose sides are both Slot or Constant steps (`n < 2`):
    // two integers meet at once, before the stack is checked.
    LeafBinary,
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
    // or binding anything, nor raising a control-flow event: a call's
    // callee read from a slot then stays where it lies while such arguments
    // are evaluated, and such a block needs no scope of its own.
    bool pure;
    ast::Expr expr;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
  };

  // What the steps of one call evaluate in, and the error of the step that
  // failed.
  struct Frame {
    Vm& vm;
    Binding* slots;
    const Func* own;
    // Whether reading `own` as a value would settle nothing (it has a span
    // and is no deeper than values may be), so that a call takes it as it
    // is.
    bool own_settles_nothing;
    DiagList error;
  };

  class Builder;
  class StepArgs;

  // Each step evaluates into `out` and tells whether it succeeded; a step
  // that fails leaves its error in the frame. A value with no error beside
  // it costs less to hand back than a result that may hold one.
  bool run(Frame& frame, std::uint32_t index, Value& out) const;
  // The value a Slot or Constant step gives, where it lies; null for other
  // steps.
  const Value* peek(const Frame& frame, std::uint32_t index) const;
  bool run_unary(Frame& frame, const Step& step, Value& out) const;
  bool run_binary(Frame& frame, const Step& step, Value& out) const;
  bool run_conditional(Frame& frame, const Step& step, Value& out) const;
  bool run_block(Frame& frame, const Step& step, Value& out) const;
  bool run_call(Frame& frame, const Step& step, Value& out) const;

  std::vector<Step> steps_;
  // The steps of blocks and the arguments of calls, each list in order.
  std::vector<std::uint32_t> children_;
  std::vector<Value> constants_;
  std::uint32_t root_ = 0;
  bool reads_own_slot_ = true;
};

}  // namespace selvo::eval
