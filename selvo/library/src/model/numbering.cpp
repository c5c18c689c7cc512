/*
 * Writes numbers as text in a range of numeral systems and combines such systems into patterns
 * like "1.". A pattern's text is parsed into pieces, each a prefix and a numeral kind, with a
 * suffix after the last; applying it writes each number through write_numeral, which finds the
 * kind's row in kNumeralKinds and picks an algorithm by its method. A number that a kind cannot
 * write comes back as a message, which turns into a warning and arabic digits when an engine is at
 * hand. A Numbering holds either such a pattern or a function that is called with the numbers
 * instead.
 */
#include "selvo/library/model/numbering.hpp"

#include <array>
#include <vector>

#include "selvo/library/engine.hpp"
#include "selvo/library/foundations/args.hpp"
#include "selvo/library/foundations/context.hpp"
#include "selvo/utils/fault.hpp"
#include "selvo/utils/message_result.hpp"
#include "selvo/utils/utf8.hpp"

namespace selvo::library {

namespace {

// The method picks the algorithm in write_numeral and with it the treatment of zero: FixedFromOne,
// Alphabetic and Symbolic refuse it, Additive writes it only if the last value of the kind is 0,
// and the others have a text for it.
enum class NumeralMethod : std::uint8_t {
  Positional,
  FixedFromZero,
  FixedFromOne,
  Alphabetic,
  Additive,
  Symbolic,
  Chinese,
};

struct NumeralKindData {
  std::string_view name;
  char32_t shorthand;  // 0: none
  NumeralMethod method;
  // How this is indexed depends on the method: by digit 0 to 9 for Positional, by the number
  // itself or the number less one for the fixed kinds, in parallel with `values` for Additive, and
  // by digits followed by units for Chinese.
  std::span<const std::string_view> symbols;
  // The value of each symbol of an additive kind, descending.
  std::span<const std::uint64_t> values;
};

#include "numeral_kinds.inc"

// The numeric value of the enum is the row in kNumeralKinds, and numeral_kind_of_shorthand casts a
// row back to the enum, so the table and the enum must keep the same order.
const NumeralKindData& data(NumeralKind kind) {
  const auto index = static_cast<std::size_t>(kind);
  if (index >= std::size(kNumeralKinds)) utils::fault("numeral kind out of range");
  return kNumeralKinds[index];
}

// Repeating one symbol more often than this (a huge number in a kind whose
// largest symbol repeats) is refused as too large: the text would be of a
// size no document can show, and could exhaust memory.
constexpr std::uint64_t kMaxRepeats = 4096;

std::string zero_message(const NumeralKindData& kind) {
  return "the numeral system `" + std::string(kind.name) + "` cannot represent zero";
}

std::string too_large_message(const NumeralKindData& kind, std::uint64_t n) {
  return "the number " + std::to_string(n) + " is too large to be represented with the `" +
         std::string(kind.name) + "` numeral system";
}

void repeat(std::string& out, std::string_view symbol, std::uint64_t times) {
  for (std::uint64_t i = 0; i < times; ++i) out += symbol;
}

std::string positional(const NumeralKindData& kind, std::uint64_t n) {
  // Twenty digits are enough for any 64-bit number: the largest, 18446744073709551615, has exactly
  // twenty.
  std::array<std::uint8_t, 20> digits{};
  std::size_t count = 0;
  // The digits come out lowest first and are read back from the end below. The test stands after
  // the body so that 0 still gives one digit instead of an empty text.
  do {
    digits[count++] = static_cast<std::uint8_t>(n % 10);
    n /= 10;
  } while (n != 0);
  std::string out;
  while (count > 0) out += kind.symbols[digits[--count]];
  return out;
}

// Bijective base N: 1 is the first symbol, N the last, N + 1 the first twice.
std::string alphabetic(const NumeralKindData& kind, std::uint64_t n) {
  const std::uint64_t base = kind.symbols.size();
  std::vector<std::string_view> reversed;
  // The decrement before each division is what makes the system bijective. With 26 symbols, 28
  // becomes 27, giving the second symbol and a quotient of 1; that becomes 0, giving the first
  // symbol, so the text is the first symbol and then the second. Zero would give an empty text,
  // which is why write_numeral refuses it beforehand.
  while (n != 0) {
    --n;
    reversed.push_back(kind.symbols[n % base]);
    n /= base;
  }
  std::string out;
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) out += *it;
  return out;
}

utils::MessageResult<std::string> additive(const NumeralKindData& kind, std::uint64_t n) {
  if (n == 0) {
    // A value of 0 at the end of the descending list marks a kind that has a symbol of its own for
    // zero.
    if (kind.values.back() == 0) return std::string(kind.symbols.back());
    return utils::unexpected(zero_message(kind));
  }
  // Only the largest value needs this check, as each later one is applied to a remainder smaller
  // than a value before it. The first value must not be 0, since it divides here.
  if (n / kind.values.front() > kMaxRepeats) return utils::unexpected(too_large_message(kind, n));
  std::string out;
  std::uint64_t rest = n;
  for (std::size_t i = 0; i < kind.values.size() && rest != 0; ++i) {
    const std::uint64_t value = kind.values[i];
    // Skipping the value 0 also keeps it out of the division below. The walk is greedy: with the
    // values 10, 9, 5, 4 and 1, the number 14 takes 10 once, passes over 9 and 5, and takes 4
    // once.
    if (value == 0 || value > rest) continue;
    repeat(out, kind.symbols[i], rest / value);
    rest %= value;
  }
  return out;
}

utils::MessageResult<std::string> symbolic(const NumeralKindData& kind, std::uint64_t n) {
  if (n == 0) return utils::unexpected(zero_message(kind));
  const std::uint64_t count = kind.symbols.size();
  // The symbols are cycled through, and each further round repeats them once more. With 6 symbols,
  // 8 gives 7 / 6 + 1 = 2 repeats of the symbol at 7 % 6 = 1, the second one. Subtracting 1 first
  // keeps the last symbol of a round in that round and relies on zero having been refused.
  const std::uint64_t times = (n - 1) / count + 1;
  if (times > kMaxRepeats) return utils::unexpected(too_large_message(kind, n));
  std::string out;
  repeat(out, kind.symbols[(n - 1) % count], times);
  return out;
}

// The myriad grouping: groups of four digits, each with the place units of
// ten, hundred and thousand, followed by the unit of its group.
std::string chinese(const NumeralKindData& kind, std::uint64_t n) {
  // The symbols: the digits 1 to 9, the units of 10, 100 and 1000, the
  // units of the groups 10^4, 10^8, 10^12 and 10^16.
  constexpr std::string_view kZero = "零";
  if (n == 0) return std::string(kZero);
  const auto digit = [&](unsigned d) { return kind.symbols[d - 1]; };
  const auto place = [&](unsigned p) { return kind.symbols[8 + p]; };
  const auto group_unit = [&](std::size_t g) { return kind.symbols[11 + g]; };

  // Five groups hold every 64-bit number, since twenty digits make five groups of four. The lowest
  // group is stored first, so the index of a group is also its power of 10000.
  std::array<unsigned, 5> groups{};
  std::size_t count = 0;
  for (std::uint64_t rest = n; rest != 0; rest /= 10000) {
    groups[count++] = static_cast<unsigned>(rest % 10000);
  }

  std::string out;
  bool zero_pending = false;
  for (std::size_t g = count; g-- > 0;) {
    const unsigned group = groups[g];
    const bool highest = g + 1 == count;
    // A group below 1000 has a gap before its first digit, which is shown by one zero. The flag
    // outlives groups that are wholly zero, so 100000005 gets a single zero between the unit of
    // 10^8 and the final 5. The highest group has nothing before it and needs none.
    if (!highest && group < 1000) zero_pending = true;
    if (group == 0) continue;
    if (zero_pending) out += kZero;
    zero_pending = false;
    const std::array<unsigned, 4> digits{group / 1000, group / 100 % 10, group / 10 % 10, group % 10};
    bool written = false;
    bool inner_zero = false;
    for (unsigned position = 0; position < 4; ++position) {
      const unsigned d = digits[position];
      const unsigned power = 3 - position;
      if (d == 0) {
        // Zeros before the first written digit of the group are left to zero_pending. Zeros
        // between digits leave one mark however many they are, and trailing ones leave none,
        // because the mark is only written ahead of a later digit.
        inner_zero = written;
        continue;
      }
      if (inner_zero) out += kZero;
      inner_zero = false;
      // At the very start of a number, ten to nineteen drop the digit 1 before the unit of ten: 12
      // is the unit of ten and 2. In 112 the group is not below 20, so the 1 is kept, as it is in
      // any lower group.
      const bool bare_ten = highest && power == 1 && d == 1 && group < 20;
      if (!bare_ten) out += digit(d);
      if (power != 0) out += place(power);
      written = true;
    }
    if (g != 0) out += group_unit(g);
  }
  return out;
}

// Writes `n` in arabic digits after warning (with an engine) or fails
// (without) when the kind cannot write it.
utils::MessageResult<std::string> write_or_warn(Engine* engine, Span span, NumeralKind kind,
                                                        std::uint64_t n) {
  auto written = write_numeral(kind, n);
  // With an engine the result therefore always holds a value, which apply_kth relies on; without
  // one the caller has to handle the message.
  if (written.has_value() || engine == nullptr) return written;
  SourceDiagnostic warning = SourceDiagnostic::warning(span, SharedString(written.error()));
  warning.hint(SharedString("this will become a hard error in the future"));
  engine->sink.warn(std::move(warning));
  return std::to_string(n);
}

}  // namespace

std::string_view numeral_kind_name(NumeralKind kind) { return data(kind).name; }

std::optional<NumeralKind> numeral_kind_of_shorthand(char32_t c) {
  // Kinds without a shorthand store 0 in the table, so a null character in a pattern would
  // otherwise match the first of them.
  if (c == 0) return std::nullopt;
  for (std::size_t i = 0; i < std::size(kNumeralKinds); ++i) {
    if (kNumeralKinds[i].shorthand == c) return static_cast<NumeralKind>(i);
  }
  return std::nullopt;
}

utils::MessageResult<std::string> write_numeral(NumeralKind kind, std::uint64_t n) {
  const NumeralKindData& k = data(kind);
  switch (k.method) {
    case NumeralMethod::Positional:
      return positional(k, n);
    case NumeralMethod::FixedFromZero:
      if (n >= k.symbols.size()) return utils::unexpected(too_large_message(k, n));
      return std::string(k.symbols[n]);
    case NumeralMethod::FixedFromOne:
      if (n == 0) return utils::unexpected(zero_message(k));
      if (n > k.symbols.size()) return utils::unexpected(too_large_message(k, n));
      return std::string(k.symbols[n - 1]);
    case NumeralMethod::Alphabetic:
      if (n == 0) return utils::unexpected(zero_message(k));
      return alphabetic(k, n);
    case NumeralMethod::Additive:
      return additive(k, n);
    case NumeralMethod::Symbolic:
      return symbolic(k, n);
    case NumeralMethod::Chinese:
      return chinese(k, n);
  }
  utils::fault("unknown numeral method");
}

// ---- Patterns ----------------------------------------------------------------------------

utils::Expected<NumberingPattern, HintedString> NumberingPattern::from_str(std::string_view text) {
  std::vector<Piece> pieces;
  // The byte offset just past the last counting symbol. The text from there up to the next symbol
  // becomes that symbol's prefix, and what remains at the end is the suffix: "(1)" gives one piece
  // with the prefix "(" and the suffix ")".
  std::size_t handled = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = utils::utf8::next(text, pos);
    if (std::optional<NumeralKind> kind = numeral_kind_of_shorthand(c)) {
      pieces.push_back(Piece{Str(text.substr(handled, start - handled)), *kind});
      handled = pos;
    }
  }
  // A pattern has at least one piece from here on; apply, apply_kth and the repetition of the last
  // piece count on that.
  if (pieces.empty()) return utils::unexpected(HintedString{"invalid numbering pattern", {}});
  return NumberingPattern(utils::SharedVec<Piece>(std::move(pieces)), Str(text.substr(handled)));
}

NumberingPattern NumberingPattern::trim() const {
  NumberingPattern copy = *this;
  copy.trimmed_ = true;
  return copy;
}

utils::MessageResult<std::string> NumberingPattern::apply(
    Engine* engine, Span span, std::span<const std::uint64_t> numbers) const {
  const std::span<const Piece> all = pieces();
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const Piece& piece = all[std::min(i, all.size() - 1)];
    if (i >= all.size()) {
      // Numbers beyond the pieces reuse the last one, with its prefix as the separator, or the
      // suffix if that prefix is empty. Thus "1." applied to 2 and 3 gives "2.3.", and "2.3" when
      // trimmed, as trimming drops only the first prefix and the final suffix.
      out += piece.prefix.view().empty() ? suffix_.view() : piece.prefix.view();
    } else if (!(trimmed_ && i == 0)) {
      out += piece.prefix.view();
    }
    SELVO_TRY(auto written, write_or_warn(engine, span, piece.kind, numbers[i]));
    out += written;
  }
  if (!trimmed_) out += suffix_.view();
  return out;
}

std::string NumberingPattern::apply_kth(Engine& engine, Span span, std::size_t level,
                                        std::uint64_t number) const {
  const std::span<const Piece> all = pieces();
  // Writes one number as if it stood at `level`, counted from 0: the first piece's prefix, the
  // kind of that level (or of the last piece beyond it) and the suffix. The prefixes in between
  // are left out, and `trimmed_` is not consulted.
  std::string out(all.front().prefix.view());
  out += write_or_warn(&engine, span, all[std::min(level, all.size() - 1)].kind, number).value();
  out += suffix_.view();
  return out;
}

std::string NumberingPattern::text() const {
  std::string out;
  for (const Piece& piece : pieces()) {
    out += piece.prefix.view();
    char32_t c = data(piece.kind).shorthand;
    // from_str finds kinds by their shorthand only, so a parsed pattern cannot get here. The text
    // parses back to the same pieces, but does not tell whether the pattern was trimmed.
    if (c == 0) utils::fault("numbering pattern holds a kind without a shorthand");
    utils::utf8::append(out, c);
  }
  out += suffix_.view();
  return out;
}

// ---- Numberings ----------------------------------------------------------------------------

Numbering Numbering::pattern(std::string_view text) {
  auto parsed = NumberingPattern::from_str(text);
  // An invalid text is a fault and not an error for the user, so this is for patterns fixed in the
  // code; text from a document goes through the casts.
  if (!parsed.has_value()) utils::fault("invalid built-in numbering pattern");
  return Numbering(std::move(parsed).value());
}

const Numbering& numbering_one() {
  static const Numbering kOne = Numbering::pattern("1");
  return kOne;
}

const Numbering& numbering_one_dot() {
  static const Numbering kOneDot = Numbering::pattern("1.");
  return kOneDot;
}

Numbering Numbering::trim() const {
  if (const NumberingPattern* pattern = as_pattern()) return Numbering(pattern->trim());
  return *this;
}

DiagResult<Value> Numbering::apply(Engine& engine, const Context& context, Span span,
                                   std::span<const std::uint64_t> numbers) const {
  if (const Func* func = as_func()) return func->call_with_numbers(engine, context, numbers);
  // As an engine is passed, a number the pattern's kind cannot write ends up in arabic digits with
  // a warning.
  auto text = as_pattern()->apply(&engine, span, numbers);
  if (!text.has_value()) return utils::unexpected(error_at_span(span, SharedString(text.error())));
  return Value::from_str(Str(*text));
}

Value Numbering::into_value() const {
  if (const Func* func = as_func()) return Value::from_func(*func);
  return Value::from_str(Str(as_pattern()->text()));
}

void hash_into(utils::StableHasher& hasher, const Numbering& numbering) {
  // The index of the held alternative goes in first, so that a pattern and a function do not share
  // a hash merely because their contents hash alike.
  hasher.write_usize(numbering.value_.index());
  if (const NumberingPattern* pattern = numbering.as_pattern()) {
    hash_into(hasher, *pattern);
  } else {
    hash_into(hasher, *numbering.as_func());
    hash_into(hasher, numbering.as_func()->span());
  }
}

// ---- Casts ----------------------------------------------------------------------------------

CastInfo FromValue<NumberingPattern>::info() { return CastInfo::of(Kind::Str); }

bool FromValue<NumberingPattern>::castable(const Value& value) {
  return value.is(Kind::Str) || value.is(Kind::Symbol);
}

utils::Expected<NumberingPattern, HintedString> FromValue<NumberingPattern>::cast(const Value& value) {
  // The kind of value alone does not settle it: castable accepts any string or symbol, and one
  // without a counting symbol fails here with the parser's message.
  if (value.is(Kind::Str)) return NumberingPattern::from_str(value.as_str().view());
  if (value.is(Kind::Symbol)) return NumberingPattern::from_str(value.as_symbol().get());
  return utils::unexpected(info().error(value));
}

CastInfo FromValue<Numbering>::info() { return CastInfo::of(Kind::Str) + CastInfo::of(Kind::Func); }

bool FromValue<Numbering>::castable(const Value& value) {
  return FromValue<NumberingPattern>::castable(value) || FromValue<Func>::castable(value);
}

utils::Expected<Numbering, HintedString> FromValue<Numbering>::cast(const Value& value) {
  // The pattern is tried first and its failure is final: a string that is no valid pattern reports
  // that, without being tried as a function.
  if (FromValue<NumberingPattern>::castable(value)) {
    SELVO_TRY(auto pattern, FromValue<NumberingPattern>::cast(value));
    return Numbering(std::move(pattern));
  }
  if (FromValue<Func>::castable(value)) {
    SELVO_TRY(auto func, FromValue<Func>::cast(value));
    return Numbering(std::move(func));
  }
  return utils::unexpected(info().error(value));
}

}  // namespace selvo::library
