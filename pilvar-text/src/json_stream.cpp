/*
 * Reads JSON as a stream of events without recursion: next_event keeps a state and a stack of open
 * containers, and hands the reading of tokens to helpers that move one shared position. Key and
 * scalar events carry their text as written, quotes and escapes included, so decoding is a
 * separate step, done by unescape. Counting and reindenting are loops over that stream and stop at
 * its first error. The check for minified text looks at line lengths alone and does not parse.
 */
#include "pilvar/text/json_stream.hpp"

#include <algorithm>

#include "selvo/utils/utf8.hpp"

namespace pilvar::text::json {
namespace {

using selvo::utils::unexpected;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A start or end event, which carries no text.
Event mark(EventKind kind) { return Event{kind, ScalarKind::Null, {}}; }

// The code unit of four hex digits at `at`, or nothing.
std::optional<std::uint32_t> hex4(std::string_view s, std::size_t at) {
  // The size is tested first because s.size() - 4 would wrap around for a shorter text.
  if (s.size() < 4 || at > s.size() - 4) return std::nullopt;
  std::uint32_t unit = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int digit = hex_value(s[at + k]);
    if (digit < 0) return std::nullopt;
    unit = unit << 4 | static_cast<std::uint32_t>(digit);
  }
  return unit;
}

bool is_high_surrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The offset just past the character that starts at `at`.
std::size_t next_char(std::string_view s, std::size_t at) {
  return at + selvo::utils::utf8::decode(s, at).len;
}

}  // namespace

namespace events {

// The error is kept, so later calls of next_event return it again instead of reading on from a
// broken position.
Next Events::fail_syntax() {
  failed_ = JsonError{JsonError::Kind::Syntax, line_};
  return unexpected(*failed_);
}

void Events::skip_whitespace() {
  while (!at_end()) {
    const char c = peek();
    if (c == '\n') {
      // Counting here is enough: a raw line break inside a string is below 0x20 and fails the
      // read, so no token can span lines.
      ++line_;
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return;
    }
    ++position_;
  }
}

// Checks a string without decoding it, from the opening quote to just past the closing one.
// Surrogate pairing is not looked at; unescape deals with that. False when the text ends first.
bool Events::read_string() {
  ++position_;  // the opening quote
  while (!at_end()) {
    const auto byte = static_cast<unsigned char>(peek());
    if (byte == '"') {
      ++position_;
      return true;
    }
    if (byte < 0x20) return false;
    ++position_;
    // The position is already past the backslash, so the switch consumes the escaped character and
    // an escaped quote cannot end the string.
    if (byte != '\\') continue;
    if (at_end()) return false;
    switch (peek()) {
      case '"':
      case '/':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++position_;
        break;
      case 'u':
        if (!hex4(text_, position_ + 1)) return false;
        position_ += 5;
        break;
      default:
        return false;
    }
  }
  return false;
}

// Stops at the first character that cannot continue the number and leaves judging it to the next
// event: "01" yields the scalar 0, then a syntax error at the 1.
bool Events::read_number() {
  auto digits = [this] {
    while (!at_end() && is_digit(peek())) ++position_;
  };
  if (peek() == '-') ++position_;
  if (at_end()) return false;
  if (peek() == '0') {
    ++position_;
  } else if (is_digit(peek())) {
    digits();
  } else {
    return false;
  }
  if (!at_end() && peek() == '.') {
    ++position_;
    if (at_end() || !is_digit(peek())) return false;
    digits();
  }
  if (!at_end() && (peek() == 'e' || peek() == 'E')) {
    ++position_;
    if (!at_end() && (peek() == '+' || peek() == '-')) ++position_;
    if (at_end() || !is_digit(peek())) return false;
    digits();
  }
  return true;
}

// Reads a whole scalar, or just the opening of a container, whose contents come from later calls.
Next Events::read_value() {
  if (at_end()) return fail_syntax();
  const std::uint64_t start = position_;
  const char c = peek();
  if (c == '{' || c == '[') {
    const bool object = c == '{';
    ++position_;
    skip_whitespace();
    if (!at_end() && peek() == (object ? '}' : ']')) {
      // Answered without a frame, so the depth limit does not apply.
      ++position_;
      // One call returns one event, so the end waits here for the next call. With a maximum depth
      // of 1, "[[]]" passes but "[[1]]" hits the limit.
      pending_ = mark(object ? EventKind::ObjectEnd : EventKind::ArrayEnd);
      state_ = State::AfterValue;
      return mark(object ? EventKind::ObjectStart : EventKind::ArrayStart);
    }
    if (frames_.size() >= max_depth_) {
      failed_ = JsonError{JsonError::Kind::Limit, 0};
      return unexpected(*failed_);
    }
    frames_.push_back(object ? Frame::Object : Frame::Array);
    // An empty container was answered above, so a closing bracket is not accepted in either state.
    // After a comma the same states apply, which is why "[1,]" fails.
    state_ = object ? State::ExpectKey : State::ExpectValue;
    return mark(object ? EventKind::ObjectStart : EventKind::ArrayStart);
  }

  ScalarKind kind = ScalarKind::Null;
  if (c == '"') {
    if (!read_string()) return fail_syntax();
    kind = ScalarKind::String;
  } else if (c == 't' || c == 'f' || c == 'n') {
    const std::string_view word = c == 't' ? "true" : c == 'f' ? "false" : "null";
    if (text_.substr(position_, word.size()) != word) return fail_syntax();
    position_ += word.size();
    kind = c == 'n' ? ScalarKind::Null : ScalarKind::Bool;
  } else if (c == '-' || is_digit(c)) {
    if (!read_number()) return fail_syntax();
    kind = ScalarKind::Number;
  } else {
    return fail_syntax();
  }
  state_ = State::AfterValue;
  return Event{EventKind::Scalar, kind, text_.substr(start, position_ - start)};
}

Next Events::next_event() {
  if (failed_) return unexpected(*failed_);
  // Must come before any reading: state_ already describes what follows the queued end event.
  if (pending_) {
    const Event event = *pending_;
    pending_.reset();
    return event;
  }
  // No open container means the reader is before or after the single top-level value; after it,
  // only whitespace may follow.
  if (frames_.empty()) {
    skip_whitespace();
    switch (state_) {
      case State::ExpectValue:
        return read_value();
      case State::AfterValue:
        if (!at_end()) return fail_syntax();
        state_ = State::Done;
        return std::optional<Event>();
      case State::Done:
        return std::optional<Event>();
      case State::ExpectKey:
        break;
    }
    return fail_syntax();
  }
  for (;;) {
    skip_whitespace();
    switch (state_) {
      case State::AfterValue: {
        if (at_end()) return fail_syntax();
        const char c = peek();
        if (c == ',') {
          ++position_;
          state_ = frames_.back() == Frame::Object ? State::ExpectKey : State::ExpectValue;
          continue;
        }
        if (c == ']' || c == '}') {
          const Frame closes = c == ']' ? Frame::Array : Frame::Object;
          if (frames_.back() != closes) return fail_syntax();
          ++position_;
          // state_ stays AfterValue, since the closed container is itself a finished value of the
          // one around it.
          frames_.pop_back();
          return mark(closes == Frame::Array ? EventKind::ArrayEnd : EventKind::ObjectEnd);
        }
        return fail_syntax();
      }
      case State::ExpectKey: {
        if (at_end() || peek() != '"') return fail_syntax();
        const std::uint64_t start = position_;
        if (!read_string()) return fail_syntax();
        // Cut before the whitespace is skipped, so that the key ends at its closing quote even
        // when spaces precede the colon.
        const std::string_view raw = text_.substr(start, position_ - start);
        skip_whitespace();
        if (at_end() || peek() != ':') return fail_syntax();
        ++position_;
        state_ = State::ExpectValue;
        return Event{EventKind::Key, ScalarKind::Null, raw};
      }
      case State::ExpectValue:
        return read_value();
      case State::Done:
        return fail_syntax();
    }
  }
}

// Containers count as well as scalars, keys do not: {"a":[1,2]} gives 4.
selvo::utils::Expected<std::uint64_t, JsonError> try_count_values(std::string_view text,
                                                                   std::uint64_t max_depth) {
  Events reader(text, max_depth);
  std::uint64_t count = 0;
  for (;;) {
    SELVO_TRY(auto next, reader.next_event());
    if (!next) return count;
    switch (next->kind) {
      case EventKind::ObjectStart:
      case EventKind::ArrayStart:
      case EventKind::Scalar:
        ++count;
        break;
      default:
        break;
    }
  }
}

}  // namespace events

// Rebuilds the layout from events and copies keys and scalars unchanged, so number spelling and
// escapes survive. {"a":[]} becomes three lines, with "a": [] indented by two spaces in the
// middle.
selvo::utils::Expected<std::string, JsonError> reindent(std::string_view text) {
  events::Events reader(text, kReindentMaxDepth);
  std::string out;
  out.reserve(std::min<std::uint64_t>(text.size() + text.size() / 2, kReindentMaxBytes));
  // One entry per open level of the output: whether it has a member yet.
  std::vector<bool> has_member;
  bool after_key = false;
  const JsonError limit{JsonError::Kind::Limit, 0};

  auto new_line = [&]() {
    const std::uint64_t indent = 2 * static_cast<std::uint64_t>(has_member.size());
    // Tested before writing, because the indent grows with depth and can far exceed the input.
    if (out.size() + 1 + indent > kReindentMaxBytes) return false;
    out.push_back('\n');
    out.append(indent, ' ');
    return true;
  };

  for (;;) {
    SELVO_TRY(auto next, reader.next_event());
    if (!next) break;
    const Event& event = *next;

    if (event.kind == EventKind::ObjectEnd || event.kind == EventKind::ArrayEnd) {
      const bool had_member = has_member.back();
      // Popped before the new line, so the closing bracket gets the indent of the line that opened
      // the container. Without members it stays right behind the opening one.
      has_member.pop_back();
      if (had_member && !new_line()) return unexpected(limit);
      out.push_back(event.kind == EventKind::ObjectEnd ? '}' : ']');
      continue;
    }

    // A value after its key stays on the key's line and takes no comma; the key has already done
    // both for the member.
    if (!after_key && !has_member.empty()) {
      if (has_member.back()) out.push_back(',');
      has_member.back() = true;
      if (!new_line()) return unexpected(limit);
    }
    after_key = false;
    switch (event.kind) {
      case EventKind::ObjectStart:
      case EventKind::ArrayStart:
        out.push_back(event.kind == EventKind::ObjectStart ? '{' : '[');
        has_member.push_back(false);
        break;
      case EventKind::Key:
        out.append(event.raw);
        out.append(": ");
        after_key = true;
        break;
      default:
        out.append(event.raw);
        break;
    }
  }
  return out;
}

// True for at most four lines of which one is over 500 characters. A final line break does not
// start another line, and empty text gives false.
bool looks_minified(std::string_view text) {
  constexpr std::size_t max_lines = 4;
  constexpr std::size_t wide = 500;
  std::size_t lines = 0;
  bool wide_line = false;
  std::size_t start = 0;
  while (start < text.size()) {
    if (++lines > max_lines) return false;
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (end < text.size() && line.ends_with('\r')) line.remove_suffix(1);
    // A character takes at least one byte, so lines of up to 500 bytes need no counting.
    if (!wide_line && line.size() > wide) {
      wide_line = selvo::utils::utf8::count(line) > wide;
    }
    start = next;
  }
  return wide_line;
}

namespace unescape {

std::string unescape(std::string_view raw) {
  std::string_view s = raw;
  if (s.size() > 1 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  if (s.find('\\') == std::string_view::npos) return std::string(s);

  constexpr char32_t replacement = 0xFFFD;
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t slash = s.find('\\', i);
    if (slash == std::string_view::npos) {
      out.append(s.substr(i));
      break;
    }
    out.append(s.substr(i, slash - i));
    i = slash + 1;
    if (i >= s.size()) break;  // a backslash at the very end is dropped
    const char c = s[i];
    switch (c) {
      case 'b': out.push_back('\b'); ++i; continue;
      case 'f': out.push_back('\f'); ++i; continue;
      case 'n': out.push_back('\n'); ++i; continue;
      case 'r': out.push_back('\r'); ++i; continue;
      case 't': out.push_back('\t'); ++i; continue;
      case 'u': break;
      default: {
        const std::size_t end = next_char(s, i);
        out.append(s.substr(i, end - i));
        i = end;
        continue;
      }
    }
    ++i;  // past the "u"
    const std::optional<std::uint32_t> unit = hex4(s, i);
    if (!unit) {
      for (int k = 0; k < 4 && i < s.size(); ++k) i = next_char(s, i);
      selvo::utils::utf8::append(out, replacement);
      continue;
    }
    i += 4;
    char32_t c32 = *unit;
    if (is_high_surrogate(*unit)) {
      const std::optional<std::uint32_t> low =
          i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' ? hex4(s, i + 2) : std::nullopt;
      if (low && is_low_surrogate(*low)) {
        c32 = 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      } else {
        c32 = replacement;
      }
    } else if (is_low_surrogate(*unit)) {
      c32 = replacement;
    }
    selvo::utils::utf8::append(out, c32);
  }
  return out;
}

}  // namespace unescape
}  // namespace pilvar::text::json
