#include "selvo/library/foundations/regex.hpp"

#include <re2/re2.h>

#include "selvo/library/foundations/repr.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

namespace {
constexpr TypeRecord kRegexRecord{"regex", "regex", "Regex"};
}  // namespace

struct Regex::Compiled final : Bounds {
  explicit Compiled(std::string_view pattern) : re(pattern, options()) {}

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
    return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), re);
  }

  RE2 re;
};

const TypeRecord& Regex::type_record() { return kRegexRecord; }

MessageResult<Regex> Regex::compile(std::string_view pattern) {
  auto compiled = std::make_shared<const Compiled>(pattern);
  if (!compiled->re.ok()) return utils::unexpected(SharedString(compiled->re.error()));
  return Regex(std::move(compiled));
}

std::string_view Regex::pattern() const { return compiled_->re.pattern(); }

std::size_t Regex::group_count() const {
  return static_cast<std::size_t>(compiled_->re.NumberOfCapturingGroups());
}

bool Regex::is_match(std::string_view text) const { return *compiled_->find_in(text); }

std::optional<MatchSpan> Regex::find_at(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  re2::StringPiece piece(text.data(), text.size());
  re2::StringPiece whole;
  if (!compiled_->re.Match(piece, from, text.size(), RE2::UNANCHORED, &whole, 1)) {
    return std::nullopt;
  }
  auto start = static_cast<std::size_t>(whole.data() - text.data());
  return MatchSpan{start, start + whole.size()};
}

std::optional<RegexCaptures> Regex::captures_at(std::string_view text, std::size_t from) const {
  if (from > text.size()) return std::nullopt;
  const std::size_t groups = group_count() + 1;
  std::vector<re2::StringPiece> pieces(groups);
  re2::StringPiece piece(text.data(), text.size());
  if (!compiled_->re.Match(piece, from, text.size(), RE2::UNANCHORED, pieces.data(),
                           static_cast<int>(groups))) {
    return std::nullopt;
  }
  RegexCaptures out(groups);
  for (std::size_t i = 0; i < groups; ++i) {
    // A group that did not take part has no data pointer.
    if (pieces[i].data() == nullptr) continue;
    auto start = static_cast<std::size_t>(pieces[i].data() - text.data());
    out[i] = MatchSpan{start, start + pieces[i].size()};
  }
  return out;
}

std::vector<RegexCaptures> Regex::all_captures(std::string_view text) const {
  std::vector<RegexCaptures> out;
  std::size_t from = 0;
  std::optional<std::size_t> last_end;
  while (from <= text.size()) {
    auto found = captures_at(text, from);
    if (!found) break;
    const MatchSpan whole = *(*found)[0];
    if (whole.start == whole.end && last_end == whole.start) {
      if (whole.start >= text.size()) break;
      from = whole.start + utils::utf8::decode(text, whole.start).len;
      continue;
    }
    last_end = whole.end;
    from = whole.end;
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
