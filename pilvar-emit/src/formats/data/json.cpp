/*
 * Turns JSON text into a `DataNode` tree, and counts or checks such text without building one.
 * Both paths pull events from the same kind of streaming reader and apply the same depth rule.
 * `parse` keeps open containers on a stack and hands a container to its parent when it closes,
 * while `count_within` needs just two counters. The line functions take their non-blank lines from
 * `value_lines` and treat each as a text of its own. In `parse`, bad text comes back as a
 * `DataProblem`, while an impossible order of events goes to `fault`.
 */
#include "pilvar/emit/formats/data/json.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "pilvar/core/utf8.hpp"
#include "pilvar/text/json_stream.hpp"
#include "selvo/utils/fault.hpp"

namespace pilvar::emit::formats::data::json {

namespace {

namespace events = pilvar::text::json::events;
using pilvar::text::json::EventKind;
using pilvar::text::json::JsonError;

// One container still open while the text is read.
struct Open {
  bool object = false;
  std::vector<DataNode::Entry> entries;  // objects
  std::optional<Key> pending;            // objects: the key awaiting its value
  std::vector<DataNode> items;           // arrays
};

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line of the opening bracket the reader has just read: it stands just
// before `position`, behind white space and, for an empty container, the
// closing bracket the reader read with it.
std::uint64_t opening_line(std::string_view text, const events::Events& reader) {
  std::size_t at = std::min<std::size_t>(reader.position(), text.size());
  if (at > 0 && (text[at - 1] == ']' || text[at - 1] == '}')) --at;
  std::uint64_t line = reader.line();
  while (at > 0 && is_json_space(text[at - 1])) {
    if (text[at - 1] == '\n' && line > 1) --line;
    --at;
  }
  return line;
}

DataProblem problem_of(const JsonError& error, std::string_view text, const events::Events& reader) {
  if (error.kind == JsonError::Kind::Limit) return {opening_line(text, reader), ProblemKind::JsonTooDeep};
  return {std::max<std::uint64_t>(error.line, 1), ProblemKind::JsonSyntax};
}

ScalarKind scalar_kind(pilvar::text::json::ScalarKind kind) {
  switch (kind) {
    case pilvar::text::json::ScalarKind::String:
      return ScalarKind::String;
    case pilvar::text::json::ScalarKind::Number:
      return ScalarKind::Number;
    case pilvar::text::json::ScalarKind::Bool:
      return ScalarKind::Bool;
    case pilvar::text::json::ScalarKind::Null:
      break;
  }
  return ScalarKind::Null;
}

bool has_duplicate_key(const std::vector<DataNode::Entry>& entries) {
  if (entries.size() < 2) return false;
  std::unordered_set<std::string_view> seen;
  seen.reserve(entries.size());
  for (const auto& entry : entries) {
    if (!seen.insert(entry.key.text).second) return true;
  }
  return false;
}

}  // namespace

namespace {

// The values of a whole text, or its first problem; more than `limit`
// values and no other problem is `JsonTooLarge`.
selvo::utils::Expected<std::uint64_t, DataProblem> count_within(std::string_view text, std::uint64_t limit) {
  using selvo::utils::unexpected;
  events::Events reader(text, kMaxDepth);
  std::uint64_t open = 0;
  std::uint64_t values = 0;
  std::optional<std::uint64_t> past_at;  // the line where the count passed the limit
  for (;;) {
    const events::Next next = reader.next_event();
    if (!next.has_value()) return unexpected(problem_of(next.error(), text, reader));
    if (!next.value()) break;
    switch (next.value()->kind) {
      case EventKind::ObjectStart:
      case EventKind::ArrayStart:
        // As in `parse`: an empty container counts as a level too.
        if (open >= kMaxDepth) return unexpected(DataProblem{opening_line(text, reader), ProblemKind::JsonTooDeep});
        ++open;
        // A container counts as one value when it opens, besides the values inside it; keys are
        // not counted. An object whose one member is an array of two numbers gives 4.
        ++values;
        break;
      case EventKind::ObjectEnd:
      case EventKind::ArrayEnd:
        --open;
        break;
      case EventKind::Scalar:
        ++values;
        break;
      case EventKind::Key:
        break;
    }
    // Passing the limit does not end the loop, because a syntax or depth error further on takes
    // precedence over `JsonTooLarge`. The line is kept now since the reader will have moved on by
    // the end.
    if (values > limit && !past_at) past_at = reader.line();
  }
  if (past_at) return unexpected(DataProblem{std::max<std::uint64_t>(*past_at, 1), ProblemKind::JsonTooLarge});
  return values;
}

}  // namespace

selvo::utils::Expected<ParsedJson, DataProblem> parse(std::string_view text) {
  using selvo::utils::unexpected;
  events::Events reader(text, kMaxDepth);
  std::vector<Open> stack;
  std::optional<DataNode> root;
  bool duplicate_keys = false;
  std::uint64_t values = 0;
  // Past the budget the tree is dropped; the rest of the text is only
  // checked, so that a later syntax error is still the problem reported.
  auto too_many = [&] {
    return check(text).value_or(DataProblem{std::max<std::uint64_t>(reader.line(), 1), ProblemKind::JsonTooLarge});
  };

  auto attach = [&](DataNode node) {
    if (stack.empty()) {
      root = std::move(node);
    } else if (Open& top = stack.back(); !top.object) {
      top.items.push_back(std::move(node));
    } else {
      if (!top.pending) selvo::utils::fault("JSON member value without a key");
      top.entries.push_back(DataNode::Entry{std::move(*top.pending), std::move(node)});
      // A `std::optional` still holds a value after its content is moved out, so without the reset
      // the check above could not notice a second value that has no key.
      top.pending.reset();
    }
  };

  for (;;) {
    const events::Next next = reader.next_event();
    if (!next.has_value()) return unexpected(problem_of(next.error(), text, reader));
    if (!next.value()) {
      if (!root) selvo::utils::fault("JSON text ended without a value");
      return ParsedJson{std::move(*root), duplicate_keys};
    }
    const pilvar::text::json::Event& event = *next.value();
    switch (event.kind) {
      case EventKind::ObjectStart:
      case EventKind::ArrayStart:
        // The reader lets an empty container past its limit; it still
        // counts as one more level here.
        if (stack.size() >= kMaxDepth) {
          return unexpected(DataProblem{opening_line(text, reader), ProblemKind::JsonTooDeep});
        }
        if (++values > kMaxValues) return unexpected(too_many());
        stack.push_back(Open{event.kind == EventKind::ObjectStart, {}, {}, {}});
        break;
      case EventKind::Key:
        if (stack.empty() || !stack.back().object) selvo::utils::fault("JSON key outside an object");
        // The key waits here until `attach` pairs it with its value, which for a container happens
        // when that container closes.
        stack.back().pending = Key{pilvar::text::json::unescape::unescape(event.raw), std::string(event.raw)};
        break;
      case EventKind::Scalar: {
        if (++values > kMaxValues) return unexpected(too_many());
        DataNode::Scalar scalar;
        scalar.kind = scalar_kind(event.scalar);
        scalar.raw = std::string(event.raw);
        scalar.text = scalar.kind == ScalarKind::String ? pilvar::text::json::unescape::unescape(event.raw) : scalar.raw;
        attach(DataNode{std::move(scalar)});
        break;
      }
      case EventKind::ArrayEnd:
      case EventKind::ObjectEnd: {
        if (stack.empty()) selvo::utils::fault("JSON container closed but never opened");
        // Moved out before the pop, which destroys the stack entry, and popped before `attach`,
        // which must see the parent on top.
        Open open = std::move(stack.back());
        stack.pop_back();
        if (open.object) {
          // One duplicate settles the flag for the whole tree, so later objects skip the scan. The
          // duplicate entries themselves stay in the tree in source order.
          if (!duplicate_keys) duplicate_keys = has_duplicate_key(open.entries);
          attach(DataNode{DataNode::Object{std::move(open.entries)}});
        } else {
          attach(DataNode{DataNode::Array{std::move(open.items)}});
        }
        break;
      }
    }
  }
}

selvo::utils::Expected<std::uint64_t, DataProblem> count(std::string_view text) {
  // The count cannot pass the largest limit, so an error from here is a syntax or depth problem,
  // as `check_lines` expects.
  return count_within(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<DataProblem> check(std::string_view text) {
  auto counted = count_within(text, kMaxValues);
  if (counted.has_value()) return std::nullopt;
  return counted.error();
}

std::optional<DataProblem> check_lines(std::string_view text) {
  std::uint64_t values = 0;
  for (const ValueLine& line : value_lines(text)) {
    auto counted = count(line.text);
    // A line that fails to parse counts as one value, matching the single `BadLine` that
    // `parse_lines` stores for it. The budget covers the sum over the lines, and the problem names
    // the line where the total went over.
    values += counted.has_value() ? counted.value() : 1;
    if (values > kMaxValues) return DataProblem{line.number, ProblemKind::JsonTooLarge};
  }
  return std::nullopt;
}

// The views point into `text`, which must outlive the result. Numbers start at 1 and include blank
// lines: after a blank second line, the third is still number 3. A final line feed adds no empty
// line.
std::vector<ValueLine> value_lines(std::string_view text) {
  std::vector<ValueLine> lines;
  std::uint64_t number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    std::string_view line = text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
    if (feed != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = feed == std::string_view::npos ? text.size() : feed + 1;
    ++number;
    if (!core::utf8::is_blank(line)) lines.push_back({number, line});
  }
  return lines;
}

JsonLines parse_lines(std::string_view text) {
  JsonLines result;
  for (const ValueLine& line : value_lines(text)) {
    // The value budget in `parse` starts afresh for each line; the budget over the lines together
    // is kept by `check_lines`. A failed line is stored with its number in the whole text.
    auto parsed = parse(line.text);
    if (parsed.has_value()) {
      result.values.push_back(std::move(parsed.value().root));
      result.duplicate_keys = result.duplicate_keys || parsed.value().duplicate_keys;
    } else {
      result.bad_lines.push_back(BadLine{line.number, std::string(line.text)});
    }
  }
  return result;
}

}  // namespace pilvar::emit::formats::data::json
