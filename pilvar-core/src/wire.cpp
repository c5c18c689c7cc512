/*
 * Supplies the JSON reader with its error messages and a few shared checks. The reporting
 * functions all end in fail, which throws ReadError, so none of them returns and reading stops at
 * the first problem. found words the offending value for wrong_type and read_integer.
 */
#include "pilvar/core/wire.hpp"

#include <algorithm>

#include "json_text.hpp"
#include "pilvar/core/utf8.hpp"

namespace pilvar::core::wire::detail {
namespace {

// What a JSON value is, as the reader's messages name it.
std::string found(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return "boolean `" + json_text::describe(value) + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
      return "integer `" + json_text::describe(value) + "`";
    case Json::value_t::number_float:
      return "floating point `" + json_text::describe(value) + "`";
    case Json::value_t::string:
      return "string " + json_text::describe(value);
    case Json::value_t::array:
      return "sequence";
    default:
      return "map";
  }
}

std::string quoted_list(const std::string_view* names, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

}  // namespace

void fail(std::string message) { throw ReadError{std::move(message)}; }

void wrong_type(const Json& value, std::string_view expected) {
  fail("invalid type: " + found(value) + ", expected " + std::string(expected));
}

void unknown_field(std::string_view name, const std::string_view* names, std::size_t count) {
  fail("unknown field `" + std::string(name) + "`, expected one of " + quoted_list(names, count));
}

void unknown_variant(std::string_view name, const std::string_view* names, std::size_t count) {
  fail("unknown variant `" + std::string(name) + "`, expected one of " + quoted_list(names, count));
}

void missing_field(std::string_view name) { fail("missing field `" + std::string(name) + "`"); }

void too_long(std::size_t length, std::size_t fields) {
  fail("invalid length " + std::to_string(length) + ", expected at most " + std::to_string(fields) + " elements");
}

// Accepts whole numbers from 0 to max; width only names the expected type in messages. With a max
// of 255, both 256 and -1 are reported as an invalid value, while 1.0 is reported as an invalid
// type.
std::uint64_t read_integer(const Json& value, std::uint64_t max, std::string_view width) {
  // A fraction or an exponent makes a float token, even for a whole value.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= max) return number;
  } else if (!value.is_number_integer()) {
    wrong_type(value, width);
  }
  // Reached by an unsigned number above max and by a signed one. No return follows, because fail
  // throws.
  fail("invalid value: " + found(value) + ", expected " + std::string(width));
}

// The result holds key views and pointers into object, which must outlive it and stay unchanged
// meanwhile. Sorting by key makes the order independent of how the object stores its members.
std::vector<std::pair<std::string_view, const Json*>> sorted_members(const Json& object) {
  std::vector<std::pair<std::string_view, const Json*>> members;
  members.reserve(object.size());
  for (auto it = object.begin(); it != object.end(); ++it) members.emplace_back(it.key(), &it.value());
  std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return members;
}

bool valid_utf8(std::string_view text) { return utf8::is_valid(text); }

}  // namespace pilvar::core::wire::detail
