// The native functions of the type `dictionary`: the constructor and the
// nine methods, declared in tools/natives/dict.txt.

#include "selvo/library/foundations/dict.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/types.hpp"

namespace selvo::library {
namespace {

// A message of the method becomes an error at the call's arguments.
DiagResult<Value> placed(const CallSite& call, MessageResult<Value> result) {
  if (!result.has_value()) return utils::unexpected(error_at_span(call.span, result.error()));
  return std::move(result).value();
}

}  // namespace

#include "dict_natives.inc"

namespace {

DiagResult<Value> dict_construct(const CallSite&, ToDict value) {
  return Value::from_dict(dict::construct(std::move(value)));
}

DiagResult<Value> dict_len(const CallSite&, Dict self) {
  return Value::from_int(static_cast<std::int64_t>(self.size()));
}

DiagResult<Value> dict_at(const CallSite& call, Dict self, Str key, std::optional<Value> fallback) {
  return placed(call, dict::at(self, key, std::move(fallback)));
}

// The mutating methods work on the wrapper's own copy; only their result
// remains (the evaluator applies them to stored dictionaries itself).
DiagResult<Value> dict_insert(const CallSite&, Dict self, Str key, Value value) {
  self.insert(std::move(key), std::move(value));
  return Value();
}

DiagResult<Value> dict_remove(const CallSite& call, Dict self, Str key, std::optional<Value> fallback) {
  return placed(call, dict::remove(self, key, std::move(fallback)));
}

DiagResult<Value> dict_keys(const CallSite&, Dict self) { return Value::from_array(dict::keys(self)); }
DiagResult<Value> dict_values(const CallSite&, Dict self) { return Value::from_array(dict::values(self)); }
DiagResult<Value> dict_pairs(const CallSite&, Dict self) { return Value::from_array(dict::pairs(self)); }

DiagResult<Value> dict_filter(const CallSite& call, Dict self, Func test) {
  SELVO_TRY(Dict kept, dict::filter(call.engine, call.context, std::move(self), test));
  return Value::from_dict(std::move(kept));
}

DiagResult<Value> dict_map(const CallSite& call, Dict self, Func mapper) {
  SELVO_TRY(Dict mapped, dict::map(call.engine, call.context, std::move(self), mapper));
  return Value::from_dict(std::move(mapped));
}

const NativeFuncData* dict_constructor() { return &kDictConstruct; }

}  // namespace

constinit const NativeTypeData kDictType{
    .type = [] { return Type::of(Kind::Dict); },
    .docs = "A map from string keys to values.",
    .source_file = "foundations/dict.cpp",
    .path = "Dict",
    .constructor = &dict_constructor,
    .define_scope = &bind_dict_natives,
};

}  // namespace selvo::library
