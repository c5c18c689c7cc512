// The readers of JSON, YAML, TOML and CBOR. All four hand their items to one
// value builder, so that they agree on numbers, maps and datetimes.

#define TOML_HEADER_ONLY 0
// These two macros have to stand before toml++ is included: its header then only declares the
// parser, and the definitions come from a library that the program links.
#define TOML_SHARED_LIB 1

#include <libfyaml.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <toml++/toml.h>
#include <unordered_map>
#include <unordered_set>

#include "selvo/library/foundations/bytes.hpp"
#include "selvo/library/foundations/datetime.hpp"
#include "selvo/library/loading/loading.hpp"
#include "yaml_core.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library::loading {
namespace {

// ---- the value builder ------------------------------------------------------------------

// The expectation of the builder in the readers' type errors.
constexpr std::string_view kBuilderExpects = "a Selvo value";

// Used where YAML or CBOR data carries a tag that the builder has no value for.
std::string enum_mismatch() { return "invalid type: enum, expected " + std::string(kBuilderExpects); }

// Integers beyond the signed 64-bit range become floats instead of failing: 9223372036854775807
// stays an integer, 9223372036854775808 becomes a float, and so may lose its low digits.
Value build_unsigned(std::uint64_t n) {
  if (n <= static_cast<std::uint64_t>(INT64_MAX)) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

// Takes 128 bits because the negative numbers of CBOR reach down to -2^64, which no 64-bit type
// holds.
Value build_i128(__int128 n) {
  if (n >= INT64_MIN && n <= INT64_MAX) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

// Compares as unsigned: converted to __int128 first, a number from 2^127 up would turn negative
// and pass as small.
Value build_u128(unsigned __int128 n) {
  if (n <= static_cast<unsigned __int128>(INT64_MAX)) return Value::from_int(static_cast<std::int64_t>(n));
  return Value::from_float(static_cast<double>(n));
}

// A finished map: the private form of a TOML datetime becomes the datetime,
// in every format.
Value build_map(Dict dict) {
  // The result need not be a dictionary, so callers must not assume one. toml_datetime relies on
  // this step to get its datetime.
  if (auto datetime = Datetime::from_toml_dict(dict)) return Value::from_datetime(*datetime);
  return Value::from_dict(std::move(dict));
}

Str str_of(std::string_view text) { return Str(text); }

// ---- JSON -------------------------------------------------------------------------------

// Reads through the text while remembering the furthest byte the reader
// looked at: where a failure of ours (nesting) stands, and what tells "-0"
// from "0", which the reader hands over alike.
struct JsonCursor {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* at = nullptr;
  // Points at a mark owned by read_json, so that the copies the parser makes of the cursor all
  // move the same one.
  const char** furthest = nullptr;

  const char& operator*() const {
    // The mark only moves forward, and only for bytes really read; the end position is never
    // dereferenced, so the mark cannot leave the text.
    if (at > *furthest) *furthest = at;
    return *at;
  }
  JsonCursor& operator++() {
    ++at;
    return *this;
  }
  JsonCursor operator++(int) {
    JsonCursor old = *this;
    ++at;
    return old;
  }
  friend bool operator==(const JsonCursor& a, const JsonCursor& b) { return a.at == b.at; }
};

// Receives the parser's events in document order and keeps one frame for each container still
// open. Handlers return true to go on and false to stop; when one returns false, error has been
// set.
class JsonBuilder {
 public:
  using Json = nlohmann::json;
  using number_integer_t = Json::number_integer_t;
  using number_unsigned_t = Json::number_unsigned_t;
  using number_float_t = Json::number_float_t;
  using string_t = Json::string_t;
  using binary_t = Json::binary_t;

  JsonBuilder(std::string_view text, const char** furthest) : text_(text), furthest_(furthest) {}

  bool null() { return put(Value()); }
  bool boolean(bool value) { return put(Value::from_bool(value)); }
  bool number_integer(number_integer_t value) {
    // An integer cannot hold the sign of "-0", so that number becomes the float -0.0. This has to
    // be decided during the event, while the mark still stands at this number.
    if (value == 0 && negative_zero()) return put(Value::from_float(-0.0));
    return put(Value::from_int(value));
  }
  bool number_unsigned(number_unsigned_t value) { return put(build_unsigned(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Value::from_float(value)); }
  bool string(string_t& value) { return put(Value::from_str(str_of(value))); }
  bool binary(binary_t&) { return put(Value()); }
  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& key) {
    // The key event comes before the value's events, so put finds the key here once the value is
    // complete, even if that value was a deep container.
    frames_.back().key = str_of(key);
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(false); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) {
    std::string_view what = error.what();
    // The reader's message starts with its own id and position, which the
    // report gives in its own way.
    if (auto colon = what.find(": "); what.starts_with("[json.exception") && colon != what.npos) {
      what.remove_prefix(colon + 2);
    }
    // Turns the parser's count of bytes read into an offset from 0: the fifth byte is offset 4.
    fail(position > 0 ? position - 1 : 0, std::string(what));
    return false;
  }

  std::optional<LoadError> error;
  Value result;

 private:
  // An open container. Only items is used for an array, and only entries and key for an object.
  struct Frame {
    bool object = false;
    Array items;
    Dict entries;
    Str key;
  };

  std::size_t furthest_offset() const { return static_cast<std::size_t>(*furthest_ - text_.data()); }

  // The last number token ends at the furthest byte read, or just before it
  // when that byte is what ended the number.
  bool negative_zero() const {
    std::size_t end = furthest_offset();
    // The lexer has to read one byte beyond a number to know it has ended, except at the end of
    // the text. There the mark is on the last digit, so end is moved past it to match the other
    // case.
    if (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    return end >= 2 && text_[end - 1] == '0' && text_[end - 2] == '-';
  }

  void fail(std::size_t offset, std::string detail) {
    error = LoadError::make(ErrorPosition::at_line_col(LineCol::try_from_byte_pos(offset, text_)),
                            "failed to parse JSON", detail);
  }

  bool put(Value value) {
    // No open frame means that this is the outermost value, either a lone scalar or the container
    // that close has just taken off the stack.
    if (frames_.empty()) {
      result = std::move(value);
      return true;
    }
    Frame& frame = frames_.back();
    if (frame.object) {
      frame.entries.insert(frame.key, std::move(value));
    } else {
      frame.items.push_back(std::move(value));
    }
    return true;
  }

  bool open(bool object) {
    // Counts open containers, so kJsonMaxDepth of them may be nested and the next one fails. The
    // offset of the failure is the furthest byte read.
    if (frames_.size() >= kJsonMaxDepth) {
      fail(furthest_offset(), "recursion limit exceeded");
      return false;
    }
    frames_.push_back(Frame{object, {}, {}, {}});
    return true;
  }

  bool close() {
    // Taken off before put runs: otherwise the container would be put into itself instead of its
    // parent.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return put(frame.object ? build_map(std::move(frame.entries)) : Value::from_array(std::move(frame.items)));
  }

  std::string_view text_;
  const char** furthest_;
  std::vector<Frame> frames_;
};

// ---- YAML -------------------------------------------------------------------------------

struct YamlParserFree {
  void operator()(fy_parser* parser) const { fy_parser_destroy(parser); }
};
struct YamlDiagFree {
  void operator()(fy_diag* diag) const { fy_diag_destroy(diag); }
};
// Swallows what the YAML library would print; the errors are collected on the diag object and read
// from there.
void yaml_quiet(fy_diag*, void*, const char*, std::size_t) {}

constexpr std::string_view kYamlFailed = "failed to parse YAML";
// The library gives tags in their long form, so !!int arrives as this prefix followed by "int".
constexpr std::string_view kYamlCoreTag = "tag:yaml.org,2002:";

// The core schema's reading of a plain scalar (or of one with a standard
// tag): none when it is not of that type.
std::optional<Value> yaml_null(std::string_view s) {
  // An empty plain scalar is null too, as in "key:" with nothing after it. The null comes back as
  // a filled optional, which callers must keep apart from nullopt, meaning "not a null".
  if (s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL") return Value();
  return std::nullopt;
}

std::optional<Value> yaml_bool(std::string_view s) {
  // Only these spellings count: "yes", "on" and "tRUE" are not booleans and end up as strings.
  if (s == "true" || s == "True" || s == "TRUE") return Value::from_bool(true);
  if (s == "false" || s == "False" || s == "FALSE") return Value::from_bool(false);
  return std::nullopt;
}

std::optional<Value> yaml_int(std::string_view s) {
  bool negative = false;
  std::string_view digits = s;
  int base = 10;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  // The core schema's hexadecimal and octal forms carry no sign.
  if (digits.size() == s.size() && digits.starts_with("0x")) {
    base = 16;
  } else if (digits.size() == s.size() && digits.starts_with("0o")) {
    base = 8;
  }
  if (base != 10) digits.remove_prefix(2);
  // Also refuses a lone sign and a bare "0x", since nothing is left of them here. After this the
  // loop can rely on valid digits.
  if (!yaml_digits(digits, base)) return std::nullopt;
  unsigned __int128 n = 0;
  bool big = false;
  for (char c : digits) {
    // Letters occur only in base 16, where yaml_digits has limited them to a-f in either case: "F"
    // gives 5 + 10 = 15.
    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
    // Checked before multiplying: 64 is larger than any base used here, so while n is at most a
    // 64th of the 128-bit range, n * base + d cannot wrap around.
    if (n > (~static_cast<unsigned __int128>(0)) / 64) big = true;
    if (!big) n = n * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  if (big) return Value::from_float(std::strtod(std::string(s).c_str(), nullptr));
  if (negative) {
    // The negative range reaches one further than the positive one: 9223372036854775808 with a
    // minus sign is still an integer, and the next number down becomes a float.
    if (n <= static_cast<unsigned __int128>(INT64_MAX) + 1) return build_i128(-static_cast<__int128>(n));
    return Value::from_float(-static_cast<double>(n));
  }
  return build_u128(n);
}

std::optional<Value> yaml_float(std::string_view s) {
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    // The sign is allowed for infinity, so "-.inf" is minus infinity. The test for not-a-number
    // below looks at the whole text, so "-.nan" does not match.
    return Value::from_float(negative ? -HUGE_VAL : HUGE_VAL);
  }
  if (s == ".nan" || s == ".NaN" || s == ".NAN") return Value::from_float(std::nan(""));
  // [0-9]+ (. [0-9]*)? or . [0-9]+, then an optional exponent.
  std::size_t i = 0;
  std::size_t int_digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++frac_digits;
  }
  // Digits on one side of the point are enough: "1." and ".5" are floats, "." is not.
  if (int_digits == 0 && frac_digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '-' || body[i] == '+')) ++i;
    std::size_t exp_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exp_digits;
    // An exponent needs digits, so "1e3" is 1000.0 while "1e" is no float.
    if (exp_digits == 0) return std::nullopt;
  }
  // The pattern has to cover the whole text: "1.2.3" stops at the second point and is refused.
  if (i != body.size()) return std::nullopt;
  // strtod needs a terminated string, which a view into the text does not promise, hence the copy.
  return Value::from_float(std::strtod(std::string(s).c_str(), nullptr));
}

// Turns the parsed node tree into a value by recursion: build handles aliases and anchors,
// build_node checks tags and nesting, and scalar picks the type of a single text. A nullopt from
// any of them means that error is set, and the whole walk stops.
class YamlBuilder {
 public:
  explicit YamlBuilder(std::string_view text) : text_(text) {}

  // read_yaml dereferences this after a failed build without a test, so each path that returns
  // nullopt has to go through fail first.
  std::optional<LoadError> error;

  std::optional<Value> build(fy_node* node, std::uint32_t depth) {
    // A missing node, such as the value of a pair that has none, stands for null.
    if (node == nullptr) return Value();
    if (fy_node_is_alias(node)) return alias(node, depth);
    const bool anchored = fy_node_get_anchor(node) != nullptr;
    const std::uint64_t before = nodes_;
    std::optional<Value> value = build_node(node, depth);
    if (value && anchored) {
      // Stored only after the node is complete, so an alias inside its own anchor, as in "&a [1,
      // *a]", finds no entry and fails instead of recursing. The node count is the growth during
      // the build: "&a [1, 2]" counts 3, the sequence and its two scalars.
      anchors_[node] = Anchored{*value, nodes_ - before, value->depth()};
    }
    return value;
  }

 private:
  struct Anchored {
    Value value;
    std::uint64_t nodes = 0;
    std::uint32_t depth = 0;
  };

  void fail(fy_token* token, std::string detail) {
    // The first failure is the one reported; later calls change nothing.
    if (error) return;
    ErrorPosition position = ErrorPosition::unknown();
    if (const fy_mark* mark = token != nullptr ? fy_token_start_mark(token) : nullptr) {
      // The offset is held in 32 bits, so a larger position is cut to the largest one that fits.
      const auto offset = static_cast<std::uint32_t>(std::min<std::size_t>(mark->input_pos, UINT32_MAX));
      position = ErrorPosition::range_and_line_col(
          offset, offset,
          LineCol::zero_based(static_cast<std::uint64_t>(std::max(mark->line, 0)),
                              static_cast<std::uint64_t>(std::max(mark->column, 0))));
    }
    error = LoadError::make(position, kYamlFailed, detail);
  }

  // An alias stands for its anchored node's value, built once and shared;
  // what it stands for counts against the budget each time.
  std::optional<Value> alias(fy_node* node, std::uint32_t depth) {
    fy_node* target = fy_node_resolve_alias(node);
    // Looked up by node and not by anchor name, so a name that is anchored twice has two separate
    // entries.
    auto found = target != nullptr ? anchors_.find(target) : anchors_.end();
    if (found == anchors_.end()) {
      fail(nullptr, "unknown or recursive alias");
      return std::nullopt;
    }
    const Anchored& anchored = found->second;
    // Added before the check and never reset, so the limit holds for the document as a whole. Ten
    // aliases of a 3-node anchor use up 30.
    alias_nodes_ += anchored.nodes;
    if (alias_nodes_ > kYamlMaxAliasNodes) {
      fail(nullptr, "aliases expand to more than " + std::to_string(kYamlMaxAliasNodes) + " nodes");
      return std::nullopt;
    }
    // Nesting counts collections: a value's depth counts its scalars too.
    if (anchored.depth > 0 && depth + anchored.depth - 1 > kYamlMaxDepth) {
      fail(nullptr, "recursion limit exceeded");
      return std::nullopt;
    }
    // Lets an enclosing anchor count the expanded size. With "&a [1, 2]", the node "&b [*a, *a]"
    // counts 1 + 3 + 3 = 7, so aliases of aliases use up the budget at their full size.
    nodes_ += anchored.nodes;
    return anchored.value;
  }

  // Expects the short tag name, already checked by build_node, so a missing value here means that
  // the text does not fit the tag. The scalar's style plays no part: !!int applied to a quoted
  // "12" gives the integer 12.
  std::optional<Value> tagged_scalar(fy_node* node, std::string_view tag, std::string_view text) {
    std::optional<Value> value;
    if (tag == "null") value = yaml_null(text);
    if (tag == "bool") value = yaml_bool(text);
    if (tag == "int") value = yaml_int(text);
    if (tag == "float") {
      value = yaml_float(text);
      if (!value) {
        // yaml_float already accepts decimal integers, so this serves the other forms: !!float
        // 0x10 is read as the integer 16 and becomes 16.0. An integer too large for 64 bits is a
        // float already and is passed on.
        if (auto integer = yaml_int(text)) {
          value = integer->is(Kind::Int) ? Value::from_float(static_cast<double>(integer->as_int())) : *integer;
        }
      }
    }
    if (tag == "str") value = Value::from_str(str_of(text));
    if (!value) fail(fy_node_get_scalar_token(node), "invalid value for tag !!" + std::string(tag));
    return value;
  }

  // The text of a scalar node. The reader has been seen to hand over text
  // that is not UTF-8 for input that is (around a NUL byte), which no string
  // may hold.
  std::optional<std::string_view> scalar_text(fy_node* node) {
    std::size_t length = 0;
    const char* data = fy_node_get_scalar(node, &length);
    const std::string_view text = data != nullptr ? std::string_view(data, length) : std::string_view();
    // validate_utf8 gives a result only for bad text, so a true condition is the failure.
    if (validate_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})) {
      fail(fy_node_get_scalar_token(node), "invalid scalar text");
      return std::nullopt;
    }
    return text;
  }

  std::optional<Value> scalar(fy_node* node, std::string_view tag) {
    const auto scalar = scalar_text(node);
    if (!scalar) return std::nullopt;
    const std::string_view text = *scalar;
    // A real tag decides the type. The bare "!" and any quoted or block style force a string. Only
    // an untagged plain scalar is matched against the core schema, so 12 is an integer and "12" in
    // quotes is a string.
    if (!tag.empty() && tag != "!") return tagged_scalar(node, tag, text);
    if (!tag.empty() || fy_node_get_style(node) != FYNS_PLAIN) return Value::from_str(str_of(text));
    if (auto value = yaml_core_scalar(text)) return value;
    return Value::from_str(str_of(text));
  }

  std::optional<Value> build_node(fy_node* node, std::uint32_t depth) {
    // Each node counts itself here, and build takes differences of this counter to size an anchor.
    ++nodes_;
    std::size_t tag_length = 0;
    const char* tag_data = fy_node_get_tag(node, &tag_length);
    std::string_view tag = tag_data != nullptr ? std::string_view(tag_data, tag_length) : std::string_view();
    if (tag.starts_with(kYamlCoreTag)) {
      tag.remove_prefix(kYamlCoreTag.size());
      const bool known = fy_node_is_scalar(node) ? (tag == "null" || tag == "bool" || tag == "int" ||
                                                     tag == "float" || tag == "str")
                                                  : (tag == "seq" || tag == "map");
      // Standard tags outside these lists, such as !!set or !!binary, are refused just like custom
      // ones, not ignored.
      if (!known) {
        fail(fy_node_get_tag_token(node), enum_mismatch());
        return std::nullopt;
      }
      if (!fy_node_is_scalar(node)) tag = {};
    } else if (!tag.empty() && tag != "!") {
      fail(fy_node_get_tag_token(node), enum_mismatch());
      return std::nullopt;
    }
    // Scalars leave before the nesting check, so they may still stand inside the deepest
    // collection allowed.
    if (fy_node_is_scalar(node)) return scalar(node, tag);
    // The root has depth 0, so kYamlMaxDepth collections may be nested. This check also bounds the
    // recursion of build, because the library's own limit is switched off in read_yaml.
    if (depth >= kYamlMaxDepth) {
      fail(nullptr, "recursion limit exceeded");
      return std::nullopt;
    }
    // The library keeps its place in this pointer, and a null starts from the first entry. Only
    // one of the two loops below runs, so they can share it.
    void* iter = nullptr;
    if (fy_node_is_sequence(node)) {
      Array items;
      while (fy_node* item = fy_node_sequence_iterate(node, &iter)) {
        auto value = build(item, depth + 1);
        if (!value) return std::nullopt;
        items.push_back(std::move(*value));
      }
      return Value::from_array(std::move(items));
    }
    Dict entries;
    while (fy_node_pair* pair = fy_node_mapping_iterate(node, &iter)) {
      fy_node* key = fy_node_pair_key(pair);
      if (key != nullptr && fy_node_is_alias(key)) key = fy_node_resolve_alias(key);
      Str name;
      if (key != nullptr) {
        // A key is used as its plain text and does not go through the core schema: the keys 1 and
        // true become the strings "1" and "true". Collections cannot be keys.
        if (!fy_node_is_scalar(key)) {
          fail(nullptr, std::string("invalid type: ") + (fy_node_is_sequence(key) ? "sequence" : "map") +
                            ", expected a string key");
          return std::nullopt;
        }
        const auto text = scalar_text(key);
        if (!text) return std::nullopt;
        name = str_of(*text);
      }
      auto value = build(fy_node_pair_value(pair), depth + 1);
      if (!value) return std::nullopt;
      entries.insert(std::move(name), std::move(*value));
    }
    return build_map(std::move(entries));
  }

  std::string_view text_;
  // Holds the finished value of each anchored node met so far. The pointers belong to the
  // document, which must outlive the builder.
  std::unordered_map<fy_node*, Anchored> anchors_;
  // Nodes built so far, with aliases counted at their expanded size. Only differences of it are
  // used.
  std::uint64_t nodes_ = 0;
  // Nodes that aliases alone have added, which is what the budget limits.
  std::uint64_t alias_nodes_ = 0;
};

// Reports the first collected error only. The fallback text is used when nothing was collected or
// the error has no message.
LoadError yaml_diag_error(fy_diag* diag, std::string_view fallback) {
  void* iter = nullptr;
  if (fy_diag_error* first = fy_diag_errors_iterate(diag, &iter)) {
    ErrorPosition position = ErrorPosition::unknown();
    if (first->line > 0 || first->column > 0) {
      std::uint32_t offset = 0;
      if (first->fyt != nullptr) {
        if (const fy_mark* mark = fy_token_start_mark(first->fyt)) {
          offset = static_cast<std::uint32_t>(std::min<std::size_t>(mark->input_pos, UINT32_MAX));
        }
      }
      position = ErrorPosition::range_and_line_col(
          offset, offset,
          LineCol::one_based(static_cast<std::uint64_t>(std::max(first->line, 0)),
                             static_cast<std::uint64_t>(std::max(first->column, 0))));
    }
    return LoadError::make(position, kYamlFailed, first->msg != nullptr ? first->msg : fallback);
  }
  return LoadError::make(ErrorPosition::unknown(), kYamlFailed, fallback);
}

// ---- TOML -------------------------------------------------------------------------------

constexpr std::string_view kTomlDatetimeKey = "$__toml_private_datetime";

// Writes the date, time or both as text through toml++ and wraps it in the one-key dictionary that
// build_map recognises. If the text is not accepted there, the dictionary itself is the value.
template <class T>
Value toml_datetime(const T& datetime) {
  std::ostringstream out;
  out << datetime;
  Dict dict;
  dict.insert(Str(kTomlDatetimeKey), Value::from_str(Str(out.str())));
  return build_map(std::move(dict));
}

Value toml_value(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: {
      Dict entries;
      // toml++ keeps tables sorted by key, so entries are inserted in that order and not in the
      // order of the document.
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
  // Reached only for a node without a type, which gives null.
  return Value();
}

// ---- CBOR -------------------------------------------------------------------------------

constexpr std::string_view kCborFailed = "failed to parse CBOR";

// Decodes one item by recursive descent over a single read position. Every read checks the bytes
// left before it moves pos_, so pos_ never passes the end, and the subtractions from the size
// cannot wrap.
class CborReader {
 public:
  explicit CborReader(std::string_view data) : data_(data) {}

  std::optional<std::string> error;

  std::optional<Value> item(std::uint32_t depth) {
    std::uint8_t initial = 0;
    if (!byte(initial)) return std::nullopt;
    // The top three bits give the major type and the low five the additional information. 0x83 is
    // 100 00011 in binary: type 4 with 3, an array of three items.
    const std::uint8_t major = initial >> 5;
    const std::uint8_t info = initial & 0x1f;
    // Has to come before the argument is read: in this type the low bits choose a constant or a
    // float width, and 31 is the break.
    if (major == 7) return simple(info);
    std::uint64_t argument = 0;
    const bool indefinite = info == 31;
    if (indefinite) {
      // Only strings, arrays and maps can have an open length; integers and tags cannot.
      if (major == 0 || major == 1 || major == 6) return fail("invalid indefinite length");
    } else if (!read_argument(info, argument)) {
      return std::nullopt;
    }
    switch (major) {
      case 0: return build_unsigned(argument);
      // Negative numbers are stored as -1 - n: 0x20 is -1, and 0x38 0x63 holds 99 and gives -100.
      // The argument can fill 64 bits, so the sum is done in 128.
      case 1: return build_i128(-1 - static_cast<__int128>(argument));
      case 2:
      case 3: {
        std::string bytes;
        if (!string(major, indefinite, argument, bytes)) return std::nullopt;
        if (major == 2) {
          return Value::from_bytes(Bytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end())));
        }
        if (validate_utf8({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()})) {
          return fail("invalid UTF-8 in text string");
        }
        return Value::from_str(Str(bytes));
      }
      case 4:
      case 5: {
        // Only arrays and maps count as nesting, with the outermost at depth 0. The check stops
        // the recursion through item before it can go deeper than the limit.
        if (depth >= kCborMaxDepth) return fail("recursion limit exceeded");
        return major == 4 ? array(indefinite, argument, depth) : map(indefinite, argument, depth);
      }
      default: return tag(argument, depth);
    }
  }

  // Keeps the first message, and returns nullopt so that callers can fail and leave in one
  // statement.
  std::nullopt_t fail(std::string detail) {
    if (!error) error = std::move(detail);
    return std::nullopt;
  }

 private:
  bool byte(std::uint8_t& out) {
    if (pos_ >= data_.size()) {
      fail("unexpected end of input");
      return false;
    }
    out = static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }

  bool bytes_be(std::size_t count, std::uint64_t& out) {
    if (data_.size() - pos_ < count) {
      fail("unexpected end of input");
      return false;
    }
    out = 0;
    // Numbers are stored with the high byte first: 0x01 0xF4 gives 1 * 256 + 244 = 500. The count
    // is at most 8, so nothing is shifted out.
    for (std::size_t i = 0; i < count; ++i) out = (out << 8) | static_cast<std::uint8_t>(data_[pos_++]);
    return true;
  }

  bool read_argument(std::uint8_t info, std::uint64_t& out) {
    if (info < 24) {
      out = info;
      return true;
    }
    // 28 to 30 are reserved. 31 marks an open length, which callers sort out before they come
    // here.
    if (info > 27) {
      fail("invalid additional information " + std::to_string(info));
      return false;
    }
    // 24, 25, 26 and 27 stand for 1, 2, 4 and 8 following bytes.
    return bytes_be(std::size_t{1} << (info - 24), out);
  }

  // Takes the break byte only if it is next. At the end of the data it gives false, so the calling
  // loop goes on to read and reports the missing input.
  bool at_break() {
    if (pos_ < data_.size() && static_cast<std::uint8_t>(data_[pos_]) == 0xff) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool definite_string(std::uint64_t length, std::string& out) {
    // Compared with the bytes left while still 64 bits wide; adding the length to pos_ instead
    // could wrap for a huge length.
    if (length > data_.size() - pos_) {
      fail("unexpected end of input");
      return false;
    }
    out.append(data_.substr(pos_, static_cast<std::size_t>(length)));
    pos_ += static_cast<std::size_t>(length);
    return true;
  }

  bool string(std::uint8_t major, bool indefinite, std::uint64_t length, std::string& out) {
    if (!indefinite) return definite_string(length, out);
    while (!at_break()) {
      std::uint8_t initial = 0;
      if (!byte(initial)) return false;
      std::uint64_t chunk = 0;
      // Each chunk has to be of the same string type and have a known length. 0x7F 0x61 "a" 0x61
      // "b" 0xFF gives the text "ab".
      if ((initial >> 5) != major || (initial & 0x1f) == 31) {
        fail("invalid chunk in an indefinite-length string");
        return false;
      }
      if (!read_argument(initial & 0x1f, chunk) || !definite_string(chunk, out)) return false;
    }
    return true;
  }

  std::optional<Value> array(bool indefinite, std::uint64_t count, std::uint32_t depth) {
    Array items;
    // With a known count the break is not looked for, so a 0xFF in place of an item reaches simple
    // and fails there.
    for (std::uint64_t i = 0; indefinite ? !at_break() : i < count; ++i) {
      // Each item takes at least one byte: a count beyond the data ends
      // with the data instead of reserving for it.
      auto value = item(depth + 1);
      if (!value) return std::nullopt;
      items.push_back(std::move(*value));
    }
    return Value::from_array(std::move(items));
  }

  std::optional<Value> map(bool indefinite, std::uint64_t count, std::uint32_t depth) {
    Dict entries;
    // The count is in pairs, and each round reads two items. A break is accepted only before a
    // key; in place of a value it is an error.
    for (std::uint64_t i = 0; indefinite ? !at_break() : i < count; ++i) {
      auto key = item(depth + 1);
      if (!key) return std::nullopt;
      if (!key->is(Kind::Str)) return fail("invalid type: " + std::string(kind_name(*key)) + ", expected str");
      auto value = item(depth + 1);
      if (!value) return std::nullopt;
      entries.insert(key->as_str(), std::move(*value));
    }
    return build_map(std::move(entries));
  }

  // Names the kind of a refused key. Strings have no case because map calls this only for other
  // kinds.
  static std::string_view kind_name(const Value& value) {
    switch (value.kind()) {
      case Kind::None: return "null";
      case Kind::Bool: return "boolean";
      case Kind::Int: return "integer";
      case Kind::Float: return "floating point";
      case Kind::Bytes: return "byte array";
      case Kind::Array: return "sequence";
      default: return "map";
    }
  }

  // Bignums become numbers; every other tag is refused like the builder
  // refuses an enumeration.
  std::optional<Value> tag(std::uint64_t number, std::uint32_t depth) {
    (void)depth;
    // Tag 2 is a positive bignum and tag 3 a negative one; both wrap a byte string with the high
    // byte first.
    if ((number == 2 || number == 3) && pos_ < data_.size()) {
      const auto next = static_cast<std::uint8_t>(data_[pos_]);
      std::uint64_t length = 0;
      const std::size_t saved = pos_;
      ++pos_;
      // Sixteen bytes are the most that fit in 128 bits. 0xC2 0x49, a 0x01 and eight zero bytes
      // give 2^64, which becomes a float. Longer or open-length strings fall through to the
      // refusal.
      if ((next >> 5) == 2 && (next & 0x1f) != 31 && read_argument(next & 0x1f, length) && length <= 16) {
        std::string digits;
        if (!definite_string(length, digits)) return std::nullopt;
        unsigned __int128 n = 0;
        for (char c : digits) n = (n << 8) | static_cast<std::uint8_t>(c);
        if (number == 2) return build_u128(n);
        // Up to 2^127 - 1 the result of -1 - n still fits in a signed 128-bit number; above that
        // the conversion would change the value.
        if (n > static_cast<unsigned __int128>(~static_cast<unsigned __int128>(0) >> 1)) {
          return fail("integer too large");
        }
        return build_i128(-1 - static_cast<__int128>(n));
      }
      // A cut-off length has already set its own error, which stands.
      if (error) return std::nullopt;
      pos_ = saved;
    }
    return fail(enum_mismatch());
  }

  // Splits the half float into 1 sign, 5 exponent and 10 mantissa bits. 0xC000 has exponent 16 and
  // mantissa 0: 1024 * 2^(16-25) = 2, and the sign makes it -2.
  static double half_to_double(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1f;
    const int mantissa = half & 0x3ff;
    double value = 0;
    if (exponent == 0) {
      // Exponent 0 means no implied leading bit: 0x0001 is 2^-24, the smallest step, and a zero
      // mantissa gives zero.
      value = std::ldexp(mantissa, -24);
    } else if (exponent != 31) {
      value = std::ldexp(mantissa + 1024, exponent - 25);
    } else {
      value = mantissa == 0 ? HUGE_VAL : std::nan("");
    }
    return (half & 0x8000) != 0 ? -value : value;
  }

  std::optional<Value> simple(std::uint8_t info) {
    std::uint64_t bits = 0;
    switch (info) {
      case 20: return Value::from_bool(false);
      case 21: return Value::from_bool(true);
      case 22:
      // Null and undefined both become none.
      case 23: return Value();
      case 25:
        if (!bytes_be(2, bits)) return std::nullopt;
        return Value::from_float(half_to_double(static_cast<std::uint16_t>(bits)));
      case 26: {
        if (!bytes_be(4, bits)) return std::nullopt;
        float single = 0;
        const auto word = static_cast<std::uint32_t>(bits);
        // The shifts in bytes_be have already put the bits into the machine's own order, so
        // copying them over gives the float; a numeric cast would convert the number instead.
        std::memcpy(&single, &word, sizeof single);
        return Value::from_float(static_cast<double>(single));
      }
      case 27: {
        if (!bytes_be(8, bits)) return std::nullopt;
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        return Value::from_float(number);
      }
      case 31: return fail("unexpected break");
      case 24:
        // The byte is read only so that cut-off data is reported as such; one-byte simple values
        // are refused either way.
        if (!bytes_be(1, bits)) return std::nullopt;
        [[fallthrough]];
      default: return fail("invalid type: simple, expected known simple value");
    }
  }

  std::string_view data_;
  std::size_t pos_ = 0;
};

}  // namespace

bool yaml_digits(std::string_view digits, int base) {
  if (digits.empty()) return false;
  return std::all_of(digits.begin(), digits.end(), [base](char c) {
    if (base == 16) return std::isxdigit(static_cast<unsigned char>(c)) != 0;
    // Works for bases up to 10, with 16 handled above: base 8 accepts "0" to "7".
    return c >= '0' && c < static_cast<char>('0' + base);
  });
}

std::optional<Value> yaml_core_scalar(std::string_view text) {
  // The order matters: yaml_float accepts "12" as well, so integers have to be tried first. Text
  // that no reader takes gives nullopt, and YamlBuilder makes it a string.
  for (auto* reader : {&yaml_null, &yaml_bool, &yaml_int, &yaml_float}) {
    if (auto value = reader(text)) return value;
  }
  return std::nullopt;
}

bool has_json_bom(std::string_view data) { return data.size() >= 3 && data.starts_with("\xEF\xBB\xBF"); }

utils::Expected<Value, LoadError> read_json(std::string_view data) {
  if (has_json_bom(data)) {
    return utils::unexpected(LoadError::make(ErrorPosition::at_line_col(LineCol::zero_based(0, 0)),
                                             "failed to parse JSON", "unexpected Byte Order Mark"));
  }
  // Starts at the first byte, so an offset taken before anything was read is 0.
  const char* furthest = data.data();
  JsonBuilder builder(data, &furthest);
  const JsonCursor first{data.data(), &furthest};
  const JsonCursor last{data.data() + data.size(), &furthest};
  const bool done = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
  // A failure noted by the builder has a position and a reason, so it goes ahead of the general
  // message below.
  if (builder.error) return utils::unexpected(std::move(*builder.error));
  if (!done) {
    return utils::unexpected(LoadError::make(ErrorPosition::unknown(), "failed to parse JSON", "invalid JSON"));
  }
  return std::move(builder.result);
}

utils::Expected<Value, LoadError> read_yaml(std::string_view data) {
  // The YAML reader can loop forever on ill-formed UTF-8, so such text never
  // reaches it.
  if (auto bad = validate_utf8({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()})) {
    const auto offset = static_cast<std::uint32_t>(std::min<std::size_t>(bad->valid_up_to, UINT32_MAX));
    return utils::unexpected(LoadError::make(
        ErrorPosition::range_and_line_col(offset, offset, LineCol::try_from_byte_pos(offset, data)), kYamlFailed,
        "invalid UTF-8"));
  }
  fy_diag_cfg diag_cfg;
  fy_diag_cfg_default(&diag_cfg);
  diag_cfg.fp = nullptr;
  diag_cfg.output_fn = yaml_quiet;
  std::unique_ptr<fy_diag, YamlDiagFree> diag(fy_diag_create(&diag_cfg));
  if (!diag) utils::fault("the YAML reader could not start");
  // Without this the library keeps no errors, and yaml_diag_error could only give its fallback.
  fy_diag_set_collect_errors(diag.get(), true);
  fy_parse_cfg cfg{};
  // Our own nesting check runs over the built document.
  cfg.flags = static_cast<fy_parse_cfg_flags>(FYPCF_QUIET | FYPCF_DEFAULT_VERSION_1_2 | FYPCF_DISABLE_DEPTH_LIMIT);
  cfg.diag = diag.get();
  std::unique_ptr<fy_parser, YamlParserFree> parser(fy_parser_create(&cfg));
  if (!parser || fy_parser_set_string(parser.get(), data.data(), data.size()) != 0) {
    utils::fault("the YAML reader could not start");
  }
  // A document is destroyed through its parser, so the parser must outlive it. The declaration
  // order sees to that: locals go in reverse, documents first, then the parser, then the diag
  // object.
  auto document_of = [&](fy_document* doc) {
    return std::unique_ptr<fy_document, std::function<void(fy_document*)>>(
        doc, [&parser](fy_document* d) { fy_parse_document_destroy(parser.get(), d); });
  };
  auto document = document_of(fy_parse_load_document(parser.get()));
  // The library gives no document both for an error and for an empty stream, so the error is asked
  // for first; what remains below is a stream without a document.
  if (fy_parser_get_stream_error(parser.get())) return utils::unexpected(yaml_diag_error(diag.get(), "invalid YAML"));
  if (!document) {
    return utils::unexpected(LoadError::make(ErrorPosition::unknown(), kYamlFailed, "unexpected end of stream"));
  }
  YamlBuilder builder(data);
  std::optional<Value> value = builder.build(fy_document_root(document.get()), 0);
  if (!value) return utils::unexpected(std::move(*builder.error));
  // Reading on after the first document finds errors in the rest of the text as well as a second
  // document, and either one discards the value already built.
  auto second = document_of(fy_parse_load_document(parser.get()));
  if (fy_parser_get_stream_error(parser.get())) return utils::unexpected(yaml_diag_error(diag.get(), "invalid YAML"));
  if (second) {
    return utils::unexpected(LoadError::make(ErrorPosition::unknown(), kYamlFailed, "more than one document"));
  }
  return std::move(*value);
}

utils::Expected<Value, LoadError> read_toml(std::string_view data) {
  // Checked before parsing, so that bad bytes get the common invalid UTF-8 error and not a TOML
  // syntax message.
  if (validate_utf8({reinterpret_cast<const std::uint8_t*>(data.data()), data.size()})) {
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

utils::Expected<Value, LoadError> read_cbor(std::string_view data) {
  CborReader reader(data);
  std::optional<Value> value = reader.item(0);
  if (!value) {
    // CBOR failures carry only a message; the caller reports them as errors in binary data.
    return utils::unexpected(
        LoadError::make(ErrorPosition::unknown(), kCborFailed, reader.error.value_or("invalid CBOR")));
  }
  return std::move(*value);
}

}  // namespace selvo::library::loading
