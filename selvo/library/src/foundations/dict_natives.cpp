// The native functions of the type `dictionary`: the constructor and the
// nine methods, bound in the order of the `dictionary` scope.

#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

constexpr std::string_view kSource = "foundations/dict.cpp";

// A message of the method becomes an error at the call's arguments.
DiagResult<Value> placed(const Args& args, MessageResult<Value> result) {
  if (!result.has_value()) return utils::unexpected(error_at_span(args.span, result.error()));
  return std::move(result).value();
}

constexpr Positional<Dict> kSelf{"self", ""};
constexpr const ParamDecl* kSelfOnly[] = {&kSelf.decl};

constexpr Positional<ToDict> kValue{"value", "The value that should be converted to a dictionary."};
constexpr const ParamDecl* kConstructParams[] = {&kValue.decl};

DiagResult<Value> construct(Engine&, const Context&, Args& args) {
  SELVO_TRY(ToDict value, take(args, kValue));
  SELVO_CHECK(finish_call(args));
  return Value::from_dict(dict::construct(std::move(value)));
}

DiagResult<Value> len(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

constexpr Positional<Str> kAtKey{"key", "The key at which to retrieve the item."};
constexpr Named<Value> kAtDefault{"default",
                                  "A default value to return if the key is not part of the dictionary."};
constexpr const ParamDecl* kAtParams[] = {&kSelf.decl, &kAtKey.decl, &kAtDefault.decl};

DiagResult<Value> at(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_TRY(Str key, take(args, kAtKey));
  SELVO_TRY(std::optional<Value> fallback, take(args, kAtDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, dict::at(self, key, std::move(fallback)));
}

constexpr Positional<Str> kInsertKey{"key", "The key of the pair that should be inserted."};
constexpr Positional<Value> kInsertValue{"value", "The value of the pair that should be inserted."};
constexpr const ParamDecl* kInsertParams[] = {&kSelf.decl, &kInsertKey.decl, &kInsertValue.decl};

// The mutating methods work on the wrapper's own copy; only their result
// remains (the evaluator applies them to stored dictionaries itself).
DiagResult<Value> insert(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_TRY(Str key, take(args, kInsertKey));
  SELVO_TRY(Value value, take(args, kInsertValue));
  SELVO_CHECK(finish_call(args));
  self.insert(std::move(key), std::move(value));
  return Value();
}

constexpr Positional<Str> kRemoveKey{"key", "The key of the pair to remove."};
constexpr Named<Value> kRemoveDefault{"default", "A default value to return if the key does not exist."};
constexpr const ParamDecl* kRemoveParams[] = {&kSelf.decl, &kRemoveKey.decl, &kRemoveDefault.decl};

DiagResult<Value> remove(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_TRY(Str key, take(args, kRemoveKey));
  SELVO_TRY(std::optional<Value> fallback, take(args, kRemoveDefault));
  SELVO_CHECK(finish_call(args));
  return placed(args, dict::remove(self, key, std::move(fallback)));
}

template <Array (*List)(const Dict&)>
DiagResult<Value> listing(Engine&, const Context&, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_CHECK(finish_call(args));
  return Value::from_array(List(self));
}

constexpr Positional<Func> kTest{"test", "The function to apply to each value. Must return a boolean."};
constexpr const ParamDecl* kFilterParams[] = {&kSelf.decl, &kTest.decl};

DiagResult<Value> filter(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_TRY(Func test, take(args, kTest));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Dict kept, dict::filter(engine, context, std::move(self), test));
  return Value::from_dict(std::move(kept));
}

constexpr Positional<Func> kMapper{"mapper", "The function to apply to each value."};
constexpr const ParamDecl* kMapParams[] = {&kSelf.decl, &kMapper.decl};

DiagResult<Value> map(Engine& engine, const Context& context, Args& args) {
  SELVO_TRY(Dict self, take(args, kSelf));
  SELVO_TRY(Func mapper, take(args, kMapper));
  SELVO_CHECK(finish_call(args));
  SELVO_TRY(Dict mapped, dict::map(engine, context, std::move(self), mapper));
  return Value::from_dict(std::move(mapped));
}

#define SELVO_DICT_METHOD(var, fn, name_, title_, path_, docs_, params_, returns_) \
  SELVO_NATIVE_FUNC(var, fn, name_, title_, docs_, kSource, path_, params_, returns_)

SELVO_DICT_METHOD(kLen, &len, "len", "Length", "Dict::len", "The number of pairs in the dictionary.",
                  kSelfOnly, &returns_int);
SELVO_DICT_METHOD(kAt, &at, "at", "At", "Dict::at",
                  "Returns the value associated with the specified key in the dictionary.\n"
                  "May be used on the left-hand side of an assignment if the key is already\n"
                  "present in the dictionary. Returns the default value if the key is not\n"
                  "part of the dictionary or fails with an error if no default value was\n"
                  "specified. Field syntax serves when no default is needed.",
                  kAtParams, &returns_any);
SELVO_DICT_METHOD(kInsert, &insert, "insert", "Insert", "Dict::insert",
                  "Inserts a new pair into the dictionary. If the dictionary already\n"
                  "contains this key, the value is updated. To insert multiple pairs at\n"
                  "once, add another dictionary with `+=`.",
                  kInsertParams, &returns_none);
SELVO_DICT_METHOD(kRemove, &remove, "remove", "Remove", "Dict::remove",
                  "Removes a pair from the dictionary by key and return the value.", kRemoveParams,
                  &returns_any);
SELVO_DICT_METHOD(kKeys, &listing<&dict::keys>, "keys", "Keys", "Dict::keys",
                  "Returns the keys of the dictionary as an array in insertion order.", kSelfOnly,
                  &returns_array);
SELVO_DICT_METHOD(kValues, &listing<&dict::values>, "values", "Values", "Dict::values",
                  "Returns the values of the dictionary as an array in insertion order.", kSelfOnly,
                  &returns_array);
SELVO_DICT_METHOD(kPairs, &listing<&dict::pairs>, "pairs", "Pairs", "Dict::pairs",
                  "Returns the keys and values of the dictionary as an array of pairs. Each\n"
                  "pair is represented as an array of length two.",
                  kSelfOnly, &returns_array);
SELVO_DICT_METHOD(kFilter, &filter, "filter", "Filter", "Dict::filter",
                  "Produces a new dictionary with only the pairs from the original one for\n"
                  "which the given function returns `{true}`.\n\n"
                  "```example\n"
                  "#{\n"
                  "  (a: 0, b: 1, c: 2)\n"
                  "    .filter(v => v > 0)\n"
                  "}\n\n"
                  "#{\n"
                  "  (a: 0, b: 1, c: 2)\n"
                  "    .pairs()\n"
                  "    .filter(((k, v)) => k != \"b\")\n"
                  "    .to-dict()\n"
                  "}\n"
                  "```",
                  kFilterParams, &returns_dict);
SELVO_DICT_METHOD(kMap, &map, "map", "Map", "Dict::map",
                  "Produces a new dictionary in which all pairs from the original one were\n"
                  "transformed with the given function. The keys stay as they are.\n\n"
                  "```example\n"
                  "#(a: 0, b: 1).map(v => v + 1)\n"
                  "```",
                  kMapParams, &returns_dict);
SELVO_DICT_METHOD(kDictConstruct, &construct, "dictionary", "Construct", "Dict::construct",
                  "Converts a value into a dictionary.\n\n"
                  "Note that this function is only intended for conversion of a\n"
                  "dictionary-like value to a dictionary, not for creation of a dictionary\n"
                  "from individual pairs. Use the dictionary syntax `(key: value)` instead,\n"
                  "or the array's `to-dict` method for pairs.\n\n"
                  "```example\n"
                  "#dictionary(sys).at(\"version\")\n"
                  "```",
                  kConstructParams, &returns_dict);

#undef SELVO_DICT_METHOD

const NativeFuncData* dict_constructor() { return &kDictConstruct; }

void define_dict_scope(Scope& scope) {
  for (const NativeFuncData* method :
       {&kLen, &kAt, &kInsert, &kRemove, &kKeys, &kValues, &kPairs, &kFilter, &kMap}) {
    scope.bind_native_func(*method);
  }
}

}  // namespace

constinit const NativeTypeData kDictType{
    .type = [] { return Type::of(Kind::Dict); },
    .docs = "A map from string keys to values.",
    .source_file = kSource,
    .path = "Dict",
    .constructor = &dict_constructor,
    .define_scope = &define_dict_scope,
};

}  // namespace selvo::library
