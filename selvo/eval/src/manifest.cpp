/*
 * Parses TOML text and checks its tables against a fixed shape, giving back either the filled
 * record or a message for the first failure. Control runs from read_manifest through the
 * `template` and `tool` tables to `package`, the only required one, from which read_package builds
 * the result. Fields whose values are discarded are still type-checked, while unknown keys in the
 * checked tables are ignored. Since the first failure ends the read, the order of the checks
 * decides which message a manifest with several mistakes produces.
 */
#include "manifest.hpp"

#include <toml++/toml.h>

#include <optional>
#include <utility>

namespace selvo::eval {
namespace {

using Failure = utils::Unexpected<std::string>;

// The reader's wording for a value found where another was expected.
std::string describe(const toml::node& node) {
  if (const auto* text = node.as_string()) return "string \"" + text->get() + "\"";
  if (const auto* number = node.as_integer()) return "integer `" + std::to_string(number->get()) + "`";
  if (const auto* number = node.as_floating_point()) {
    // std::to_string prints six decimals, so 1.5 is shown as `1.500000`.
    return "floating point `" + std::to_string(number->get()) + "`";
  }
  if (const auto* flag = node.as_boolean()) {
    return std::string("boolean `") + (flag->get() ? "true" : "false") + "`";
  }
  if (node.is_array()) return "sequence";
  if (node.is_table()) return "map";
  // What remains are TOML's date, time and date-time values, which share one word.
  return "datetime";
}

// For `name = 3` the message reads "invalid type: integer `3`, expected a string".
Failure invalid(const toml::node& node, std::string_view expected) {
  return utils::unexpected("invalid type: " + describe(node) + ", expected " + std::string(expected));
}

Failure missing(std::string_view key) {
  return utils::unexpected("missing field `" + std::string(key) + "`");
}

// A string field: absent, or a string.
utils::MessageResult<std::optional<std::string>> string_field(const toml::table& table,
                                                                      std::string_view key) {
  const toml::node* node = table.get(key);
  // Absence counts as success with an empty optional; callers decide whether the field is
  // required.
  if (node == nullptr) return std::optional<std::string>();
  const auto* text = node->as_string();
  if (text == nullptr) return invalid(*node, "a string");
  return std::optional<std::string>(text->get());
}

// An array field whose items are all strings; only checked, never used.
utils::MessageResult<void> strings_field(const toml::table& table, std::string_view key) {
  const toml::node* node = table.get(key);
  if (node == nullptr) return {};
  const auto* array = node->as_array();
  if (array == nullptr) return invalid(*node, "a sequence");
  for (const toml::node& item : *array) {
    // The message describes the offending item, not the array: `["a", 2]` fails on integer `2`. An
    // empty array passes.
    if (!item.is_string()) return invalid(item, "a string");
  }
  return {};
}

utils::MessageResult<ReadManifest> read_package(const toml::table& table) {
  for (std::string_view key : {"authors", "keywords", "categories", "disciplines", "exclude"}) {
    SELVO_CHECK(strings_field(table, key));
  }
  for (std::string_view key : {"license", "description", "homepage", "repository"}) {
    SELVO_CHECK(string_field(table, key));
  }
  SELVO_TRY(auto name, string_field(table, "name"));
  SELVO_TRY(auto version, string_field(table, "version"));
  SELVO_TRY(auto entrypoint, string_field(table, "entrypoint"));
  SELVO_TRY(auto compiler, string_field(table, "compiler"));
  // Presence is tested only after all types, so a table with no `name` but with `compiler = 1`
  // reports the type of `compiler`.
  if (!name) return missing("name");
  if (!version) return missing("version");
  if (!entrypoint) return missing("entrypoint");

  ReadManifest read;
  read.manifest.package.name = utils::SharedString(*name);
  SELVO_TRY(auto parsed, syntax::PackageVersion::from_str(*version));
  read.manifest.package.version = parsed;
  // An absent `compiler` leaves the bound at its default; a present one must parse.
  if (compiler) {
    SELVO_TRY(auto bound, syntax::VersionBound::from_str(*compiler));
    read.manifest.package.compiler = bound;
  }
  read.entrypoint = std::move(*entrypoint);
  return read;
}

utils::MessageResult<void> check_template(const toml::table& table) {
  for (std::string_view key : {"path", "entrypoint", "thumbnail"}) {
    SELVO_CHECK(string_field(table, key));
  }
  // string_field accepts a missing key, so the two required ones are looked up again. `thumbnail`
  // may be absent.
  if (table.get("path") == nullptr) return missing("path");
  if (table.get("entrypoint") == nullptr) return missing("entrypoint");
  return {};
}

}  // namespace

utils::MessageResult<ReadManifest> read_manifest(std::string_view text) {
  toml::table document;
  try {
    document = toml::parse(text);
  } catch (const toml::parse_error& error) {
    // The parser's exception ends here as a message; its source position is not passed on.
    return utils::unexpected(std::string(error.description()));
  }
  if (const toml::node* node = document.get("template")) {
    const auto* table = node->as_table();
    if (table == nullptr) return invalid(*node, "struct TemplateInfo");
    SELVO_CHECK(check_template(*table));
  }
  if (const toml::node* node = document.get("tool")) {
    const auto* table = node->as_table();
    if (table == nullptr) return invalid(*node, "struct ToolInfo");
    for (const auto& [key, value] : *table) {
      // Entries must be tables, but their contents are not examined: `x = 1` under `tool` fails,
      // while an empty table passes.
      if (!value.is_table()) return invalid(value, "a map");
    }
  }
  const toml::node* package = document.get("package");
  if (package == nullptr) return missing("package");
  const auto* table = package->as_table();
  if (table == nullptr) return invalid(*package, "struct PackageInfo");
  return read_package(*table);
}

}  // namespace selvo::eval
