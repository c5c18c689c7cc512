#pragma once
// The JSON form of every value that crosses to the page, written and read
// through one codec. Each published type has a `Shape` generated from its
// declaration (tools/shapes/*.txt, apps/desktop/tools/gen_bindings.py): its
// member names in declared order and the C++ members they travel in, or its
// variant spellings. The codec walks those tables, so no type has JSON code
// of its own.
//
// Writing: a record is an object with every member present in declared
// order (null for an empty optional); a variant without data is its
// spelling; a variant with data is a one-member object holding the data, or,
// for a tagged type, the tag member beside the data's members. A float that
// is not finite is written as null.
//
// Reading is strict: only the JSON kind a member is declared with, integers
// only as integer tokens within their width, every unknown member named with
// the accepted names listed (a record declared to ignore them skips them), the array form of a record, an enumeration as
// its spelling or a one-member object ({"A4": null} for a unit variant).
// Object members are visited in ascending byte order of their names, so the
// failure reported among several is the same whatever the sender's order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "selvo/utils/message_result.hpp"

namespace pilvar::core::wire {

using Json = nlohmann::ordered_json;

// The generated table of one published type. Records hold `kFields` (the
// published names) and `visit(self, f)`, which calls `f(index, member)` per
// field; `kDefault` says whether a missing member reads from the type's
// default value, `kFieldDefault` the same per field. Enumerations hold
// `kNames` (the spellings in declared order) and how their data is kept.
template <class T>
struct Shape;

enum class ShapeKind : std::uint8_t {
  Record,
  // A plain C++ enumeration; `kValues` holds its enumerators in order.
  Enum,
  // A struct whose `kind` member picks the variant and whose other members
  // hold its data; `visit_data(self, kind, f)` calls `f(name, member)` over
  // the variant's data members, and `kData` says per variant whether it has
  // none, one unnamed value or named fields.
  KindRecord,
  // A struct whose `value` member is a std::variant of one struct per
  // variant; `visit_alternative(alternative, f)` calls `f(name, member)`.
  Variant,
  // A type with no data: written as null and read only from null.
  Unit,
};

enum class Data : std::uint8_t { None, One, Fields };

// A published optional member that its C++ type does not hold yet: always
// written as null, and read only as null.
struct Unheld {};
inline constexpr Unheld kUnheld{};

// A failure of reading, carrying the reader's message.
struct ReadError {
  std::string message;
};

namespace detail {

[[noreturn]] void fail(std::string message);
[[noreturn]] void wrong_type(const Json& found, std::string_view expected);
[[noreturn]] void unknown_field(std::string_view name, const std::string_view* names, std::size_t count);
[[noreturn]] void unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
[[noreturn]] void missing_field(std::string_view name);
[[noreturn]] void too_long(std::size_t length, std::size_t fields);
std::uint64_t read_integer(const Json& value, std::uint64_t max, std::string_view width);
// The members of an object in ascending byte order of their names.
std::vector<std::pair<std::string_view, const Json*>> sorted_members(const Json& object);
bool valid_utf8(std::string_view text);

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};

// The position of `value` among the enumerators of a shape, in declared order.
template <class Values, class V>
constexpr std::size_t index_of(const Values& values, const V& value) {
  std::size_t i = 0;
  while (i < values.size() && values[i] != value) ++i;
  return i;
}

// A value to read into. A type kept in a std::variant starts as its first
// alternative: its default constructor may be unusable where it is declared.
template <class T>
T blank() {
  if constexpr (requires { Shape<T>::kKind; }) {
    if constexpr (Shape<T>::kKind == ShapeKind::Variant) {
      return T{std::variant_alternative_t<0, decltype(T::value)>{}};
    } else {
      return T{};
    }
  } else {
    return T{};
  }
}

}  // namespace detail

template <class T>
Json write(const T& value);
template <class T>
void read_into(const Json& json, T& out);

namespace detail {

template <class T>
Json write_fields_of(const T& self, Json out) {
  Shape<T>::visit(self, [&](std::size_t index, const auto& member) {
    out[std::string(Shape<T>::kFields[index])] = write(member);
  });
  return out;
}

template <class Self, class Visit>
Json write_data(std::string_view name, Data data, std::string_view tag, const Self& self, Visit visit) {
  if (!tag.empty()) {
    Json out = Json::object();
    out[std::string(tag)] = name;
    visit(self, [&](std::string_view field, const auto& member) { out[std::string(field)] = write(member); });
    return out;
  }
  if (data == Data::None) return Json(name);
  Json inner = data == Data::One ? Json() : Json::object();
  visit(self, [&](std::string_view field, const auto& member) {
    if (data == Data::One) {
      inner = write(member);
    } else {
      inner[std::string(field)] = write(member);
    }
  });
  Json out = Json::object();
  out[std::string(name)] = std::move(inner);
  return out;
}

// Reads the named fields of a variant's data: unknown members are skipped,
// the first missing one in declared order is named.
template <class Self, class Visit>
void read_variant_fields(const Json& object, Self& self, Visit visit, std::string_view skip = {}) {
  visit(self, [&](std::string_view field, auto& member) {
    if (field == skip) return;
    const auto found = object.find(std::string(field));
    if (found == object.end()) missing_field(field);
    read_into(*found, member);
  });
}

template <class T>
void read_record(const Json& json, T& out) {
  using S = Shape<T>;
  constexpr std::size_t count = S::kFields.size();
  std::array<bool, count> seen{};
  if (json.is_array()) {
    if (json.size() > count) too_long(json.size(), count);
    S::visit(out, [&](std::size_t index, auto& member) {
      if (index < json.size()) {
        read_into(json[index], member);
        seen[index] = true;
      }
    });
  } else if (json.is_object()) {
    for (const auto& [name, value] : sorted_members(json)) {
      std::size_t index = 0;
      while (index < count && S::kFields[index] != name) ++index;
      if (index == count) {
        if constexpr (requires { S::kIgnoreUnknown; }) continue;
        unknown_field(name, S::kFields.data(), count);
      }
      S::visit(out, [&, value = value](std::size_t at, auto& member) {
        if (at == index) read_into(*value, member);
      });
      seen[index] = true;
    }
  } else {
    wrong_type(json, std::string("struct ") + std::string(S::kName));
  }
  if (S::kDefault) return;
  for (std::size_t i = 0; i < count; ++i) {
    if (!seen[i] && !S::kFieldDefault[i]) missing_field(S::kFields[i]);
  }
}

// The spelling and the data of an enumeration value on the wire.
inline std::pair<std::string_view, const Json*> variant_of(const Json& json) {
  if (json.is_string()) return {json.get_ref<const std::string&>(), nullptr};
  if (json.is_object()) {
    if (json.size() != 1) {
      fail("invalid value: a map of " + std::to_string(json.size()) + " entries, expected a map with a single key");
    }
    return {json.begin().key(), &json.begin().value()};
  }
  wrong_type(json, "a string or a map");
}

template <class S>
std::size_t variant_index(std::string_view name) {
  for (std::size_t i = 0; i < S::kNames.size(); ++i) {
    if (S::kNames[i] == name) return i;
  }
  unknown_variant(name, S::kNames.data(), S::kNames.size());
}

// The data value of an untagged variant, checked against the variant's kind.
inline const Json* data_of(const Json* data, Data kind) {
  if (kind == Data::None) {
    if (data != nullptr && !data->is_null()) wrong_type(*data, "unit variant");
    return nullptr;
  }
  if (data == nullptr) fail(kind == Data::One ? "invalid type: unit variant, expected newtype variant"
                                              : "invalid type: unit variant, expected struct variant");
  if (kind == Data::Fields && !data->is_object()) wrong_type(*data, "struct variant");
  return data;
}

template <class T>
void read_kind_record(const Json& json, T& out) {
  using S = Shape<T>;
  T value{};
  if constexpr (!S::kTag.empty()) {
    if (!json.is_object()) wrong_type(json, std::string("internally tagged enum ") + std::string(S::kName));
    const auto tag = json.find(std::string(S::kTag));
    if (tag == json.end()) missing_field(S::kTag);
    if (!tag->is_string()) wrong_type(*tag, "a variant name");
    const std::size_t index = variant_index<S>(tag->template get_ref<const std::string&>());
    value.kind = S::kValues[index];
    read_variant_fields(json, value, [&](T& self, auto f) { S::visit_data(self, index, f); });
  } else {
    const auto [name, raw] = variant_of(json);
    const std::size_t index = variant_index<S>(name);
    value.kind = S::kValues[index];
    if (const Json* data = data_of(raw, S::kData[index])) {
      if (S::kData[index] == Data::One) {
        S::visit_data(value, index, [&](std::string_view, auto& member) { read_into(*data, member); });
      } else {
        read_variant_fields(*data, value, [&](T& self, auto f) { S::visit_data(self, index, f); });
      }
    }
  }
  out = std::move(value);
}

template <class T, std::size_t I = 0>
void emplace_alternative(T& out, std::size_t index, const Json& fields) {
  using S = Shape<T>;
  if constexpr (I < S::kNames.size()) {
    if (index != I) return emplace_alternative<T, I + 1>(out, index, fields);
    std::variant_alternative_t<I, decltype(out.value)> alternative{};
    read_variant_fields(fields, alternative, [](auto& self, auto f) { S::visit_alternative(self, f); }, S::kTag);
    out.value = std::move(alternative);
  }
}

template <class T>
void read_variant(const Json& json, T& out) {
  using S = Shape<T>;
  static_assert(!S::kTag.empty(), "a variant held in a std::variant is published with a tag");
  if (!json.is_object()) wrong_type(json, std::string("internally tagged enum ") + std::string(S::kName));
  const auto tag = json.find(std::string(S::kTag));
  if (tag == json.end()) missing_field(S::kTag);
  if (!tag->is_string()) wrong_type(*tag, "a variant name");
  emplace_alternative(out, variant_index<S>(tag->template get_ref<const std::string&>()), json);
}

}  // namespace detail

// The JSON form of `value`.
template <class T>
Json write(const T& value) {
  if constexpr (std::is_same_v<T, Unheld>) {
    return Json(nullptr);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>) {
    return Json(value);
  } else if constexpr (std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint32_t>) {
    return Json(static_cast<std::uint64_t>(value));
  } else if constexpr (std::is_same_v<T, double>) {
    return value - value == 0 ? Json(value) : Json(nullptr);
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    // Only a path that is valid UTF-8 can be published; callers keep others
    // out, and an optional one is written as null (below).
    return Json(value.string());
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    Json out = Json::object();
    for (const auto& [key, text] : value) out[key] = text;
    return out;
  } else if constexpr (detail::IsOptional<T>::value) {
    if constexpr (std::is_same_v<typename T::value_type, std::filesystem::path>) {
      if (value && !detail::valid_utf8(value->native())) return Json(nullptr);
    }
    return value ? write(*value) : Json(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    Json out = Json::array();
    for (const auto& element : value) out.push_back(write(element));
    return out;
  } else {
    using S = Shape<T>;
    if constexpr (S::kKind == ShapeKind::Unit) {
      return Json(nullptr);
    } else if constexpr (S::kKind == ShapeKind::Record) {
      return detail::write_fields_of(value, Json::object());
    } else if constexpr (S::kKind == ShapeKind::Enum) {
      return Json(S::kNames[detail::index_of(S::kValues, value)]);
    } else if constexpr (S::kKind == ShapeKind::KindRecord) {
      const std::size_t index = detail::index_of(S::kValues, value.kind);
      return detail::write_data(S::kNames[index], S::kData[index], S::kTag, value,
                                [&](const T& self, auto f) { S::visit_data(self, index, f); });
    } else {
      return std::visit(
          [&](const auto& alternative) {
            const std::size_t index = value.value.index();
            return detail::write_data(S::kNames[index], Data::Fields, S::kTag, alternative,
                                      [](const auto& self, auto f) { S::visit_alternative(self, f); });
          },
          value.value);
    }
  }
}

// Reads `json` into `out`; throws ReadError. Use `read` outside the codec.
template <class T>
void read_into(const Json& json, T& out) {
  if constexpr (std::is_same_v<std::remove_const_t<T>, Unheld>) {
    if (!json.is_null()) detail::wrong_type(json, "null");
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!json.is_boolean()) detail::wrong_type(json, "a boolean");
    out = json.get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!json.is_string()) detail::wrong_type(json, "a string");
    out = json.get<std::string>();
  } else if constexpr (std::is_same_v<T, std::filesystem::path>) {
    if (!json.is_string()) detail::wrong_type(json, "a path string");
    out = std::filesystem::path(json.get<std::string>());
  } else if constexpr (std::is_same_v<T, std::uint8_t>) {
    out = static_cast<std::uint8_t>(detail::read_integer(json, 0xff, "u8"));
  } else if constexpr (std::is_same_v<T, std::uint32_t>) {
    out = static_cast<std::uint32_t>(detail::read_integer(json, 0xffffffff, "u32"));
  } else if constexpr (std::is_same_v<T, double>) {
    if (!json.is_number()) detail::wrong_type(json, "f64");
    out = json.get<double>();
  } else if constexpr (std::is_same_v<T, std::map<std::string, std::string>>) {
    if (!json.is_object()) detail::wrong_type(json, "a map");
    T map;
    for (const auto& [key, value] : json.items()) read_into(value, map[key]);
    out = std::move(map);
  } else if constexpr (detail::IsOptional<T>::value) {
    if (json.is_null()) {
      out.reset();
    } else {
      auto value = detail::blank<typename T::value_type>();
      read_into(json, value);
      out = std::move(value);
    }
  } else if constexpr (detail::IsVector<T>::value) {
    if (!json.is_array()) detail::wrong_type(json, "a sequence");
    T list;
    list.reserve(json.size());
    for (const Json& element : json) read_into(element, list.emplace_back(detail::blank<typename T::value_type>()));
    out = std::move(list);
  } else {
    using S = Shape<T>;
    if constexpr (S::kKind == ShapeKind::Unit) {
      if (!json.is_null()) detail::wrong_type(json, std::string("unit struct ") + std::string(S::kName));
      out = T{};
    } else if constexpr (S::kKind == ShapeKind::Record) {
      T value{};
      detail::read_record(json, value);
      out = std::move(value);
    } else if constexpr (S::kKind == ShapeKind::Enum) {
      const auto [name, data] = detail::variant_of(json);
      const std::size_t index = detail::variant_index<S>(name);
      detail::data_of(data, Data::None);
      out = S::kValues[index];
    } else if constexpr (S::kKind == ShapeKind::KindRecord) {
      detail::read_kind_record(json, out);
    } else {
      detail::read_variant(json, out);
    }
  }
}

// Reads a value of `T` from its JSON form, or the reader's message.
template <class T>
selvo::utils::MessageResult<T> read(const Json& json) {
  try {
    T value = detail::blank<T>();
    read_into(json, value);
    return value;
  } catch (const ReadError& error) {
    return selvo::utils::unexpected(error.message);
  }
}

}  // namespace pilvar::core::wire
