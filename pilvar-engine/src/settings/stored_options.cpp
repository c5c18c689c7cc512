/*
 * Turns stored JSON into conversion options, refusing values of the wrong type or width.
 * decode_options walks the option fields, and the C++ type of each field selects the read_stored
 * overload that reads it with the strict readers. A refusal travels as a StrictError up to
 * read_one, which notes the problem and leaves that one field at its default. parse_document is
 * the earlier step from bytes to JSON and returns its refusals as an error result.
 */
#include <algorithm>
#include <array>
#include <string>
#include <type_traits>
#include <set>

#include <nlohmann/json.hpp>

#include "pilvar/engine/settings.hpp"
#include "settings/strict_json.hpp"

namespace pilvar::engine::settings {
namespace strict {

// Every refusal takes the form "member: reason", as in "schema: missing". It doesn't return, so
// callers go on without an else branch.
void fail(std::string_view member, std::string_view what) {
  throw StrictError{std::string(member) + ": " + std::string(what)};
}

selvo::utils::MessageResult<Json> parse_document(std::string_view bytes, bool refuse_repeated_keys) {
  std::set<std::string> top_keys;
  // The reader does not recurse, but a value it builds is walked
  // recursively later; deep input is refused while it is read.
  const auto check = [&](int depth, Json::parse_event_t event, Json& parsed) {
    const bool opens = event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The reader reports an opening bracket with the number of levels already open, so the
    // outermost has depth 0. With a limit of 3, depths 0, 1 and 2 pass and a fourth level is
    // refused.
    if (opens && static_cast<std::size_t>(depth) >= core::ConvertOptions::kMaxJsonDepth) {
      throw StrictError{"nested deeper than " + std::to_string(core::ConvertOptions::kMaxJsonDepth) + " levels"};
    }
    // Keys of the outermost object arrive at depth 1; repeats in nested objects aren't looked for.
    if (refuse_repeated_keys && event == Json::parse_event_t::key && depth == 1) {
      const auto& key = parsed.get_ref<const std::string&>();
      if (!top_keys.insert(key).second) {
        throw StrictError{"the key \"" + key + "\" is given twice"};
      }
    }
    // Returning false would make the reader drop the value from the document.
    return true;
  };
  try {
    return Json::parse(bytes.begin(), bytes.end(), check);
  } catch (const Json::exception& error) {
    return selvo::utils::unexpected(std::string(error.what()));
  } catch (const StrictError& error) {
    // StrictError isn't a Json::exception, so what `check` throws through the reader needs its own
    // handler.
    return selvo::utils::unexpected(error.message);
  }
}

bool read_bool(const Json& value, std::string_view member) {
  if (!value.is_boolean()) fail(member, std::string("expected a boolean, found ") + value.type_name());
  return value.get<bool>();
}

// Integers pass as well as floats: 4 and 4.0 give the same result.
double read_number(const Json& value, std::string_view member) {
  if (!value.is_number()) fail(member, std::string("expected a number, found ") + value.type_name());
  return value.get<double>();
}

std::string read_string(const Json& value, std::string_view member) {
  if (!value.is_string()) fail(member, std::string("expected a string, found ") + value.type_name());
  return value.get<std::string>();
}

// The type is tested before the value is fetched, because fetching from a text, say, would throw
// the library's exception, which read_one doesn't catch. `max` itself is allowed: for
// std::uint8_t, 255 reads and 256 is refused.
std::uint64_t read_unsigned(const Json& value, std::string_view member, std::uint64_t max) {
  // The reader keeps "4.0" a float and "-1" a signed integer, so only a
  // plain decimal without sign passes.
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > max) {
    fail(member, "expected an integer from 0 to " + std::to_string(max) + ", found " + value.dump());
  }
  return value.get<std::uint64_t>();
}

}  // namespace strict

namespace {

using strict::Json;
using strict::fail;

// The fields of a value that carries fields, each required; other members
// of the object are ignored.
template <std::size_t N>
std::array<const Json*, N> fields_of(const Json* data, std::string_view kind, const char* const (&names)[N],
                                     std::string_view member) {
  // `data` is null when the value was stored as a bare name, such as "Custom" with no object
  // around it.
  if (!data) fail(member, std::string(kind) + " needs its fields");
  if (!data->is_object()) fail(member, std::string(kind) + " needs an object of fields");
  std::array<const Json*, N> found{};
  for (std::size_t i = 0; i < N; ++i) {
    const auto it = data->find(names[i]);
    if (it == data->end()) fail(member, std::string(kind) + " lacks " + names[i]);
    // Results follow the order of `names`, not of the document, and callers unpack them by
    // position. The pointers lead into `data` and last only as long as it does.
    found[i] = &*it;
  }
  return found;
}

// The text of a value that carries a text.
std::string text_of(const Json* data, std::string_view kind, std::string_view member) {
  if (!data) fail(member, std::string(kind) + " needs its text");
  return strict::read_string(*data, member);
}

// Both the bare name and the object form with a null member are accepted for a value without data.
void no_data(const Json* data, auto kind, std::string_view member) {
  if (data && !data->is_null()) fail(member, std::string(to_string(kind)) + " carries nothing");
}

// Takes the enumerations only; records, numbers and texts go to the overloads below. Since `out`
// is a non-const reference, no conversion can pick an overload of another type, and a new option
// type needs its own.
template <class E>
  requires std::is_enum_v<E>
void read_stored(const Json& value, E& out, std::string_view member) {
  out = strict::read_plain<E>(value, member);
}

void read_stored(const Json& value, bool& out, std::string_view member) { out = strict::read_bool(value, member); }
void read_stored(const Json& value, double& out, std::string_view member) {
  out = strict::read_number(value, member);
}
void read_stored(const Json& value, std::uint8_t& out, std::string_view member) {
  out = strict::read_width<std::uint8_t>(value, member);
}
void read_stored(const Json& value, std::uint32_t& out, std::string_view member) {
  out = strict::read_width<std::uint32_t>(value, member);
}

// A null is a valid stored value here and means that no text is set.
void read_stored(const Json& value, std::optional<std::string>& out, std::string_view member) {
  if (value.is_null()) {
    out.reset();
  } else {
    out = strict::read_string(value, member);
  }
}

// A record whose `kind` has one value that carries data: `read_data` builds
// the record from that value's member; every other value carries nothing
// and leaves the rest of the record at its default.
template <class Record, class ReadData>
Record read_record(const Json& value, std::string_view member, typename Record::Kind data_kind,
                   ReadData read_data) {
  const auto [kind, data] = strict::read_tag<typename Record::Kind>(value, member);
  // `data` may still be null here, so `read_data` has to refuse a bare name itself, as fields_of
  // and text_of do.
  if (kind == data_kind) return read_data(data);
  no_data(data, kind, member);
  Record record;
  record.kind = kind;
  return record;
}

void read_stored(const Json& value, core::PageSize& out, std::string_view member) {
  out = read_record<core::PageSize>(value, member, core::PageSize::Kind::Custom, [&](const Json* data) {
    // {"Custom": {"w_pt": 200, "h_pt": 300}} gives custom(200, 300). The order of the names here
    // decides which number becomes which argument.
    const auto [w, h] = fields_of(data, "Custom", {"w_pt", "h_pt"}, member);
    return core::PageSize::custom(strict::read_number(*w, member), strict::read_number(*h, member));
  });
}

void read_stored(const Json& value, core::Margins& out, std::string_view member) {
  out = read_record<core::Margins>(value, member, core::Margins::Kind::Custom, [&](const Json* data) {
    // The indexes below rely on this order: top, right, bottom, left.
    const auto sides = fields_of(data, "Custom", {"top", "right", "bottom", "left"}, member);
    return core::Margins::custom(strict::read_number(*sides[0], member), strict::read_number(*sides[1], member),
                                 strict::read_number(*sides[2], member), strict::read_number(*sides[3], member));
  });
}

void read_stored(const Json& value, core::ImageLayout& out, std::string_view member) {
  out = read_record<core::ImageLayout>(value, member, core::ImageLayout::Kind::ContactSheet, [&](const Json* data) {
    const auto [cols, rows] = fields_of(data, "ContactSheet", {"cols", "rows"}, member);
    // Only the width is checked here, so 0 to 255 all pass; the store runs validate() on the
    // decoded defaults afterwards.
    return core::ImageLayout::contact_sheet(strict::read_width<std::uint8_t>(*cols, member),
                                            strict::read_width<std::uint8_t>(*rows, member));
  });
}

void read_stored(const Json& value, core::EncodingChoice& out, std::string_view member) {
  out = read_record<core::EncodingChoice>(value, member, core::EncodingChoice::Kind::Named, [&](const Json* data) {
    return core::EncodingChoice::named(text_of(data, "Named", member));
  });
}

void read_stored(const Json& value, core::Watermark& out, std::string_view member) {
  out = read_record<core::Watermark>(value, member, core::Watermark::Kind::Custom, [&](const Json* data) {
    return core::Watermark::custom_text(text_of(data, "Custom", member));
  });
}

void read_stored(const Json& value, core::HeaderFooter& out, std::string_view member) {
  static constexpr const char* kSlots[] = {"left", "center", "right"};
  // Starts from a fresh record, so a slot that isn't given takes its default, and `out` changes
  // only after all slots have read.
  core::HeaderFooter slots;
  std::string* const texts[] = {&slots.left, &slots.center, &slots.right};
  if (value.is_array()) {
    // An array fills the slots from the left: ["a", "b"] sets left and center and leaves right at
    // its default.
    if (value.size() > 3) fail(member, "more than three slots");
    for (std::size_t i = 0; i < value.size(); ++i) *texts[i] = strict::read_string(value[i], member);
  } else if (value.is_object()) {
    for (const auto& [key, slot] : value.items()) {
      std::size_t i = 0;
      while (i < 3 && key != kSlots[i]) ++i;
      if (i == 3) fail(member, "unknown slot \"" + key + "\"");
      *texts[i] = strict::read_string(slot, member);
    }
  } else {
    fail(member, std::string("expected an object of slots, found ") + value.type_name());
  }
  out = std::move(slots);
}

}  // namespace

nlohmann::ordered_json encode_options(const core::ConvertOptions& options) { return options.to_json(); }

// Bad input doesn't fail the call: the result always holds usable fields, and `problems` tells the
// caller what was passed over.
DecodedOptions decode_options(const nlohmann::ordered_json& value) {
  DecodedOptions decoded;
  core::ConvertOptions& options = decoded.options;
  // One option that doesn't read keeps its built-in value; the others stay.
  const auto read_one = [&](const Json& stored, auto& field, std::string_view name) {
    // Reads into a copy, so a refusal partway leaves the field as it was. The copy has the field's
    // type, which selects the read_stored overload.
    auto read = field;
    try {
      read_stored(stored, read, name);
    } catch (const strict::StrictError& error) {
      decoded.problems.push_back("defaults." + error.message);
      return;
    }
    field = std::move(read);
  };
  if (value.is_object()) {
    std::size_t known = 0;
    core::ConvertOptions::for_each_field(options, [&](std::string_view name, auto& field) {
      const auto it = value.find(std::string(name));
      // An absent option keeps its default and isn't a problem.
      if (it == value.end()) return;
      read_one(*it, field, name);
      // Counted even when the value was refused, because the count is about recognized names.
      ++known;
    });
    // The slower search for stray names runs only when the counts differ: 6 members with 5 known
    // means one stray to report.
    if (known != value.size()) {
      for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        bool listed = false;
        core::ConvertOptions::for_each_field(options, [&](std::string_view name, auto&) { listed |= name == key; });
        if (!listed) decoded.problems.push_back("defaults: unknown option \"" + key + "\"");
      }
    }
  } else if (value.is_array()) {
    if (value.size() > core::ConvertOptions::kFieldCount) {
      decoded.problems.push_back("defaults: more than " + std::to_string(core::ConvertOptions::kFieldCount) +
                                 " options; the rest are left out");
    }
    // In the array form, position alone ties a value to its option, so changing the field order
    // changes what a stored array means. Three values fill the first three fields; the later ones
    // keep their defaults without a problem.
    std::size_t index = 0;
    core::ConvertOptions::for_each_field(options, [&](std::string_view name, auto& field) {
      if (index < value.size()) read_one(value[index], field, name);
      ++index;
    });
  } else {
    decoded.problems.push_back(std::string("defaults: expected an object, found ") + value.type_name());
  }
  return decoded;
}

}  // namespace pilvar::engine::settings
