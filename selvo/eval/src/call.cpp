// Function and method calls, argument lists, the stack guard, and the
// in-place methods of arrays and dictionaries.

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "rules.hpp"
#include "selvo/eval/stack.hpp"
#include "selvo/library/foundations/array.hpp"
#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/types.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::eval {
namespace {

using library::Arg;
using library::SharedString;
using library::Spanned;
using library::Str;

std::string no_such_method(const Value& receiver, std::string_view name) {
  return "type " + std::string(receiver.ty().long_name()) + " has no method `" +
         std::string(name) + "`";
}

utils::Expected<Func, HintedString> to_func(const Value& value) {
  return library::FromValue<Func>::cast(value);
}

// A method binding of a type's or element's scope, with the warning of a
// deprecated one; null when the scope lacks the name.
const Binding* scoped_method(Vm& vm, const Scope& scope, std::string_view name,
                             Span field_span) {
  const Binding* binding = scope.get(name);
  if (binding != nullptr && binding->deprecation) {
    library::SpanWarningSink(vm.engine.sink, field_span).emit(binding->deprecation->to_hinted());
  }
  return binding;
}

// The method `name` of the receiver's type where resolve_field_callee
// would take it as it is: a function whose binding warns of nothing, in a
// machine that traces nothing. Null otherwise, and the call resolves its
// callee the general way.
const Func* type_method(const Vm& vm, const Value& receiver, std::string_view name) {
  if (vm.inspected) return nullptr;
  const Binding* binding = library::type_scope(receiver.ty()).get(name);
  if (binding == nullptr || binding->deprecation) return nullptr;
  return library::value_as_func(binding->value);
}

// The error of `x.m(..)` when `x` has no method `m`: worded from what the
// field read finds.
DiagList no_method_error(const Value& receiver, const syntax::SyntaxNode& callee,
                         std::string_view name, bool in_math) {
  library::DiscardWarnings discard;
  library::MessageResult<Value> member = field_by_name(receiver, name, discard);
  const bool content = receiver.is_content();
  const std::string owner = content ? "element" : "type";
  const std::string owner_name = content ? std::string(receiver.as_content().elem().name())
                                         : std::string(receiver.ty().long_name());
  if (!member) {
    return error_at(callee.span(),
                    owner + " " + owner_name + " has no method `" + std::string(name) + "`");
  }
  HintedString message;
  if (receiver.is_dict()) {
    message.message = "cannot directly call dictionary keys as functions";
  } else if (receiver.is_args()) {
    message.message = "cannot directly call named argument fields as functions";
  } else {
    message.message = "`" + std::string(name) + "` is not a valid method for " + owner + " `" +
                      owner_name + "`";
  }
  const std::string text = callee.full_text();
  if (to_func(*member)) {
    message.hints.push_back(std::string("to call the stored function, ") +
                            (in_math ? "use code mode and " : "") +
                            "wrap the field access in parentheses: `" + (in_math ? "#" : "") +
                            "(" + text + ")(..)`");
  } else if (in_math) {
    message.hints.push_back("try adding a space before the parentheses");
  } else {
    const char* what = receiver.is_dict() ? "key" : receiver.is_args() ? "argument" : "field";
    message.hints.push_back("to access the `" + std::string(name) + "` " + what +
                            ", remove the function arguments: `" + text + "`");
  }
  if (receiver.is_dict()) {
    message.hints.push_back(
        "dictionary keys cannot be used with method syntax as keys could conflict with built-in "
        "method names");
  } else if (receiver.is_args()) {
    message.hints.push_back(
        "named arguments cannot be used with method syntax as argument names could conflict "
        "with built-in method names");
  }
  return error_at(callee.span(), message);
}

void spread_into(library::ArgList& items, Value value, Span span) {
  if (value.is_array()) {
    library::Array& array = value.as_array_mut();
    items.reserve_more(array.size());
    // An array made for the call (a join, a map) hands its items over;
    // one also held elsewhere is copied item by item.
    if (array.empty()) return;
    if (array.is_unique()) {
      for (Value& item : array.make_mut()) items.push_back(Arg{span, std::nullopt, {std::move(item), span}});
    } else {
      for (const Value& item : array) items.push_back(Arg{span, std::nullopt, {item, span}});
    }
  } else if (value.is_dict()) {
    items.reserve_more(value.as_dict().size());
    for (const auto& [key, item] : value.as_dict()) items.push_back(Arg{span, key, {item, span}});
  } else {
    items.reserve_more(value.as_args().items.size());
    for (const Arg& item : value.as_args().items) items.push_back(item);
  }
}

// Evaluates one argument of a list into `items`: a positional or named
// value, or the items a spread value gives.
DiagResult<void> eval_arg(Vm& vm, const ast::Arg& item, library::ArgList& items) {
  if (const auto* expr = std::get_if<ast::Expr>(&item)) {
    SELVO_TRY(Value value, eval_expr(vm, *expr));
    items.push_back(Arg{expr->span(), std::nullopt, {std::move(value), expr->span()}});
  } else if (const auto* named = std::get_if<ast::Named>(&item)) {
    ast::Expr expr = named->expr();
    SELVO_TRY(Value value, eval_expr(vm, expr));
    items.push_back(Arg{named->span(), Str(named->name().get()),
                        {std::move(value), expr.span()}});
  } else {
    const ast::Spread& spread = std::get<ast::Spread>(item);
    SELVO_TRY(Value value, eval_expr(vm, spread.expr()));
    if (value.is_none()) return {};
    if (!value.is_array() && !value.is_dict() && !value.is_args()) {
      return utils::unexpected(error_at(
          spread.span(), "cannot spread " + std::string(value.ty().long_name())));
    }
    spread_into(items, std::move(value), spread.span());
  }
  return {};
}

// Whether the arguments are positional values alone, at most `room` of
// them: judged by the kinds of the list's children, as `Args::items` tells
// its items apart, without making their views.
bool positional_alone(ast::Args args, std::size_t room) {
  std::size_t count = 0;
  for (const syntax::SyntaxNode& child : args.to_untyped().children()) {
    const syntax::SyntaxKind kind = child.kind();
    if (ast::is_expr_kind(kind)) {
      if (++count > room) return false;
    } else if (kind == syntax::SyntaxKind::Named || kind == syntax::SyntaxKind::Spread) {
      return false;
    }
  }
  return true;
}

// Evaluates, in order, the arguments that positional_alone accepted,
// handing each value (to be moved from where it lies) and its span to
// `put`.
template <class Put>
DiagResult<void> eval_each_positional(Vm& vm, ast::Args args, Put&& put) {
  for (const syntax::SyntaxNode& child : args.to_untyped().children()) {
    if (!ast::is_expr_kind(child.kind())) continue;
    const ast::Expr expr = *ast::Expr::from_untyped(child);
    DiagResult<Value> value = eval_expr(vm, expr);
    if (!value) return utils::unexpected(std::move(value).error());
    put(std::move(*value), expr.span());
  }
  return {};
}

// Evaluates arguments that positional_alone accepted into `values`, after
// those already there.
DiagResult<void> eval_positional(Vm& vm, ast::Args args, PositionalValues& values) {
  return eval_each_positional(vm, args, [&](Value&& value, Span span) {
    values.push(span, std::move(value), span);
  });
}

// Calls `func`, which PositionalValues takes, with the written arguments,
// which positional_alone accepted, evaluated as positional values after
// `receiver` (a method's, moved from) when there is one.
DiagResult<Value> call_with_positional(Vm& vm, const Func& func, ast::Args written, Span span,
                                       Value* receiver, Span receiver_span) {
  PositionalValues values;
  // Where the general way inserts the receiver into the call's list.
  if (receiver != nullptr) values.push(span, std::move(*receiver), receiver_span);
  SELVO_CHECK(eval_positional(vm, written, values));
  return call_native(vm, *func.native(), func.span(), values, span);
}

// The arguments of an in-place method. A list of at most two positional
// values (what `push` and `insert` take) is kept as those values, without
// an argument list; any other list is evaluated as every call's is.
struct MethodArgs {
  static constexpr std::size_t kInline = 2;

  std::array<Spanned<Value>, kInline> positional;
  std::size_t count = 0;
  std::optional<Args> list;

  // The general list, as `eval_args` gives it.
  Args into_args(Span span) && {
    if (list) {
      list->span = span;
      return std::move(*list);
    }
    library::ArgList items;
    items.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      const Span at = positional[i].span;
      items.push_back(Arg{at, std::nullopt, std::move(positional[i])});
    }
    return Args(span, std::move(items));
  }
};

DiagResult<void> eval_method_args(Vm& vm, ast::Args args, MethodArgs& out) {
  if (positional_alone(args, MethodArgs::kInline)) {
    return eval_each_positional(vm, args, [&](Value&& value, Span span) {
      out.positional[out.count++] = Spanned<Value>{std::move(value), span};
    });
  }
  SELVO_TRY(Args list, eval_args(vm, args));
  out.list = std::move(list);
  return {};
}

// The two changes both ways of running `push` and `insert` share: the
// value goes in and the place's nesting depth follows it.
void push_onto(Value& place, Value value) {
  place.raise_depth(value.depth());
  place.as_array_mut().push_back(std::move(value));
}

void insert_into(Value& place, Str key, Value value) {
  place.raise_depth(value.depth());
  place.as_dict_mut().insert(std::move(key), std::move(value));
}

// `push` onto an array and `insert` into a dictionary with their positional
// arguments alone: the value goes in without an argument list, the errors
// and the depth are those of the general way. None when the call is another.
std::optional<DiagResult<Value>> mutate_inline(Value& place, InPlaceMethod method,
                                               MethodArgs& args) {
  if (args.list) return std::nullopt;
  if (place.is_array() && method == InPlaceMethod::Push && args.count == 1) {
    push_onto(place, std::move(args.positional[0].v));
    return DiagResult<Value>(Value());
  }
  if (place.is_dict() && method == InPlaceMethod::Insert && args.count == 2) {
    DiagResult<Str> key = library::detail::cast_at<Str>(std::move(args.positional[0]));
    if (!key) return DiagResult<Value>(utils::unexpected(std::move(key).error()));
    insert_into(place, std::move(key).value(), std::move(args.positional[1].v));
    return DiagResult<Value>(Value());
  }
  return std::nullopt;
}

// Runs the mutating method `name` on the value where it is stored.
DiagResult<Value> mutate_in_place(Value& place, std::string_view name, InPlaceMethod method,
                                  Args args, Span span) {
  Value result;
  if (place.is_array()) {
    library::Array& array = place.as_array_mut();
    if (method == InPlaceMethod::Push) {
      SELVO_TRY(Value value, args.expect<Value>("value"));
      push_onto(place, std::move(value));
    } else if (method == InPlaceMethod::Pop) {
      library::MessageResult<Value> popped = library::array::pop(array);
      if (!popped) return utils::unexpected(error_at(span, popped.error().view()));
      result = std::move(popped).value();
    } else if (method == InPlaceMethod::Insert) {
      SELVO_TRY(std::int64_t index, args.expect<std::int64_t>("index"));
      SELVO_TRY(Value value, args.expect<Value>("value"));
      const std::uint32_t depth = value.depth();
      library::MessageResult<void> inserted =
          library::array::insert(array, index, std::move(value));
      if (inserted) place.raise_depth(depth);
      if (!inserted) return utils::unexpected(error_at(span, inserted.error().view()));
    } else if (method == InPlaceMethod::Remove) {
      SELVO_TRY(std::int64_t index, args.expect<std::int64_t>("index"));
      SELVO_TRY(std::optional<Value> fallback, args.named<Value>("default"));
      library::MessageResult<Value> removed =
          library::array::remove(array, index, std::move(fallback));
      if (!removed) return utils::unexpected(error_at(span, removed.error().view()));
      result = std::move(removed).value();
    } else {
      return utils::unexpected(error_at(span, no_such_method(place, name)));
    }
  } else if (place.is_dict() && method == InPlaceMethod::Insert) {
    SELVO_TRY(Str key, args.expect<Str>("key"));
    SELVO_TRY(Value value, args.expect<Value>("value"));
    insert_into(place, std::move(key), std::move(value));
  } else if (place.is_dict() && method == InPlaceMethod::Remove) {
    SELVO_TRY(Str key, args.expect<Str>("key"));
    SELVO_TRY(std::optional<Value> fallback, args.named<Value>("default"));
    library::MessageResult<Value> removed =
        library::dict::remove(place.as_dict_mut(), key.view(), std::move(fallback));
    if (!removed) return utils::unexpected(error_at(span, removed.error().view()));
    result = std::move(removed).value();
  } else {
    return utils::unexpected(error_at(span, no_such_method(place, name)));
  }
  // The change stays even when an argument is left over.
  SELVO_CHECK(std::move(args).finish());
  return result;
}

DiagResult<Value> call_field(Vm& vm, ast::FuncCall call, ast::FieldAccess callee) {
  const Span span = call.span();
  ast::Ident field = callee.field();
  const std::string_view name = field.as_str();
  const ast::Expr target_expr = callee.target();
  std::optional<Args> args;
  Value receiver;
  if (const InPlaceMethod method = in_place_method(name); method != InPlaceMethod::None) {
    // Arguments first: the receiver is reached as a place afterwards.
    MethodArgs evaluated;
    SELVO_CHECK(eval_method_args(vm, call.args(), evaluated));
    vm.place_path.clear();
    SELVO_TRY(Value* place, access(vm, target_expr));
    Value& target = *place;
    const bool dict_method = method == InPlaceMethod::Insert || method == InPlaceMethod::Remove;
    if (target.is_array() || (target.is_dict() && dict_method)) {
      std::optional<DiagResult<Value>> inline_result = mutate_inline(target, method, evaluated);
      DiagResult<Value> result =
          inline_result ? std::move(*inline_result)
                        : mutate_in_place(target, name, method,
                                          std::move(evaluated).into_args(span), span);
      if (result) {
        DiagResult<void> noted = note_write(vm, target.depth(), span);
        if (noted) noted = check_depth(target, span);
        if (!noted) return utils::unexpected(std::move(noted).error());
      }
      return library::with_trace(
          std::move(result), vm.engine.world,
          [name] { return library::TracePoint::call(SharedString(name)); }, span);
    }
    receiver = target;
    args = std::move(evaluated).into_args(span);
  } else {
    SELVO_TRY(Value evaluated, eval_expr(vm, target_expr));
    receiver = std::move(evaluated);
  }
  const Span receiver_span = target_expr.span();
  const ast::Args written = call.args();
  if (const Func* found = args ? nullptr : type_method(vm, receiver, name);
      found != nullptr && PositionalValues::taken_by(*found) &&
      positional_alone(written, PositionalValues::kMax - 1)) {
    return call_with_positional(vm, *found, written, span, &receiver, receiver_span);
  }
  SELVO_TRY(FieldCallee resolved,
      resolve_field_callee(vm, callee.to_untyped(), name, field.span(), std::move(receiver), false));
  if (auto* failed = std::get_if<NotCallable>(&resolved)) {
    return utils::unexpected(error_at(callee.span(), failed->message));
  }
  auto* method = std::get_if<Method>(&resolved);
  Func& func = method != nullptr ? method->func : std::get<Plain>(resolved).func;
  const std::size_t receivers = method != nullptr ? 1 : 0;
  if (!args && PositionalValues::taken_by(func) &&
      positional_alone(written, PositionalValues::kMax - receivers)) {
    return call_with_positional(vm, std::move(func), written, span,
                                method != nullptr ? &method->receiver : nullptr, receiver_span);
  }
  if (!args) {
    SELVO_TRY(Args evaluated, eval_args(vm, written));
    evaluated.span = span;
    args = std::move(evaluated);
  }
  if (method != nullptr) args->insert(0, receiver_span, std::move(method->receiver));
  return call_guarded(vm, std::move(func), std::move(*args), span);
}

}  // namespace

DiagResult<FieldCallee> resolve_field_callee(Vm& vm, const syntax::SyntaxNode& callee,
                                             std::string_view name, Span field_span,
                                             Value receiver, bool in_math) {
  // Methods are read where their scope keeps them; a member of a module,
  // function, type or symbol is a value of its own.
  const Binding* binding = scoped_method(vm, library::type_scope(receiver.ty()), name, field_span);
  if (binding == nullptr && receiver.is_content()) {
    binding = scoped_method(vm, receiver.as_content().elem().scope(), name, field_span);
  }
  const bool method = binding != nullptr;
  std::optional<Value> member;
  if (!method) {
    switch (receiver.kind()) {
      case Kind::Symbol:
      case Kind::Func:
      case Kind::Type:
      case Kind::Module: {
        library::SpanWarningSink sink(vm.engine.sink, field_span);
        library::MessageResult<Value> read = field_by_name(receiver, name, sink);
        if (!read) return utils::unexpected(error_at(field_span, read.error().view()));
        member = std::move(read).value();
        break;
      }
      default: return utils::unexpected(no_method_error(receiver, callee, name, in_math));
    }
  }
  const Value& found = method ? binding->value : *member;
  if (vm.inspected && *vm.inspected == callee.span()) vm.trace(found);
  if (const Func* direct = library::value_as_func(found)) {
    if (method) return FieldCallee(Method{*direct, std::move(receiver)});
    return FieldCallee(Plain{*direct});
  }
  utils::Expected<Func, HintedString> func = to_func(found);
  if (!func) return FieldCallee(NotCallable{std::move(func).error()});
  if (method) return FieldCallee(Method{std::move(func).value(), std::move(receiver)});
  return FieldCallee(Plain{std::move(func).value()});
}

DiagResult<Args> eval_args(Vm& vm, ast::Args args) {
  library::ArgList items;
  // The children (arguments, commas, parentheses) bound the count of all
  // but spread arguments, so that a short list is allocated once.
  items.reserve(args.to_untyped().children().size());
  for (const ast::Arg& item : args.items()) {
    SELVO_CHECK(eval_arg(vm, item, items));
  }
  return Args(Span::detached(), std::move(items));
}

namespace {

// trace_call for a function known by its name (none for an unnamed one).
void trace_named_call(Vm& vm, std::optional<std::string_view> name, DiagResult<Value>& result,
                      Span call_span) {
  if (result) return;
  result = library::with_trace(
      std::move(result), vm.engine.world,
      [name] {
        return library::TracePoint::call(name ? std::optional<SharedString>(SharedString(*name))
                                              : std::nullopt);
      },
      call_span);
}

// What every call of the evaluator does around `call()`: the function takes
// the call's span when it has none, the stack makes room for walking the
// function and the arguments `items` (memoised calls hash them, natives
// walk them), and a failure gets the call's trace point.
template <class Items, class Call>
DiagResult<Value> guarded(Vm& vm, Func& func, const Items& items, Span call_span, Call&& call) {
  if (func.span().is_detached()) func = std::move(func).spanned(call_span);
  std::uint32_t depth = library::nesting_depth(func);
  for (const auto& item : items) depth = std::max(depth, item.value.v.depth());
  return with_room_to_walk(depth, [&]() -> DiagResult<Value> {
    DiagResult<Value> result = call();
    trace_call(vm, func, result, call_span);
    return result;
  });
}

}  // namespace

DiagResult<Value> call_guarded(Vm& vm, Func func, Args args, Span call_span) {
  return guarded(vm, func, args.items, call_span, [&] {
    if (args.span.is_detached()) args.span = func.span();
    return func.call_impl(vm.engine, *vm.context, std::move(args));
  });
}

bool PositionalValues::taken_by(const Func& func) {
  const library::NativeFuncData* data = func.native();
  return data != nullptr && data->call_positional != nullptr;
}

DiagResult<Value> call_native(Vm& vm, const library::NativeFuncData& native, Span func_span,
                              PositionalValues& values, Span call_span) {
  // As guarded does for every function: one without a span takes the
  // call's, and the stack makes room for walking the values (a native
  // function holds none of its own).
  if (func_span.is_detached()) func_span = call_span;
  const std::span<library::PositionalArg> items = values.span();
  std::uint32_t depth = 0;
  for (const library::PositionalArg& item : items) depth = std::max(depth, item.value.v.depth());
  return with_room_to_walk(depth, [&]() -> DiagResult<Value> {
    // As a list without a span of its own takes the function's.
    const Span args_span = call_span.is_detached() ? func_span : call_span;
    DiagResult<Value> result = library::call_native_positional(
        native, func_span, vm.engine, *vm.context, library::PositionalArgs(args_span, items));
    trace_named_call(vm, native.name, result, call_span);
    return result;
  });
}

void trace_call(Vm& vm, const Func& func, DiagResult<Value>& result, Span call_span) {
  if (result) return;
  trace_named_call(vm, func.name(), result, call_span);
}

DiagResult<void> check_call_depth(Vm& vm, Span span) {
  if (vm.within_call_depth) return {};
  if (vm.engine.route.within(library::Route::kMaxCallDepth)) {
    vm.within_call_depth = true;
    return {};
  }
  return utils::unexpected(error_at(span, "maximum function call depth exceeded"));
}

DiagResult<Func> callee_as_func(const Vm& vm, ast::Expr callee, const Value& value) {
  // A function, or a type that has a constructor (`str(i)`), as the cast
  // gives them, without its result in between.
  if (const Func* direct = library::value_as_func(value)) return *direct;
  if (value.is(Kind::Type)) {
    if (const library::NativeFuncData* constructor = library::constructor_of(value.as_type())) {
      return Func(*constructor);
    }
  }
  utils::Expected<Func, HintedString> func = to_func(value);
  if (!func) {
    return utils::unexpected(
        error_at(callee.span(), hint_if_shadowed_std(vm, callee, std::move(func).error())));
  }
  return std::move(func).value();
}

namespace {

// The callee of a call whose callee is no field access, which must be a
// function.
DiagResult<Func> callee_func(Vm& vm, ast::Expr callee) {
  SELVO_TRY(Value value, eval_expr(vm, callee));
  return callee_as_func(vm, callee, value);
}

DiagResult<PreparedCall> with_args(Vm& vm, ast::FuncCall call, Func func) {
  SELVO_TRY(Args args, eval_args(vm, call.args()));
  args.span = call.span();
  return PreparedCall{std::move(func), std::move(args)};
}

}  // namespace

DiagResult<PreparedCall> prepare_call(Vm& vm, ast::FuncCall call) {
  SELVO_CHECK(check_call_depth(vm, call.span()));
  SELVO_TRY(Func func, callee_func(vm, call.callee()));
  return with_args(vm, call, std::move(func));
}

DiagResult<Value> eval_call(Vm& vm, ast::FuncCall call) {
  const Span span = call.span();
  SELVO_CHECK(check_call_depth(vm, span));
  ast::Expr callee = call.callee();
  if (std::optional<ast::FieldAccess> field = callee.to<ast::FieldAccess>()) {
    return call_field(vm, call, *field);
  }
  SELVO_TRY(Value value, eval_expr(vm, callee));
  if (const Func* called = library::value_as_func(value)) {
    // Called where it lies: the function is not copied out of the value.
    if (std::optional<DiagResult<Value>> direct =
            call_closure_in_place(vm, *called, call.args(), span)) {
      return std::move(*direct);
    }
  }
  SELVO_TRY(Func func, callee_as_func(vm, callee, value));
  if (const ast::Args written = call.args();
      PositionalValues::taken_by(func) && positional_alone(written, PositionalValues::kMax)) {
    return call_with_positional(vm, std::move(func), written, span, nullptr, span);
  }
  SELVO_TRY(PreparedCall prepared, with_args(vm, call, std::move(func)));
  return call_guarded(vm, std::move(prepared.func), std::move(prepared.args), span);
}

}  // namespace selvo::eval
