#include "selvo/library/foundations/regex.hpp"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

namespace {
constexpr TypeRecord kRegexRecord{"regex", "regex", "Regex"};

// The first code point boundary after `at`, or past the end when `at` is the
// end. An empty match can fall inside a code point (the engine's word
// boundaries look at bytes), so the boundary is found by passing over
// continuation bytes rather than from a lead byte.
std::size_t next_boundary(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size() + 1;
  do {
    ++at;
  } while (at < text.size() && utils::utf8::is_continuation(text[at]));
  return at;
}

MatchSpan span_in(std::string_view text, re2::StringPiece piece) {
  const auto start = static_cast<std::size_t>(piece.data() - text.data());
  return MatchSpan{start, start + piece.size()};
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether no text of ASCII alone can hold a match, from the engine's own
// analysis of the pattern: the strings a match must contain, as a tree of
// alternatives and requirements over lowercased text. Lowercasing keeps
// ASCII text ASCII, so the most any ASCII text can offer the tree is every
// ASCII string it asks for; the tree only grows more willing with more
// strings present, so if even those leave the pattern out, none can match.
// A pattern the analysis cannot bound asks for nothing and is kept.
bool never_matches_ascii(const std::string& pattern, const RE2::Options& options) {
  re2::FilteredRE2 filter(1);
  int id = 0;
  if (filter.Add(pattern, options, &id) != RE2::NoError) return false;
  std::vector<std::string> atoms;
  filter.Compile(&atoms);
  std::vector<int> present;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    if (is_ascii(atoms[i])) present.push_back(static_cast<int>(i));
  }
  std::vector<int> potential;
  filter.AllPotentials(present, &potential);
  return potential.empty();
}
// The fewest characters any match of a pattern holds, read from its syntax.
// A form the reading does not know gives no bound, which only loses the
// shortcut it serves: a character takes a byte at least, so a text of fewer
// bytes than the bound holds no match.
class FewestChars final {
 public:
  static std::size_t of(std::string_view pattern) {
    FewestChars reader(pattern);
    const std::optional<std::size_t> fewest = reader.alternation();
    return fewest && reader.at_ == pattern.size() ? *fewest : 0;
  }

 private:
  // Far above any count the engine compiles, and far below an overflow.
  static constexpr std::size_t kCap = std::size_t{1} << 32;

  explicit FewestChars(std::string_view pattern) : p_(pattern) {}

  bool more() const { return at_ < p_.size(); }
  char peek() const { return p_[at_]; }
  bool take(char c) {
    if (!more() || peek() != c) return false;
    ++at_;
    return true;
  }
  // One whole character of the pattern, lead byte and continuation bytes.
  void skip_char() {
    ++at_;
    while (more() && utils::utf8::is_continuation(peek())) ++at_;
  }
  bool skip_past(char c) {
    const std::size_t end = p_.find(c, at_);
    if (end == std::string_view::npos) return false;
    at_ = end + 1;
    return true;
  }
  std::optional<std::size_t> number() {
    const std::size_t from = at_;
    std::size_t value = 0;
    while (more() && peek() >= '0' && peek() <= '9') {
      value = std::min(kCap, value * 10 + static_cast<std::size_t>(peek() - '0'));
      ++at_;
    }
    if (at_ == from) return std::nullopt;
    return value;
  }

  std::optional<std::size_t> alternation() {
    std::optional<std::size_t> fewest = sequence();
    if (!fewest) return std::nullopt;
    while (take('|')) {
      const std::optional<std::size_t> branch = sequence();
      if (!branch) return std::nullopt;
      fewest = std::min(*fewest, *branch);
    }
    return fewest;
  }

  std::optional<std::size_t> sequence() {
    std::size_t total = 0;
    while (more() && peek() != '|' && peek() != ')') {
      std::optional<std::size_t> item = atom();
      if (!item) return std::nullopt;
      item = repeated(*item);
      if (!item) return std::nullopt;
      total = std::min(kCap, total + *item);
    }
    return total;
  }

  // The count of an item with the repetition after it, if any.
  std::optional<std::size_t> repeated(std::size_t item) {
    if (!more()) return item;
    std::size_t count = item;
    if (take('*') || take('?')) {
      count = 0;
    } else if (take('+')) {
      count = item;
    } else if (take('{')) {
      const std::optional<std::size_t> least = number();
      if (!least) return std::nullopt;
      if (take(',')) {
        if (more() && peek() != '}' && !number()) return std::nullopt;
      }
      if (!take('}')) return std::nullopt;
      count = std::min(kCap, item * *least);
    } else {
      return item;
    }
    take('?');
    // A second repetition is not read.
    if (more() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) return std::nullopt;
    return count;
  }

  std::optional<std::size_t> atom() {
    const char c = peek();
    switch (c) {
      case '(': return group();
      case '[': return char_class() ? std::optional<std::size_t>(1) : std::nullopt;
      case '.': ++at_; return 1;
      case '^':
      case '$': ++at_; return 0;
      case '\\': return escape();
      case '*':
      case '+':
      case '?':
      case '{':
      case '}':
      case ']': return std::nullopt;
      default: skip_char(); return 1;
    }
  }

  std::optional<std::size_t> group() {
    ++at_;
    if (take('?')) {
      if (take('P')) {
        if (!take('<') || !skip_past('>')) return std::nullopt;
      } else if (take('<')) {
        if (!skip_past('>')) return std::nullopt;
      } else {
        while (more() && std::string_view("imsU-").find(peek()) != std::string_view::npos) ++at_;
        // Flags alone change how what follows matches, not its length.
        if (take(')')) return 0;
        if (!take(':')) return std::nullopt;
      }
    }
    const std::optional<std::size_t> inner = alternation();
    if (!inner || !take(')')) return std::nullopt;
    return inner;
  }

  bool char_class() {
    ++at_;
    take('^');
    // A bracket first stands for itself.
    take(']');
    while (more()) {
      if (take(']')) return true;
      if (peek() == '\\') {
        ++at_;
        if (!more()) return false;
        const char e = peek();
        skip_char();
        if ((e == 'p' || e == 'P' || e == 'x') && more() && peek() == '{' && !skip_past('}')) return false;
      } else if (p_.substr(at_, 2) == "[:") {
        const std::size_t end = p_.find(":]", at_ + 2);
        if (end == std::string_view::npos) return false;
        at_ = end + 2;
      } else {
        skip_char();
      }
    }
    return false;
  }

  std::optional<std::size_t> escape() {
    ++at_;
    if (!more()) return std::nullopt;
    const char e = peek();
    ++at_;
    if (e == 'b' || e == 'B' || e == 'A' || e == 'z') return 0;
    if (e == 'p' || e == 'P' || e == 'x') {
      if (more() && peek() == '{') return skip_past('}') ? std::optional<std::size_t>(1) : std::nullopt;
      if (!more()) return std::nullopt;
      skip_char();
      if (e == 'x') {
        if (!more()) return std::nullopt;
        skip_char();
      }
      return 1;
    }
    if (std::string_view("dDsSwWntrfvaC").find(e) != std::string_view::npos) return 1;
    // Other letters and digits have meanings of their own, or none.
    if ((e >= 'a' && e <= 'z') || (e >= 'A' && e <= 'Z') || (e >= '0' && e <= '9')) return std::nullopt;
    if (static_cast<unsigned char>(e) >= 0x80) return std::nullopt;
    return 1;
  }

  std::string_view p_;
  std::size_t at_ = 0;
};
}  // namespace

struct Regex::Compiled final : Bounds {
  explicit Compiled(std::string_view pattern) : re(pattern, options()), fewest_chars_(FewestChars::of(pattern)) {}

  static RE2::Options options() {
    RE2::Options options;
    // The failure is reported to the document; nothing goes to stderr.
    options.set_log_errors(false);
    return options;
  }

  const TypeRecord& type() const override { return kRegexRecord; }
  std::string repr() const override { return "regex(" + string_literal(re.pattern()) + ")"; }
  std::string debug() const override { return "Regex(" + string_literal(re.pattern()) + ")"; }
  void hash(utils::StableHasher& hasher) const override {
    hash_into(hasher, Type(kRegexRecord));
    hash_into(hasher, std::string_view(re.pattern()));
  }
  bool equals(const Bounds& other) const override {
    const auto* regex = dynamic_cast<const Compiled*>(&other);
    return regex != nullptr && regex->re.pattern() == re.pattern();
  }
  std::optional<bool> find_in(std::string_view text) const override {
    if (cannot_match(text)) return false;
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
  }

  // A sure "no" without the engine, which takes a lock shared by every
  // thread searching with this pattern. Rules that only apply to text
  // with some non-ASCII character, or to long runs, are tried on every
  // text of a document. The analysis of the characters costs a second
  // compilation, so it waits for a search; threads that race to the first
  // search each find the same answer.
  bool cannot_match(std::string_view text) const {
    if (text.size() < fewest_chars_) return true;
    AsciiAnswer answer = ascii_.load(std::memory_order_relaxed);
    if (answer == AsciiAnswer::Unknown) {
      answer = never_matches_ascii(re.pattern(), re.options()) ? AsciiAnswer::Never : AsciiAnswer::Maybe;
      ascii_.store(answer, std::memory_order_relaxed);
    }
    return answer == AsciiAnswer::Never && is_ascii(text);
  }

  // The leftmost-first match at or after `from`, searched in the whole text;
  // `pieces` receives as many groups as it has room for.
  bool search(std::string_view text, std::size_t from, std::span<re2::StringPiece> pieces) const {
    if (from > text.size()) return false;
    return re.Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED,
                    pieces.data(), static_cast<int>(pieces.size()));
  }

  // The same with the spans of the groups; `pieces` is scratch with room
  // for every group, kept by callers that search repeatedly.
  std::optional<RegexCaptures> captures_at(std::string_view text, std::size_t from,
                                           std::span<re2::StringPiece> pieces) const {
    if (!search(text, from, pieces)) return std::nullopt;
    RegexCaptures out(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      // A group that did not take part has no data pointer.
      if (pieces[i].data() != nullptr) out[i] = span_in(text, pieces[i]);
    }
    return out;
  }

  RE2 re;

 private:
  enum class AsciiAnswer : std::uint8_t { Unknown, Maybe, Never };
  std::size_t fewest_chars_;
  mutable std::atomic<AsciiAnswer> ascii_{AsciiAnswer::Unknown};
};

const TypeRecord& Regex::type_record() { return kRegexRecord; }

MessageResult<Regex> Regex::compile(std::string_view pattern) {
  auto compiled = std::make_shared<const Compiled>(pattern);
  if (!compiled->re.ok()) return utils::unexpected(SharedString(compiled->re.error()));
  return Regex(std::move(compiled));
}

std::string Regex::escape(std::string_view text) {
  return RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}

std::string_view Regex::pattern() const { return compiled_->re.pattern(); }

std::size_t Regex::group_count() const {
  return static_cast<std::size_t>(compiled_->re.NumberOfCapturingGroups());
}

bool Regex::is_match(std::string_view text) const { return *compiled_->find_in(text); }

std::optional<MatchSpan> Regex::find_at(std::string_view text, std::size_t from) const {
  re2::StringPiece whole;
  if (!compiled_->search(text, from, std::span(&whole, 1))) return std::nullopt;
  return span_in(text, whole);
}

std::optional<RegexCaptures> Regex::captures_at(std::string_view text, std::size_t from) const {
  std::vector<re2::StringPiece> pieces(group_count() + 1);
  return compiled_->captures_at(text, from, pieces);
}

std::vector<RegexCaptures> Regex::all_captures(std::string_view text) const {
  std::vector<RegexCaptures> out;
  if (compiled_->cannot_match(text)) return out;
  std::vector<re2::StringPiece> pieces(group_count() + 1);
  std::size_t from = 0;
  // Where the last reported match ended, if it was not empty: an empty match
  // found there is passed over.
  std::optional<std::size_t> skip_empty_at;
  while (from <= text.size()) {
    std::optional<RegexCaptures> found = compiled_->captures_at(text, from, pieces);
    if (!found) break;
    const MatchSpan whole = *(*found)[0];
    const bool empty = whole.start == whole.end;
    const bool passed_over = empty && whole.start == skip_empty_at;
    // A search from an empty match would find it again, so the next one
    // starts a whole code point on: every search advances.
    from = empty ? next_boundary(text, whole.start) : whole.end;
    skip_empty_at = empty ? std::nullopt : std::optional(whole.end);
    if (passed_over) continue;
    out.push_back(std::move(*found));
  }
  return out;
}

std::string Regex::repr() const { return compiled_->repr(); }

Value Regex::into_value() const { return Value::from_dynamic(compiled_); }

std::optional<Regex> Regex::from_value(const Value& value) {
  if (!value.is(Kind::Dyn)) return std::nullopt;
  auto compiled = std::dynamic_pointer_cast<const Compiled>(value.dynamic_handle());
  if (!compiled) return std::nullopt;
  return Regex(std::move(compiled));
}

CastInfo FromValue<Regex>::info() { return CastInfo::type(Regex::type()); }

utils::Expected<Regex, HintedString> FromValue<Regex>::cast(const Value& v) {
  if (auto regex = Regex::from_value(v)) return std::move(*regex);
  return utils::unexpected(info().error(v));
}

}  // namespace selvo::library
