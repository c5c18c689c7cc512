// The native functions of the types `arguments`, `function` and `type`,
// declared in tools/natives/args.txt.

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library {

#include "args_natives.inc"

namespace {

// ---- arguments ------------------------------------------------------------------------

DiagResult<Value> arguments_construct(const CallSite&, Args& args) {
  // The call's own list, whole, with its span and its named items.
  return args_value(args.take());
}

DiagResult<Value> args_len(const CallSite&, Args self) {
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

// An integer key counts the positional items alone, so named items in between do not shift it; a
// string key searches the named ones. If neither finds an item, the fallback is returned, and
// without a fallback the call fails at its own span.
DiagResult<Value> args_at(const CallSite& call, Args self, ArgumentKey key, std::optional<Value> fallback) {
  const Arg* found = nullptr;
  if (const auto* index = std::get_if<std::int64_t>(&key.key)) {
    // These pointers lead into `self.items`, which must not grow or shrink while they are in use.
    std::vector<const Arg*> positional;
    for (const Arg& arg : self.items) {
      if (!arg.name) positional.push_back(&arg);
    }
    auto count = static_cast<std::int64_t>(positional.size());
    // A negative index counts from the end. With 3 positional items, -1 becomes 2 and -3 becomes
    // 0, while -4 becomes -1 and fails the range check, leaving `found` null. The sum cannot
    // overflow, as it adds a negative number to a count that is never negative.
    std::int64_t at = *index < 0 ? count + *index : *index;
    if (at >= 0 && at < count) found = positional[static_cast<std::size_t>(at)];
  } else {
    std::string_view name = std::get<Str>(key.key);
    // Walking from the back makes the last item win when a name occurs more than once. The test
    // reads `i` before lowering it, so the body sees size - 1 down to 0 and an empty list is
    // skipped.
    for (std::size_t i = self.items.size(); i-- > 0;) {
      if (detail::has_name(self.items[i], name)) {
        found = &self.items[i];
        break;
      }
    }
  }
  if (found != nullptr) return found->value.v;
  if (fallback) return std::move(*fallback);
  SharedString message = std::holds_alternative<std::int64_t>(key.key)
                             ? no_positional_argument(std::get<std::int64_t>(key.key))
                             : no_named_argument(std::get<Str>(key.key));
  return utils::unexpected(error_at_span(call.span, message));
}

DiagResult<Value> args_pos(const CallSite&, Args self) { return Value::from_array(self.to_pos()); }

DiagResult<Value> args_named(const CallSite&, Args self) { return Value::from_dict(self.to_named()); }

// The test is given the value of an item but not its name. Kept items are copied whole, so they
// retain name, span and order. The first call that fails ends the loop with its error.
DiagResult<Value> args_filter(const CallSite& call, Args self, Spanned<Func> test) {
  std::vector<Arg> kept;
  for (const Arg& arg : self.items) {
    SELVO_TRY(Value verdict, test.v.call(call.engine, call.context, std::span(&arg.value.v, 1)));
    // There is no truthiness here: an answer that is not a boolean is an error, reported at the
    // span of the test function, which is why `test` arrives with its span.
    if (!verdict.is(Kind::Bool)) {
      return utils::unexpected(cast_error(test.span, FromValue<bool>::info().error(verdict)));
    }
    if (verdict.as_bool()) kept.push_back(arg);
  }
  return args_value(Args(Span::detached(), std::move(kept)));
}

// Names, item spans, order and number of items carry over; only the values are replaced by the
// mapper's results.
DiagResult<Value> args_map(const CallSite& call, Args self, Func mapper) {
  std::vector<Arg> mapped;
  mapped.reserve(self.size());
  for (const Arg& arg : self.items) {
    SELVO_TRY(Value value, mapper.call(call.engine, call.context, std::span(&arg.value.v, 1)));
    // The new value was computed rather than written in the source, so its own span is detached,
    // while the item keeps the span of the original argument.
    mapped.push_back(Arg{arg.span, arg.name, {std::move(value), Span::detached()}});
  }
  return args_value(Args(Span::detached(), std::move(mapped)));
}

const NativeFuncData* arguments_constructor() { return &kArgumentsConstruct; }

// ---- function -------------------------------------------------------------------------

DiagResult<Value> func_with(const CallSite&, Func self, Args& args) {
  // Everything else, positional and named, is bound; the call's list is
  // left empty so that nothing is reported as unexpected.
  return func_value(Func::with_args(std::move(self), args.take()));
}

DiagResult<Value> func_where(const CallSite& call, Func self, Args& args) {
  // Works on the live list: positional arguments stay and are reported as
  // unexpected once the selector is made.
  auto selector = self.where_(args);
  // The error of `where_` carries no position, so the span of the call is attached here.
  if (!selector.has_value()) return utils::unexpected(error_at_span(call.span, selector.error()));
  return std::move(selector).value();
}

// ---- type -------------------------------------------------------------------------------

DiagResult<Value> type_construct(const CallSite&, Value value) { return Value::from_type(type_of(value)); }

const NativeFuncData* type_constructor_record() { return &kTypeConstruct; }

}  // namespace

// `constinit` demands constant initialisers, so the type is given as a lambda that runs `Type::of`
// only when called. No `.constructor` is named, which leaves that field at its default.
constinit const NativeTypeData kFunctionType{
    .type = [] { return Type::of(Kind::Func); },
    .docs = "A mapping from argument values to a return value.",
    .source_file = "foundations/func.cpp",
    .path = "Func",
    .define_scope = &bind_function_natives,
};

constinit const NativeTypeData kArgumentsType{
    .type = [] { return Type::of(Kind::Args); },
    .docs = "Captured arguments to a function.",
    .source_file = "foundations/args.cpp",
    .path = "Args",
    .constructor = &arguments_constructor,
    .define_scope = &bind_arguments_natives,
};

constinit const NativeTypeData kTypeType{
    .type = [] { return Type::of(Kind::Type); },
    .docs = "Describes a kind of value.",
    .source_file = "foundations/types.cpp",
    .path = "Type",
    .constructor = &type_constructor_record,
};

}  // namespace selvo::library
