#include "selvo/library/foundations/regex.hpp"

#include <re2/filtered_re2.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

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

// Every compiled pattern's number, never given twice, by which threads find
// their own copies of it.
std::atomic<std::uint64_t> next_regex_id{1};

// A thread's own copy of a pattern it searches with often. The engine
// guards the states it learns while searching with a lock of the compiled
// pattern, and threads searching with one pattern at once wait on each
// other there; a copy learns alone. A slot counts the searches of the
// pattern it holds since it took it, and makes the copy only after many:
// patterns met a few times each, or taking turns in one slot, are searched
// with the shared compilation and never compiled again.
struct LocalCopy {
  std::uint64_t id = 0;
  std::uint32_t uses = 0;
  std::unique_ptr<RE2> re;
};
constexpr std::size_t kLocalCopies = 8;
constexpr std::uint32_t kUsesBeforeCopy = 4096;
thread_local std::array<LocalCopy, kLocalCopies> local_copies;
}  // namespace

struct Regex::Compiled final : Bounds {
  explicit Compiled(std::string_view pattern)
      : re(pattern, options()), id_(next_regex_id.fetch_add(1, std::memory_order_relaxed)) {}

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
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), engine());
  }

  // A sure "no" without the engine, which takes a lock shared by every
  // thread searching with this pattern. Rules that only apply to text
  // with some non-ASCII character are tried on every text of a document.
  // The analysis costs a second compilation, so it waits for a search.
  // Threads that race to the first search each find the same answer.
  bool cannot_match(std::string_view text) const {
    AsciiAnswer answer = ascii_.load(std::memory_order_relaxed);
    if (answer == AsciiAnswer::Unknown) {
      answer = never_matches_ascii(re.pattern(), re.options()) ? AsciiAnswer::Never : AsciiAnswer::Maybe;
      ascii_.store(answer, std::memory_order_relaxed);
    }
    return answer == AsciiAnswer::Never && is_ascii(text);
  }

  // The compilation this thread searches with: its own copy once it has
  // searched with the pattern often, else the shared one.
  const RE2& engine() const {
    LocalCopy& slot = local_copies[id_ % kLocalCopies];
    if (slot.id != id_) {
      slot.id = id_;
      slot.uses = 0;
      slot.re.reset();
    }
    if (slot.re) return *slot.re;
    if (++slot.uses < kUsesBeforeCopy) return re;
    slot.re = std::make_unique<RE2>(re.pattern(), re.options());
    return *slot.re;
  }

  // The leftmost-first match at or after `from`, searched in the whole text;
  // `pieces` receives as many groups as it has room for.
  bool search(std::string_view text, std::size_t from, std::span<re2::StringPiece> pieces) const {
    if (from > text.size()) return false;
    return engine().Match(re2::StringPiece(text.data(), text.size()), from, text.size(), RE2::UNANCHORED,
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
  const std::uint64_t id_;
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
