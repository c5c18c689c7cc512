#pragma once
// The strict readers of stored values: exact JSON types, integers within
// their width, enumerations as a name or as an object of one member named
// after the value. A refusal throws StrictError, which the document readers
// turn into their message.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "pilvar/core/option_enums.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::engine::settings::strict {

using Json = nlohmann::ordered_json;

struct StrictError {
  std::string message;
};

[[noreturn]] void fail(std::string_view member, std::string_view what);

// Parses one JSON document followed only by white space, nesting at most
// ConvertOptions::kMaxJsonDepth levels; the message is the reader's own.
// With `refuse_repeated_keys`, a key given twice in the top-level object
// refuses the document; otherwise its last value counts.
selvo::utils::MessageResult<Json> parse_document(std::string_view bytes, bool refuse_repeated_keys);

bool read_bool(const Json& value, std::string_view member);
double read_number(const Json& value, std::string_view member);
std::string read_string(const Json& value, std::string_view member);
std::uint64_t read_unsigned(const Json& value, std::string_view member, std::uint64_t max);

template <class T>
T read_width(const Json& value, std::string_view member) {
  return static_cast<T>(read_unsigned(value, member, std::numeric_limits<T>::max()));
}

// An enumeration value: its name, and the member's value in the object form
// (null for the string form).
template <class E>
std::pair<E, const Json*> read_tag(const Json& value, std::string_view member) {
  const std::string* name = nullptr;
  const Json* data = nullptr;
  if (value.is_string()) {
    name = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1) {
    name = &value.begin().key();
    data = &value.begin().value();
  } else {
    fail(member, std::string("expected a value name or an object of one member, found ") + value.type_name());
  }
  for (std::size_t i = 0; i < core::VariantCount<E>::value; ++i) {
    if (to_string(static_cast<E>(i)) == *name) return {static_cast<E>(i), data};
  }
  fail(member, "unknown value \"" + *name + "\"");
}

// A value of an enumeration whose values carry nothing.
template <class E>
E read_plain(const Json& value, std::string_view member) {
  const auto [kind, data] = read_tag<E>(value, member);
  if (data && !data->is_null()) fail(member, std::string(to_string(kind)) + " carries nothing");
  return kind;
}

}  // namespace pilvar::engine::settings::strict
