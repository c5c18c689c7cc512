// The native functions of the types `arguments`, `function` and `type`.

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/natives.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kArgsSource = "foundations/args.cpp";
constexpr std::string_view kFuncSource = "foundations/func.cpp";
constexpr std::string_view kTypeSource = "foundations/types.cpp";

// ---- arguments ------------------------------------------------------------------------

constexpr Positional<Args> kArgsSelf{"self", ""};

DiagResult<Value> construct_arguments(Engine&, const Context&, Args& args) {
  // The call's own list, whole, with its span and its named items.
  return args_value(args.take());
}

constexpr Variadic<Value> kArgumentsParam{"arguments", "The arguments to construct."};
constexpr const ParamDecl* kArgumentsParams[] = {&kArgumentsParam.decl};

DiagResult<Value> args_len(Engine&, const Context&, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

constexpr const ParamDecl* kSelfOnly[] = {&kArgsSelf.decl};

constexpr Positional<ArgumentKey> kAtKey{"key", "The index or name of the argument to get."};
constexpr Named<Value> kAtDefault{"default", "A default value to return if the key is invalid."};
constexpr const ParamDecl* kAtParams[] = {&kArgsSelf.decl, &kAtKey.decl, &kAtDefault.decl};

DiagResult<Value> args_at(Engine&, const Context&, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_TRY(ArgumentKey key, take(args, kAtKey));
  SELVO_TRY(std::optional<Value> fallback, take(args, kAtDefault));
  SELVO_CHECK(finish_call(args));

  const Arg* found = nullptr;
  if (const auto* index = std::get_if<std::int64_t>(&key.key)) {
    std::vector<const Arg*> positional;
    for (const Arg& arg : self.items) {
      if (!arg.name) positional.push_back(&arg);
    }
    auto count = static_cast<std::int64_t>(positional.size());
    std::int64_t at = *index < 0 ? count + *index : *index;
    if (at >= 0 && at < count) found = positional[static_cast<std::size_t>(at)];
  } else {
    std::string_view name = std::get<Str>(key.key);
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
  return utils::unexpected(error_at_span(args.span, message));
}

DiagResult<Value> args_pos(Engine&, const Context&, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(self.to_pos());
}

DiagResult<Value> args_named(Engine&, const Context&, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_dict(self.to_named());
}

constexpr Positional<Func> kFilterTest{"test",
                                       "The function to apply to each value. Must return a boolean."};
constexpr const ParamDecl* kFilterParams[] = {&kArgsSelf.decl, &kFilterTest.decl};

DiagResult<Value> args_filter(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_TRY(Spanned<Func> test, take_spanned(args, kFilterTest));
  SELVO_CHECK(finish_call(args));
  std::vector<Arg> kept;
  for (const Arg& arg : self.items) {
    SELVO_TRY(Value verdict, test.v.call(engine, context, std::span(&arg.value.v, 1)));
    if (!verdict.is(Kind::Bool)) {
      return utils::unexpected(cast_error(test.span, FromValue<bool>::info().error(verdict)));
    }
    if (verdict.as_bool()) kept.push_back(arg);
  }
  return args_value(Args(Span::detached(), std::move(kept)));
}

constexpr Positional<Func> kMapMapper{"mapper", "The function to apply to each value."};
constexpr const ParamDecl* kMapParams[] = {&kArgsSelf.decl, &kMapMapper.decl};

DiagResult<Value> args_map(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Args self, take(args, kArgsSelf));
  SELVO_TRY(Func mapper, take(args, kMapMapper));
  SELVO_CHECK(finish_call(args));
  std::vector<Arg> mapped;
  mapped.reserve(self.size());
  for (const Arg& arg : self.items) {
    SELVO_TRY(Value value, mapper.call(engine, context, std::span(&arg.value.v, 1)));
    mapped.push_back(Arg{arg.span, arg.name, {std::move(value), Span::detached()}});
  }
  return args_value(Args(Span::detached(), std::move(mapped)));
}

void define_arguments_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kArgsLen, &kArgsAt, &kArgsPos, &kArgsNamed, &kArgsFilter, &kArgsMap}) {
    scope.bind_native_func(*method);
  }
}

const NativeFuncData* arguments_constructor() { return &kArgumentsConstruct; }

// ---- function -------------------------------------------------------------------------

constexpr Positional<Func> kFuncSelf{"self", ""};

constexpr Variadic<Value> kWithArguments{"arguments", "The arguments to apply to the function."};
constexpr const ParamDecl* kWithParams[] = {&kFuncSelf.decl, &kWithArguments.decl};

DiagResult<Value> func_with(Engine&, const Context&, Args& args) {
  SELVO_TRY(Func self, take(args, kFuncSelf));
  // Everything else, positional and named, is bound; the call's list is
  // left empty so that nothing is reported as unexpected.
  return func_value(Func::with_args(std::move(self), args.take()));
}

constexpr Variadic<Value> kWhereFields{"fields", "The fields to filter for."};
constexpr const ParamDecl* kWhereParams[] = {&kFuncSelf.decl, &kWhereFields.decl};

DiagResult<Value> func_where(Engine&, const Context&, Args& args) {
  SELVO_TRY(Func self, take(args, kFuncSelf));
  // Works on the live list: positional arguments stay and are reported as
  // unexpected once the selector is made.
  auto selector = self.where_(args);
  if (!selector.has_value()) return utils::unexpected(error_at_span(args.span, selector.error()));
  return std::move(selector).value();
}

void define_function_scope(Scope& scope) {
  scope.bind_native_func(kFuncWith);
  scope.bind_native_func(kFuncWhere);
}

// ---- type -------------------------------------------------------------------------------

constexpr Positional<Value> kTypeValue{"value", "The value whose type's to determine."};
constexpr const ParamDecl* kTypeParams[] = {&kTypeValue.decl};

DiagResult<Value> construct_type(Engine&, const Context&, Args& args) {
  SELVO_TRY(Value value, take(args, kTypeValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_type(type_of(value));
}

const NativeFuncData* type_constructor_record() { return &kTypeConstruct; }

}  // namespace

constinit const NativeFuncData kArgumentsConstruct{
    .call = &construct_arguments,
    .name = "arguments",
    .title = "Construct",
    .docs = "Construct spreadable arguments in place.\n\n"
            "This function behaves like `{(..args) => args}`.",
    .source_file = kArgsSource,
    .path = "Args::construct",
    .params = kArgumentsParams,
    .returns = &returns_args,
};

constinit const NativeFuncData kArgsLen{
    .call = &args_len,
    .name = "len",
    .title = "Length",
    .docs = "The number of arguments, positional or named.",
    .source_file = kArgsSource,
    .path = "Args::len",
    .params = kSelfOnly,
    .returns = &returns_int,
};

constinit const NativeFuncData kArgsAt{
    .call = &args_at,
    .name = "at",
    .title = "At",
    .docs = "Returns the positional argument at the specified index, or the named\n"
            "argument with the specified name.\n\n"
            "If the key is an integer, this is equivalent to first calling `pos` and\n"
            "then `array.at`. If it is a string, this is equivalent to first calling\n"
            "`named` and then `dictionary.at`.",
    .source_file = kArgsSource,
    .path = "Args::at",
    .params = kAtParams,
};

constinit const NativeFuncData kArgsPos{
    .call = &args_pos,
    .name = "pos",
    .title = "Positional",
    .docs = "Returns the captured positional arguments as an array.",
    .source_file = kArgsSource,
    .path = "Args::to_pos",
    .params = kSelfOnly,
    .returns = &returns_array,
};

constinit const NativeFuncData kArgsNamed{
    .call = &args_named,
    .name = "named",
    .title = "Named",
    .docs = "Returns the captured named arguments as a dictionary.",
    .source_file = kArgsSource,
    .path = "Args::to_named",
    .params = kSelfOnly,
    .returns = &returns_dict,
};

constinit const NativeFuncData kArgsFilter{
    .call = &args_filter,
    .name = "filter",
    .title = "Filter",
    .docs = "Produces a new `arguments` with only the arguments for which the value\n"
            "passes the test.",
    .source_file = kArgsSource,
    .path = "Args::filter",
    .params = kFilterParams,
    .returns = &returns_args,
};

constinit const NativeFuncData kArgsMap{
    .call = &args_map,
    .name = "map",
    .title = "Map",
    .docs = "Produces a new `arguments` by transforming each argument value with the\n"
            "given function.",
    .source_file = kArgsSource,
    .path = "Args::map",
    .params = kMapParams,
    .returns = &returns_args,
};

constinit const NativeFuncData kFuncWith{
    .call = &func_with,
    .name = "with",
    .title = "With",
    .docs = "Returns a new function that has the given arguments pre-applied.",
    .source_file = kFuncSource,
    .path = "Func::with",
    .params = kWithParams,
    .returns = &returns_func,
};

constinit const NativeFuncData kFuncWhere{
    .call = &func_where,
    .name = "where",
    .title = "Where",
    .docs = "Returns a selector that filters for elements belonging to this function\n"
            "whose fields have the values of the given arguments.",
    .source_file = kFuncSource,
    .path = "Func::where_",
    .params = kWhereParams,
    .returns = &returns_selector,
};

constinit const NativeFuncData kTypeConstruct{
    .call = &construct_type,
    .name = "type",
    .title = "Construct",
    .docs = "Determines a value's type.\n\n"
            "```example\n#type(12) \\\n#type(14.7) \\\n#type(\"hello\")\n```",
    .source_file = kTypeSource,
    .path = "Type::construct",
    .params = kTypeParams,
    .returns = &returns_type,
};

constinit const NativeTypeData kFunctionType{
    .type = [] { return Type::of(Kind::Func); },
    .docs = "A mapping from argument values to a return value.",
    .source_file = kFuncSource,
    .path = "Func",
    .define_scope = &define_function_scope,
};

constinit const NativeTypeData kArgumentsType{
    .type = [] { return Type::of(Kind::Args); },
    .docs = "Captured arguments to a function.",
    .source_file = kArgsSource,
    .path = "Args",
    .constructor = &arguments_constructor,
    .define_scope = &define_arguments_scope,
};

constinit const NativeTypeData kTypeType{
    .type = [] { return Type::of(Kind::Type); },
    .docs = "Describes a kind of value.",
    .source_file = kTypeSource,
    .path = "Type",
    .constructor = &type_constructor_record,
};

}  // namespace selvo::library
