// The TOML reader: a table of the outside parser becomes a dictionary, its
// datetimes through their private form.

// The TOML library is used as a compiled library, not as a header-only one.
#define TOML_HEADER_ONLY 0
// Both macros have to stand before the include of toml++, since its header reads them while it is
// being processed.
#define TOML_SHARED_LIB 1

#include <sstream>
#include <toml++/toml.h>

#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/loading/loading.hpp"
#include "selvo/utils/utf8.hpp"
#include "value_builder.hpp"

namespace selvo::library::loading {
namespace {

// Prints the datetime with the stream operator of toml++ and wraps the text in a dictionary of one
// entry under `Datetime::kTomlKey`. That is the form `build_map` looks for, so the conversion
// itself stays in one place for dates, times and date-times alike.
template <class T>
Value toml_datetime(const T& datetime) {
  std::ostringstream out;
  out << datetime;
  Dict dict;
  dict.insert(Str(Datetime::kTomlKey), Value::from_str(Str(out.str())));
  return build_map(std::move(dict));
}

// Recurses once per level of nesting, so the inner values are finished before `build_map` sees the
// table around them.
Value toml_value(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: {
      Dict entries;
      for (const auto& [key, item] : *node.as_table()) entries.insert(str_of(key.str()), toml_value(item));
      return build_map(std::move(entries));
    }
    case toml::node_type::array: {
      Array items;
      for (const toml::node& item : *node.as_array()) items.push_back(toml_value(item));
      return Value::from_array(std::move(items));
    }
    case toml::node_type::string: return Value::from_str(str_of(node.as_string()->get()));
    case toml::node_type::integer: return Value::from_int(node.as_integer()->get());
    case toml::node_type::floating_point: return Value::from_float(node.as_floating_point()->get());
    case toml::node_type::boolean: return Value::from_bool(node.as_boolean()->get());
    case toml::node_type::date: return toml_datetime(node.as_date()->get());
    case toml::node_type::time: return toml_datetime(node.as_time()->get());
    case toml::node_type::date_time: return toml_datetime(node.as_date_time()->get());
    case toml::node_type::none: break;
  }
  return Value();
}

}  // namespace

utils::Expected<Value, LoadError> read_toml(std::string_view data) {
  // Checked ahead of the parser, so that bad bytes are reported as an encoding error and not as a
  // TOML syntax error.
  if (!utils::utf8::is_valid(data)) {
    return utils::unexpected(LoadError::invalid_utf8(data));
  }
  try {
    const toml::table table = toml::parse(data);
    return toml_value(table);
  } catch (const toml::parse_error& error) {
    const toml::source_position begin = error.source().begin;
    ErrorPosition position = ErrorPosition::unknown();
    if (begin.line > 0) position = ErrorPosition::at_line_col(LineCol::one_based(begin.line, begin.column));
    return utils::unexpected(LoadError::make(position, "failed to parse TOML", error.description()));
  }
}

}  // namespace selvo::library::loading
