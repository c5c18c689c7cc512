/*
 * Turns the bytes of a notebook file into a read-only model. The size is checked first, then
 * parse_tree builds a JSON tree, old format versions are refused, and the tree is taken apart into
 * cells, outputs and attachments. Much of the text is moved out of the tree instead of copied, so
 * the tree is used up on the way. A fault in the outer structure ends in a FormatError, while a
 * cell, output or field of the wrong shape is dropped or left empty.
 */
#include "pilvar/emit/formats/notebook/read.hpp"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "formats/notebook/read_tree.hpp"
#include "pilvar/emit/formats/notebook/model.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::notebook::read {
namespace {

using selvo::utils::unexpected;

// A count of the file: only a non-negative integer.
std::optional<std::uint64_t> count_of(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  // Negative numbers, fractions and strings end here, so 4.0 or "4" is no count.
  return std::nullopt;
}

// Looks without changing the tree, and a non-object counts as having no members, which lets
// lookups be chained. The pointer belongs to the object and must not be used once take has removed
// that key.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const Json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

// Moves the value out and erases its key, so a second take of the same key finds nothing.
std::optional<Json> take(Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto& members = object.get_ref<Json::object_t&>();
  const auto it = members.find(key);
  if (it == members.end()) return std::nullopt;
  Json value = std::move(it->second);
  members.erase(it);
  return value;
}

// A value of another type is still removed from the object, then discarded.
std::optional<Json> take_object(Json& object, std::string_view key) {
  std::optional<Json> value = take(object, key);
  if (value && !value->is_object()) value.reset();
  return value;
}

std::optional<std::string> take_string(Json& object, std::string_view key) {
  std::optional<Json> value = take(object, key);
  if (!value || !value->is_string()) return std::nullopt;
  return std::move(value->get_ref<std::string&>());
}

bool is_string_equal(const Json* value, std::string_view text) {
  return value != nullptr && value->is_string() && value->get_ref<const std::string&>() == text;
}

// The text of a string or an array of strings, moved out of `value`.
std::optional<std::string> steal_text(Json& value) {
  if (value.is_string()) return std::move(value.get_ref<std::string&>());
  // No result means neither string nor array. An empty array gives an empty string instead, and
  // items that aren't strings are skipped: ["a", 5, "b"] becomes "ab".
  if (!value.is_array()) return std::nullopt;
  auto& items = value.get_ref<Json::array_t&>();
  std::size_t size = 0;
  for (const Json& item : items) {
    if (item.is_string()) size += item.get_ref<const std::string&>().size();
  }
  std::string text;
  text.reserve(size);
  for (const Json& item : items) {
    if (item.is_string()) text += item.get_ref<const std::string&>();
  }
  return text;
}

// Text that is empty after trimming counts as absent, which lets read_metadata fall back to its
// second source for the language.
std::optional<std::string> trimmed(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  const std::string_view text = emit::detail::trim(value->get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

void read_metadata(const Json& metadata, Notebook& notebook) {
  notebook.title = trimmed(member(metadata, "title"));
  const Json* kernelspec = member(metadata, "kernelspec");
  notebook.language = trimmed(kernelspec ? member(*kernelspec, "language") : nullptr);
  // The kernelspec wins; language_info is asked only when the former is missing, not an object, or
  // has a blank or non-string language.
  if (!notebook.language) {
    const Json* info = member(metadata, "language_info");
    notebook.language = trimmed(info ? member(*info, "name") : nullptr);
  }
}

// Maps each attachment name to its texts by type. Entries whose data is neither a string nor an
// array are left out.
Attachments read_attachments(Json& cell) {
  Attachments attachments;
  std::optional<Json> all = take_object(cell, "attachments");
  if (!all) return attachments;
  for (auto& [name, bundle] : all->get_ref<Json::object_t&>()) {
    if (!bundle.is_object()) continue;
    std::map<std::string, std::string> by_type;
    for (auto& [type, data] : bundle.get_ref<Json::object_t&>()) {
      if (std::optional<std::string> text = steal_text(data)) by_type.emplace(type, std::move(*text));
    }
    // A bundle with no usable data is still recorded under its name, with an empty map.
    attachments.emplace(name, std::move(by_type));
  }
  return attachments;
}

// An output with a missing or unknown type gives no result, and read_cell then leaves it out while
// keeping the others in order.
std::optional<Output> read_output(Json& element) {
  if (!element.is_object()) return std::nullopt;
  const Json* type = member(element, "output_type");
  if (is_string_equal(type, "stream")) {
    Output::Stream stream;
    // A stream without a name, or with any name but "stderr", counts as not stderr.
    stream.is_stderr = is_string_equal(member(element, "name"), "stderr");
    stream.text = take_text(element, "text");
    return Output{std::move(stream)};
  }
  if (is_string_equal(type, "display_data") || is_string_equal(type, "execute_result")) {
    Output::Data data;
    data.execute_result = is_string_equal(type, "execute_result");
    if (const Json* count = member(element, "execution_count")) data.execution_count = count_of(*count);
    if (std::optional<Json> bundle = take_object(element, "data")) data.data = std::move(*bundle);
    data.metadata = take_object(element, "metadata");
    return Output{std::move(data)};
  }
  if (is_string_equal(type, "error")) {
    Output::Error error;
    error.ename = take_string(element, "ename").value_or(std::string());
    error.evalue = take_string(element, "evalue").value_or(std::string());
    if (std::optional<Json> traceback = take(element, "traceback"); traceback && traceback->is_array()) {
      for (Json& line : traceback->get_ref<Json::array_t&>()) {
        if (line.is_string()) error.traceback.push_back(std::move(line.get_ref<std::string&>()));
      }
    }
    return Output{std::move(error)};
  }
  return std::nullopt;
}

std::optional<Cell> read_cell(Json& element) {
  if (!element.is_object()) return std::nullopt;
  std::string source = take_text(element, "source");
  std::optional<Json> metadata = take_object(element, "metadata");
  // Looked up after the two takes above and compared before any later one, so the pointer is never
  // used across a change to the cell.
  const Json* type = member(element, "cell_type");
  if (is_string_equal(type, "code")) {
    Cell::Code code;
    if (const Json* count = member(element, "execution_count")) code.execution_count = count_of(*count);
    code.source = std::move(source);
    if (std::optional<Json> outputs = take(element, "outputs"); outputs && outputs->is_array()) {
      for (Json& output : outputs->get_ref<Json::array_t&>()) {
        if (std::optional<Output> read = read_output(output)) code.outputs.push_back(std::move(*read));
      }
    }
    code.metadata = std::move(metadata);
    return Cell{std::move(code)};
  }
  if (is_string_equal(type, "markdown")) {
    Cell::Markdown markdown;
    markdown.source = std::move(source);
    markdown.attachments = read_attachments(element);
    markdown.metadata = std::move(metadata);
    return Cell{std::move(markdown)};
  }
  if (is_string_equal(type, "raw")) {
    return Cell{Cell::Raw{std::move(source), std::move(metadata)}};
  }
  return std::nullopt;
}

}  // namespace

// A missing key and a value of the wrong type both give an empty string, so callers can't tell
// them from empty text.
std::string take_text(Json& object, std::string_view key) {
  std::optional<Json> value = take(object, key);
  if (!value) return {};
  return steal_text(*value).value_or(std::string());
}

selvo::utils::Expected<std::shared_ptr<const Notebook>, FormatError> parse(std::span<const std::uint8_t> bytes) {
  // Checked before parsing, so an oversized file costs no tree; exactly kMaxBytes is accepted.
  if (bytes.size() > kMaxBytes) return unexpected(FormatError::notebook_too_large(bytes.size(), kMaxBytes));

  selvo::utils::Expected<Json, FormatError> tree =
      parse_tree(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!tree) return unexpected(std::move(tree.error()));
  Json& root = *tree;
  if (!root.is_object()) return unexpected(FormatError::notebook_damaged("the file isn't a JSON object"));

  // Stays 3 when nbformat is missing or no valid count, and is then used only in the worksheets
  // error below. A readable 3 or less is refused at once, while 4 and above go on.
  std::uint64_t version = 3;
  if (const Json* nbformat = member(root, "nbformat")) {
    if (const std::optional<std::uint64_t> v = count_of(*nbformat)) {
      if (*v <= 3) return unexpected(FormatError::notebook_old_format(*v));
      version = *v;
    }
  }

  std::optional<Json> cells = take(root, "cells");
  if (!cells || !cells->is_array()) {
    // Without a cells array, a worksheets key marks the old layout, so the error names the version
    // instead of calling the file damaged.
    if (member(root, "worksheets") != nullptr) return unexpected(FormatError::notebook_old_format(version));
    return unexpected(FormatError::notebook_damaged("the file has no cells"));
  }

  auto notebook = std::make_shared<Notebook>();
  if (std::optional<Json> metadata = take_object(root, "metadata")) read_metadata(*metadata, *notebook);

  auto& elements = cells->get_ref<Json::array_t&>();
  // An upper bound, since elements that read_cell rejects are skipped. An empty array gives a
  // valid notebook without cells.
  notebook->cells.reserve(elements.size());
  for (Json& element : elements) {
    if (std::optional<Cell> cell = read_cell(element)) notebook->cells.push_back(std::move(*cell));
  }
  return std::shared_ptr<const Notebook>(std::move(notebook));
}

}  // namespace pilvar::emit::formats::notebook::read
