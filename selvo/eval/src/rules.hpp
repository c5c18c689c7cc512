#pragma once
// The evaluation rules, one per kind of syntax node, shared by the files
// of the evaluator.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <variant>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "selvo/eval/stack.hpp"
#include "selvo/eval/vm.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/style_list.hpp"
#include "selvo/library/foundations/styles.hpp"
#include "selvo/syntax/ast.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/message_result.hpp"


namespace selvo::eval {

using library::Args;
using library::Func;
using library::Kind;

// ---- Code (code.cpp) ----------------------------------------------------------

// The expressions this thread has evaluated: the measure of a closure
// call's work (a stack segment counts on its own thread, which is lost).
inline constinit thread_local std::uint64_t t_evaluated = 0;

// eval_expr for an identifier or an integer literal.
DiagResult<Value> eval_leaf(Vm& vm, ast::Expr expr);
// eval_expr for every other expression.
DiagResult<Value> eval_node(Vm& vm, ast::Expr expr);
// The dispatch every rule uses for a sub-expression: the rule of the
// expression's kind, then the span for spanless content and functions, then
// the trace. The most frequent leaves are told apart here, where each
// caller's own history predicts them, rather than in one shared jump.
inline DiagResult<Value> eval_expr(Vm& vm, ast::Expr expr) {
  const syntax::SyntaxKind kind = expr.kind();
  if (kind == syntax::SyntaxKind::Ident || kind == syntax::SyntaxKind::Int) {
    return eval_leaf(vm, expr);
  }
  return eval_node(vm, expr);
}
// A result taken apart: its value into `out`, or its error into `error`.
[[gnu::always_inline]] inline bool take_result(DiagResult<Value>&& result, Value& out,
                                               DiagList& error) {
  if (!result) [[unlikely]] {
    error = std::move(result).error();
    return false;
  }
  out = std::move(result).value();
  return true;
}
// settle for a value that may need one of its steps.
void settle_fully(Vm& vm, Span span, DiagResult<Value>& result);
// The steps of eval_expr after the rule: the span for spanless content and
// functions, the depth check and the trace of the value the expression at
// `span` gave. Most values (no content, no function, not too deep, nothing
// traced) need none of them, which one inline test settles.
inline void settle(Vm& vm, Span span, DiagResult<Value>& result) {
  if (!result) return;
  const Value& value = *result;
  if (!value.is_content() && !value.is_func() && value.depth() <= library::kMaxValueDepth &&
      !vm.inspected) [[likely]] {
    return;
  }
  settle_fully(vm, span, result);
}

// The expressions of a code sequence still to evaluate.
struct CodeCursor {
  ast::Exprs::iterator at;
  ast::Exprs::iterator end;
};

// Joins the values of a code sequence, stopping at a control-flow event.
DiagResult<Value> eval_code(Vm& vm, CodeCursor& cursor);
// Once a code sequence whose values joined into `output` meets a pending
// event: warns, unless `warned` already, when an unconditional return
// discards content.
void warn_discarded_content(Vm& vm, const Value& output, bool& warned);

DiagResult<Value> eval_code_block(Vm& vm, ast::CodeBlock block);
// The code of a block in a scope of its own: eval_code_block once the
// block's expressions are found.
DiagResult<Value> eval_block_code(Vm& vm, CodeCursor cursor);
DiagResult<Value> eval_array(Vm& vm, ast::Array array);
DiagResult<Value> eval_dict(Vm& vm, ast::Dict dict);

// ---- Field access (fields.cpp) -------------------------------------------------

DiagResult<Value> eval_field_access(Vm& vm, ast::FieldAccess access);
// The field `name` of `target`, or one error at the field span.
DiagResult<Value> read_field(Vm& vm, Value target, std::string_view name, Span field_span);
// The field read behind field access and method lookup; deprecation
// warnings go through `sink`.
library::MessageResult<Value> field_by_name(const Value& target, std::string_view name,
                                            library::WarningSink& sink);

// ---- Operators (ops.cpp) ------------------------------------------------------

DiagResult<Value> eval_unary(Vm& vm, ast::Unary unary);
DiagResult<Value> eval_binary(Vm& vm, ast::Binary binary);
// Puts the plain value `make` gives (a boolean or a number: made without
// allocating, so without throwing) into `out`, made where it is kept. A
// value built aside and moved in would be read whole right after its
// payload was written in part, and that read waits for the write.
template <class Make>
void make_plain_in(Value& out, Make&& make) noexcept {
  std::destroy_at(&out);
  ::new (static_cast<void*>(&out)) Value(std::forward<Make>(make)());
}

// The result of `op` on two integers when it is one the operators give
// without looking further: a sum, difference or product that stays in
// range, or a comparison. False otherwise (an overflow takes the operator's
// way to its error). Taken before the operands are handed over by value;
// the value is written into `out` as it is made, with no result around it.
inline bool small_int_op(ast::BinOp op, std::int64_t a, std::int64_t b, Value& out) {
  static_assert(static_cast<int>(ast::BinOp::Neq) == static_cast<int>(ast::BinOp::Eq) + 1 &&
                static_cast<int>(ast::BinOp::Lt) == static_cast<int>(ast::BinOp::Eq) + 2 &&
                static_cast<int>(ast::BinOp::Leq) == static_cast<int>(ast::BinOp::Eq) + 3 &&
                static_cast<int>(ast::BinOp::Gt) == static_cast<int>(ast::BinOp::Eq) + 4 &&
                static_cast<int>(ast::BinOp::Geq) == static_cast<int>(ast::BinOp::Eq) + 5);
  const auto index = static_cast<unsigned>(op) - static_cast<unsigned>(ast::BinOp::Eq);
  if (index < 6) {
    // Per comparison, the orders it holds for: bit 0 less, bit 1 equal,
    // bit 2 greater. A lookup rather than a branch per operator.
    static constexpr std::array<std::uint8_t, 6> kHolds = {0b010, 0b101, 0b001, 0b011, 0b100, 0b110};
    const unsigned order = a < b ? 0 : a == b ? 1 : 2;
    const bool holds = ((kHolds[index] >> order) & 1) != 0;
    make_plain_in(out, [holds] { return Value::from_bool(holds); });
    return true;
  }
  std::int64_t sum = 0;
  bool overflow = true;
  if (op == ast::BinOp::Add) overflow = __builtin_add_overflow(a, b, &sum);
  if (op == ast::BinOp::Sub) overflow = __builtin_sub_overflow(a, b, &sum);
  if (op == ast::BinOp::Mul) overflow = __builtin_mul_overflow(a, b, &sum);
  if (overflow) return false;
  make_plain_in(out, [sum] { return Value::from_int(sum); });
  return true;
}

// The value of `unary` once its operand is evaluated.
DiagResult<Value> apply_unary(ast::Unary unary, Value operand);
// Whether the evaluated left side of `op` is the value of the whole
// expression, its right side never evaluated: `false and ..`, `true or ..`.
bool short_circuits(ast::BinOp op, const Value& lhs);
// The value of `binary`, whose operator `op` assigns nothing, once its
// sides are evaluated; `lhs_expr` is its left side.
DiagResult<Value> apply_binary(Vm& vm, ast::Binary binary, ast::Expr lhs_expr, ast::BinOp op,
                               Value lhs, Value rhs);

// ---- Places (access.cpp) ------------------------------------------------------

// The place an expression names, for writing.
DiagResult<Value*> access(Vm& vm, ast::Expr expr);
// The dictionary that the target of a field access names, for writing.
DiagResult<library::Dict*> field_target_dict(Vm& vm, ast::FieldAccess field);
// After a value of the given depth was written into the place that the last
// `access` or `field_target_dict` found: raises the depth of every array and
// dictionary it lies in, and fails when the outermost became deeper than
// values may be.
DiagResult<void> note_write(Vm& vm, std::uint32_t depth, Span span);
// A value deeper than values may be fails at `span`.
DiagResult<void> check_depth(const Value& value, Span span);

// Runs `work`, which may walk values `depth` levels deep, here when the
// stack has room for that, else on a new segment that has.
template <class F>
std::invoke_result_t<F> with_room_to_walk(std::uint32_t depth, F&& work) {
  const std::size_t need = stack::kRedZone + std::size_t{depth} * library::kWalkStackPerLevel;
  if (stack::has_room(need)) [[likely]] return std::forward<F>(work)();
  return stack::run_grown(std::max(stack::kSegmentSize, 2 * need), std::forward<F>(work));
}

// ---- Bindings (binding.cpp) ---------------------------------------------------

// Whether a pattern walk creates variables or writes existing places.
enum class PatternMode : std::uint8_t { Bind, Assign };

DiagResult<Value> eval_let(Vm& vm, ast::LetBinding let);
DiagResult<Value> eval_destruct_assignment(Vm& vm, ast::DestructAssignment assignment);
// Creates a variable for every name of the pattern.
DiagResult<void> bind_pattern(Vm& vm, ast::Pattern pattern, Value&& value);
// Writes every part of the value into the place its expression names.
DiagResult<void> assign_pattern(Vm& vm, ast::Pattern pattern, Value&& value);
// A new variable for an identifier; any other expression is an error.
DiagResult<void> bind_expr(Vm& vm, ast::Expr expr, Value&& value);
// The error for an array whose length does not fit the pattern.
SourceDiagnostic array_length_error(ast::Destructuring pattern, std::size_t len);

// ---- Closures (closure.cpp) --------------------------------------------------

DiagResult<Value> eval_closure(Vm& vm, ast::Closure closure);
DiagResult<Value> eval_contextual(Vm& vm, ast::Contextual contextual);
// The closure slot of the routine table: one call of a function written in
// a document. Memoised.
DiagResult<Value> call_closure(const Func& func, const library::Closure& closure, Engine& engine,
                               const Context& context, Args args);
// The slot for calls with positional values alone: call_closure with the
// list of those values, which a call that binds them into its frame past
// the memo does not make.
DiagResult<Value> call_closure_with_values(const Func& func, const library::Closure& closure,
                                           Engine& engine, const Context& context,
                                           std::span<const Value> values);
// The call of `func` with the arguments `args` as eval_call makes it, when
// `func` is a closure whose parameters are all plain names and the
// arguments are as many positional ones: the arguments are evaluated
// straight into the call's frame. None, having evaluated nothing, for any
// other call.
std::optional<DiagResult<Value>> call_closure_in_place(Vm& vm, const Func& func, ast::Args args,
                                                       Span call_span);
// The positional arguments of a call that is made in place: the expression
// of each, in order, and how one is evaluated.
class InPlaceArgs {
 public:
  virtual std::size_t size() const = 0;
  virtual ast::Expr expr(std::size_t index) const = 0;
  // Evaluates the argument into `out`, or gives false with its error in
  // `error`.
  virtual bool eval(Vm& vm, std::size_t index, Value& out, DiagList& error) const = 0;

 protected:
  ~InPlaceArgs() = default;
};
// How a call made in place went.
enum class InPlaceCall : std::uint8_t { NotMade, Done, Failed };
// call_closure_in_place for arguments found already: the call's value goes
// into `out` (Done), its error into `error` (Failed).
InPlaceCall call_closure_in_place(Vm& vm, const Func& func, const InPlaceArgs& args,
                                  Span call_span, Value& out, DiagList& error);

// ---- The compile driver (driver.cpp) ------------------------------------------

// Fills the slots of the routine table that the compile driver serves: the
// show-rule map and the routines of the HTML target.
void fill_driver_routines(library::RoutineTable& table);

// ---- Imports (imports.cpp) ---------------------------------------------------

DiagResult<Value> eval_import(Vm& vm, ast::ModuleImport import);
DiagResult<Value> eval_include(Vm& vm, ast::ModuleInclude include);

// ---- Set and show rules (styling.cpp) -----------------------------------------

DiagResult<library::Styles> eval_set_rule(Vm& vm, ast::SetRule rule);
DiagResult<library::Recipe> eval_show_rule(Vm& vm, ast::ShowRule rule);
// A set or show rule of a sequence, evaluated, waiting for the rest of the
// sequence, which it styles or transforms. Set rules and show rules with a
// selector become style lists; a show rule without one stays a recipe.
struct PendingRule {
  std::variant<library::Styles, library::Recipe> effect;
  Span span;
  // Nothing came before the rule in its part of the sequence, so the
  // styled rest is that part's value as it is.
  bool alone = false;
};

// Evaluates a set or show rule of a sequence; none when the rule left a
// flow event pending (the rest then stays unevaluated).
DiagResult<std::optional<PendingRule>> eval_rule(Vm& vm, ast::Expr rule, bool alone);
// Applies the rules of a sequence, outermost first in `rules`, to `rest`,
// innermost first; after each rule that is not alone, `join_before` joins
// what came before it. The rules are met in a loop rather than by nesting
// one evaluation per rule, and style lists with nothing between them are
// merged once, so that long runs of rules need neither a deep stack nor a
// copy of the growing list per rule.
DiagResult<Content> unwind_rules(
    Vm& vm, std::vector<PendingRule>& rules, Content rest,
    const std::function<DiagResult<Content>(std::size_t, Content)>& join_before);

// ---- Control flow (flow.cpp) --------------------------------------------------

// The condition of an `if`, a `while` or a set rule, cast to a boolean.
DiagResult<bool> eval_condition(Vm& vm, ast::Expr expr);
DiagResult<Value> eval_conditional(Vm& vm, ast::Conditional conditional);
// Marks a pending return as one that passed a condition or a loop.
void mark_return_conditional(Vm& vm);
DiagResult<Value> eval_while(Vm& vm, ast::WhileLoop loop);
DiagResult<Value> eval_for(Vm& vm, ast::ForLoop loop);
// Whether the expression always gives the same value: no identifier
// anywhere below it.
bool is_constant_expr(const syntax::SyntaxNode& node);
// Whether a `break` or `return` lies anywhere below the node.
bool contains_exit(const syntax::SyntaxNode& node);

// ---- Calls (call.cpp) ---------------------------------------------------------

DiagResult<Value> eval_call(Vm& vm, ast::FuncCall call);
// The function and arguments of a call whose callee is no field access,
// evaluated as eval_call evaluates them before it calls: the depth check,
// the callee, which must be a function, and the arguments.
struct PreparedCall {
  Func func;
  Args args;
};
DiagResult<PreparedCall> prepare_call(Vm& vm, ast::FuncCall call);
// Fails at `span` when a call there would be too deep; checked before the
// call evaluates anything, so that unbounded recursion stops at the first
// call that is too deep.
DiagResult<void> check_call_depth(Vm& vm, Span span);
// The function that the callee `callee` of a call evaluated to; an error
// at the callee when it is none.
DiagResult<Func> callee_as_func(const Vm& vm, ast::Expr callee, const Value& value);
// The argument list with a detached span.
DiagResult<Args> eval_args(Vm& vm, ast::Args args);
// Every call the evaluator makes: the stack guard, the call and the trace.
DiagResult<Value> call_guarded(Vm& vm, Func func, Args args, Span call_span);

// The arguments of a call of positional values alone, evaluated where the
// call keeps them (a method's receiver first) rather than into a list.
// Only the values pushed are made and dropped: most calls give one or two.
class PositionalValues final {
 public:
  static constexpr std::size_t kMax = 4;

  PositionalValues() = default;
  PositionalValues(const PositionalValues&) = delete;
  PositionalValues& operator=(const PositionalValues&) = delete;
  ~PositionalValues() { std::destroy_n(items(), count_); }

  // Whether the function takes such values without a list: a native
  // function whose glue takes all its parameters.
  static bool taken_by(const Func& func);
  // At most kMax values in all.
  void push(Span arg_span, Value&& value, Span value_span) {
    // Made in place: the value moves once.
    ::new (static_cast<void*>(items() + count_))
        library::PositionalArg{arg_span, {std::move(value), value_span}};
    ++count_;
  }
  std::span<library::PositionalArg> span() { return {items(), count_}; }

 private:
  library::PositionalArg* items() {
    return std::launder(reinterpret_cast<library::PositionalArg*>(storage_));
  }

  alignas(library::PositionalArg) std::byte storage_[kMax * sizeof(library::PositionalArg)];
  std::size_t count_ = 0;
};
// call_guarded for a call of positional values alone of a native function
// that takes them (PositionalValues::taken_by), given its record and span:
// the same guard, call and trace, the values given as they are, without a
// function value in between.
DiagResult<Value> call_native(Vm& vm, const library::NativeFuncData& native, Span func_span,
                              PositionalValues& values, Span call_span);
// Adds the trace point of a call of `func` at `call_span` to the errors of
// its `result`, in place: a result that holds a value is not moved.
void trace_call(Vm& vm, const Func& func, DiagResult<Value>& result, Span call_span);

// The outcomes of resolving `x.m`: a method, which takes the receiver as
// its first argument; a plain member function; or a member that is no
// function, with the message of the failed conversion.
struct Method {
  Func func;
  Value receiver;
};
struct Plain {
  Func func;
};
struct NotCallable {
  HintedString message;
};
using FieldCallee = std::variant<Method, Plain, NotCallable>;

// Resolves the callee `x.m` (a field access in code or math) on the
// evaluated receiver.
DiagResult<FieldCallee> resolve_field_callee(Vm& vm, const syntax::SyntaxNode& callee,
                                             std::string_view name, Span field_span,
                                             Value receiver, bool in_math);
// The in-place methods of arrays and dictionaries, and every other name.
enum class InPlaceMethod : std::uint8_t { None, Push, Pop, Insert, Remove };
// Whether the bytes of `name`, whose length is that of `word`, are
// `word`'s: one load of a fixed size rather than a call of memcmp.
template <std::size_t N>
bool same_bytes(std::string_view name, const char (&word)[N]) {
  return std::memcmp(name.data(), word, N - 1) == 0;
}
// Which of them `name` is. Every method call asks, so the length picks the
// candidates before any byte is compared.
inline InPlaceMethod in_place_method(std::string_view name) {
  switch (name.size()) {
    case 3: return same_bytes(name, "pop") ? InPlaceMethod::Pop : InPlaceMethod::None;
    case 4: return same_bytes(name, "push") ? InPlaceMethod::Push : InPlaceMethod::None;
    case 6:
      if (same_bytes(name, "insert")) return InPlaceMethod::Insert;
      return same_bytes(name, "remove") ? InPlaceMethod::Remove : InPlaceMethod::None;
    default: return InPlaceMethod::None;
  }
}
inline bool is_mutating_method(std::string_view name) {
  return in_place_method(name) != InPlaceMethod::None;
}

// ---- Math (math.cpp) ----------------------------------------------------------

// The rules of the math nodes; none for other kinds.
std::optional<DiagResult<Value>> eval_math_node(Vm& vm, ast::Expr expr);
// The children of a math text evaluated at run time, joined.
DiagResult<Content> eval_math_body(Vm& vm, const syntax::SyntaxNode& math);

// ---- Markup (markup.cpp) ------------------------------------------------------

// The children of a markup node still to evaluate, with whether the child
// visited last was a statement.
class MarkupCursor {
 public:
  explicit MarkupCursor(ast::Markup markup);
  // The next child viewed as an expression; spaces directly after a
  // statement and children that are no expressions are skipped.
  std::optional<ast::Expr> next();
  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

 private:
  const syntax::SyntaxNode* at_;
  const syntax::SyntaxNode* end_;
  bool after_statement_ = false;
};

DiagResult<Content> eval_markup(Vm& vm, MarkupCursor& cursor);
// eval_markup on a fresh cursor.
DiagResult<Content> eval_markup_body(Vm& vm, ast::Markup markup);
DiagResult<Value> eval_content_block(Vm& vm, ast::ContentBlock block);
// The rules of the markup nodes (text, strong, headings, links, ...); none
// for other kinds.
std::optional<DiagResult<Value>> eval_markup_node(Vm& vm, ast::Expr expr);

// ---- Content helpers (content.cpp) ---------------------------------------------

// The shared space, line break and paragraph break.
const Content& shared_space();
const Content& shared_linebreak();
const Content& shared_parbreak();
// What a value becomes when it is placed into markup.
Content display(const Value& value);
// The same for a value no one else holds: its content moves out unshared.
Content display(Value&& value);
// No pieces: the empty content; one: itself; more: a sequence.
Content sequence(std::vector<Content> pieces);
// The join of consecutive values of a sequence; content joins with content
// and with anything that displays.
utils::MessageResult<Value> join(Value lhs, Value rhs);
// Joins `value` into `output` in place, as `output = join(output, value)`;
// on failure the output is spent.
utils::MessageResult<void> join_into(Value& output, Value&& value);

// ---- Errors -------------------------------------------------------------------

// One error at the span.
inline DiagList error_at(Span span, const HintedString& message) {
  return library::error_at_span(span, message);
}
inline DiagList error_at(Span span, std::string_view message) {
  return DiagList{SourceDiagnostic::error(span, message)};
}
// The error for a construct this evaluator does not evaluate yet.
DiagList not_supported(ast::Expr expr);

}  // namespace selvo::eval
