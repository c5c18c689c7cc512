// The JSON reader: the outside parser's events go straight into values.

#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "selvo/library/loading/loading.hpp"
#include "value_builder.hpp"

namespace selvo::library::loading {
namespace {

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
  // The parser copies its iterators, so the mark lives outside the cursor and every copy writes to
  // the same place.
  const char** furthest = nullptr;

  const char& operator*() const {
    // Reading moves the mark and stepping does not, so the step past the last byte leaves the mark
    // inside the text.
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

// Builds the value from the parser's events, with no document tree in between. Each open container
// has a frame on a stack; a finished value goes into the top frame, or into result when no frame
// is open. A handler that returns false stops the parser.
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
    if (value == 0 && negative_zero()) return put(Value::from_float(-0.0));
    return put(Value::from_int(value));
  }
  bool number_unsigned(number_unsigned_t value) { return put(build_unsigned(value)); }
  bool number_float(number_float_t value, const string_t&) { return put(Value::from_float(value)); }
  bool string(string_t& value) { return put(Value::from_str(str_of(value))); }
  // JSON text has no binary values, but the parser's event interface still asks for this handler.
  bool binary(binary_t&) { return put(Value()); }
  bool start_object(std::size_t) { return open(true); }
  bool key(string_t& key) {
    // Waits in the frame until the member's value is finished. A nested object has a frame of its
    // own, so it cannot overwrite the outer key.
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
    // The parser counts the bytes it has read from 1, while the report wants an offset from 0; a
    // position of 0 stays 0 instead of wrapping.
    fail(position > 0 ? position - 1 : 0, std::string(what));
    return false;
  }

  std::optional<LoadError> error;
  Value result;

 private:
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
    // For "-0" at the end of the text the mark is on the "0" at offset 1, so end becomes 2; for
    // "-0," it is on the comma, and end is 2 already. Either way the two bytes before end are
    // "-0".
    if (end < text_.size() && text_[end] >= '0' && text_[end] <= '9') ++end;
    return end >= 2 && text_[end - 1] == '0' && text_[end - 2] == '-';
  }

  void fail(std::size_t offset, std::string detail) {
    error = LoadError::make(ErrorPosition::at_line_col(LineCol::try_from_byte_pos(offset, text_)),
                            "failed to parse JSON", detail);
  }

  bool put(Value value) {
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
    // The check comes before the push: with a limit of 2, "[[" opens and a third bracket fails.
    if (frames_.size() >= kJsonMaxDepth) {
      fail(furthest_offset(), "recursion limit exceeded");
      return false;
    }
    frames_.push_back(Frame{object, {}, {}, {}});
    return true;
  }

  bool close() {
    // The frame has to leave the stack first, since put hands the finished container to whichever
    // frame is then on top.
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    return put(frame.object ? build_map(std::move(frame.entries)) : Value::from_array(std::move(frame.items)));
  }

  std::string_view text_;
  const char** furthest_;
  std::vector<Frame> frames_;
};

}  // namespace

bool has_json_bom(std::string_view data) { return data.size() >= 3 && data.starts_with("\xEF\xBB\xBF"); }

utils::Expected<Value, LoadError> read_json(std::string_view data) {
  // The parser would skip a byte order mark silently, so it is refused before the parser runs.
  if (has_json_bom(data)) {
    return utils::unexpected(LoadError::make(ErrorPosition::at_line_col(LineCol::zero_based(0, 0)),
                                             "failed to parse JSON", "unexpected Byte Order Mark"));
  }
  const char* furthest = data.data();
  JsonBuilder builder(data, &furthest);
  const JsonCursor first{data.data(), &furthest};
  const JsonCursor last{data.data() + data.size(), &furthest};
  const bool done = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
  // Comes before the look at done: a syntax error and a nesting failure both make sax_parse return
  // false, and only error says why.
  if (builder.error) return utils::unexpected(std::move(*builder.error));
  if (!done) {
    return utils::unexpected(LoadError::make(ErrorPosition::unknown(), "failed to parse JSON", "invalid JSON"));
  }
  return std::move(builder.result);
}

}  // namespace selvo::library::loading
