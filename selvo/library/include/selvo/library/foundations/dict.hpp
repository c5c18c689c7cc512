#pragma once
// Dictionaries of the language (type `dictionary`): string keys mapped to
// values in insertion order. Inserting a present key keeps its position;
// removing a key closes the gap. Also the record operations with which casts
// read structured settings given as dictionaries (`take`, `finish`,
// `unexpected_keys`).
//
// Operations that know no location fail with a message; the native methods
// (dict_natives.cpp) place it at the call's arguments.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selvo/library/diag.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/cast.hpp"
#include "selvo/library/foundations/func.hpp"
#include "selvo/library/foundations/value.hpp"

namespace selvo::library {

struct Context;
struct Engine;
struct NativeTypeData;

// The constructor's argument: the bindings of a module as pairs.
struct ToDict {
  Dict dict;
};

SELVO_DECLARE_FROM_VALUE(ToDict);

namespace dict {

// "dictionary does not contain key " and the key's string representation.
SharedString missing_key(std::string_view key);
// The same, then " and no default value was specified".
SharedString missing_key_without_default(std::string_view key);

// The stored value, not copied.
MessageResult<const Value*> get(const Dict& dict, std::string_view key);
// The stored value for assignment (storage made unique first); never adds
// a key: an absent one gives the missing-key message with the hint to use
// `insert`.
HintedResult<Value*> at_mut(Dict& dict, std::string_view key);

MessageResult<Value> at(const Dict& dict, std::string_view key, std::optional<Value> fallback);
MessageResult<Value> remove(Dict& dict, std::string_view key, std::optional<Value> fallback);
Array keys(const Dict& dict);
Array values(const Dict& dict);
Array pairs(const Dict& dict);
// The pairs in order, the dictionary given up.
std::vector<std::pair<Str, Value>> into_iter(Dict dict);
DiagResult<Dict> filter(Engine& engine, const Context& context, Dict dict, const Func& test);
DiagResult<Dict> map(Engine& engine, const Context& context, Dict dict, const Func& mapper);

// Merges `rhs` into `lhs`: new keys are appended in `rhs`'s order, present
// keys take `rhs`'s value in place.
void add_assign(Dict& lhs, Dict rhs);
Dict add(Dict lhs, Dict rhs);
std::string repr(const Dict& dict);

Dict construct(ToDict value);

// ---- Record operations ---------------------------------------------------------------

// Removes a field and hands over its value; an absent key changes nothing.
MessageResult<Value> take(Dict& dict, std::string_view key);
// Succeeds when every field was taken; otherwise names the keys left.
MessageResult<void> finish(const Dict& dict, std::span<const std::string_view> expected);
// "unexpected key(s) ..." with the keys quoted as they are, joined by the
// list rule, then ", valid keys are ..." when the expected keys are known.
SharedString unexpected_keys(std::vector<Str> keys,
                             std::optional<std::span<const std::string_view>> expected = std::nullopt);

}  // namespace dict

// The type record's native part: the constructor `dictionary` and the methods.
extern const NativeTypeData kDictType;

}  // namespace selvo::library
