/*
 * Provides the operations on dictionary values: lookup, removal, listing, filtering, mapping and
 * merging, plus the conversion of a module into a dictionary. Failures travel back in the result
 * type, as plain messages, hinted messages or diagnostics with a span. Functions that take a
 * mutable reference change the caller's dictionary, while filter and map build a new one from
 * entries that into_iter hands them to move from. For records with a fixed set of keys, call take
 * for each known key first and finish last, since finish treats whatever is left as unexpected.
 */
#include "selvo/library/foundations/dict.hpp"

#include "selvo/library/foundations/module.hpp"
#include "selvo/library/foundations/native.hpp"
#include "selvo/library/foundations/repr.hpp"
#include "selvo/library/foundations/scope.hpp"
#include "selvo/library/foundations/value_bridge.hpp"

namespace selvo::library {

CastInfo FromValue<ToDict>::info() { return CastInfo::of(Kind::Module); }

// Copies the value of each binding in the module's scope under the binding's name. Any other kind
// of value fails with an error built from info().
utils::Expected<ToDict, HintedString> FromValue<ToDict>::cast(const Value& v) {
  const Module* module = value_as_module(v);
  if (module == nullptr) return utils::unexpected(info().error(v));
  Dict out;
  for (const auto& [name, binding] : module->scope()) out.insert(name, binding.value);
  return ToDict{std::move(out)};
}

namespace dict {

SharedString missing_key(std::string_view key) {
  return SharedString("dictionary does not contain key " + string_literal(key));
}

SharedString missing_key_without_default(std::string_view key) {
  return SharedString("dictionary does not contain key " + string_literal(key) +
                      " and no default value was specified");
}

// The returned pointer is borrowed from the dictionary, so it must not be used after the entry is
// removed or the dictionary is gone.
MessageResult<const Value*> get(const Dict& dict, std::string_view key) {
  const Value* value = dict.find(key);
  if (value == nullptr) return utils::unexpected(missing_key(key));
  return value;
}

// A missing key is an error here and is not created; the hint sends the user to `insert` instead.
HintedResult<Value*> at_mut(Dict& dict, std::string_view key) {
  Value* value = dict.find_mut(key);
  if (value == nullptr) {
    return utils::unexpected(
        HintedString{missing_key(key).str(), {"use `insert` to add or update values"}});
  }
  return value;
}

// A stored value wins over the fallback, which is used only when the key is absent. The error
// mentions the missing default because it is reached only without one.
MessageResult<Value> at(const Dict& dict, std::string_view key, std::optional<Value> fallback) {
  if (const Value* value = dict.find(key)) return *value;
  if (fallback) return std::move(*fallback);
  return utils::unexpected(missing_key_without_default(key));
}

// Moves the removed value out to the caller. With a fallback, removing an absent key succeeds and
// leaves the dictionary as it was.
MessageResult<Value> remove(Dict& dict, std::string_view key, std::optional<Value> fallback) {
  if (auto removed = dict.remove(key)) return std::move(*removed);
  if (fallback) return std::move(*fallback);
  return utils::unexpected(missing_key(key));
}

// Walks the dictionary in the same order as values() and pairs(), so entry i of each result
// belongs to the same key.
Array keys(const Dict& dict) {
  std::vector<Value> out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) out.push_back(Value::from_str(key));
  return Array(std::move(out));
}

Array values(const Dict& dict) {
  std::vector<Value> out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) out.push_back(value);
  return Array(std::move(out));
}

// Each entry becomes a two-item array, key first: a dictionary holding a = 1 gives (("a", 1),).
Array pairs(const Dict& dict) {
  std::vector<Value> out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) {
    std::vector<Value> pair;
    pair.reserve(2);
    pair.push_back(Value::from_str(key));
    pair.push_back(value);
    out.push_back(Value::from_array(Array(std::move(pair))));
  }
  return Array(std::move(out));
}

std::vector<std::pair<Str, Value>> into_iter(Dict dict) {
  // Keys share their text and values their payloads, so the copies are
  // count increments.
  return std::vector<std::pair<Str, Value>>(dict.begin(), dict.end());
}

// Calls the test once per value; the key is not passed. The first failing call or non-boolean
// answer ends the whole operation, and the entries kept so far are dropped.
DiagResult<Dict> filter(Engine& engine, const Context& context, Dict dict, const Func& test) {
  Dict out;
  for (auto& [key, value] : into_iter(std::move(dict))) {
    SELVO_TRY(Value answer, test.call(engine, context, std::span(&value, 1)));
    if (!answer.is(Kind::Bool)) {
      // Reported at the span of the test function, because its answer is what has the wrong type.
      return utils::unexpected(cast_error(test.span(), FromValue<bool>::info().error(answer)));
    }
    // Moving is fine only here, after the call: the span passed to the test pointed at this value.
    if (answer.as_bool()) out.insert(std::move(key), std::move(value));
  }
  return out;
}

// Keys stay as they are and only values are replaced, so the result has the same keys as the
// input. An error from the mapper is returned at once.
DiagResult<Dict> map(Engine& engine, const Context& context, Dict dict, const Func& mapper) {
  Dict out;
  for (auto& [key, value] : into_iter(std::move(dict))) {
    SELVO_TRY(Value mapped, mapper.call(engine, context, std::span(&value, 1)));
    out.insert(std::move(key), std::move(mapped));
  }
  return out;
}

// On a shared key the value from rhs replaces the one in lhs. The two early exits avoid walking
// entries when one side is empty.
void add_assign(Dict& lhs, Dict rhs) {
  if (rhs.empty()) return;
  if (lhs.empty()) {
    lhs = std::move(rhs);
    return;
  }
  for (auto& [key, value] : into_iter(std::move(rhs))) lhs.insert(std::move(key), std::move(value));
}

Dict add(Dict lhs, Dict rhs) {
  add_assign(lhs, std::move(rhs));
  return lhs;
}

std::string repr(const Dict& dict) { return library::repr(Value::from_dict(dict)); }

Dict construct(ToDict value) { return std::move(value.dict); }

// ---- Record operations ---------------------------------------------------------------

MessageResult<Value> take(Dict& dict, std::string_view key) {
  if (auto removed = dict.remove(key)) return std::move(*removed);
  return utils::unexpected(missing_key(key));
}

// An empty dictionary means that every key was taken, which is success. Otherwise all remaining
// keys are reported in a single error.
MessageResult<void> finish(const Dict& dict, std::span<const std::string_view> expected) {
  if (dict.empty()) return {};
  std::vector<Str> left;
  left.reserve(dict.size());
  for (const auto& [key, value] : dict) left.push_back(key);
  return utils::unexpected(unexpected_keys(std::move(left), expected));
}

// Without `expected` the message ends after the offending keys; with it, the valid keys follow.
// One key "a" starts the text with the singular "unexpected key ".
SharedString unexpected_keys(std::vector<Str> keys,
                             std::optional<std::span<const std::string_view>> expected) {
  // Built by appending: g++ 12 misreports a chain of string additions at -O3.
  auto quoted = [](std::string_view key) {
    std::string out;
    out.reserve(key.size() + 2);
    out.push_back('"');
    out.append(key);
    out.push_back('"');
    return out;
  };
  std::vector<std::string> items;
  items.reserve(keys.size());
  for (const Str& key : keys) items.push_back(quoted(key));
  std::string text = keys.size() == 1 ? "unexpected key " : "unexpected keys ";
  text += join_list(items, "and");
  if (expected) {
    std::vector<std::string> valid;
    valid.reserve(expected->size());
    for (std::string_view key : *expected) valid.push_back(quoted(key));
    text += ", valid keys are ";
    text += join_list(valid, "and");
  }
  return SharedString(text);
}

}  // namespace dict
}  // namespace selvo::library
