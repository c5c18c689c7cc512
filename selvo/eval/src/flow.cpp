// Conditionals and loops, with the guards that keep a loop from running
// forever: the constant-condition check, the iteration limit of `while`,
// and the cancellation flag.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rules.hpp"
#include "selvo/eval/cancel.hpp"
#include "selvo/eval/stack.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/int_range.hpp"
#include "selvo/library/foundations/limits.hpp"
#include "selvo/library/foundations/str.hpp"
#include "selvo/syntax/kind.hpp"
#include "selvo/utils/message_result.hpp"

namespace selvo::eval {
namespace {

using library::Array;
using library::Str;
using syntax::SyntaxKind;
using syntax::SyntaxNode;

// A `while` loop that completed this many iterations is taken to be
// infinite.
constexpr std::uint64_t kMaxIterations = 10'000;

// Joins an iteration's value into the loop's output. Strings grow the
// output's one buffer in place (doubling its room as the join of `+` does)
// without a round through the library's join; a join the library would
// refuse for its size takes the general way, which words the error.
// The callers skip none, what a body of statements gives, which joins into
// nothing: most loops are such, and the test costs less than the call.
DiagResult<void> append(Value& output, Value&& value, ast::Expr body) {
  if (output.is_str() && value.is_str()) {
    const std::string_view text = value.as_str().view();
    if (text.size() <= library::kMaxBufferBytes - std::min(output.as_str().size(),
                                                           library::kMaxBufferBytes)) {
      // The handle moves out of the output (left an empty string), so that a
      // buffer nobody else holds grows without being copied.
      Str joined = std::move(const_cast<Str&>(output.as_str()));
      joined.append(text);
      output = Value::from_str(std::move(joined));
      return {};
    }
  }
  utils::MessageResult<void> joined = join_into(output, std::move(value));
  if (!joined) return utils::unexpected(error_at(body.span(), joined.error()));
  return {};
}

// Takes a `break` or `continue` raised by the body; whether the loop ends.
bool take_event(Vm& vm) {
  if (!vm.flow) return false;
  switch (vm.flow->kind) {
    case FlowEvent::Kind::Continue: vm.flow.reset(); return false;
    case FlowEvent::Kind::Break: vm.flow.reset(); return true;
    case FlowEvent::Kind::Return: return true;
  }
  return true;
}

// Puts back the event pending before the loop, then marks a return that
// leaves it.
void finish_loop(Vm& vm, std::optional<FlowEvent> outer) {
  if (outer) vm.flow = std::move(outer);
  mark_return_conditional(vm);
}

// What a `for` loop walks over: a sequence of values made up front (arrays,
// dictionaries, strings, bytes), taken by value so that an array nobody
// else holds hands over its items without copying them.
DiagResult<std::vector<Value>> loop_items(Value iterable, ast::Pattern pattern,
                                          ast::Expr iterable_expr) {
  std::vector<Value> items;
  if (iterable.is_array()) {
    // Moves the items out when nobody else holds the array.
    Array array = std::move(iterable.as_array_mut());
    items = std::move(array.make_mut());
    return items;
  }
  if (iterable.is_dict()) {
    items.reserve(iterable.as_dict().size());
    for (const auto& [key, value] : iterable.as_dict()) {
      items.push_back(library::array::pair_into_value(Value::from_str(key), value));
    }
    return items;
  }
  if (iterable.is_str() || iterable.is_bytes()) {
    // A parenthesized pattern stands for the pattern inside it, here as in
    // every other binding.
    while (pattern.kind() == ast::Pattern::Kind::Parenthesized) {
      pattern = pattern.parenthesized()->pattern();
    }
    if (pattern.kind() == ast::Pattern::Kind::Destructuring) {
      return utils::unexpected(error_at(
          pattern.span(),
          "cannot destructure values of " + std::string(iterable.ty().long_name())));
    }
    if (iterable.is_str()) {
      Array clusters = library::str::clusters(iterable.as_str());
      items = std::move(clusters.make_mut());
      return items;
    }
    std::span<const std::uint8_t> bytes = iterable.as_bytes().as_slice();
    items.reserve(bytes.size());
    for (std::uint8_t byte : bytes) items.push_back(Value::from_int(byte));
    return items;
  }
  return utils::unexpected(error_at(
      iterable_expr.span(), "cannot loop over " + std::string(iterable.ty().long_name())));
}

// The integers of a call of `range` with arguments it takes as they are:
// one or two positional integers, and at most once each `inclusive` (a
// boolean) and `step` (a non-zero integer), for a range an array could
// hold. None for any other arguments, which the call itself then answers.
std::optional<library::IntRange> walkable_range(const Args& args) {
  std::int64_t positional[2] = {0, 0};
  std::size_t count = 0;
  std::optional<bool> inclusive;
  std::optional<std::int64_t> step;
  for (const library::Arg& arg : args.items) {
    const Value& value = arg.value.v;
    if (!arg.name) {
      if (count == 2 || !value.is_int()) return std::nullopt;
      positional[count++] = value.as_int();
    } else if (*arg.name == "inclusive" && !inclusive && value.is_bool()) {
      inclusive = value.as_bool();
    } else if (*arg.name == "step" && !step && value.is_int() && value.as_int() != 0) {
      step = value.as_int();
    } else {
      return std::nullopt;
    }
  }
  if (count == 0) return std::nullopt;
  const std::int64_t start = count == 2 ? positional[0] : 0;
  const std::int64_t end = count == 2 ? positional[1] : positional[0];
  return library::int_range(start, end, inclusive.value_or(false), step.value_or(1));
}

// What a loop walks over: its items, or the integers of a range taken one
// at a time.
struct LoopItems {
  std::vector<Value> values;
  std::optional<library::IntRange> range;

  std::uint64_t size() const { return range ? range->count : values.size(); }
  Value take(std::uint64_t index) {
    return range ? Value::from_int(range->at(index)) : std::move(values[index]);
  }
};

// Evaluates the iterable of a loop. A call of the library's `range` gives
// its integers without making the array, which the loop would only take
// apart; the call is otherwise evaluated as every call is, and one whose
// value is traced is made whole.
DiagResult<LoopItems> eval_loop_items(Vm& vm, ast::Expr expr, ast::Pattern pattern) {
  std::optional<ast::FuncCall> call = expr.to<ast::FuncCall>();
  const bool traced = vm.inspected && *vm.inspected == expr.span();
  DiagResult<Value> iterable = Value();
  if (call && !traced && !call->callee().to<ast::FieldAccess>()) {
    SELVO_TRY(PreparedCall prepared, prepare_call(vm, *call));
    if (prepared.func.native() == &library::kArrayRange) {
      if (std::optional<library::IntRange> range = walkable_range(prepared.args)) {
        return LoopItems{{}, range};
      }
    }
    iterable = call_guarded(vm, std::move(prepared.func), std::move(prepared.args), expr.span());
    settle(vm, expr.span(), iterable);
  } else {
    iterable = eval_expr(vm, expr);
  }
  if (!iterable) return utils::unexpected(std::move(iterable).error());
  SELVO_TRY(std::vector<Value> values, loop_items(std::move(iterable).value(), pattern, expr));
  return LoopItems{std::move(values), std::nullopt};
}

// The loop variable's binding when rebinding `name` would change nothing
// but its value: the last iteration bound it in the loop's scope with the
// fields every new binding has. Null otherwise.
Binding* rebindable(Vm& vm, ast::Ident name) {
  Binding* present = vm.scopes.top.get_mut(name.as_str());
  if (present == nullptr || present->span != name.span() || present->deprecation ||
      present->origin != library::BindingOrigin::Normal || present->category) {
    return nullptr;
  }
  return present;
}

// Whether evaluating the node may bind a name in the scope it runs in: a
// `let` or an import anywhere below it.
bool may_bind(const SyntaxNode& node) {
  if (node.kind() == SyntaxKind::LetBinding || node.kind() == SyntaxKind::ModuleImport) return true;
  for (const SyntaxNode& child : node.children()) {
    if (may_bind(child)) return true;
  }
  return false;
}

// A loop body that is a code block, its expressions found once for all
// iterations. A block that binds nothing needs no scope of its own: every
// name it reads is found the same in the loop's scope.
struct BodyBlock {
  CodeCursor cursor;
  bool own_scope = true;
  // The block's one expression when it has no other and is no rule: what
  // eval_code would make of it is its value (joined into nothing).
  std::optional<ast::Expr> single;
};

BodyBlock body_block(ast::CodeBlock code) {
  ast::Exprs exprs = code.body().exprs();
  BodyBlock block{CodeCursor{exprs.begin(), exprs.end()}, may_bind(code.to_untyped()),
                  std::nullopt};
  ast::Exprs::iterator first = exprs.begin();
  if (first != exprs.end() && std::next(first) == exprs.end() &&
      first->kind() != SyntaxKind::SetRule && first->kind() != SyntaxKind::ShowRule) {
    block.single = *first;
  }
  return block;
}

// The one expression of a body that opens no scope, as eval_code evaluates
// a sequence of one: its value, and the check of a pending return.
DiagResult<Value> eval_single(Vm& vm, ast::Expr expr) {
  DiagResult<Value> value = eval_expr(vm, expr);
  if (value && vm.flow) {
    bool warned = false;
    warn_discarded_content(vm, *value, warned);
  }
  return value;
}

// The body of a loop for one iteration, as eval_expr evaluates it.
DiagResult<Value> eval_body(Vm& vm, ast::Expr body, const std::optional<BodyBlock>& block) {
  if (!block) return eval_expr(vm, body);
  ++t_evaluated;
  DiagResult<Value> result = stack::maybe_grow([&] {
    if (block->own_scope) return eval_block_code(vm, block->cursor);
    // eval_code would set aside a pending event and put it back; a loop
    // takes every event of an iteration before the next one begins.
    if (block->single && !vm.flow) return eval_single(vm, *block->single);
    CodeCursor cursor = block->cursor;
    return eval_code(vm, cursor);
  });
  settle(vm, body.span(), result);
  return result;
}

}  // namespace

void mark_return_conditional(Vm& vm) {
  if (vm.flow && vm.flow->kind == FlowEvent::Kind::Return) vm.flow->conditional = true;
}

DiagResult<bool> eval_condition(Vm& vm, ast::Expr expr) {
  SELVO_TRY(Value value, eval_expr(vm, expr));
  if (value.is_bool()) return value.as_bool();
  utils::Expected<bool, HintedString> cast = library::FromValue<bool>::cast(value);
  if (!cast) return utils::unexpected(error_at(expr.span(), cast.error()));
  return *cast;
}

DiagResult<Value> eval_conditional(Vm& vm, ast::Conditional conditional) {
  // The condition and the two bodies are its first three expressions, found
  // in one pass; a missing condition or first body reads as `none`.
  std::array<std::optional<ast::Expr>, 3> parts;
  std::size_t found = 0;
  for (const SyntaxNode& child : conditional.to_untyped().children()) {
    if (std::optional<ast::Expr> expr = ast::Expr::from_untyped(child)) {
      parts[found++] = expr;
      if (found == parts.size()) break;
    }
  }
  const ast::Expr none = ast::None::placeholder();
  SELVO_TRY(bool taken, eval_condition(vm, parts[0].value_or(none)));
  DiagResult<Value> value = Value();
  if (taken) {
    value = eval_expr(vm, parts[1].value_or(none));
  } else if (parts[2]) {
    value = eval_expr(vm, *parts[2]);
  }
  if (!value) return value;
  mark_return_conditional(vm);
  return value;
}

DiagResult<Value> eval_while(Vm& vm, ast::WhileLoop loop) {
  std::optional<FlowEvent> outer = std::exchange(vm.flow, std::nullopt);
  Value output;
  const ast::Expr cond = loop.condition();
  const ast::Expr body = loop.body();
  std::uint64_t count = 0;
  while (true) {
    throw_if_cancelled();
    SELVO_TRY(bool holds, eval_condition(vm, cond));
    if (!holds) break;
    if (count == 0 && is_constant_expr(cond.to_untyped()) &&
        !contains_exit(body.to_untyped())) {
      return utils::unexpected(error_at(cond.span(), "condition is always true"));
    }
    if (count >= kMaxIterations) {
      return utils::unexpected(error_at(loop.span(), "loop seems to be infinite"));
    }
    SELVO_TRY(Value value, eval_expr(vm, body));
    if (!value.is_none()) {
      SELVO_CHECK(append(output, std::move(value), body));
    }
    if (take_event(vm)) break;
    ++count;
  }
  finish_loop(vm, std::move(outer));
  return output;
}

DiagResult<Value> eval_for(Vm& vm, ast::ForLoop loop) {
  std::optional<FlowEvent> outer = std::exchange(vm.flow, std::nullopt);
  Value output;
  const ast::Pattern pattern = loop.pattern();
  SELVO_TRY(LoopItems items, eval_loop_items(vm, loop.iterable(), pattern));
  const ast::Expr body = loop.body();
  // A variable that is a plain name takes each item in place once bound,
  // unless binding it does more than that (a traced name, the `is`
  // warning).
  std::optional<ast::Ident> plain_name;
  if (pattern.kind() == ast::Pattern::Kind::Normal) plain_name = pattern.normal()->to<ast::Ident>();
  if (plain_name && ((vm.inspected && *vm.inspected == plain_name->span()) ||
                     plain_name->as_str() == "is")) {
    plain_name.reset();
  }
  // A code block's expressions are found once for all iterations.
  std::optional<BodyBlock> block;
  if (std::optional<ast::CodeBlock> code = body.to<ast::CodeBlock>()) block = body_block(*code);
  vm.scopes.enter();
  // The plain variable's binding once made: later iterations overwrite its
  // value. The loop's scope holds nothing else and nobody shares it (the
  // body is a block with a scope of its own, and captures copy bindings),
  // so the binding stays where it is while it remains the scope's only one.
  Binding* slot = nullptr;
  const auto still_slot = [&] {
    const Scope& scope = vm.scopes.top;
    return scope.size() == 1 && &scope.begin()->second == slot;
  };
  for (std::uint64_t i = 0, n = items.size(); i < n; ++i) {
    throw_if_cancelled();
    if (slot != nullptr && still_slot()) {
      slot->value = items.take(i);
    } else if (Binding* present = plain_name ? rebindable(vm, *plain_name) : nullptr) {
      present->value = items.take(i);
      slot = present;
    } else {
      SELVO_CHECK(bind_pattern(vm, pattern, items.take(i)));
      if (plain_name) slot = rebindable(vm, *plain_name);
    }
    SELVO_TRY(Value value, eval_body(vm, body, block));
    if (!value.is_none()) {
      SELVO_CHECK(append(output, std::move(value), body));
    }
    if (take_event(vm)) break;
  }
  vm.scopes.exit();
  finish_loop(vm, std::move(outer));
  return output;
}

bool is_constant_expr(const SyntaxNode& node) {
  switch (node.kind()) {
    case SyntaxKind::Ident:
    case SyntaxKind::MathIdent: return false;
    case SyntaxKind::FieldAccess: {
      std::optional<ast::FieldAccess> access = ast::FieldAccess::from_untyped(node);
      return is_constant_expr(access->target().to_untyped());
    }
    case SyntaxKind::FuncCall: {
      std::optional<ast::FuncCall> call = ast::FuncCall::from_untyped(node);
      return is_constant_expr(call->callee().to_untyped()) &&
             is_constant_expr(call->args().to_untyped());
    }
    default: break;
  }
  for (const SyntaxNode& child : node.children()) {
    if (!is_constant_expr(child)) return false;
  }
  return true;
}

bool contains_exit(const SyntaxNode& node) {
  if (node.kind() == SyntaxKind::Break || node.kind() == SyntaxKind::Return) return true;
  for (const SyntaxNode& child : node.children()) {
    if (contains_exit(child)) return true;
  }
  return false;
}

}  // namespace selvo::eval
