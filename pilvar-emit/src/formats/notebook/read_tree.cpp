#include "formats/notebook/read_tree.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "pilvar/emit/formats/notebook/model.hpp"
#include "pilvar/emit/formats/notebook/read.hpp"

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

}  // namespace

selvo::utils::Expected<Json, FormatError> parse_tree(std::string_view text) {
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
  return root;
}

}  // namespace pilvar::emit::formats::notebook::read
