/*
 * Builds options from a JSON object. `from_json` starts from the defaults and visits the fields
 * with `for_each_field`; for each one present, the overload of `read_field` for the field's type
 * reads the value. The readers throw `ReadError`, which `from_json` catches and returns as a
 * message, so the first problem ends the reading. Missing fields keep their defaults and unknown
 * top-level members are ignored. Types and integer widths are checked here, while the permitted
 * values are left to `ConvertOptions::validate`.
 */
#include "pilvar/core/options.hpp"

#include <array>
#include <limits>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "json_text.hpp"
#include "pilvar/core/encodings.hpp"
#include "selvo/utils/message_result.hpp"

namespace pilvar::core {
namespace {

using Json = nlohmann::ordered_json;
using selvo::utils::Expected;
using selvo::utils::unexpected;

// Reading the JSON form. Each reader throws ReadError with the member's name.
struct ReadError {
  // Starts with the member's name and is returned to the caller of `from_json` as it stands.
  std::string message;
};

// `noreturn` lets readers such as `read_name` end with this call and no return value.
[[noreturn]] void fail(std::string_view member, std::string_view what) {
  throw ReadError{std::string(member) + ": " + std::string(what)};
}

// Quotes a value from the input in a message, never recursing on its depth.
std::string found(const Json& value) { return json_text::describe(value); }

// Tries the enumerators from 0 up and compares their names exactly, case included. The enum must
// therefore run without gaps up to `VariantCount`, and a name changed in `to_string` also changes
// the JSON that is accepted.
template <class E>
E read_name(const Json& value, std::string_view member) {
  if (!value.is_string()) fail(member, "expected a variant name, found " + found(value));
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < VariantCount<E>::value; ++i) {
    if (to_string(static_cast<E>(i)) == text) return static_cast<E>(i);
  }
  fail(member, "unknown variant " + found(value));
}

// Whole numbers are accepted as well: 72 is read as 72.0.
double read_number(const Json& value, std::string_view member) {
  if (!value.is_number()) fail(member, "expected a number, found " + found(value));
  return value.get<double>();
}

template <class T>
T read_unsigned(const Json& value, std::string_view member) {
  // The comparison is made in 64 bits before narrowing, so for an 8-bit field 300 is refused
  // instead of turning into 44. Negative numbers and 4.0 are refused too, because the parser does
  // not store them as unsigned.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= std::numeric_limits<T>::max()) {
    return static_cast<T>(value.get<std::uint64_t>());
  }
  fail(member, "expected an integer from 0 to " + std::to_string(std::numeric_limits<T>::max()) +
                   ", found " + found(value));
}

bool read_bool(const Json& value, std::string_view member) {
  if (!value.is_boolean()) fail(member, "expected a boolean, found " + found(value));
  return value.get<bool>();
}

std::string read_string(const Json& value, std::string_view member) {
  if (!value.is_string()) fail(member, "expected a string, found " + found(value));
  return value.get<std::string>();
}

// `name` is the member looked up, `member` the option it belongs to, which starts the message. The
// result refers into `object` and is valid only as long as that is.
const Json& required(const Json& object, std::string_view name, std::string_view member) {
  const auto it = object.find(std::string(name));
  if (it == object.end()) fail(member, "missing member " + std::string(name));
  return *it;
}

// The members `names` of the data of the variant `data_kind`, which must be
// an object, each read by `read` in order, so the first problem is reported.
template <class T, std::size_t N>
std::array<T, N> read_members(const Json& data, auto data_kind, const char* const (&names)[N],
                              std::string_view member, T (*read)(const Json&, std::string_view)) {
  if (!data.is_object()) fail(member, "expected an object for " + std::string(to_string(data_kind)));
  std::array<T, N> values{};
  // Only the listed names are looked up, so further members of `data` are ignored.
  for (std::size_t i = 0; i < N; ++i) values[i] = read(required(data, names[i], member), member);
  return values;
}

// A record whose `kind` has one variant with data: `read_data` builds the
// record from that variant's data; every other variant is written as its
// name and leaves the rest of the record at its default.
template <class Record, class ReadData>
Record read_variant(const Json& value, std::string_view member, typename Record::Kind data_kind,
                    std::string_view what, ReadData read_data) {
  const std::string data_name(to_string(data_kind));
  // For a page size, `{"Custom": ...}` is read here and `"A4"` below. An object with no member or
  // with several goes on to `read_name`, which refuses it for not being a string.
  if (value.is_object() && value.size() == 1) {
    const auto it = value.find(data_name);
    if (it == value.end()) fail(member, "unknown variant " + found(value));
    return read_data(*it);
  }
  Record record;
  record.kind = read_name<typename Record::Kind>(value, member);
  // The name alone is refused, as the record would otherwise carry default data that the input
  // never gave.
  if (record.kind == data_kind) fail(member, data_name + " needs its " + std::string(what));
  return record;
}

// One codec per field type: read_field replaces `out` with the member's
// value, field_json writes it.
template <class E>
  requires std::is_enum_v<E>
void read_field(const Json& value, E& out, std::string_view member) {
  out = read_name<E>(value, member);
}

void read_field(const Json& value, bool& out, std::string_view member) { out = read_bool(value, member); }
void read_field(const Json& value, double& out, std::string_view member) { out = read_number(value, member); }
void read_field(const Json& value, std::uint8_t& out, std::string_view member) {
  out = read_unsigned<std::uint8_t>(value, member);
}
void read_field(const Json& value, std::uint32_t& out, std::string_view member) {
  out = read_unsigned<std::uint32_t>(value, member);
}

// Null clears the field, whereas a member left out of the JSON does not reach this function and
// keeps its default.
void read_field(const Json& value, std::optional<std::string>& out, std::string_view member) {
  if (value.is_null()) {
    out.reset();
  } else {
    out = read_string(value, member);
  }
}

void read_field(const Json& value, PageSize& out, std::string_view member) {
  const auto kind = PageSize::Kind::Custom;
  out = read_variant<PageSize>(value, member, kind, "size", [&](const Json& data) {
    const auto [w_pt, h_pt] = read_members(data, kind, {"w_pt", "h_pt"}, member, read_number);
    return PageSize::custom(w_pt, h_pt);
  });
}

void read_field(const Json& value, Margins& out, std::string_view member) {
  const auto kind = Margins::Kind::Custom;
  out = read_variant<Margins>(value, member, kind, "sides", [&](const Json& data) {
    // The order of the names has to match the parameters of `Margins::custom`. All four values are
    // plain numbers, so a swap would compile unnoticed.
    const auto [top, right, bottom, left] =
        read_members(data, kind, {"top", "right", "bottom", "left"}, member, read_number);
    return Margins::custom(top, right, bottom, left);
  });
}

void read_field(const Json& value, EncodingChoice& out, std::string_view member) {
  // The data is the label itself, as in `{"Named": "utf-8"}`, not an object with members. Whether
  // the label is listed is checked in `validate`.
  out = read_variant<EncodingChoice>(value, member, EncodingChoice::Kind::Named, "label", [&](const Json& data) {
    return EncodingChoice::named(read_string(data, member));
  });
}

void read_field(const Json& value, ImageLayout& out, std::string_view member) {
  const auto kind = ImageLayout::Kind::ContactSheet;
  out = read_variant<ImageLayout>(value, member, kind, "grid", [&](const Json& data) {
    // Counts up to 255 are taken here; `validate` narrows them to the three permitted grids.
    const auto [cols, rows] = read_members(data, kind, {"cols", "rows"}, member, read_unsigned<std::uint8_t>);
    return ImageLayout::contact_sheet(cols, rows);
  });
}

void read_field(const Json& value, Watermark& out, std::string_view member) {
  out = read_variant<Watermark>(value, member, Watermark::Kind::Custom, "text", [&](const Json& data) {
    return Watermark::custom_text(read_string(data, member));
  });
}

void read_field(const Json& value, HeaderFooter& out, std::string_view member) {
  if (!value.is_object()) fail(member, "expected an object, found " + found(value));
  // Filled separately, so that a slot missing in the JSON ends up with its default rather than the
  // old text of `out`, and a failing slot leaves `out` as it was.
  HeaderFooter slots;
  const auto slot = [&](const char* name, std::string& text) {
    const auto it = value.find(name);
    if (it != value.end()) text = read_string(*it, member);
  };
  slot("left", slots.left);
  slot("center", slots.center);
  slot("right", slots.right);
  out = std::move(slots);
}

}  // namespace

selvo::utils::MessageResult<ConvertOptions> ConvertOptions::from_json(const nlohmann::ordered_json& json) {
  if (!json.is_object()) return unexpected("options: expected an object, found " + found(json));
  ConvertOptions options;
  try {
    // The order of the fields, not that of the JSON, decides which of several problems is
    // reported.
    for_each_field(options, [&](std::string_view name, auto& field) {
      const auto it = json.find(std::string(name));
      if (it != json.end()) read_field(*it, field, name);
    });
  } catch (const ReadError& error) {
    return unexpected(error.message);
  }
  return options;
}

}  // namespace pilvar::core
