/*
 * Sorts a value given for several places at once into a form, and words the errors for dictionary
 * keys that don't fit.
 */
#include "selvo/library/layout/places_cast.hpp"

#include <string>
#include <vector>

#include "selvo/library/foundations/dict.hpp"

namespace selvo::library::places {
namespace {

}  // namespace

Form form_of(const Value& value, std::span<const std::string_view> keys,
             bool (*single)(const Value&)) {
  if (value.is(Kind::Dict)) {
    const Dict& dict = value.as_dict();
    if (dict.empty()) return Form::Empty;
    // One known key is enough to make a record, and leftover can report the others. A dictionary
    // with no known key falls through to `single`, which may still accept it as a whole.
    for (std::string_view key : keys) {
      if (dict.contains(key)) return Form::Record;
    }
  }
  return single(value) ? Form::Single : Form::Rejected;
}

HintedString unexpected_dict(const Dict& dict) {
  std::vector<Str> keys;
  keys.reserve(dict.size());
  for (const auto& [key, value] : dict) keys.push_back(key);
  return unhinted(dict::unexpected_keys(std::move(keys)).str());
}

std::optional<HintedString> leftover(const Dict& dict, std::span<const std::string_view> keys) {
  auto finished = dict::finish(dict, keys);
  if (finished.has_value()) return std::nullopt;
  return unhinted(finished.error().str());
}

}  // namespace selvo::library::places
