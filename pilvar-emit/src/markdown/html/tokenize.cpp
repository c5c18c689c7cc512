#include "pilvar/emit/markdown/html/tokenize.hpp"

#include <cstdint>
#include <optional>
#include <utility>

#include "pilvar/emit/markdown/html/entities.hpp"

namespace pilvar::emit::markdown::html::tokenize {
namespace {

constexpr auto kNpos = std::string_view::npos;

bool is_html_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_ascii_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_name_char(char c) { return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '-'; }

bool ends_attribute_name(char c) { return is_html_space(c) || c == '/' || c == '=' || c == '>'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// The first `needle` at or after `from`, ignoring ASCII case in `source`;
// `needle` is lower case and begins with a character that has no case.
std::size_t find_ignoring_case(std::string_view source, std::string_view needle,
                               std::size_t from) {
  if (source.size() < needle.size()) return kNpos;
  const std::size_t last = source.size() - needle.size();
  for (std::size_t at = source.find(needle.front(), from); at != kNpos && at <= last;
       at = source.find(needle.front(), at + 1)) {
    std::size_t k = 1;
    while (k < needle.size() && ascii_lower(source[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return at;
  }
  return kNpos;
}

bool is_raw_text(std::string_view name) {
  return name == "script" || name == "style" || name == "textarea";
}

// Where a tag reader stands, between the tag name and the closing ">".
enum ReadState : std::uint8_t {
  Gap = 1,     // between attributes
  Name = 2,    // in an attribute name
  Value = 4,   // in an unquoted value
  Double = 8,  // at the start of a value in double quotes
  Single = 16  // at the start of a value in single quotes
};

struct Tag {
  Start start;
  std::size_t end = 0;  // just past the tag's ">"
};

class Tokenizer final {
 public:
  explicit Tokenizer(std::string_view source) : s_(source) {}

  std::vector<Token> run() && {
    std::size_t i = 0;
    while ((i = s_.find('<', i)) != kNpos) i = at_open(i);
    flush_text(s_.size());
    return std::move(tokens_);
  }

 private:
  struct Segment {
    std::size_t begin, end;  // positions [begin, end)
    ReadState state;
  };

  // Handles the "<" at `i`; returns where scanning goes on.
  std::size_t at_open(std::size_t i) {
    const std::string_view rest = s_.substr(i);
    if (rest.starts_with("<!--")) {
      const std::size_t close = s_.find("-->", i + 4);
      return skip_to(i, close == kNpos ? s_.size() : close + 3);
    }
    if (rest.starts_with("<!") || rest.starts_with("<?")) {
      const std::size_t close = s_.find('>', i + 2);
      return skip_to(i, close == kNpos ? s_.size() : close + 1);
    }
    if (rest.starts_with("</")) {
      auto tag = read_tag(i + 2);
      if (!tag) return i + 1;
      flush_text(i);
      tokens_.emplace_back(End{std::move(tag->start.name)});
      text_begin_ = tag->end;
      return tag->end;
    }
    auto tag = read_tag(i + 1);
    if (!tag) return i + 1;
    flush_text(i);
    text_begin_ = tag->end;
    const bool raw = !tag->start.self_closing && is_raw_text(tag->start.name);
    std::string name = raw ? tag->start.name : std::string();
    tokens_.emplace_back(std::move(tag->start));
    return raw ? raw_text(std::move(name), tag->end) : tag->end;
  }

  // Reads a tag whose name begins at `pos`; nothing when it cannot be read.
  //
  // A tag that never closes is read to the end of the source, so a fragment
  // full of them ("<a<a<a...") would take quadratic time. A failed read
  // therefore marks the positions it passed with the state it passed them in:
  // from the same position in the same state a read goes the same way, so a
  // later read that reaches a marked one fails at once. Failed reads then pass
  // each position at most once per state, and a read that succeeds is never
  // passed over again.
  std::optional<Tag> read_tag(std::size_t pos) {
    const std::string_view s = s_;
    if (pos >= s.size() || !is_ascii_alpha(s[pos])) return std::nullopt;
    std::size_t q = pos + 1;
    while (q < s.size() && is_name_char(s[q])) ++q;
    Tag tag;
    tag.start.name = lower(s.substr(pos, q - pos));
    trail_.clear();

    while (true) {
      const std::size_t gap = q;
      while (q < s.size() && !is_dead(q, Gap) &&
             (is_html_space(s[q]) || (s[q] == '/' && (q + 1 >= s.size() || s[q + 1] != '>')))) {
        ++q;
      }
      if (q >= s.size() || is_dead(q, Gap)) return fail({gap, q + 1, Gap});
      trail_.push_back({gap, q + 1, Gap});
      if (s[q] == '>') {
        tag.end = q + 1;
        return tag;
      }
      if (s[q] == '/') {  // followed by ">", or the gap would have taken it
        tag.start.self_closing = true;
        tag.end = q + 2;
        return tag;
      }

      const std::size_t name_begin = q;
      while (q < s.size() && !ends_attribute_name(s[q])) {
        if (is_dead(q, Name)) return fail({name_begin, q, Name});
        ++q;
      }
      trail_.push_back({name_begin, q, Name});
      const std::string_view name = s.substr(name_begin, q - name_begin);

      std::string value;
      if (q < s.size() && s[q] == '=') {
        ++q;
        if (q < s.size() && (s[q] == '"' || s[q] == '\'')) {
          const char quote = s[q++];
          const ReadState state = quote == '"' ? Double : Single;
          // A quoted value is only ever entered just after its quote, so
          // its first position stands for all of it.
          if (is_dead(q, state)) return fail({q, q, state});
          const std::size_t close = s.find(quote, q);
          if (close == kNpos) return fail({q, q + 1, state});
          trail_.push_back({q, q + 1, state});
          value = entities::decode(s.substr(q, close - q));
          q = close + 1;
        } else {
          const std::size_t begin = q;
          while (q < s.size() && !is_html_space(s[q]) && s[q] != '>') {
            if (is_dead(q, Value)) return fail({begin, q, Value});
            ++q;
          }
          trail_.push_back({begin, q, Value});
          value = entities::decode(s.substr(begin, q - begin));
        }
      }
      // A stray "=" where a name should begin gives a value without a name.
      if (!name.empty()) tag.start.attributes.push_back({lower(name), std::move(value)});
    }
  }

  bool is_dead(std::size_t at, ReadState state) const {
    return !dead_.empty() && (dead_[at] & state) != 0;
  }

  std::nullopt_t fail(Segment last) {
    if (dead_.empty()) dead_.assign(s_.size() + 1, 0);
    trail_.push_back(last);
    for (const Segment& seg : trail_) {
      for (std::size_t at = seg.begin; at < seg.end; ++at) dead_[at] |= seg.state;
    }
    trail_.clear();
    return std::nullopt;
  }

  // The content of a script, style or textarea element, starting at `from`.
  std::size_t raw_text(std::string name, std::size_t from) {
    const std::size_t close = find_ignoring_case(s_, "</" + name, from);
    const std::size_t text_end = close == kNpos ? s_.size() : close;
    if (text_end > from) tokens_.emplace_back(Text{std::string(s_.substr(from, text_end - from))});
    if (close == kNpos) {
      text_begin_ = s_.size();
      return s_.size();
    }
    const std::size_t gt = s_.find('>', close + 2 + name.size());
    const std::size_t next = gt == kNpos ? s_.size() : gt + 1;
    tokens_.emplace_back(End{std::move(name)});
    text_begin_ = next;
    return next;
  }

  std::size_t skip_to(std::size_t i, std::size_t next) {
    flush_text(i);
    text_begin_ = next;
    return next;
  }

  // Emits the pending text, from `text_begin_` to `end`, when there is any.
  void flush_text(std::size_t end) {
    if (end <= text_begin_) return;
    tokens_.emplace_back(Text{entities::decode(s_.substr(text_begin_, end - text_begin_))});
  }

  std::string_view s_;
  std::size_t text_begin_ = 0;
  std::vector<Token> tokens_;
  std::vector<Segment> trail_;       // what the current tag read has passed
  std::vector<std::uint8_t> dead_;   // per position: states known to fail
};

}  // namespace

std::vector<Token> tokenize(std::string_view source) { return Tokenizer(source).run(); }

}  // namespace pilvar::emit::markdown::html::tokenize
