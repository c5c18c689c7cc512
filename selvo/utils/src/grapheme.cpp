#include "selvo/utils/grapheme.hpp"

#include <array>
#include <cstdint>

#include "grapheme_tables.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::utils::grapheme {
namespace {

using detail::BreakValue;
using detail::ConjunctValue;

constexpr std::uint8_t kBlockMask = (1u << detail::kGraphemeBlockShift) - 1;

std::uint8_t properties(char32_t c) {
  if (c >= detail::kGraphemeLimit) return 0;
  const unsigned block = detail::kGraphemeBlockIndex[c >> detail::kGraphemeBlockShift];
  return detail::kGraphemeBlocks[(block << detail::kGraphemeBlockShift) | (c & kBlockMask)];
}

// An ill-formed sequence is treated as a control character: the rules then
// break on both sides of it.
constexpr std::uint8_t kIllFormed = static_cast<std::uint8_t>(BreakValue::Control);

// One character with its property byte.
struct Unit {
  std::uint8_t props;
  std::uint8_t len;

  BreakValue value() const { return static_cast<BreakValue>(props & detail::kBreakValueMask); }
  bool pictographic() const { return (props & detail::kPictographicBit) != 0; }
  ConjunctValue conjunct() const { return static_cast<ConjunctValue>(props >> detail::kConjunctShift); }
};

Unit unit_at(std::string_view text, std::size_t pos) {
  const utf8::Decoded d = utf8::decode(text, pos);
  if (d.c == utf8::kReplacement && utf8::is_ill_formed(text, pos, d)) return {kIllFormed, d.len};
  return {properties(d.c), d.len};
}

Unit unit_before(std::string_view text, std::size_t pos) { return unit_at(text, utf8::prev_boundary(text, pos)); }

// What a pair of adjacent break values decides alone.
enum class Pair : std::uint8_t {
  Join,
  Break,
  // Breaks unless the text before the pair completes a conjunct (GB9c), an
  // emoji sequence (GB11) or a flag (GB12, GB13).
  Context,
};

constexpr Pair pair_rule(BreakValue a, BreakValue b) {
  using enum BreakValue;
  auto control = [](BreakValue v) { return v == CR || v == LF || v == Control; };
  if (a == CR && b == LF) return Pair::Join;                                             // GB3
  if (control(a) || control(b)) return Pair::Break;                                      // GB4, GB5
  if (a == L && (b == L || b == V || b == LV || b == LVT)) return Pair::Join;            // GB6
  if ((a == LV || a == V) && (b == V || b == T)) return Pair::Join;                      // GB7
  if ((a == LVT || a == T) && b == T) return Pair::Join;                                 // GB8
  if (b == Extend || b == ZWJ || b == SpacingMark || a == Prepend) return Pair::Join;  // GB9, GB9a, GB9b
  return Pair::Context;                                                                  // then GB999
}

constexpr int kValues = 16;

constexpr auto kPairs = [] {
  std::array<Pair, kValues * kValues> out{};
  for (int a = 0; a < kValues; ++a) {
    for (int b = 0; b < kValues; ++b) {
      out[a * kValues + b] = pair_rule(static_cast<BreakValue>(a), static_cast<BreakValue>(b));
    }
  }
  return out;
}();

Pair pair(Unit a, Unit b) { return kPairs[static_cast<int>(a.value()) * kValues + static_cast<int>(b.value())]; }

// What the forward walk remembers of the characters before the current one.
class State final {
 public:
  explicit State(Unit first) { advance(first); }

  // Whether a boundary lies between the last character seen and `next`.
  bool breaks_before(Unit last, Unit next) const {
    switch (pair(last, next)) {
      case Pair::Join: return false;
      case Pair::Break: return true;
      case Pair::Context: break;
    }
    if (next.conjunct() == ConjunctValue::Consonant && conjunct_ == Conjunct::Linked) return false;
    if (next.pictographic() && emoji_ == Emoji::Joined) return false;
    if (next.value() == BreakValue::RegionalIndicator && odd_flag_) return false;
    return true;
  }

  void advance(Unit u) {
    const BreakValue value = u.value();
    odd_flag_ = value == BreakValue::RegionalIndicator && !odd_flag_;

    if (u.pictographic()) {
      emoji_ = Emoji::Pictograph;
    } else if (emoji_ == Emoji::Pictograph && value == BreakValue::ZWJ) {
      emoji_ = Emoji::Joined;
    } else if (!(emoji_ == Emoji::Pictograph && value == BreakValue::Extend)) {
      emoji_ = Emoji::None;
    }

    switch (u.conjunct()) {
      case ConjunctValue::Consonant: conjunct_ = Conjunct::Consonant; break;
      case ConjunctValue::Linker:
        if (conjunct_ != Conjunct::None) conjunct_ = Conjunct::Linked;
        break;
      case ConjunctValue::Extend: break;
      case ConjunctValue::None: conjunct_ = Conjunct::None; break;
    }
  }

 private:
  // Extended_Pictographic Extend*, then that followed by ZWJ.
  enum class Emoji : std::uint8_t { None, Pictograph, Joined };
  // InCB Consonant [Extend Linker]*, then that with at least one Linker.
  enum class Conjunct : std::uint8_t { None, Consonant, Linked };

  // The last character ends an odd-length run of regional indicators.
  bool odd_flag_ = false;
  Emoji emoji_ = Emoji::None;
  Conjunct conjunct_ = Conjunct::None;
};

// GB9c looking backward: whether the text before `pos` ends with
// InCB Consonant [Extend Linker]* Linker [Extend Linker]*.
bool conjunct_before(std::string_view text, std::size_t pos) {
  bool linked = false;
  while (pos > 0) {
    const std::size_t start = utf8::prev_boundary(text, pos);
    switch (unit_at(text, start).conjunct()) {
      case ConjunctValue::Consonant: return linked;
      case ConjunctValue::Linker: linked = true; break;
      case ConjunctValue::Extend: break;
      case ConjunctValue::None: return false;
    }
    pos = start;
  }
  return false;
}

// GB11 looking backward: whether the text before `pos` ends with
// Extended_Pictographic Extend* ZWJ (the ZWJ is known to be there).
bool emoji_before(std::string_view text, std::size_t pos) {
  pos = utf8::prev_boundary(text, pos);
  while (pos > 0) {
    const std::size_t start = utf8::prev_boundary(text, pos);
    const Unit u = unit_at(text, start);
    if (u.pictographic()) return true;
    if (u.value() != BreakValue::Extend) return false;
    pos = start;
  }
  return false;
}

// Regional indicators take four bytes each in UTF-8.
constexpr std::size_t kFlagLen = 4;

// The number of regional indicators that end at `pos` without a gap.
std::size_t flags_before(std::string_view text, std::size_t pos, detail::RegionalRun& run) {
  if (run.start <= pos && pos <= run.end) return (pos - run.start) / kFlagLen;
  std::size_t start = pos;
  while (start > 0 && unit_before(text, start).value() == BreakValue::RegionalIndicator) start -= kFlagLen;
  run = {start, pos};
  return (pos - start) / kFlagLen;
}

// Whether a boundary lies at `pos`, strictly inside the text.
bool is_inner_boundary(std::string_view text, std::size_t pos, detail::RegionalRun& run) {
  const Unit before = unit_before(text, pos);
  const Unit after = unit_at(text, pos);
  switch (pair(before, after)) {
    case Pair::Join: return false;
    case Pair::Break: return true;
    case Pair::Context: break;
  }
  if (after.conjunct() == ConjunctValue::Consonant && before.conjunct() != ConjunctValue::None &&
      conjunct_before(text, pos)) {
    return false;
  }
  if (after.pictographic() && before.value() == BreakValue::ZWJ && emoji_before(text, pos)) return false;
  if (after.value() == BreakValue::RegionalIndicator && before.value() == BreakValue::RegionalIndicator) {
    return flags_before(text, pos, run) % 2 == 0;
  }
  return true;
}

bool is_ascii(char byte) { return static_cast<unsigned char>(byte) < 0x80; }

}  // namespace

std::size_t next_end(std::string_view text, std::size_t pos) noexcept {
  const std::size_t n = text.size();
  // Two ASCII characters are separate clusters, except CR LF: no ASCII
  // character joins what follows, and only CR joins an ASCII one.
  if (pos + 1 < n && is_ascii(text[pos]) && is_ascii(text[pos + 1])) {
    return text[pos] == '\r' && text[pos + 1] == '\n' ? pos + 2 : pos + 1;
  }
  Unit last = unit_at(text, pos);
  State state(last);
  pos += last.len;
  while (pos < n) {
    const Unit next = unit_at(text, pos);
    if (state.breaks_before(last, next)) break;
    state.advance(next);
    last = next;
    pos += next.len;
  }
  return pos;
}

bool is_boundary(std::string_view text, std::size_t pos) noexcept {
  if (pos == 0 || pos >= text.size()) return true;
  detail::RegionalRun run;
  return is_inner_boundary(text, pos, run);
}

std::size_t previous_start(std::string_view text, std::size_t pos) noexcept {
  detail::RegionalRun run;
  return detail::previous_start(text, pos, run);
}

std::size_t detail::previous_start(std::string_view text, std::size_t pos, RegionalRun& run) noexcept {
  // An ASCII character other than LF after CR starts a cluster when an ASCII
  // character precedes it (nothing ASCII is Prepend).
  if (pos >= 2 && is_ascii(text[pos - 1]) && is_ascii(text[pos - 2]) &&
      !(text[pos - 2] == '\r' && text[pos - 1] == '\n')) {
    return pos - 1;
  }
  do {
    pos = utf8::prev_boundary(text, pos);
  } while (pos > 0 && !is_inner_boundary(text, pos, run));
  return pos;
}

std::size_t count(std::string_view text) noexcept {
  std::size_t clusters = 0;
  for (std::size_t pos = 0; pos < text.size(); pos = next_end(text, pos)) ++clusters;
  return clusters;
}

}  // namespace selvo::utils::grapheme
