#include "pilvar/emit/formats/notebook/read.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "pilvar/emit/formats/notebook/model.hpp"
#include "unicode/white_space.hpp"

namespace pilvar::emit::formats::notebook::read {
namespace {

using selvo::utils::unexpected;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

struct Prescan {
  bool too_complex = false;
  // Where an array or object first opens deeper than the reader accepts.
  std::optional<std::size_t> too_deep_at;
};

// Bytes that matter to the pre-scan outside strings.
constexpr std::array<bool, 256> kStructural = [] {
  std::array<bool, 256> marks{};
  for (const unsigned char c : std::string_view("\",[]{}")) marks[c] = true;
  return marks;
}();

// The end of the string literal whose contents start at `from`: the first
// double quote not escaped by a backslash, or `end`.
const char* string_end(const char* from, const char* end) {
  for (const char* p = from;;) {
    const auto* quote = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
    if (quote == nullptr) return end;
    // A backslash escapes the next byte, so the quote is escaped when an odd
    // run of backslashes precedes it.
    const char* run = quote;
    while (run > from && run[-1] == '\\') --run;
    if ((quote - run) % 2 == 0) return quote;
    p = quote + 1;
  }
}

// One pass over the raw text, before any value is built: counts the values
// (one, plus one per comma, "[" and "{" outside strings) and notes where the
// nesting first goes too deep, so that the parse can say where it stopped.
Prescan prescan(std::string_view text) {
  Prescan result;
  std::uint64_t count = 1;
  std::size_t depth = 0;
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* p = begin; p < end; ++p) {
    const char c = *p;
    if (!kStructural[static_cast<unsigned char>(c)]) continue;
    if (c == '"') {
      p = string_end(p + 1, end);
      if (p == end) break;
      continue;
    }
    if (c == ']' || c == '}') {
      if (depth > 0) --depth;
      continue;
    }
    if (c != ',' && ++depth > kMaxDepth && !result.too_deep_at) {
      result.too_deep_at = static_cast<std::size_t>(p - begin);
    }
    if (++count > kMaxValues) {
      result.too_complex = true;
      break;
    }
  }
  return result;
}

// Builds the value tree from the parser's events, refusing nesting deeper
// than `kMaxDepth`. Duplicate keys keep the last value.
class TreeBuilder final {
 public:
  explicit TreeBuilder(Json& root) : root_(root) {}
  TreeBuilder(const TreeBuilder&) = delete;
  TreeBuilder& operator=(const TreeBuilder&) = delete;

  bool null() { return put(Json(nullptr)) != nullptr; }
  bool boolean(bool value) { return put(Json(value)) != nullptr; }
  bool number_integer(Json::number_integer_t value) { return put(Json(value)) != nullptr; }
  bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)) != nullptr; }
  bool number_float(Json::number_float_t value, const Json::string_t&) { return put(Json(value)) != nullptr; }
  bool string(Json::string_t& value) { return put(Json(std::move(value))) != nullptr; }
  bool binary(Json::binary_t&) { return false; }  // JSON text has no binary values

  bool start_object(std::size_t) { return open(Json::object()); }
  bool start_array(std::size_t) { return open(Json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    slot_ = &open_.back()->get_ref<Json::object_t&>()[std::move(name)];
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const Json::exception& error) {
    message_ = error.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& message() const { return message_; }

 private:
  // Places `value` where the parser is; the pointer stays valid while the
  // value is open because its container gets no other element meanwhile.
  Json* put(Json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      auto& items = parent.get_ref<Json::array_t&>();
      items.push_back(std::move(value));
      return &items.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool open(Json container) {
    if (open_.size() >= kMaxDepth) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(put(std::move(container)));
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Json& root_;
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  bool too_deep_ = false;
  std::string message_;
};

// "line L, column C" of a byte offset, both counted from 1, columns in bytes.
std::string position_of(std::string_view text, std::size_t offset) {
  const std::string_view before = text.substr(0, offset);
  const auto line = 1 + std::count(before.begin(), before.end(), '\n');
  const std::size_t line_start = before.rfind('\n');
  const std::size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The parser's message without its exception prefix and without the token it
// last read: that token is text of the file, which stays out of the log.
std::string reader_message(std::string_view what) {
  if (what.starts_with("[json.exception.")) {
    const std::size_t close = what.find("] ");
    if (close != std::string_view::npos) what.remove_prefix(close + 2);
  }
  const std::size_t token = what.find("; last read:");
  if (token != std::string_view::npos) what = what.substr(0, token);
  return std::string(what);
}

// A count of the file: only a non-negative integer.
std::optional<std::uint64_t> count_of(const Json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  }
  return std::nullopt;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto& members = object.get_ref<const Json::object_t&>();
  const auto it = members.find(key);
  return it == members.end() ? nullptr : &it->second;
}

std::optional<Json> take(Json& object, std::string_view key) {
  if (!object.is_object()) return std::nullopt;
  auto& members = object.get_ref<Json::object_t&>();
  const auto it = members.find(key);
  if (it == members.end()) return std::nullopt;
  Json value = std::move(it->second);
  members.erase(it);
  return value;
}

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
  if (!notebook.language) {
    const Json* info = member(metadata, "language_info");
    notebook.language = trimmed(info ? member(*info, "name") : nullptr);
  }
}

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
    attachments.emplace(name, std::move(by_type));
  }
  return attachments;
}

std::optional<Output> read_output(Json& element) {
  if (!element.is_object()) return std::nullopt;
  const Json* type = member(element, "output_type");
  if (is_string_equal(type, "stream")) {
    Output::Stream stream;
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

std::string take_text(Json& object, std::string_view key) {
  std::optional<Json> value = take(object, key);
  if (!value) return {};
  return steal_text(*value).value_or(std::string());
}

selvo::utils::Expected<std::shared_ptr<const Notebook>, FormatError> parse(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxBytes) return unexpected(FormatError::notebook_too_large(bytes.size(), kMaxBytes));

  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (text.starts_with(kBom)) text.remove_prefix(kBom.size());

  const Prescan scan = prescan(text);
  if (scan.too_complex) return unexpected(FormatError::notebook_too_complex(kMaxValues));

  // The parser would skip a byte-order mark of its own; one was allowed.
  if (text.starts_with(kBom)) {
    return unexpected(FormatError::notebook_damaged("unexpected byte-order mark at " + position_of(text, 0)));
  }
  Json root;
  TreeBuilder builder(root);
  if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
    if (builder.too_deep()) {
      std::string detail = "nested more than " + std::to_string(kMaxDepth) + " levels deep";
      if (scan.too_deep_at) detail += " at " + position_of(text, *scan.too_deep_at);
      return unexpected(FormatError::notebook_damaged(std::move(detail)));
    }
    return unexpected(FormatError::notebook_damaged(reader_message(builder.message())));
  }
  if (!root.is_object()) return unexpected(FormatError::notebook_damaged("the file isn't a JSON object"));

  std::uint64_t version = 3;
  if (const Json* nbformat = member(root, "nbformat")) {
    if (const std::optional<std::uint64_t> v = count_of(*nbformat)) {
      if (*v <= 3) return unexpected(FormatError::notebook_old_format(*v));
      version = *v;
    }
  }

  std::optional<Json> cells = take(root, "cells");
  if (!cells || !cells->is_array()) {
    if (member(root, "worksheets") != nullptr) return unexpected(FormatError::notebook_old_format(version));
    return unexpected(FormatError::notebook_damaged("the file has no cells"));
  }

  auto notebook = std::make_shared<Notebook>();
  if (std::optional<Json> metadata = take_object(root, "metadata")) read_metadata(*metadata, *notebook);

  auto& elements = cells->get_ref<Json::array_t&>();
  notebook->cells.reserve(elements.size());
  for (Json& element : elements) {
    if (std::optional<Cell> cell = read_cell(element)) notebook->cells.push_back(std::move(*cell));
  }
  return std::shared_ptr<const Notebook>(std::move(notebook));
}

}  // namespace pilvar::emit::formats::notebook::read
